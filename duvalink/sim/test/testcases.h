// The test cases of one IDE instance: target-side test cases by handle,
// each for one function of the downloaded program, with the state machine
// of DuvalinkTest::EState. Handles are never reused, so a destroyed handle
// stays recognisable as stale.
#pragma once

#include <map>
#include <string>

#include "duvalink.h"
#include "target/evaluator.h"
#include "target/memory.h"
#include "target/target.h"
#include "userstubs.h"
#include "variables.h"

namespace duvasim {

class Session;

namespace test {

struct Stub {
    std::string m_strFunction;
    DWORD m_dwFlags = DuvalinkTest::sfeAutoBreakpoints;
    // Parameter variables by index.
    std::map<DWORD, std::string> m_params;
    std::string m_strReturnValue;
};

struct TestCase {
    std::string m_strFunction;
    // The connection that created it: a run that connection leaves in
    // progress ends when it goes.
    const Session *m_pClient = nullptr;
    DWORD m_eState = DuvalinkTest::stateOffline;
    bool m_isDebugMode = false;
    // Parameter variables by index: the variable's name and its creation
    // text, which every run assigns until the parameter is assigned (the
    // text is emptied then).
    std::map<DWORD, std::pair<std::string, std::string>> m_params;
    std::string m_strReturnValue;
    bool m_hasReturnValue = false;
    // The storage of its variables, in the test-variable region.
    target::Evaluator::TestVariables m_variables;
    // While it runs: SP before the call, the simulated time the run started
    // at and the cycles it may take (0: no limit).
    uint32_t m_dwCallerSP = 0;
    // Where the CPU stood before the run, given back when the run ends,
    // unless debug mode keeps a failing function on the CPU.
    bool m_hasCallerContext = false;
    target::Target::Context m_callerContext;
    uint64_t m_llStartCycles = 0;
    uint64_t m_llTimeOutCycles = 0;
    // Its end is its function's return onto the end address: SP then stands
    // where the call left it, and no client moved the PC there since the
    // run began (the clients' moves counted then). An end reached otherwise
    // aborts the run, and the text names what happened.
    uint32_t m_dwEndSP = 0;
    uint64_t m_llClientMoves = 0;
    std::string m_strForeignEnd;
    // The target exception that ended it, and the instruction that faulted.
    std::string m_strException;
    uint32_t m_dwExceptionPC = 0;
    std::map<DWORD, Stub> m_stubs;
    // The stub it stands in (stateStub), else 0.
    DWORD m_dwActiveStub = 0;
    UserStubs m_userStubs;
};

class TestCases {
public:
    // Test variables live at the end of the data region.
    static constexpr uint32_t VARIABLES_SIZE = 0x10000;
    static constexpr uint32_t VARIABLES_BASE = target::Memory::DATA_BASE + target::Memory::DATA_SIZE - VARIABLES_SIZE;

    // The events of a test case; a run ends in the state its stop gives.
    enum EEvent { EVENT_INIT, EVENT_ABORT, EVENT_PAUSE, EVENT_RUN };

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
    void clear()
    {
        m_cases.clear();
        m_dwNextVariable = VARIABLES_BASE;
        m_variables.clearPersistent();
    }
    // The address of new storage, or 0 when the region is full.
    uint32_t allocate(uint32_t size, uint32_t align);
    // The test case that expressions see: the one used last.
    DWORD m_dwCurrent = 0;
    // Stub handles, never reused.
    DWORD m_dwNextStub = 1;
    // The test case that owns a stub, or null.
    TestCase *findStub(DWORD stubHandle, Stub *&stub);
    size_t size() const { return m_cases.size(); }

    // Variable handles and persistent variables, in the region's upper part.
    Variables m_variables;

    bool m_isBatch = false;
    // Applies to the test cases run after it was set, in simulated milliseconds; 0 is none.
    DWORD m_dwTimeOut = 0;

private:
    std::map<DWORD, TestCase> m_cases;
    DWORD m_dwNextHandle = 1;
    uint32_t m_dwNextVariable = VARIABLES_BASE;
};

}  // namespace test
}  // namespace duvasim
