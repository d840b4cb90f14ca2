#include "testfacet.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "session.h"
#include "target/evaluator.h"
#include "target/target.h"
#include "test/testcases.h"

namespace duvasim {

namespace {

// The code of every failure other than a refused transition or a bad handle.
const DWORD ERROR_OTHER = 3;

const char MSG_NULL_ARGUMENT[] = "A required argument is null.";
const char MSG_NO_PROGRAM[] = "No program is downloaded.";
const char MSG_TRANSITION[] = "The test case can not go from state %u by control code %u.";
const char MSG_NO_TEST_CASE[] = "No test case has handle %u.";
const char MSG_NO_FUNCTION[] = "Function '%s' not found.";
const char MSG_NO_PARAMETER[] = "Function '%s' has no parameter %u.";
const char MSG_BAD_CONTROL[] = "Unknown control code %u.";
const char MSG_CONNECTION_LOST[] = "The connection to the IDE is lost.";
const char MSG_NOT_BUILT[] = "%s is not available in the simulator yet.";

std::string formatText(const char *pattern, ...) __attribute__((format(printf, 1, 2)));

std::string formatText(const char *pattern, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(text, sizeof(text), pattern, arguments);
    va_end(arguments);
    return text;
}

std::string textOf(const char *text)
{
    return text != nullptr ? text : "";
}

}  // namespace

bool TestFacet::enter(const char *operation, const Args &args, HRESULT &result)
{
    if (m_session.enter(operation, args, true, result)) {
        return true;
    }
    // A planned failure without a message is the library's failure that
    // leaves no error behind.
    const std::string message = result == DUVALINK_E_ROUTING ? MSG_CONNECTION_LOST : Simulator::instance().lastMessage();
    m_dwError = message.empty() ? errorOK : ERROR_OTHER;
    m_strError = message;
    return false;
}

HRESULT TestFacet::succeed()
{
    m_dwError = errorOK;
    m_strError.clear();
    return S_OK;
}

HRESULT TestFacet::fail(DWORD code, const std::string &text)
{
    m_dwError = code;
    m_strError = text;
    return Session::fail(E_FAIL, text);
}

HRESULT TestFacet::notBuilt(const char *operation, const Args &args)
{
    HRESULT result = S_OK;
    if (!enter(operation, args, result)) {
        return result;
    }
    fail(ERROR_OTHER, formatText(MSG_NOT_BUILT, operation));
    return E_NOTIMPL;
}

test::TestCases &TestFacet::testCases()
{
    return m_session.attachedInstance()->m_ide->m_testCases;
}

HRESULT TestFacet::GetLastError(DWORD reserved, DWORD *errorCode, char *buffer, DWORD size)
{
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkTest::GetLastError", Args().num(reserved).ptr(errorCode).ptr(buffer).num(size),
                         false, result)) {
        return result;
    }
    if (errorCode == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    *errorCode = m_dwError;
    if (buffer != nullptr && size > 0) {
        std::snprintf(buffer, size, "%s", m_strError.c_str());
    }
    return S_OK;
}

HRESULT TestFacet::CreateTestCase(DWORD *handle, const char *functionName)
{
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::CreateTestCase", Args().ptr(handle).str(functionName), result)) {
        return result;
    }
    if (handle == nullptr || functionName == nullptr) {
        return fail(ERROR_OTHER, MSG_NULL_ARGUMENT);
    }
    const target::Program *program = m_session.attachedInstance()->target().program();
    if (program == nullptr) {
        return fail(ERROR_OTHER, MSG_NO_PROGRAM);
    }
    if (program->findFunction(functionName) == nullptr) {
        return fail(ERROR_OTHER, formatText(MSG_NO_FUNCTION, functionName));
    }
    *handle = testCases().create(functionName);
    return succeed();
}

HRESULT TestFacet::DestroyTestCase(DWORD handle)
{
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::DestroyTestCase", Args().num(handle), result)) {
        return result;
    }
    test::TestCases &cases = testCases();
    // A handle destroyed before (call cleans, then destroys) and the system
    // test's handle 0 have nothing left to destroy.
    if (!cases.destroy(handle) && handle != 0 && !cases.isKnown(handle)) {
        return fail(errorInvalidTestCase, formatText(MSG_NO_TEST_CASE, handle));
    }
    return succeed();
}

HRESULT TestFacet::CreateParameter(DWORD handle, DWORD index, const char *name, const char *value)
{
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::CreateParameter", Args().num(handle).num(index).str(name).str(value), result)) {
        return result;
    }
    test::TestCase *testCase = testCases().find(handle);
    if (testCase == nullptr) {
        return fail(errorInvalidTestCase, formatText(MSG_NO_TEST_CASE, handle));
    }
    if (name == nullptr) {
        return fail(ERROR_OTHER, MSG_NULL_ARGUMENT);
    }
    const target::Program *program = m_session.attachedInstance()->target().program();
    const target::Function *function = program != nullptr ? program->findFunction(testCase->m_strFunction) : nullptr;
    if (function == nullptr || index >= function->m_params.size()) {
        return fail(ERROR_OTHER, formatText(MSG_NO_PARAMETER, testCase->m_strFunction.c_str(), index));
    }
    testCase->m_params[index] = std::make_pair(std::string(name), textOf(value));
    return succeed();
}

HRESULT TestFacet::CreateReturnValue(DWORD handle, const char *name)
{
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::CreateReturnValue", Args().num(handle).str(name), result)) {
        return result;
    }
    test::TestCase *testCase = testCases().find(handle);
    if (testCase == nullptr) {
        return fail(errorInvalidTestCase, formatText(MSG_NO_TEST_CASE, handle));
    }
    testCase->m_strReturnValue = textOf(name);
    testCase->m_hasReturnValue = true;
    return succeed();
}

HRESULT TestFacet::CreateVariable(DWORD *handle, const char *name, const char *type)
{
    return notBuilt("DuvalinkTest::CreateVariable", Args().ptr(handle).str(name).str(type));
}

HRESULT TestFacet::DestroyVariable(DWORD handle)
{
    return notBuilt("DuvalinkTest::DestroyVariable", Args().num(handle));
}

HRESULT TestFacet::CreateStub(DWORD *stubHandle, const char *functionName)
{
    return notBuilt("DuvalinkTest::CreateStub", Args().ptr(stubHandle).str(functionName));
}

HRESULT TestFacet::DestroyStub(DWORD stubHandle)
{
    return notBuilt("DuvalinkTest::DestroyStub", Args().num(stubHandle));
}

HRESULT TestFacet::CreateStubParameter(DWORD stubHandle, DWORD index, const char *name)
{
    return notBuilt("DuvalinkTest::CreateStubParameter", Args().num(stubHandle).num(index).str(name));
}

HRESULT TestFacet::CreateStubReturnValue(DWORD stubHandle, const char *name)
{
    return notBuilt("DuvalinkTest::CreateStubReturnValue", Args().num(stubHandle).str(name));
}

// Until test-case variables exist, expressions resolve where the CPU
// stands: its frame, then the globals.
HRESULT TestFacet::EvaluateExpression(DWORD flags, const char *expression, char *result, DWORD size)
{
    HRESULT outcome = S_OK;
    if (!enter("DuvalinkTest::EvaluateExpression", Args().hex(flags).str(expression).ptr(result).num(size),
               outcome)) {
        return outcome;
    }
    if (expression == nullptr || result == nullptr || size == 0) {
        return fail(ERROR_OTHER, MSG_NULL_ARGUMENT);
    }
    target::TypedValue value;
    std::string text;
    if (!m_session.attachedInstance()->target().evaluator().evaluate(expression, value, text)) {
        return fail(ERROR_OTHER, text);
    }
    std::snprintf(result, size, "%s", text.c_str());
    return succeed();
}

HRESULT TestFacet::ModifyExpression(DWORD flags, const char *variable, char *result, DWORD size, const char *value)
{
    HRESULT outcome = S_OK;
    if (!enter("DuvalinkTest::ModifyExpression", Args().hex(flags).str(variable).ptr(result).num(size).str(value),
               outcome)) {
        return outcome;
    }
    if (variable == nullptr || value == nullptr || result == nullptr || size == 0) {
        return fail(ERROR_OTHER, MSG_NULL_ARGUMENT);
    }
    std::string text;
    if (!m_session.attachedInstance()->target().evaluator().modify(variable, value, text)) {
        return fail(ERROR_OTHER, text);
    }
    std::snprintf(result, size, "%s", text.c_str());
    return succeed();
}

HRESULT TestFacet::Control(DWORD code, DWORD handle)
{
    const Args args = Args().num(code).num(handle);
    switch (code) {
    case controlReset:
    case controlTestCaseInit:
    case controlTestCaseAbort:
    case controlTestCasePause:
    case controlTestCaseSetDebugMode:
    case controlTestBatchBegin:
    case controlTestBatchEnd:
        break;
    case controlTestCaseClean:
    case controlTestCaseRun:
    case controlPersistentVariablesInit:
    case controlPersistentVariablesClean:
    case controlPersistentVariablesApply:
    case controlSystemTest:
    case controlSystemTestInit:
    case controlSystemTestClean:
    case controlSystemTestRun:
    case controlSystemTestStop:
        return notBuilt("DuvalinkTest::Control", args);
    default: {
        HRESULT result = S_OK;
        if (!enter("DuvalinkTest::Control", args, result)) {
            return result;
        }
        return fail(ERROR_OTHER, formatText(MSG_BAD_CONTROL, code));
    }
    }
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::Control", args, result)) {
        return result;
    }
    test::TestCases &cases = testCases();
    if (code == controlReset) {
        cases.clear();
        return succeed();
    }
    test::TestCase *testCase = cases.find(handle);
    if (code == controlTestBatchBegin || code == controlTestBatchEnd) {
        // Ending the batch of a test case already destroyed is the runner's
        // usual clean-up; handle 0 switches the batch without a test case.
        if (testCase == nullptr && handle != 0 && (code == controlTestBatchBegin || !cases.isKnown(handle))) {
            return fail(errorInvalidTestCase, formatText(MSG_NO_TEST_CASE, handle));
        }
        cases.m_isBatch = code == controlTestBatchBegin;
        return succeed();
    }
    if (testCase == nullptr) {
        return fail(errorInvalidTestCase, formatText(MSG_NO_TEST_CASE, handle));
    }
    if (code == controlTestCaseSetDebugMode) {
        testCase->m_isDebugMode = true;
        return succeed();
    }
    const test::TestCases::EEvent event = code == controlTestCaseInit    ? test::TestCases::EVENT_INIT
                                          : code == controlTestCaseAbort ? test::TestCases::EVENT_ABORT
                                                                         : test::TestCases::EVENT_PAUSE;
    const DWORD next = test::TestCases::transition(testCase->m_eState, event);
    if (next == 0) {
        return fail(errorInvalidTransition, formatText(MSG_TRANSITION, testCase->m_eState, code));
    }
    testCase->m_eState = next;
    return succeed();
}

HRESULT TestFacet::GetStatus(DWORD flags, DWORD handle, DWORD *value)
{
    const Args args = Args().num(flags).num(handle).ptr(value);
    if ((flags != sfTestCase && flags != sfQueryTestCase) || handle == 0) {
        return notBuilt("DuvalinkTest::GetStatus", args);
    }
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::GetStatus", args, result)) {
        return result;
    }
    if (value == nullptr) {
        return fail(ERROR_OTHER, MSG_NULL_ARGUMENT);
    }
    const test::TestCase *testCase = testCases().find(handle);
    if (testCase == nullptr) {
        return fail(errorInvalidTestCase, formatText(MSG_NO_TEST_CASE, handle));
    }
    *value = testCase->m_eState;
    return succeed();
}

HRESULT TestFacet::CreateRealtimeStub(DWORD *handle, const char *text)
{
    return notBuilt("DuvalinkTest::CreateRealtimeStub", Args().ptr(handle).str(text));
}

HRESULT TestFacet::CreateUserStub(DWORD *handle, const char *stubbedFunction, const char *replacement)
{
    return notBuilt("DuvalinkTest::CreateUserStub", Args().ptr(handle).str(stubbedFunction).str(replacement));
}

HRESULT TestFacet::GetInfo(DWORD what, DWORD *value, char *buffer, DWORD size)
{
    return notBuilt("DuvalinkTest::GetInfo", Args().num(what).ptr(value).ptr(buffer).num(size));
}

HRESULT TestFacet::CreateVariableEx(DWORD kind, DWORD *handle, const char *name, const char *type)
{
    return notBuilt("DuvalinkTest::CreateVariableEx", Args().num(kind).ptr(handle).str(name).str(type));
}

HRESULT TestFacet::DeleteVariableEx(DWORD kind, const char *name)
{
    return notBuilt("DuvalinkTest::DeleteVariableEx", Args().num(kind).str(name));
}

HRESULT TestFacet::SetTestCaseTimeOut(DWORD timeOut)
{
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::SetTestCaseTimeOut", Args().num(timeOut), result)) {
        return result;
    }
    testCases().m_dwTimeOut = timeOut;
    return succeed();
}

HRESULT TestFacet::CreateStubEx(DWORD flags, const char *functionName, DWORD *stubHandle)
{
    return notBuilt("DuvalinkTest::CreateStubEx", Args().num(flags).str(functionName).ptr(stubHandle));
}

}  // namespace duvasim
