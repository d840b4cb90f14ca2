// The system test of an IDE instance, on test-case handle 0: the whole
// application runs from where the CPU stands, under the test interface's
// stubs and user stubs, until it is stopped, stops at a breakpoint or a
// stub, faults or ends.
#pragma once

#include "duvalink.h"
#include "testcases.h"

namespace duvasim {
namespace test {

struct SystemTest {
    // stateOffline until controlSystemTestInit, then stateSystemTest, and
    // while it runs the states of a test case's run; stateStop after
    // controlSystemTestStop or a stop through the debug interface.
    DWORD m_eState = DuvalinkTest::stateOffline;
    // Its stubs, user stubs and their variables, the exception that ended
    // it; the function fields stay empty.
    TestCase m_context;
};

}  // namespace test
}  // namespace duvasim
