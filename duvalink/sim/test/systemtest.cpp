// The members of TestFacet that serve the system test on handle 0 and the
// user stubs, apart from the unit test cases in testfacet.cpp.
#include "systemtest.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "../debugfacet.h"
#include "../session.h"
#include "../target/target.h"
#include "../testfacet.h"

namespace duvasim {

namespace {

// Goes with refusals that are about neither the handle nor the state, which have error codes of
// their own.
const DWORD ERROR_OTHER = 3;

const char MSG_NULL_ARGUMENT[] = "A required argument is null.";
const char MSG_NO_PROGRAM[] = "No program is downloaded.";
const char MSG_NO_CODE[] = "The program's code is not downloaded.";
const char MSG_NOT_HANDLE_ZERO[] = "The system test has handle 0, not ";
const char MSG_SYSTEM_TRANSITION[] = "The system test can not go from state ";
const char MSG_BY_CODE[] = " by control code ";
const char MSG_NO_FUNCTION[] = "Function '";
const char MSG_NOT_FOUND[] = "' not found.";
const char MSG_NO_STUB_FUNCTION[] = "The name of the stubbed function is empty.";

std::string functionNotFound(const std::string &name)
{
    return MSG_NO_FUNCTION + name + MSG_NOT_FOUND;
}

}  // namespace

// The system test belongs to the IDE and not to the session, so what one client does here is seen
// by others attached to the same IDE. An instance must be attached before this is called.
test::SystemTest &TestFacet::systemTest()
{
    return m_session.attachedInstance()->m_ide->m_systemTest;
}

// Gives a reference target even when no test case is current: handle 0 is never handed out by
// TestCases::create, so the lookup fails and the system test's context takes its place. The same
// happens when m_dwCurrent names a case that no longer exists.
test::TestCase *TestFacet::currentCase()
{
    test::TestCase *testCase = testCases().find(testCases().m_dwCurrent);
    return testCase != nullptr ? testCase : &systemTest().m_context;
}

// Looks through the test cases first and the system test second. On a miss both the result and
// `stub` are null, so a caller may test either.
test::TestCase *TestFacet::findStub(DWORD stubHandle, test::Stub *&stub)
{
    if (test::TestCase *testCase = testCases().findStub(stubHandle, stub)) {
        return testCase;
    }
    test::TestCase &context = systemTest().m_context;
    auto found = context.m_stubs.find(stubHandle);
    stub = found != context.m_stubs.end() ? &found->second : nullptr;
    return stub != nullptr ? &context : nullptr;
}

bool TestFacet::isAtStub(test::TestCase &testCase, target::Target &target)
{
    // A redirected user stub has already set the CPU running again, so there is no stop to report.
    // False therefore does not mean that the CPU stands still: ask isRunning before starting it.
    if (target.isRunning() || test::redirectUserStub(testCase.m_userStubs, target)) {
        return false;
    }
    return enterStub(testCase, target);
}

// A program must be loaded, as its functions are looked up by name. Regular and user stubs are
// gathered into one list and handed to the target together.
void TestFacet::setHooks(const test::TestCase &testCase, target::Target &target)
{
    const target::Program *program = target.program();
    std::vector<std::pair<uint32_t, bool>> hooks;
    for (const auto &stub : testCase.m_stubs) {
        // Every copy of the function stops in the stub.
        for (const target::Function *stubbed : program->findFunctions(stub.second.m_strFunction)) {
            // The flag is true only for stubs with sfeCustomBreakpoints; the hooks of user stubs
            // carry false.
            hooks.emplace_back(stubbed->m_dwLow, (stub.second.m_dwFlags & sfeCustomBreakpoints) != 0);
        }
    }
    test::addUserStubHooks(testCase.m_userStubs, *program, hooks);
    target.setStubs(hooks);
}

// Adds the stub to the current test case, or to the system test when there is none. The target's
// hooks are not touched here; setHooks puts them in place. A null replacement means the same as an
// empty one, and the handle is written only on success.
HRESULT TestFacet::createUserStub(DWORD *handle, const char *stubbedFunction, const char *replacement)
{
    if (handle == nullptr || stubbedFunction == nullptr) {
        return fail(ERROR_OTHER, MSG_NULL_ARGUMENT);
    }
    if (*stubbedFunction == '\0') {
        return fail(ERROR_OTHER, MSG_NO_STUB_FUNCTION);
    }
    const target::Program *program = m_session.attachedInstance()->target().program();
    if (program == nullptr) {
        return fail(ERROR_OTHER, MSG_NO_PROGRAM);
    }
    const std::string replacementName = replacement != nullptr ? replacement : "";
    // Both names are checked before anything changes, so a refused call leaves an earlier user
    // stub of the function in place. An empty replacement is skipped, since it names no function.
    for (const std::string &name : {std::string(stubbedFunction), replacementName}) {
        if (!name.empty() && program->findFunction(name) == nullptr) {
            return fail(ERROR_OTHER, functionNotFound(name));
        }
    }
    test::TestCase &testCase = *currentCase();
    // A second user stub of the same function replaces the first.
    testCase.m_userStubs.erase(std::remove_if(testCase.m_userStubs.begin(), testCase.m_userStubs.end(),
                                              [&](const test::UserStub &stub) {
                                                  return stub.m_strFunction == stubbedFunction;
                                              }),
                               testCase.m_userStubs.end());
    test::UserStub stub;
    // A stub that replaces another gets a new handle; the old one is not passed on.
    stub.m_dwHandle = testCases().m_dwNextStub++;
    stub.m_strFunction = stubbedFunction;
    stub.m_strReplacement = replacementName;
    testCase.m_userStubs.push_back(stub);
    *handle = stub.m_dwHandle;
    return succeed();
}

// Each accepted code returns from within the switch. A break means that the state does not allow
// the code, and leads to the invalid transition error at the end.
HRESULT TestFacet::systemTestControl(DWORD code, DWORD handle)
{
    if (handle != 0) {
        return fail(errorInvalidTestCase, MSG_NOT_HANDLE_ZERO + std::to_string(handle) + ".");
    }
    test::SystemTest &system = systemTest();
    target::Target &target = m_session.attachedInstance()->target();
    // A copy of the state on entry. Advancing the test below can change m_eState, so the member is
    // read again where the new state matters.
    const DWORD state = system.m_eState;
    const bool isOffline = state == stateOffline;
    const bool isOver = state == stateEnded || state == stateException || state == stateAborted;
    switch (code) {
    case controlSystemTestInit:
        if (target.program() == nullptr) {
            return fail(ERROR_OTHER, MSG_NO_PROGRAM);
        }
        // A test that has ended, faulted or been stopped may be initialised again, but one that is
        // running or stands in a stub must be stopped or cleaned first.
        if (state == stateRunning || state == stateStub) {
            break;
        }
        // Only the state and the traces of the last run are reset. Stubs and user stubs in the
        // context stay for the next run.
        system.m_eState = stateSystemTest;
        system.m_context.m_strException.clear();
        // Its end is main's return onto the startup code's halt.
        system.m_context.m_dwEndSP = target::Memory::STACK_TOP;
        // Moves of the PC by clients are counted from here, so earlier ones do not make the end of
        // this run a foreign one.
        system.m_context.m_llClientMoves = target.clientMoves();
        system.m_context.m_strForeignEnd.clear();
        // Expressions and stubs see the system test from now on.
        testCases().m_dwCurrent = 0;
        return succeed();
    case controlSystemTestClean:
        // Cleaning is accepted in every state, even offline.
        endSystemTest(target);
        return succeed();
    case controlSystemTestRun:
        // After an end, a fault or an abort a new init is needed. stateStop and
        // stateUnexpectedStop are not among these, so such a test goes on from where the CPU
        // stands.
        if (isOffline || isOver) {
            break;
        }
        if (!target.hasCode()) {
            return fail(ERROR_OTHER, MSG_NO_CODE);
        }
        testCases().m_dwCurrent = 0;
        // Leaving a stub keeps the hooks set when the run began. A run request in stateRunning
        // takes neither branch and just moves the test on by another slice.
        if (state == stateStub) {
            returnFromStub(system.m_context, target);
            target.start(target::Target::MODE_FREE);
        } else if (state != stateRunning) {
            setHooks(system.m_context, target);
            target.takeException();
            // The CPU may already stand on the first instruction of a stubbed function, so this is
            // asked before it is started. The request then ends in stateStub at once.
            if (isAtStub(system.m_context, target)) {
                system.m_eState = stateStub;
                return succeed();
            }
            // A user stub's redirection may have started the CPU already.
            if (!target.isRunning()) {
                target.start(target::Target::MODE_FREE);
            }
        }
        // Must come before the advance, which overwrites it when the run stops within the slice.
        // The request succeeds even if the target faults there; the client learns of that from the
        // status.
        system.m_eState = stateRunning;
        advanceSystemTest(target);
        return succeed();
    case controlSystemTestStop:
        if (isOffline) {
            break;
        }
        // The CPU stands at the end address (no status read since it came
        // there, or it was run from there and has not halted yet): the run's
        // end, or what came there instead, stays.
        if (state == stateRunning && target.program() != nullptr &&
            target.pc() == target.program()->m_dwEntry + target::INSTRUCTION_SIZE) {
            advanceSystemTest(target);
        }
        // Reads the member and not `state`, because the advance above may just have found the end.
        // An ended, faulted or aborted test keeps its result, and the stop still succeeds.
        if (system.m_eState != stateEnded && system.m_eState != stateException && system.m_eState != stateAborted) {
            target.stop();
            target.setStubs({});
            system.m_eState = stateStop;
        }
        return succeed();
    default:
        break;
    }
    return fail(errorInvalidTransition,
                MSG_SYSTEM_TRANSITION + std::to_string(state) + MSG_BY_CODE + std::to_string(code) + ".");
}

// Runs the CPU for at most about one slice and turns a stop into a state. If the slice is used up
// while the CPU still runs, the state stays stateRunning and the next call goes on from there.
void TestFacet::advanceSystemTest(target::Target &target)
{
    test::SystemTest &system = systemTest();
    uint64_t budget = DebugFacet::SLICE;
    for (;;) {
        if (target.isRunning() && budget > 0) {
            const uint64_t before = target.cpu().instructions();
            target.advance(budget);
            // Only instructions really executed are charged: with 1000 left and a stop after 400,
            // 600 remain for the next round. The min keeps the unsigned budget from wrapping if
            // the CPU ran past it.
            budget -= std::min(budget, target.cpu().instructions() - before);
        }
        if (target.isRunning()) {
            return;
        }
        const target::Program *program = target.program();
        const target::Cpu &cpu = target.cpu();
        // The fault comes first, so that a faulting CPU is not taken for one at its end or at a
        // stub. A fault on record is not enough: the stop itself must have the hardware reason.
        if (cpu.fault().m_eKind != target::FAULT_NONE && target.reason() == target::Target::REASON_HW) {
            // The debug interface may have taken the warning already; the text stays.
            system.m_eState = stateException;
            system.m_context.m_strException = target.lastException();
            target.setStubs({});
        } else if (program != nullptr && cpu.pc() == program->m_dwEntry + target::INSTRUCTION_SIZE) {
            // An empty text means that main returned by itself, which gives stateEnded; any text
            // makes it stateAborted. The hooks go in both cases, while the stops below leave them
            // for a run that may continue.
            system.m_context.m_strForeignEnd = foreignEnd(system.m_context, target);
            system.m_eState = system.m_context.m_strForeignEnd.empty() ? stateEnded : stateAborted;
            target.setStubs({});
        } else if (test::redirectUserStub(system.m_context.m_userStubs, target)) {
            // The call now goes to the replacement and the CPU runs again, on what is left of the
            // same budget.
            continue;
        } else if (enterStub(system.m_context, target)) {
            system.m_eState = stateStub;
        } else if (target.reason() == target::Target::REASON_EXPLICIT) {
            system.m_eState = stateStop;
        } else {
            // A breakpoint: the CPU stays where it stopped, for the debugger.
            system.m_eState = stateUnexpectedStop;
        }
        return;
    }
}

HRESULT TestFacet::systemTestStatus(DWORD *value)
{
    if (value == nullptr) {
        return fail(ERROR_OTHER, MSG_NULL_ARGUMENT);
    }
    test::SystemTest &system = systemTest();
    // Asking for the status is what moves a running test on, so a client that polls also drives
    // the simulation. The value is read afterwards and shows a stop found in this call.
    if (system.m_eState == stateRunning) {
        advanceSystemTest(m_session.attachedInstance()->target());
    }
    *value = system.m_eState;
    return succeed();
}

void TestFacet::endSystemTest(target::Target &target)
{
    test::SystemTest &system = systemTest();
    if (system.m_eState == stateRunning) {
        target.stop();
    }
    // An offline system test has no hooks of its own, so any that are set are left alone.
    if (system.m_eState != stateOffline) {
        target.setStubs({});
    }
    // Drops the stubs, user stubs and texts along with the state, which returns to stateOffline.
    system = test::SystemTest();
}

}  // namespace duvasim
