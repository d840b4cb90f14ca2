// User stubs: every call of a function goes to its replacement instead, and
// the run goes on without a stop that the test would see. The CPU's stub
// hook stops on the function's first instruction; the library then moves
// the PC to the replacement's first instruction and resumes, inside the same
// run request (register changes made inside the CPU's hook handler would be
// lost, so the redirection waits for the stop).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "duvalink.h"

namespace duvasim {
namespace target {
class Target;
struct Program;
}

namespace test {

struct UserStub {
    DWORD m_dwHandle = 0;
    std::string m_strFunction;
    // Empty: the call returns at once with 0.
    std::string m_strReplacement;
};

typedef std::vector<UserStub> UserStubs;

// The stub hooks of the user stubs' functions, appended to hooks as
// Target::setStubs takes them.
void addUserStubHooks(const UserStubs &stubs, const target::Program &program,
                      std::vector<std::pair<uint32_t, bool>> &hooks);

// When the stopped CPU stands on the first instruction of a user stub's
// function: the call goes to the replacement (or straight back to its
// caller with 0) and the CPU runs again. False when it stands elsewhere.
bool redirectUserStub(const UserStubs &stubs, target::Target &target);

}  // namespace test
}  // namespace duvasim
