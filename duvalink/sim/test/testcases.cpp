#include "testcases.h"

namespace duvasim {
namespace test {

namespace {

struct Transition {
    TestCases::EEvent m_eEvent;
    DWORD m_eFrom;
    DWORD m_eTo;
};

// Every allowed transition; any other pair of state and event is refused.
const Transition TRANSITIONS[] = {
    {TestCases::EVENT_INIT, DuvalinkTest::stateOffline, DuvalinkTest::stateInitialized},
    {TestCases::EVENT_ABORT, DuvalinkTest::stateInitialized, DuvalinkTest::stateAborted},
    {TestCases::EVENT_ABORT, DuvalinkTest::stateRunning, DuvalinkTest::stateAborted},
    {TestCases::EVENT_ABORT, DuvalinkTest::stateStub, DuvalinkTest::stateAborted},
    {TestCases::EVENT_ABORT, DuvalinkTest::stateUnexpectedStop, DuvalinkTest::stateAborted},
    {TestCases::EVENT_ABORT, DuvalinkTest::statePaused, DuvalinkTest::stateAborted},
    {TestCases::EVENT_PAUSE, DuvalinkTest::stateRunning, DuvalinkTest::statePaused},
};

}  // namespace

DWORD TestCases::transition(DWORD state, EEvent event)
{
    for (const Transition &row : TRANSITIONS) {
        if (row.m_eEvent == event && row.m_eFrom == state) {
            return row.m_eTo;
        }
    }
    return 0;
}

DWORD TestCases::create(const std::string &function)
{
    const DWORD handle = m_dwNextHandle++;
    m_cases[handle].m_strFunction = function;
    return handle;
}

TestCase *TestCases::find(DWORD handle)
{
    auto found = m_cases.find(handle);
    return found != m_cases.end() ? &found->second : nullptr;
}

bool TestCases::destroy(DWORD handle)
{
    return m_cases.erase(handle) != 0;
}

}  // namespace test
}  // namespace duvasim
