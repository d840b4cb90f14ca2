/*
 * Drives trace triggers and trace exports of an analyzer document through the IDE. Both operations
 * write options by way of the IDE controller and then issue a document command that makes use of
 * them, so the options have to come first. The document's name, kept by the base class, addresses
 * the options as well as the commands.
 */
#include "analyzers/ctracecontroller.h"

#include "core/ctextcrossing.h"
#include "core/iexception.h"

namespace velm {

namespace {

const char MSG_NO_WIZARD[] = "The trace configuration wizard must not be empty!";

const char EXPORT_METHOD[] = "velm::CTraceController::exportData";
const char APPLY_WIZARD_METHOD[] = "velm::CTraceController::applyTriggerWizard";
const DWORD FORMAT_FROM_OPTIONS = 0xFFFFFFFFu;
const DWORD POLLING_INTERVAL_MS = 100;
// The trigger index travels in the top byte of the flags: index 2 becomes 0x02000000. It must fit
// in eight bits, as 256 would shift out and leave 0.
const int TRIGGER_INDEX_SHIFT = 24;

}  // namespace

CTraceController::CTraceController(ConnectionMgrSPtr connectionMgr, const std::string &fileName,
                                   const std::string &openMode)
    : CAnalyzerDocController(connectionMgr, ANALYZER, fileName, openMode)
{
}

CTraceController::~CTraceController() {}

int CTraceController::createTrigger(const std::string &name)
{
    // The qualifier is needed: the bare name would find this method again and recurse without end.
    return CAnalyzerDocController::createTrigger(name);
}

void CTraceController::applyTriggerWizard(const CTraceConfigWizardSPtr &wizard, int triggerIdx)
{
    // Checked before the first command, so a missing wizard leaves the trigger's preset untouched.
    if (!wizard) {
        throw VELM_EXC(IllegalArgumentException, MSG_NO_WIZARD).addData("triggerIndex", triggerIdx);
    }
    const DWORD trigger = static_cast<DWORD>(triggerIdx) << TRIGGER_INDEX_SHIFT;
    // The IDE prepares the trigger's wizard preset before the options are
    // written and takes them over afterwards; both end idle, so the waits
    // need no limit.
    document(APPLY_WIZARD_METHOD, DuvalinkIDE::daReset, VELM_C_STRING(m_strFileName, "fileName"), nullptr,
             trigger | DuvalinkIDE::drConfigPresetInit | DuvalinkIDE::drItem);
    waitUntilLoaded(0, POLLING_INTERVAL_MS, false);
    wizard->configureOptions(getIDEController(), m_strFileName, triggerIdx);
    document(APPLY_WIZARD_METHOD, DuvalinkIDE::daReset, VELM_C_STRING(m_strFileName, "fileName"), nullptr,
             trigger | DuvalinkIDE::drConfigPresetApply | DuvalinkIDE::drItem);
    waitUntilLoaded(0, POLLING_INTERVAL_MS, false);
}

void CTraceController::exportData(CTraceExportConfig &exportConfig)
{
    // May change the caller's object: a configuration without a formatter receives the XML one
    // here.
    exportConfig.setOptions(getIDEController(), m_strFileName);
    document(EXPORT_METHOD, DuvalinkIDE::daExport, VELM_C_STRING(m_strFileName, "fileName"),
             VELM_C_STRING(exportConfig.getFileName(), "exportFileName"), FORMAT_FROM_OPTIONS);
}

}  // namespace velm
