// The test cases of one IDE instance: target-side test cases by handle,
// each for one function of the downloaded program, with the state machine
// of DuvalinkTest::EState. Handles are never reused, so a destroyed handle
// stays recognisable as stale.
#pragma once

#include <map>
#include <string>

#include "duvalink.h"

namespace duvasim {
namespace test {

struct TestCase {
    std::string m_strFunction;
    DWORD m_eState = DuvalinkTest::stateOffline;
    bool m_isDebugMode = false;
    // Parameter variables by index: the variable's name and its initial text.
    std::map<DWORD, std::pair<std::string, std::string>> m_params;
    std::string m_strReturnValue;
    bool m_hasReturnValue = false;
};

class TestCases {
public:
    // The events of a test case that change its state without running it.
    enum EEvent { EVENT_INIT, EVENT_ABORT, EVENT_PAUSE };

    // The state after the event, or 0 when the state does not allow it
    // (an invalid transition, GetLastError's code 1).
    static DWORD transition(DWORD state, EEvent event);

    DWORD create(const std::string &function);
    TestCase *find(DWORD handle);
    // False when the handle was never given out.
    bool isKnown(DWORD handle) const { return handle != 0 && handle < m_dwNextHandle; }
    // False when nothing lived under the handle.
    bool destroy(DWORD handle);
    // Drops every test case; handles given out stay stale.
    void clear() { m_cases.clear(); }
    size_t size() const { return m_cases.size(); }

    bool m_isBatch = false;
    // Applies to the test cases run after it was set, in simulated milliseconds; 0 is none.
    DWORD m_dwTimeOut = 0;

private:
    std::map<DWORD, TestCase> m_cases;
    DWORD m_dwNextHandle = 1;
};

}  // namespace test
}  // namespace duvasim
