/*
 * Keeps test cases in a map by handle, decides which state changes they may make and hands out
 * storage for their variables. A new case starts offline and becomes the current one; its state is
 * then moved on by asking the transition table, which changes nothing itself. Storage is given out
 * upwards from one shared position and is taken back only when no case is left.
 */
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
    {TestCases::EVENT_RUN, DuvalinkTest::stateInitialized, DuvalinkTest::stateRunning},
    {TestCases::EVENT_RUN, DuvalinkTest::stateRunning, DuvalinkTest::stateRunning},
    {TestCases::EVENT_RUN, DuvalinkTest::stateStub, DuvalinkTest::stateRunning},
    {TestCases::EVENT_RUN, DuvalinkTest::stateUnexpectedStop, DuvalinkTest::stateRunning},
    {TestCases::EVENT_RUN, DuvalinkTest::statePaused, DuvalinkTest::stateRunning},
};

}  // namespace

DWORD TestCases::transition(DWORD state, EEvent event)
{
    // For example, EVENT_PAUSE takes stateRunning to statePaused, but finds no row for stateStub
    // and gives 0.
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
    m_dwCurrent = handle;
    return handle;
}

TestCase *TestCases::find(DWORD handle)
{
    auto found = m_cases.find(handle);
    return found != m_cases.end() ? &found->second : nullptr;
}

bool TestCases::destroy(DWORD handle)
{
    const bool isDestroyed = m_cases.erase(handle) != 0;
    // Single cases do not give their storage back, since others may lie above it. With the last
    // one gone the region starts again at its base.
    if (m_cases.empty()) {
        m_dwNextVariable = VARIABLES_BASE;
    }
    if (handle == m_dwCurrent) {
        m_dwCurrent = 0;
    }
    return isDestroyed;
}

TestCase *TestCases::findStub(DWORD stubHandle, Stub *&stub)
{
    for (auto &entry : m_cases) {
        auto found = entry.second.m_stubs.find(stubHandle);
        if (found != entry.second.m_stubs.end()) {
            stub = &found->second;
            return &entry.second;
        }
    }
    stub = nullptr;
    return nullptr;
}

uint32_t TestCases::allocate(uint32_t size, uint32_t align)
{
    // At least 4, which also keeps an alignment of 0 from dividing by zero. Position 13 with
    // alignment 8 gives (13 + 7) / 8 * 8 = 16.
    const uint32_t step = align < 4 ? 4 : align;
    const uint32_t address = (m_dwNextVariable + step - 1) / step * step;
    const uint32_t end = VARIABLES_BASE + VARIABLES_SIZE - Variables::PERSISTENT_SIZE;
    // The first test keeps the subtraction from wrapping, and comparing the remaining room avoids
    // a sum that a huge size could overflow.
    if (address >= end || end - address < size) {
        return 0;
    }
    // An empty variable still takes a byte, so the next one gets another address.
    m_dwNextVariable = address + (size == 0 ? 1 : size);
    return address;
}

}  // namespace test
}  // namespace duvasim
