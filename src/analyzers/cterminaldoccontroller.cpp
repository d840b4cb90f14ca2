/*
 * Drives the terminal window by sending each operation as one document call whose flags join the
 * operation with the terminal window. When logging is on, an operation is first recorded under the
 * object's name and then sent. The constructor opens the window, so an object stands for a window
 * already asked for.
 */
#include "analyzers/cterminaldoccontroller.h"

#include "core/clogger.h"
#include "core/ctextcrossing.h"

namespace velm {

namespace {

const char OBJECT_NAME[] = "terminalDocCtrl";
// The recorded line that makes the object assigns what the factory gives;
// a Java recording declares the variable as the class.
const char CLASS_NAME[] = "CTerminalDocController";
const char FACTORY_NAME[] = "vcFactory";
const char FACTORY_METHOD[] = "getTerminalDocCtrl";
const char DTOR_COMMENT[] = "Dtor: ~CTerminalDocController";
// Joined by OR to one operation flag in each call, which directs that operation to the terminal
// window.
const DWORD TERMINAL = DuvalinkIDE::dfSpecialWindow | DuvalinkIDE::dwTerminal;
const char NO_FILE_NAME[] = "";

}  // namespace

CTerminalDocController::CTerminalDocController(ConnectionMgrSPtr connectionMgr)
    : CDocumentController(std::move(connectionMgr), std::string())
{
    const CLogger::Call recorded(sharedLogger());
    // Must be set before logAssign, which records this name as the variable; the later log calls
    // use the same name, so a recording refers to one object throughout.
    m_strObjectName = OBJECT_NAME;
    if (isLogging()) {
        getLogger()->logAssign(m_strObjectName, CLASS_NAME, FACTORY_NAME, FACTORY_METHOD, "");
    }
    document("velm::CTerminalDocController::CTerminalDocController", DuvalinkIDE::ffOpen | TERMINAL, nullptr, nullptr,
             0);
}

CTerminalDocController::~CTerminalDocController()
{
    // Only a comment is logged and no document call is made here; a caller who wants the window
    // closed calls close().
    if (isLogging()) {
        getLogger()->logc(DTOR_COMMENT);
    }
}

void CTerminalDocController::close()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        // Recorded before the call is made, so the line is already in the log if the document call
        // throws.
        getLogger()->log(m_strObjectName, "close");
    }
    document("velm::CTerminalDocController::close", DuvalinkIDE::ffClose | TERMINAL, NO_FILE_NAME, nullptr, 0);
}

void CTerminalDocController::start()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "start");
    }
    document("velm::CTerminalDocController::start", DuvalinkIDE::daStart | TERMINAL, NO_FILE_NAME, nullptr, 0);
}

void CTerminalDocController::stop()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "stop");
    }
    document("velm::CTerminalDocController::stop", DuvalinkIDE::daStop | TERMINAL, NO_FILE_NAME, nullptr, 0);
}

void CTerminalDocController::reset()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "reset");
    }
    document("velm::CTerminalDocController::reset", DuvalinkIDE::daReset | TERMINAL, NO_FILE_NAME, nullptr, 0);
}

void CTerminalDocController::saveAs(const std::string &fileName)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "saveAs", fileName);
    }
    // The target name goes in the fourth argument; the third, the file name in the other calls,
    // stays NO_FILE_NAME.
    document("velm::CTerminalDocController::saveAs", DuvalinkIDE::ffSaveAs | TERMINAL, NO_FILE_NAME,
             VELM_C_STRING(fileName, "fileName"), 0);
}

}  // namespace velm
