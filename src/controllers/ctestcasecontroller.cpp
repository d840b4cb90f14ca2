/*
 * Drives a test case by its handle: a constructor obtains the handle from the library or is given
 * one, and later calls pass it back to the test interface. Most operations first write a line to
 * the recording, if there is a logger, then check arguments and version, then call the library and
 * give the result to verifyRetVal, which turns a failure into an exception. The usual order is
 * construct, add parameters and stubs, init(), run(), waitUntilStopped(), read values, destroy().
 * Stubs made here are kept in a map by handle, which is how getActiveStub() gets from the
 * library's answer back to an object.
 */
#include "controllers/ctestcasecontroller.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "controllers/cteststubcontroller.h"
#include "core/cduvalinkclientbeta.h"
#include "core/cinterruptcheck.h"
#include "core/clogger.h"
#include "core/connectionmgr.h"
#include "core/ctextcrossing.h"
#include "core/cutil.h"

namespace velm {

const char *const CTestCaseController::POSITION_PARAM_NAME_PREFIX = "__velm_param_";
const char *const CTestCaseController::MSG_EMPTY_FUNCTION = "Function name must not be empty string!";
const char *const CTestCaseController::MSG_EMPTY_STUBBED_FUNCTION = "Stubbed function name must not be empty string!";
const char *const CTestCaseController::MSG_EMPTY_USER_STUB_FUNCTION =
    "Name of stubbed function must not be empty string!";
const char *const CTestCaseController::MSG_EMPTY_VARIABLE = "Variable name must not be empty string!";
const char *const CTestCaseController::MSG_EMPTY_TYPE = "Variable type must not be empty string!";
const char *const CTestCaseController::MSG_NO_ERROR_CODE =
    "velmora.test call failed, but GetLastError() didn't return error code! ";
const char *const CTestCaseController::MSG_GET_LAST_ERROR_FAILED = "GetLastError failed!";
const char *const CTestCaseController::MSG_STUB_NOT_FOUND = "Stub controller not found!";

namespace {

const char CLASS_NAME[] = "CTestCaseController";
const char STUB_CLASS_NAME[] = "CTestStubController";
const char CONNECTION_NAME[] = "connectionMgr";
const char OBJECT_PREFIX[] = "testCaseCtrl_";
const char OBJECT_PREFIX_HANDLE[] = "testCaseCtrl_forHandle_";
const char DTOR_COMMENT[] = "Dtor: ~CTestCaseController";
const char STATUS_COMMENT[] = "status == ";

const char METHOD_INIT[] = "velm::CTestCaseController::init";
const char METHOD_CLEAN[] = "velm::CTestCaseController::clean";
const char METHOD_DESTROY[] = "velm::CTestCaseController::destroy";
const char METHOD_RUN[] = "velm::CTestCaseController::run";
const char METHOD_ABORT[] = "velm::CTestCaseController::abort";
const char METHOD_PAUSE[] = "velm::CTestCaseController::pause";
const char METHOD_DEBUG_MODE[] = "velm::CTestCaseController::setDebugModeOn";
const char METHOD_BATCH[] = "velm::CTestCaseController::setTestBatchNS";
const char METHOD_INIT_PERSISTENT[] = "velm::CTestCaseController::initPersistentVars";
const char METHOD_CLEAN_PERSISTENT[] = "velm::CTestCaseController::cleanPersistentVars";
const char METHOD_GET_STATUS[] = "velm::CTestCaseController::getStatus";
const char METHOD_ACTIVE_STUB[] = "velm::CTestCaseController::getActiveStub";
const char METHOD_EVALUATE[] = "velm::CTestCaseController::evaluate";
const char METHOD_MODIFY[] = "velm::CTestCaseController::modify";
const char METHOD_CREATE_PARAMETER[] = "velm::CTestCaseController::createParameter";
const char METHOD_CREATE_VARIABLE[] = "velm::CTestCaseController::createVariable";
const char METHOD_DELETE_PERSISTENT[] = "velm::CTestCaseController::deletePersistentVariable";
const char METHOD_USER_STUB[] = "velm::CTestCaseController::createUserStub";
const char METHOD_CREATE_STUB[] = "velm::CTestCaseController::createStub";
const char METHOD_WAIT[] = "velm::CTestCaseController::waitUntilStopped";

const char MSG_CREATION_FAILED[] = "TestCaseController creation failed!";
const char MSG_RET_VAL_FAILED[] = "Creation of variable for return value failed!";
const char MSG_INIT_FAILED[] = "Method velm::CTestCaseController::init failed! ";
const char MSG_DESTROY_FAILED[] = "Can't destroy test case!";
const char MSG_TIMEOUT_FAILED[] = "Setting of test timeout failed!";
const char MSG_RUN_FAILED[] = "Method 'run()' failed! ";
const char MSG_ABORT_FAILED[] = "Method 'abort()' failed! ";
const char MSG_PAUSE_FAILED[] = "Method 'pause()' failed! ";
const char MSG_DEBUG_MODE_FAILED[] = "Method 'velm::CTestCaseController::setDebugModeOn' failed! ";
const char MSG_BATCH_FAILED[] = "Method 'setTestBatch()' failed! ";
const char MSG_INIT_PERSISTENT_FAILED[] = "Method 'velm::CTestCaseController::initPersistentVars' failed!";
const char MSG_CLEAN_PERSISTENT_FAILED[] = "Method 'velm::CTestCaseController::cleanPersistentVars' failed!";
const char MSG_COMMIT_FAILED[] = "Method 'velm::CTestCaseController::commitDeletedVars' failed!";
const char MSG_STATUS_FAILED[] = "Method 'getStatus()' failed!";
const char MSG_ACTIVE_STUB_FAILED[] = "Method 'getActiveStub()' failed!";
const char MSG_EVALUATE_FAILED[] = "Method 'evaluate()' failed for expression: '";
const char MSG_MODIFY_FAILED[] = "Method 'modify()' failed! Expression: '";
const char MSG_PARAMETER_FAILED[] = "Method 'createParameter()' failed! parameter: ";
const char MSG_VARIABLE_FAILED[] = "Test variable controller creation failed!";
const char MSG_USER_STUB_FAILED[] = "User stub creation failed!";
const char MSG_STUB_FAILED[] = "Test stub controller creation failed!";
const char MSG_CLEAR_ALL_FAILED[] = "Method 'clearAllTests()' failed! ";
const char MSG_INVALID_STOLL[] = "invalid stoll argument";
const char MSG_STOLL_RANGE[] = "stoll argument out of range";

// Sizes of the result buffers that the library fills.
const DWORD ERROR_TEXT_SIZE = 1000;
// Also the most that evaluate() and modify() can return, since they read no further than the
// buffer's end.
const DWORD RESULT_SIZE = 1024;

// testState2str() indexes this table by distance from stateOffline, so the 13 names must stay in
// the order of DuvalinkTest::EState, without gaps, up to stateTimeOut at index 12.
const char *const STATE_NAMES[] = {"stateOffline", "stateInitialized", "stateRunning", "stateEnded",
                                   "stateStub", "stateUnexpectedStop", "stateAborted", "statePaused",
                                   "statePersistentReady", "stateSystemTest", "stateStop", "stateException",
                                   "stateTimeOut"};

// A buffer's text up to its first zero byte or its end.
std::string bufferText(const char *buffer, DWORD size)
{
    // strnlen keeps the read inside the buffer even when the text fills it and leaves no room for
    // a zero byte.
    return std::string(buffer, strnlen(buffer, size));
}

}  // namespace

// Creates two things on the target, the test case and then its return-value variable, and succeeds
// only with both. The destructor does not run for an object whose constructor throws, so the
// second step has to undo the first by itself.
CTestCaseController::CTestCaseController(ConnectionMgrSPtr connectionMgr, const std::string &functionName,
                                         const std::string &retValName)
    : WrapperBase(std::move(connectionMgr)), m_dwTestCaseHandle(0)
{
    const CLogger::Call recorded(sharedLogger());
    // Any name, also a qualified one, leaves the recorded line as it is.
    claimObjectName(CLogger::identifier(OBJECT_PREFIX + functionName));
    // The line is written ahead of the checks and the library calls, so a construction that then
    // throws still appears in the recording. The other recorded methods follow the same order.
    if (CLogger *logger = getLogger()) {
        logger->logNew(m_strObjectName, CLASS_NAME,
                       std::string(CONNECTION_NAME) + ", " + logger->quoted(functionName) + ", " +
                           logger->quoted(retValName));
    }
    // Tested before the library is called, so a refused name leaves nothing on the target to
    // remove.
    if (functionName.empty()) {
        VELM_THROW(IllegalArgumentException, MSG_EMPTY_FUNCTION);
    }
    checkCorvaneVersion(9, 10, 15, true);
    DuvalinkTest *test = _getDuvalinkTest();
    verifyRetVal(test,
                 static_cast<unsigned long>(
                     test->CreateTestCase(&m_dwTestCaseHandle, VELM_C_STRING(functionName, "functionName"))),
                 MSG_CREATION_FAILED, m_dwTestCaseHandle, m_strObjectName);
    // The result is kept in a variable because a failure needs cleaning up here, not just an
    // exception.
    const HRESULT result = test->CreateReturnValue(m_dwTestCaseHandle, VELM_C_STRING(retValName, "retValName"));
    if (result != 0) {
        // Nothing could reach the test case's handle after the constructor
        // throws, so it does not stay on the target. Its own failure would
        // hide the one that matters.
        try {
            // Has to come before DestroyTestCase: verifyRetVal asks the library for its last
            // error, and another library call in between could replace it. The result is nonzero
            // here, so this call always throws.
            verifyRetVal(test, static_cast<unsigned long>(result), MSG_RET_VAL_FAILED, m_dwTestCaseHandle,
                         m_strObjectName);
        } catch (IException &) {
            test->DestroyTestCase(m_dwTestCaseHandle);
            throw;
        }
    }
}

// Makes no library call, so a handle that the target does not know goes unnoticed until the first
// operation uses it. The stub map starts empty: stubs created through another controller for the
// same handle are not found by this one.
CTestCaseController::CTestCaseController(ConnectionMgrSPtr connectionMgr, DWORD testCaseHandle)
    : WrapperBase(std::move(connectionMgr)), m_dwTestCaseHandle(testCaseHandle)
{
    const CLogger::Call recorded(sharedLogger());
    claimObjectName(OBJECT_PREFIX_HANDLE + std::to_string(testCaseHandle));
    if (CLogger *logger = getLogger()) {
        logger->logNew(m_strObjectName, CLASS_NAME,
                       std::string(CONNECTION_NAME) + ", " + std::to_string(testCaseHandle));
    }
}

// Makes no library call, so whoever wants the test case gone must call destroy() or clean() first.
// Stubs in the map are released here unless a caller still shares them.
CTestCaseController::~CTestCaseController()
{
    if (CLogger *logger = getLogger()) {
        logger->logc(DTOR_COMMENT);
    }
}

// The handle parameter is what the library receives, while an error always carries this object's
// own handle. The two differ for the persistent-variable codes, which are sent with handle 0.
void CTestCaseController::control(DWORD code, DWORD handle, const std::string &message)
{
    DuvalinkTest *test = _getDuvalinkTest();
    verifyRetVal(test, static_cast<unsigned long>(test->Control(code, handle)), message, m_dwTestCaseHandle,
                 m_strObjectName);
}

// Has three outcomes: true when the test case is ready, false when it is ready but without a
// readable return value, and an exception for any other result. A caller that needs the return
// value must therefore look at the result.
bool CTestCaseController::init()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_INIT);
    }
    DuvalinkTest *test = _getDuvalinkTest();
    const HRESULT result = test->Control(DuvalinkTest::controlTestCaseInit, m_dwTestCaseHandle);
    // The IDE initialised the test case but can not read its return value.
    if (result == DUVALINK_S_STATUS_1) {
        return false;
    }
    verifyRetVal(test, static_cast<unsigned long>(result), MSG_INIT_FAILED, m_dwTestCaseHandle, m_strObjectName);
    return true;
}

// Goes through the virtual destroy(), so a subclass that overrides destroy() changes clean() with
// it.
void CTestCaseController::clean()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_CLEAN);
    }
    destroy();
}

// The handle and the stub map keep their contents afterwards. The object still refers to a test
// case that has been removed, so do not go on using it for target operations.
void CTestCaseController::destroy()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_DESTROY);
    }
    DuvalinkTest *test = _getDuvalinkTest();
    verifyRetVal(test, static_cast<unsigned long>(test->DestroyTestCase(m_dwTestCaseHandle)), MSG_DESTROY_FAILED,
                 m_dwTestCaseHandle, m_strObjectName);
}

// The library call takes no handle, so nothing in it ties the timeout to this test case. The cast
// to the unsigned DWORD turns a negative timeout into a very large one: -1 becomes 4294967295.
void CTestCaseController::setTestTimeout(int timeout)
{
    checkCorvaneVersion(9, 12, 174, true);
    DuvalinkTest *test = _getDuvalinkTest();
    verifyRetVal(test, static_cast<unsigned long>(test->SetTestCaseTimeOut(static_cast<DWORD>(timeout))),
                 MSG_TIMEOUT_FAILED, m_dwTestCaseHandle, m_strObjectName);
}

// Follows one of two paths by version. From 9.12.231 on, an empty stub object is made and create()
// passes the flags; before that, the constructor that takes the function name does the whole job
// and flags are not available. Either way the stub ends up in m_stubs under its handle.
CTestStubControllerSPtr CTestCaseController::createStub(DuvalinkTest::EStubFlags stubFlags,
                                                        const std::string &functionName)
{
    const CLogger::Call recorded(sharedLogger());
    // With false as the last argument the check serves as a question and its answer is used. The
    // calls that pass true drop the answer and rely on the check to raise the error itself.
    const bool isWithoutFlags = !checkCorvaneVersion(9, 12, 231, false);
    // The line that makes the stub comes before the stub: its name is held
    // from here on, and the stub takes it over once made.
    CRecordedNames::CClaim stubName =
        claimRecordedName(CTestStubController::objectName(isWithoutFlags, functionName));
    CLogger *logger = getLogger();
    if (logger != nullptr) {
        // The stub that a replay makes here is the one that the stub's own
        // recorded calls go to: they follow under the variable it is kept in.
        std::string arguments = logger->quoted(functionName);
        // Default flags are left out, so the recorded line matches the overload that takes only a
        // name; other flags are put in front of the name as a number.
        if (stubFlags != DuvalinkTest::sfeAutoBreakpoints) {
            arguments = std::to_string(static_cast<int>(stubFlags)) + ", " + arguments;
        }
        logger->logAssign(stubName.name(), STUB_CLASS_NAME, m_strObjectName, METHOD_CREATE_STUB, arguments);
    }
    // Lasts until the function returns. A replay of the line above already makes the stub, so
    // anything that the stub's constructor or create() recorded in between would repeat it.
    const CLogger::Pause pause(logger);
    CTestStubControllerSPtr stub;
    if (isWithoutFlags) {
        // Flags other than the default can not be honoured on this path. The version is already
        // known to be too old, so repeating the check with true is how the caller gets the version
        // error instead of a stub that ignores its flags.
        if (stubFlags != DuvalinkTest::sfeAutoBreakpoints) {
            checkCorvaneVersion(9, 12, 231, true);
        }
        stub = std::make_shared<CTestStubController>(m_connectionMgr, functionName);
    } else {
        stub = std::make_shared<CTestStubController>(m_connectionMgr);
        stub->create(stubFlags, functionName);
    }
    // Done only once the stub exists. If making it throws, the claim is still held by the local
    // variable and ends with this function.
    stub->takeObjectName(std::move(stubName));
    // getActiveStub() finds the stub through this entry. The map shares ownership, so the stub
    // lives at least as long as its entry, even if the caller drops the returned pointer. A later
    // stub with the same handle replaces the entry.
    m_stubs[stub->getHandle()] = stub;
    return stub;
}

// The default flags are the only ones accepted on versions before 9.12.231, so this overload works
// on both paths.
CTestStubControllerSPtr CTestCaseController::createStub(const std::string &functionName)
{
    return createStub(DuvalinkTest::sfeAutoBreakpoints, functionName);
}

// Only the stubbed name is tested for being empty; the replacement goes to the library as given.
void CTestCaseController::createUserStub(const std::string &stubbedFunction, const std::string &replacementFunction)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_USER_STUB, "ss", stubbedFunction, replacementFunction);
    }
    checkCorvaneVersion(9, 10, 77, true);
    if (stubbedFunction.empty()) {
        VELM_THROW(IllegalArgumentException, MSG_EMPTY_USER_STUB_FUNCTION);
    }
    DuvalinkTest *test = _getDuvalinkTest();
    // Needed only as a place for the library to write to. The handle is not kept and no entry is
    // made in m_stubs, so getActiveStub() can not return a user stub.
    DWORD userStubHandle = 0;
    verifyRetVal(test,
                 static_cast<unsigned long>(
                     test->CreateUserStub(&userStubHandle, VELM_C_STRING(stubbedFunction, "stubbedFunction"),
                                          VELM_C_STRING(replacementFunction, "replacementFunction"))),
                 MSG_USER_STUB_FAILED, m_dwTestCaseHandle, m_strObjectName);
}

// Knows only the stubs that this object's createStub() made. A handle from elsewhere, or an answer
// that names no stub, ends in IllegalStateException and not in a null pointer, so callers need no
// null test.
CTestStubControllerSPtr CTestCaseController::getActiveStub()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_ACTIVE_STUB);
    }
    DuvalinkTest *test = _getDuvalinkTest();
    DWORD stubHandle = 0;
    // For this query the library writes a stub's handle where getStatus() receives a state. The
    // test case's handle is not passed; 0 takes its place.
    verifyRetVal(test, static_cast<unsigned long>(test->GetStatus(DuvalinkTest::sfQueryStub, 0, &stubHandle)),
                 MSG_ACTIVE_STUB_FAILED, stubHandle, m_strObjectName);
    auto found = m_stubs.find(stubHandle);
    if (found == m_stubs.end()) {
        throw VELM_EXC(IllegalStateException, MSG_STUB_NOT_FOUND).addData("instanceId", m_strObjectName);
    }
    return found->second;
}

// The checks for an empty name or type, the version check and the recorded line all come from
// createVariable(); the kind is the only difference from a regular variable.
void CTestCaseController::createPersistentVariable(const std::string &name, const std::string &type)
{
    createVariable(name, type, DuvalinkTest::cvePersistentVariable);
}

void CTestCaseController::deletePersistentVariable(const std::string &name)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_DELETE_PERSISTENT, "s", name);
    }
    if (name.empty()) {
        VELM_THROW(IllegalArgumentException, MSG_EMPTY_VARIABLE);
    }
    checkCorvaneVersion(9, 10, 145, true);
    DuvalinkTest *test = _getDuvalinkTest();
    // The deletion belongs to no test case, so an error carries handle 0 and the variable's name
    // in place of the object's name.
    verifyRetVal(test,
                 static_cast<unsigned long>(
                     test->DeleteVariableEx(DuvalinkTest::dvePersistentVariable, VELM_C_STRING(name, "name"))),
                 MSG_VARIABLE_FAILED, 0, name);
}

void CTestCaseController::commitDeletedVars()
{
    control(DuvalinkTest::controlPersistentVariablesApply, 0, MSG_COMMIT_FAILED);
}

void CTestCaseController::initPersistentVars()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_INIT_PERSISTENT);
    }
    control(DuvalinkTest::controlPersistentVariablesInit, 0, MSG_INIT_PERSISTENT_FAILED);
}

void CTestCaseController::cleanPersistentVars()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_CLEAN_PERSISTENT);
    }
    control(DuvalinkTest::controlPersistentVariablesClean, 0, MSG_CLEAN_PERSISTENT_FAILED);
}

// Begin and end are two separate control codes, so a caller that switches the batch on has to
// switch it off with a second call.
void CTestCaseController::setTestBatchNS(bool isOn)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_BATCH, static_cast<ADDRESS_64>(isOn ? 1 : 0));
    }
    control(isOn ? DuvalinkTest::controlTestBatchBegin : DuvalinkTest::controlTestBatchEnd, m_dwTestCaseHandle,
            MSG_BATCH_FAILED);
}

void CTestCaseController::setDebugModeOn()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_DEBUG_MODE);
    }
    control(DuvalinkTest::controlTestCaseSetDebugMode, m_dwTestCaseHandle, MSG_DEBUG_MODE_FAILED);
}

// flags go to the library unchanged. On failure the exception quotes the expression, and the
// buffer is not read.
std::string CTestCaseController::evaluate(const std::string &expression, DWORD flags)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_EVALUATE, expression);
    }
    DuvalinkTest *test = _getDuvalinkTest();
    char buffer[RESULT_SIZE] = {};
    verifyRetVal(test,
                 static_cast<unsigned long>(
                     test->EvaluateExpression(flags, VELM_C_STRING(expression, "expression"), buffer, RESULT_SIZE)),
                 MSG_EVALUATE_FAILED + expression + "'", m_dwTestCaseHandle, m_strObjectName);
    return bufferText(buffer, RESULT_SIZE);
}

// The returned text is what the library wrote to the buffer during the assignment; it is not taken
// from the value argument.
std::string CTestCaseController::modify(const std::string &variable, const std::string &value, DWORD flags)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_MODIFY, "ss", variable, value);
    }
    DuvalinkTest *test = _getDuvalinkTest();
    char buffer[RESULT_SIZE] = {};
    const HRESULT result = test->ModifyExpression(flags, VELM_C_STRING(variable, "variable"), buffer, RESULT_SIZE,
                                                  VELM_C_STRING(value, "value"));
    // Names the assignment and one flag in words, because whether the local scope was ignored
    // decides which variable the name stands for.
    verifyRetVal(test, static_cast<unsigned long>(result),
                 MSG_MODIFY_FAILED + variable + " = " + value + "'.  Ignore_local_scope: " +
                     ((flags & DuvalinkTest::efIgnoreLocalScope) != 0 ? "true" : "false"),
                 m_dwTestCaseHandle, m_strObjectName);
    return bufferText(buffer, RESULT_SIZE);
}

// Makes one modify() call for each element, so the assignment is not a single step: if a call
// throws, the elements before it keep their new values. The first and last characters alone decide
// the form, and a value that matches neither form is assigned whole.
void CTestCaseController::modifyAsString(const std::string &variable, const std::string &value, DWORD flags)
{
    const size_t length = value.size();
    const auto element = [&variable](size_t index) { return variable + "[" + std::to_string(index) + "]"; };
    // The length test comes first because front() and back() need a non-empty string, and because
    // a lone quote would otherwise count as both the opening and the closing one.
    if (length > 1 && value.front() == '"' && value.back() == '"') {
        // Skips both quotes. For the four characters "ab" it runs for i = 0 and 1 and assigns 'a'
        // to element 0 and 'b' to element 1.
        for (size_t i = 0; i + 2 < length; ++i) {
            modify(element(i), std::string("'") + value[i + 1] + "'", flags);
        }
        // Writes the terminating zero after the last character: element 2 for "ab", element 0 for
        // an empty literal. The target array needs room for it.
        modify(element(length - 2), "0", flags);
    } else if (length > 1 && value.front() == '{' && value.back() == '}') {
        // For {1, 2} the text between the braces is split into "1" and " 2", and trimming removes
        // the space before element 1 is assigned. Unlike the string form, nothing is written after
        // the last item, so further elements keep their values.
        const StrVector items = CUtil::split(value.substr(1, length - 2), ',');
        for (size_t k = 0; k < items.size(); ++k) {
            modify(element(k), CUtil::trim(items[k]), flags);
        }
    } else {
        modify(variable, value, flags);
    }
}

DWORD CTestCaseController::getStatus(DWORD statusFlags)
{
    const CLogger::Call recorded(sharedLogger());
    CLogger *logger = getLogger();
    if (logger != nullptr) {
        logger->log(m_strObjectName, METHOD_GET_STATUS, static_cast<ADDRESS_64>(statusFlags));
    }
    DuvalinkTest *test = _getDuvalinkTest();
    DWORD state = 0;
    verifyRetVal(test, static_cast<unsigned long>(test->GetStatus(statusFlags, m_dwTestCaseHandle, &state)),
                 MSG_STATUS_FAILED, m_dwTestCaseHandle, m_strObjectName);
    // The state is known only after the call, so it follows the recorded call as a comment.
    if (logger != nullptr) {
        logger->logc(STATUS_COMMENT + std::to_string(state));
    }
    return state;
}

// Gives the test case's own state, a value that testState2str() can turn into a name.
DWORD CTestCaseController::getStatus()
{
    return getStatus(DuvalinkTest::sfTestCase);
}

// Does no waiting of its own; follow it with waitUntilStopped() before reading results.
void CTestCaseController::run()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_RUN);
    }
    control(DuvalinkTest::controlTestCaseRun, m_dwTestCaseHandle, MSG_RUN_FAILED);
}

// Waits for the state to be anything but stateRunning, which is not the same as finished:
// stateStub, statePaused, stateException and others end the wait as well. Call getStatus()
// afterwards to learn which one it was.
bool CTestCaseController::waitUntilStopped(int timeout, DWORD pollingInterval)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_WAIT, "iD", timeout, pollingInterval);
    }
    // Each poll is a library call through getStatus(), so a failed status query leaves the wait as
    // an exception. The return value is the one pollUntil gives.
    return CInterruptCheck::pollUntil([this] { return getStatus() != DuvalinkTest::stateRunning; }, timeout,
                                      pollingInterval);
}

void CTestCaseController::abort()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_ABORT);
    }
    control(DuvalinkTest::controlTestCaseAbort, m_dwTestCaseHandle, MSG_ABORT_FAILED);
}

// Once the state becomes statePaused, a waitUntilStopped() call ends as it does for a finished
// test.
void CTestCaseController::pause()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_PAUSE);
    }
    control(DuvalinkTest::controlTestCasePause, m_dwTestCaseHandle, MSG_PAUSE_FAILED);
}

void CTestCaseController::createParameter(DWORD index, const std::string &name, const std::string &value)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_CREATE_PARAMETER, "is", index, name);
    }
    DuvalinkTest *test = _getDuvalinkTest();
    verifyRetVal(test,
                 static_cast<unsigned long>(test->CreateParameter(
                     m_dwTestCaseHandle, index, VELM_C_STRING(name, "name"), VELM_C_STRING(value, "value"))),
                 MSG_PARAMETER_FAILED + name, m_dwTestCaseHandle, m_strObjectName);
}

void CTestCaseController::createParameter(DWORD index, const std::string &name)
{
    createParameter(index, name, std::string());
}

// Shared by regular and persistent variables. Name, type and version are checked in that order
// before the library is asked, and the test case's handle is not part of the request.
void CTestCaseController::createVariable(const std::string &name, const std::string &type,
                                         DuvalinkTest::ECreateVariableEx kind)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        // A persistent variable (createPersistentVariable) keeps its kind, so
        // that the replay makes it persistent too.
        if (kind == DuvalinkTest::cveRegularVariable) {
            logger->logf(m_strObjectName, METHOD_CREATE_VARIABLE, "ss", name, type);
        } else {
            logger->logf(m_strObjectName, METHOD_CREATE_VARIABLE, "ssi", name, type, static_cast<int>(kind));
        }
    }
    if (name.empty()) {
        VELM_THROW(IllegalArgumentException, MSG_EMPTY_VARIABLE);
    }
    if (type.empty()) {
        throw VELM_EXC(IllegalArgumentException, MSG_EMPTY_TYPE).addData("variable", name);
    }
    checkCorvaneVersion(9, 12, 15, true);
    DuvalinkTest *test = _getDuvalinkTest();
    DWORD variableHandle = 0;
    // Storing the result first makes sure that variableHandle is read after the library had its
    // chance to fill it, since the order in which function arguments are evaluated is not fixed.
    const HRESULT result =
        test->CreateVariableEx(kind, &variableHandle, VELM_C_STRING(name, "name"), VELM_C_STRING(type, "type"));
    verifyRetVal(test, static_cast<unsigned long>(result), MSG_VARIABLE_FAILED, variableHandle, name);
}

std::string CTestCaseController::stubState2str(DuvalinkTest::EStubState state) const
{
    switch (state) {
    case DuvalinkTest::stateStubNotActive:
        return "stateStubNotActive";
    case DuvalinkTest::stateStubActive:
        return "stateStubActive";
    }
    // Reached by a value outside the two named states, which is then shown as its number.
    return std::to_string(static_cast<int>(state));
}

// Works without a test case by using a temporary controller for handle 0. Neither its constructor
// nor its destructor touches the target, so the batch setting outlasts it.
void CTestCaseController::setTestBatch(ConnectionMgrSPtr connectionMgr, bool isOn)
{
    CTestCaseController controller(std::move(connectionMgr), 0);
    controller.setTestBatchNS(isOn);
}

// Being static, it has no object to get the test interface from and so finds it through the
// connection's client. Controllers that exist at this point are not told and keep their handles.
void CTestCaseController::clearAllTests(ConnectionMgrSPtr connectionMgr)
{
    if (!connectionMgr) {
        VELM_THROW(IllegalArgumentException, WrapperBase::MSG_NULL_CONNECTION);
    }
    // The cast gives null for no client as well as for a client of another type, so both end in
    // the same IOException as a missing test interface.
    CDuvalinkClientBeta *client = dynamic_cast<CDuvalinkClientBeta *>(connectionMgr->getClient());
    DuvalinkTest *test = client != nullptr ? client->getDuvalinkTest() : nullptr;
    if (test == nullptr) {
        VELM_THROW(IOException, WrapperBase::MSG_NO_TEST);
    }
    verifyRetVal(test, static_cast<unsigned long>(test->Control(DuvalinkTest::controlReset, 0)),
                 MSG_CLEAR_ALL_FAILED, 0, "''");
}

std::string CTestCaseController::testState2str(DuvalinkTest::EState state)
{
    const int value = static_cast<int>(state);
    const int first = static_cast<int>(DuvalinkTest::stateOffline);
    // Keeps the index inside STATE_NAMES. The state one above stateOffline gives index 1,
    // "stateInitialized"; a value outside the range comes back as a decimal number.
    if (value >= first && value <= static_cast<int>(DuvalinkTest::stateTimeOut)) {
        return STATE_NAMES[value - first];
    }
    return std::to_string(value);
}

// Converts the longest leading run of digits and ignores what follows, so "12abc" gives 12. The
// base is never taken as octal: "010" gives 10.
int64_t CTestCaseController::s2i64(const std::string &text)
{
    int base = 10;
    const char *digits = text.c_str();
    // Requires something after the prefix. "0x" alone stays decimal and gives 0, from the digit
    // before the x, while "\x1F" and "0x1F" both give 31.
    if (text.size() > 2 && (text[0] == '0' || text[0] == '\\') && text[1] == 'x') {
        base = 16;
        // strtoll would accept "0x" in base 16 but not "\x", so both prefixes are skipped here.
        digits += 2;
    }
    char *end = nullptr;
    // strtoll does not clear errno on success, so an ERANGE left by an earlier call would look
    // like an overflow of this one.
    errno = 0;
    const long long value = std::strtoll(digits, &end, base);
    // No digit was consumed, as with an empty text, "abc" or "0xzz".
    if (end == digits) {
        throw std::invalid_argument(MSG_INVALID_STOLL);
    }
    // On overflow strtoll returns the nearest limit, which alone could be a real value; errno
    // tells them apart. The limits are those of a signed number, so "0xFFFFFFFFFFFFFFFF" is out of
    // range, not -1.
    if (errno == ERANGE) {
        throw std::out_of_range(MSG_STOLL_RANGE);
    }
    return static_cast<int64_t>(value);
}

// Must follow the failed call directly, because the error code and text come from the library's
// record of its last error. The message, handle and objectId serve only to describe the failure in
// the exception.
void CTestCaseController::verifyRetVal(DuvalinkTest *test, unsigned long result, const std::string &message,
                                       DWORD handle, const std::string &objectId)
{
    if (result == 0) {
        return;
    }
    // Starting from errorOK matters when GetLastError itself fails without setting a code: the
    // switch then takes the errorOK case, and the exception says that no error code was available.
    DWORD errorCode = DuvalinkTest::errorOK;
    char buffer[ERROR_TEXT_SIZE] = {};
    std::string errorText;
    if (test->GetLastError(0, &errorCode, buffer, ERROR_TEXT_SIZE) != 0) {
        errorText = MSG_GET_LAST_ERROR_FAILED;
    } else {
        errorText = bufferText(buffer, ERROR_TEXT_SIZE);
    }
    const std::string handleText = std::to_string(handle);
    switch (errorCode) {
    case DuvalinkTest::errorOK:
        // There is no code to classify the failure by, so the general text becomes the message and
        // the caller's own message moves to "info". In the other cases the caller's message stays
        // in front.
        throw VELM_EXC(IllegalStateException, MSG_NO_ERROR_CODE)
            .addData("info", message)
            .addData("duvalinkError", errorText)
            .addData("handle", handleText)
            .addData("objId", objectId);
    case DuvalinkTest::errorInvalidTransition:
        throw VELM_EXC(IllegalStateException, message)
            .addData("duvalinkError", errorText)
            .addData("handle", handleText)
            .addData("objId", objectId);
    case DuvalinkTest::errorInvalidTestCase:
        throw VELM_EXC(IllegalArgumentException, message)
            .addData("duvalinkError", errorText)
            .addData("handle", handleText)
            .addData("objId", objectId);
    default:
        // Any code other than the three above counts as a failure of the connection or the tool,
        // not as a wrong state or argument from the caller.
        throw VELM_EXC(IOException, message)
            .addData("duvalinkError", errorText)
            .addData("handle", handleText)
            .addData("objId", objectId);
    }
}

}  // namespace velm
