#include "controllers/cworkspacecontroller.h"

#include "core/clogger.h"
#include "core/ctextcrossing.h"
#include "core/iexception.h"
#include "duvalink.h"

namespace velm {

namespace {

const char OBJECT_NAME[] = "workspaceCtrl";
// The recorded line that makes the object assigns what the factory gives;
// a Java recording declares the variable as the class.
const char CLASS_NAME[] = "CWorkspaceController";
const char FACTORY_NAME[] = "vcFactory";
const char FACTORY_METHOD[] = "getWorkspaceCtrl";
const char DTOR_COMMENT[] = "Dtor: ~CWorkspaceController";
const char MSG_WORKSPACE_ERROR[] = "An error occurred when performing operation on workspace:!";
const char MSG_WORKSPACE_FAILED[] = "Error in CWorkspaceController::workspace()!";

}  // namespace

CWorkspaceController::CWorkspaceController(ConnectionMgrSPtr connectionMgr) : WrapperBase(std::move(connectionMgr))
{
    const CLogger::Call recorded(sharedLogger());
    m_strObjectName = OBJECT_NAME;
    if (isLogging()) {
        getLogger()->logAssign(m_strObjectName, CLASS_NAME, FACTORY_NAME, FACTORY_METHOD, "");
    }
}

CWorkspaceController::~CWorkspaceController()
{
    if (isLogging()) {
        getLogger()->logc(DTOR_COMMENT);
    }
}

// File names are recorded as escaped string literals like every other
// text, so that no name can end the literal and become code in the replay.
bool CWorkspaceController::newWS(const std::string &workspaceFile)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "newWS", workspaceFile);
    }
    return workspace(DuvalinkIDE::ffNew, workspaceFile);
}

bool CWorkspaceController::open(const std::string &workspaceFile)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "open", workspaceFile);
    }
    return workspace(DuvalinkIDE::ffOpen, workspaceFile);
}

bool CWorkspaceController::save()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "save");
    }
    return workspace(DuvalinkIDE::ffSave, "");
}

bool CWorkspaceController::saveAs(const std::string &workspaceFile)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "saveAs", workspaceFile);
    }
    return workspace(DuvalinkIDE::ffSaveAs, workspaceFile);
}

bool CWorkspaceController::close()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "close");
    }
    return workspace(DuvalinkIDE::ffClose, "");
}

bool CWorkspaceController::closeDiscard()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "closeDiscard");
    }
    return workspace(DuvalinkIDE::ffCloseDiscard, "");
}

bool CWorkspaceController::workspace(DWORD flags, const std::string &workspaceFile)
{
    HRESULT result = _getDuvalinkIDE()->Workspace(flags, VELM_C_STRING(workspaceFile, "workspaceFile"));
    if (result == S_OK) {
        return true;
    }
    if (result == S_FALSE) {
        return false;
    }
    const char *message = result == DUVALINK_E_ERROR ? MSG_WORKSPACE_ERROR : MSG_WORKSPACE_FAILED;
    IOException failed(message, __FILE__, __LINE__, "velm::CWorkspaceController::workspace");
    failed.addData("description", resultCode2str(result))
        .addData("flags", flags)
        .addData("workspaceFile", workspaceFile);
    // The IDE's own sentence, which names the file and why (a full disk), as
    // the other controllers give it.
    const std::string reason = getLastServerMsg();
    if (!reason.empty()) {
        failed.addData("duvalinkError", reason);
    }
    throw failed;
}

DuvalinkIDE *CWorkspaceController::getDuvalinkIDE()
{
    return _getDuvalinkIDE();
}

}  // namespace velm
