// Trace recording in an analyzer document: triggers configured through the
// trace configuration wizard, and the export with an export configuration's
// options. Opening, starting, stopping and waiting come from the analyzer
// document controller.
#pragma once

#include <memory>
#include <string>

#include "analyzers/canalyzerdoccontroller.h"
#include "analyzers/ctraceconfigwizard.h"
#include "analyzers/ctraceexportconfig.h"

namespace velm {

class CTraceController : public CAnalyzerDocController {
public:
    // Opens or creates an ANALYZER document as the open mode says.
    CTraceController(ConnectionMgrSPtr connectionMgr, const std::string &fileName, const std::string &openMode);
    ~CTraceController() override;

    // The index of the new trigger.
    int createTrigger(const std::string &name);
    // Brackets the wizard's options between the IDE's preset reset and
    // apply for the trigger, waiting without limit after each.
    void applyTriggerWizard(const CTraceConfigWizardSPtr &wizard, int triggerIdx);
    // Writes the export options and exports; does not wait.
    void exportData(CTraceExportConfig &exportConfig);
};

typedef std::shared_ptr<CTraceController> CTraceControllerSPtr;

} // namespace velm
