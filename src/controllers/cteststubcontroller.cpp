/*
 * Creates one stub through the library's test interface and then adds parameter and return-value
 * variables to it. A caller either constructs the object with a function name, or uses the
 * connection-only constructor and calls create. Both ways store the library's handle in
 * m_dwHandle, which createParameter and createReturnValue pass on, so creation has to come before
 * them. Each operation writes its recorded line first, then calls the library and hands the result
 * code to CTestCaseController::verifyRetVal.
 */
#include "controllers/cteststubcontroller.h"

#include "controllers/ctestcasecontroller.h"
#include "core/clogger.h"
#include "core/ctextcrossing.h"

namespace velm {

const char *const CTestStubController::MSG_EMPTY_FUNCTION = "Function name must not be empty string!";
const char *const CTestStubController::MSG_EMPTY_STUBBED_FUNCTION = "Stubbed function name must not be empty string!";
const char *const CTestStubController::MSG_CREATION_FAILED = "Test stub controller creation failed!";

namespace {

const char OBJECT_NAME[] = "testStub";
const char OBJECT_PREFIX[] = "testStub_";
const char CLASS_NAME[] = "CTestStubController";
const char CONNECTION_NAME[] = "connectionMgr";
const char CREATE_COMMENT[] = "Calls DuvalinkTest::CreateStub(handle, functionName)";
const char METHOD_CREATE[] = "velm::CTestStubController::create";
const char METHOD_CREATE_PARAMETER[] = "velm::CTestStubController::createParameter";
const char METHOD_CREATE_RETURN_VALUE[] = "velm::CTestStubController::createReturnValue";
const char MSG_PARAMETER_FAILED[] = "Test stub parameter creation failed!";
const char MSG_RETURN_VALUE_FAILED[] = "Test stub return value creation failed!";

}  // namespace

// The function is not known yet, so the object is recorded under the plain name, and the handle
// stays 0 until create fills it.
CTestStubController::CTestStubController(ConnectionMgrSPtr connectionMgr)
    : WrapperBase(std::move(connectionMgr)), m_dwHandle(0)
{
    const CLogger::Call recorded(sharedLogger());
    claimObjectName(OBJECT_NAME);
    if (CLogger *logger = getLogger()) {
        logger->logNew(m_strObjectName, CLASS_NAME, CONNECTION_NAME);
    }
}

// The line is recorded before the name is checked and before the library is called, so a refused
// creation still shows up in the recording.
CTestStubController::CTestStubController(ConnectionMgrSPtr connectionMgr, const std::string &functionName)
    : WrapperBase(std::move(connectionMgr)), m_dwHandle(0), m_strFunctionName(functionName)
{
    const CLogger::Call recorded(sharedLogger());
    claimObjectName(objectName(true, functionName));
    if (CLogger *logger = getLogger()) {
        logger->logc(CREATE_COMMENT);
        logger->logNew(m_strObjectName, CLASS_NAME, std::string(CONNECTION_NAME) + ", " + logger->quoted(functionName));
    }
    // An empty name is refused here, before the library is fetched or called.
    if (functionName.empty()) {
        VELM_THROW(IllegalArgumentException, MSG_EMPTY_FUNCTION);
    }
    DuvalinkTest *test = _getDuvalinkTest();
    CTestCaseController::verifyRetVal(
        test, static_cast<unsigned long>(test->CreateStub(&m_dwHandle, VELM_C_STRING(functionName, "functionName"))),
        MSG_CREATION_FAILED, m_dwHandle, m_strFunctionName);
}

CTestStubController::~CTestStubController() = default;

// With isCreating true, "foo" becomes the identifier made from "testStub_foo"; with false the
// function name is ignored and the result is "testStub".
std::string CTestStubController::objectName(bool isCreating, const std::string &functionName)
{
    // Any name, also a qualified one, leaves the recorded line as it is.
    return isCreating ? CLogger::identifier(OBJECT_PREFIX + functionName) : std::string(OBJECT_NAME);
}

void CTestStubController::create(DuvalinkTest::EStubFlags stubFlags, const std::string &functionName)
{
    const CLogger::Call recorded(sharedLogger());
    // A replay makes the stub on the target only through this line.
    if (CLogger *logger = getLogger()) {
        // The format has one letter for each value after it, in order: i for the flags as an int,
        // s for the name. Adding a value means adding its letter.
        logger->logf(m_strObjectName, METHOD_CREATE, "is", static_cast<int>(stubFlags), functionName);
    }
    if (functionName.empty()) {
        VELM_THROW(IllegalArgumentException, MSG_EMPTY_STUBBED_FUNCTION);
    }
    // The name is stored after the empty check but before the library call. An empty name
    // therefore leaves the old name and handle, while a failed call already shows the new name in
    // getStubName.
    m_strFunctionName = functionName;
    DuvalinkTest *test = _getDuvalinkTest();
    CTestCaseController::verifyRetVal(test,
                                      static_cast<unsigned long>(test->CreateStubEx(
                                          stubFlags, VELM_C_STRING(functionName, "functionName"), &m_dwHandle)),
                                      MSG_CREATION_FAILED, m_dwHandle, m_strFunctionName);
}

// The handle is passed on unchecked, so a stub must exist by now; without one it would be 0. The
// index goes to the library unchanged.
void CTestStubController::createParameter(DWORD index, const std::string &name)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_CREATE_PARAMETER, "Ds", index, name);
    }
    DuvalinkTest *test = _getDuvalinkTest();
    // The last argument tells which variable failed: stub "foo" with parameter "speed" gives "foo
    // / speed".
    CTestCaseController::verifyRetVal(
        test, static_cast<unsigned long>(test->CreateStubParameter(m_dwHandle, index, VELM_C_STRING(name, "name"))),
        MSG_PARAMETER_FAILED, m_dwHandle, m_strFunctionName + " / " + name);
}

// Works like createParameter but without an index, and likewise needs the handle of a stub created
// earlier.
void CTestStubController::createReturnValue(const std::string &name)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_CREATE_RETURN_VALUE, name);
    }
    DuvalinkTest *test = _getDuvalinkTest();
    CTestCaseController::verifyRetVal(
        test, static_cast<unsigned long>(test->CreateStubReturnValue(m_dwHandle, VELM_C_STRING(name, "name"))),
        MSG_RETURN_VALUE_FAILED, m_dwHandle, m_strFunctionName + " / " + name);
}

}  // namespace velm
