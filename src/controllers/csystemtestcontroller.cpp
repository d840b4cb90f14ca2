/*
 * Controls a system test by combining two routes. Init, run and stop send a control code straight
 * to the DuvalinkTest object, while stubs, persistent variables, evaluation, status and waiting
 * are passed to an inner CTestCaseController on the same connection. The methods that log here
 * first make a CLogger::Call guard, then write their line, then do the work, so the line is there
 * even when the work throws. The plain forwards do none of this themselves.
 */
#include "controllers/csystemtestcontroller.h"

#include "core/clogger.h"

namespace velm {

namespace {

const char OBJECT_NAME[] = "queltCtrl";
const char CLASS_NAME[] = "CSystemTestController";
const char CONNECTION_NAME[] = "connectionMgr";
const char DTOR_COMMENT[] = "Dtor: ~CQueltController";
// Qualified names as written to the log. Nothing ties them to the methods, so renaming a method
// means changing its string here as well.
const char METHOD_INIT[] = "velm::CSystemTestController::init";
const char METHOD_CLEAN[] = "velm::CSystemTestController::clean";
const char METHOD_DESTROY[] = "velm::CSystemTestController::destroy";
const char METHOD_RUN[] = "velm::CSystemTestController::run";
const char METHOD_STOP[] = "velm::CSystemTestController::stop";
const char METHOD_CREATE_PERSISTENT[] = "velm::CSystemTestController::createPersistentVariable";
const char METHOD_DELETE_PERSISTENT[] = "velm::CSystemTestController::deletePersistentVariable";
const char METHOD_COMMIT[] = "velm::CSystemTestController::commitDeletedVars";
const char METHOD_INIT_PERSISTENT[] = "velm::CSystemTestController::initPersistentVars";
const char METHOD_CLEAN_PERSISTENT[] = "velm::CSystemTestController::cleanPersistentVars";
const char MSG_INIT_FAILED[] = "Method 'velm::CSystemTestController::init' failed!";
const char MSG_RUN_FAILED[] = "Method 'velm::CSystemTestController::run' failed!";
const char MSG_STOP_FAILED[] = "Method 'velm::CSystemTestController::stop' failed!";

}  // namespace

// The connection manager is copied, not moved, because the base class and the inner controller
// both need it. The inner controller is made in the initializer list, before the guard in the body
// exists.
CSystemTestController::CSystemTestController(ConnectionMgrSPtr connectionMgr)
    : WrapperBase(connectionMgr), m_inner(std::make_shared<CTestCaseController>(connectionMgr, 0))
{
    const CLogger::Call recorded(sharedLogger());
    // The name must be claimed before logNew, which writes m_strObjectName.
    claimObjectName(OBJECT_NAME);
    // The logger may be null, so each use tests it first; without one the work is done all the
    // same.
    if (CLogger *logger = getLogger()) {
        logger->logNew(m_strObjectName, CLASS_NAME, CONNECTION_NAME);
    }
}

CSystemTestController::~CSystemTestController()
{
    if (CLogger *logger = getLogger()) {
        logger->logc(DTOR_COMMENT);
    }
    // Dropped here and not left to the member destructors, so that the inner controller goes after
    // the line above is written and while this object is still whole.
    m_inner.reset();
}

// Shared by init, run and stop, which differ only in the code and the failure message. This class
// has no test case handle of its own, so the result is checked with the handle and object name of
// the inner controller.
void CSystemTestController::control(DWORD code, const std::string &message)
{
    DuvalinkTest *test = _getDuvalinkTest();
    CTestCaseController::verifyRetVal(test, static_cast<unsigned long>(test->Control(code, 0)), message,
                                      m_inner->getTestCaseHandle(), m_inner->getObjectName());
}

// True is the only value returned, so a failure can reach the caller only as an exception from
// control.
bool CSystemTestController::init()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_INIT);
    }
    control(DuvalinkTest::controlSystemTestInit, MSG_INIT_FAILED);
    return true;
}

// Does the same work as destroy and adds a line of its own. The guard made here is still alive
// while destroy makes its own, so the two are nested.
void CSystemTestController::clean()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_CLEAN);
    }
    destroy();
}

void CSystemTestController::destroy()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_DESTROY);
    }
    // Ends the inner test case but keeps the inner controller object, so the forwarding methods
    // still have a valid pointer to call through afterwards.
    m_inner->destroy();
}

DWORD CSystemTestController::getTestCaseHandle()
{
    return m_inner->getTestCaseHandle();
}

// Like the other plain forwards, this makes no guard and writes no line here; whatever is logged
// comes from the inner controller, under its object name.
void CSystemTestController::setTestTimeout(int timeout)
{
    m_inner->setTestTimeout(timeout);
}

CTestStubControllerSPtr CSystemTestController::createStub(DuvalinkTest::EStubFlags stubFlags,
                                                          const std::string &functionName)
{
    return m_inner->createStub(stubFlags, functionName);
}

CTestStubControllerSPtr CSystemTestController::createStub(const std::string &functionName)
{
    return m_inner->createStub(functionName);
}

void CSystemTestController::createUserStub(const std::string &stubbedFunction, const std::string &replacementFunction)
{
    m_inner->createUserStub(stubbedFunction, replacementFunction);
}

CTestStubControllerSPtr CSystemTestController::getActiveStub()
{
    return m_inner->getActiveStub();
}

void CSystemTestController::createPersistentVariable(const std::string &name, const std::string &type)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        // The format has one s for each string that follows, here name and type; another argument
        // needs another letter.
        logger->logf(m_strObjectName, METHOD_CREATE_PERSISTENT, "ss", name, type);
    }
    m_inner->createPersistentVariable(name, type);
}

// Differs from createPersistentVariable in what it logs: the name goes to the inner controller
// alone, so the inner line has to be recorded too. With the guard's default mode used elsewhere, a
// replay would lose the name.
void CSystemTestController::deletePersistentVariable(const std::string &name)
{
    // Its line carries no name: the inner test case's line deletes in a replay.
    const CLogger::Call recorded(sharedLogger(), CLogger::Call::NESTED_RECORDED);
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_DELETE_PERSISTENT);
    }
    m_inner->deletePersistentVariable(name);
}

// A separate step from deletePersistentVariable, which does not call it; a caller that wants the
// deletions committed has to call this itself.
void CSystemTestController::commitDeletedVars()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_COMMIT);
    }
    m_inner->commitDeletedVars();
}

void CSystemTestController::initPersistentVars()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_INIT_PERSISTENT);
    }
    m_inner->initPersistentVars();
}

void CSystemTestController::cleanPersistentVars()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_CLEAN_PERSISTENT);
    }
    m_inner->cleanPersistentVars();
}

void CSystemTestController::setTestBatchNS(bool isOn)
{
    m_inner->setTestBatchNS(isOn);
}

void CSystemTestController::setDebugModeOn()
{
    m_inner->setDebugModeOn();
}

std::string CSystemTestController::evaluate(const std::string &expression, DWORD flags)
{
    return m_inner->evaluate(expression, flags);
}

std::string CSystemTestController::modify(const std::string &variable, const std::string &value, DWORD flags)
{
    return m_inner->modify(variable, value, flags);
}

void CSystemTestController::modifyAsString(const std::string &variable, const std::string &value, DWORD flags)
{
    m_inner->modifyAsString(variable, value, flags);
}

DWORD CSystemTestController::getStatus(DWORD statusFlags)
{
    return m_inner->getStatus(statusFlags);
}

DWORD CSystemTestController::getStatus()
{
    return m_inner->getStatus();
}

// Sends the run code and returns without waiting here; waitUntilStopped is the separate call for
// that.
void CSystemTestController::run()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_RUN);
    }
    control(DuvalinkTest::controlSystemTestRun, MSG_RUN_FAILED);
}

// Waits through the inner controller although run and stop bypass it; timeout and interval are
// handed on unchanged.
bool CSystemTestController::waitUntilStopped(int timeout, DWORD pollingInterval)
{
    return m_inner->waitUntilStopped(timeout, pollingInterval);
}

void CSystemTestController::stop()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_STOP);
    }
    control(DuvalinkTest::controlSystemTestStop, MSG_STOP_FAILED);
}

}  // namespace velm
