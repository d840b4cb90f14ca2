#include "analyzers/cterminaldoccontroller.h"

#include "core/clogger.h"
#include "core/ctextcrossing.h"

namespace velm {

namespace {

const char OBJECT_NAME[] = "terminalDocCtrl";
const char CREATE_LINE[] = " = vcFactory.getTerminalDocCtrl()";
const char DTOR_COMMENT[] = "Dtor: ~CTerminalDocController";
const DWORD TERMINAL = DuvalinkIDE::dfSpecialWindow | DuvalinkIDE::dwTerminal;
const char NO_FILE_NAME[] = "";

}  // namespace

CTerminalDocController::CTerminalDocController(ConnectionMgrSPtr connectionMgr)
    : CDocumentController(std::move(connectionMgr), std::string())
{
    m_strObjectName = OBJECT_NAME;
    if (isLogging()) {
        getLogger()->log(m_strObjectName + CREATE_LINE);
    }
    document("velm::CTerminalDocController::CTerminalDocController", DuvalinkIDE::ffOpen | TERMINAL, nullptr, nullptr,
             0);
}

CTerminalDocController::~CTerminalDocController()
{
    if (isLogging()) {
        getLogger()->logc(DTOR_COMMENT);
    }
}

void CTerminalDocController::close()
{
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "close");
    }
    document("velm::CTerminalDocController::close", DuvalinkIDE::ffClose | TERMINAL, NO_FILE_NAME, nullptr, 0);
}

void CTerminalDocController::start()
{
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "start");
    }
    document("velm::CTerminalDocController::start", DuvalinkIDE::daStart | TERMINAL, NO_FILE_NAME, nullptr, 0);
}

void CTerminalDocController::stop()
{
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "stop");
    }
    document("velm::CTerminalDocController::stop", DuvalinkIDE::daStop | TERMINAL, NO_FILE_NAME, nullptr, 0);
}

void CTerminalDocController::reset()
{
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "reset");
    }
    document("velm::CTerminalDocController::reset", DuvalinkIDE::daReset | TERMINAL, NO_FILE_NAME, nullptr, 0);
}

void CTerminalDocController::saveAs(const std::string &fileName)
{
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "saveAs", fileName);
    }
    document("velm::CTerminalDocController::saveAs", DuvalinkIDE::ffSaveAs | TERMINAL, NO_FILE_NAME,
             VELM_C_STRING(fileName, "fileName"), 0);
}

}  // namespace velm
