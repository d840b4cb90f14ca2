// One open analyzer document: a recording session with triggers, its status
// in three domains, the variants of stopping, waiting while the analyzer is
// busy, and the older export path. Its options are read and written through
// an IDE controller of its own.
#pragma once

#include <memory>
#include <string>

#include "analyzers/canalyzersessionstatus.h"
#include "analyzers/canalyzerstatus.h"
#include "analyzers/cdocumentcontroller.h"
#include "analyzers/cdocumentstatus.h"
#include "controllers/cidecontroller.h"

namespace velm {

class CAnalyzerDocController : public CDocumentController {
public:
    enum EDocumentType : int { ANALYZER = 0, CODE_COVERAGE = 1, PROFILER = 2 };
    // What a trigger analyzes besides the trace.
    enum EAnalysisType : int { ETraceOnly = 0, ECoverage = 1, EProfiler = 2, EBoth = 3 };

    // The format names the IDE's export options take.
    static const std::string exportCCAsHTML;
    static const std::string exportCCAsText;
    static const std::string exportCCAsXML;
    static const std::string exportCCAsCSV;
    static const std::string exportCCAsGCOV;
    static const std::string exportCCAsXML2;
    static const std::string exportCCAsReviewHTML;
    static const std::string exportCCAsReviewText;
    static const std::string exportTrcAsText;
    static const std::string exportTrcAsCSV;
    static const std::string exportTrcAsBinary;
    static const std::string exportTrcAsXML;
    static const std::string exportProfilerAsText;
    static const std::string exportProfilerAsXML;
    static const std::string exportProfilerAsCSV;
    static const std::string exportProfilerAsText1;
    static const std::string exportProfilerAsBTF;
    static const std::string exportProfilerAsBinary;

    static const char *const MSG_INVALID_DOCUMENT_TYPE;
    static const char *const MSG_INVALID_ANALYZER_OPEN_MODE;
    static const char *const MSG_NO_FILE_NAME;
    static const char *const MSG_NO_TRIGGER;
    static const char *const MSG_TRIGGER_EXISTS;
    static const char *const MSG_UNKNOWN_ANALYSIS_TYPE;
    static const char *const MSG_WAIT_TIMEOUT;

    // Open modes: "u" (or "r") opens the document as it is, "w" opens or
    // creates it and clears its recording, "a" opens or creates it keeping
    // the recording, "c" connects to a document that is already open. With
    // objectOnly the IDE makes the document without a window.
    CAnalyzerDocController(ConnectionMgrSPtr connectionMgr, EDocumentType type, const std::string &fileName,
                           const std::string &openMode, bool objectOnly = false);
    // The document stays open in the IDE.
    ~CAnalyzerDocController() override;

    std::string getDocumentURL() const;
    // The document's URL, a slash and suffix.
    std::string getDocumentOptionURL(const std::string &suffix) const;
    CIDEController &getIDEController();

    int createTrigger(const std::string &name);
    // The removed index, or -1 when there is no such trigger.
    int removeTrigger(const std::string &name);
    // Names compare exactly; -1 for a missing name unless isThrow.
    int getTriggerIndex(const std::string &name, bool isThrow = true);
    void select(const std::string &triggerName);
    // Written as given: the IDE judges the index.
    void select(int triggerIdx);
    int getActiveTriggerIndex();
    int getNumberOfTriggers();
    std::string getTriggerOption(int triggerIdx, const std::string &optionName);
    void setTriggerOption(int triggerIdx, const std::string &optionName, const std::string &value);
    void setTriggerOption(int triggerIdx, const std::string &optionName, DWORD value);
    void setAnalysisType(int triggerIdx, EAnalysisType type);

    void abort();
    void stopSampling();
    void stopUploading();
    void stopAnalyzing();
    void stopLoadingOrSaving();
    // Needs an IDE of 9.12.206 or later.
    void setDirty(bool isDirty);
    // Analyzer documents have no markers: only a comment is recorded.
    void setMarker();

    CAnalyzerStatus getStatus();
    // Both need an IDE of 9.12.206 or later.
    CAnalyzerSessionStatus getAnalyzerSessionStatus();
    CDocumentStatus getDocumentStatus();
    bool isActive();
    bool isBusy();
    // Polls the status until the analyzer is idle; true then. A timeout of
    // 0 or less waits without limit; after it, false or TimeoutException.
    bool waitUntilLoaded(int timeout = 0, DWORD pollingInterval = 100, bool isThrow = false);

    void setExportFormat(const std::string &format);
    void exportAs(DuvalinkIDE::EDocumentExportParameter flags, const std::string &fileName, DWORD param);
    void exportAs(DuvalinkIDE::EDocumentExportParameter flags, const std::string &fileName,
                  const std::string &format);
    void exportAsAndLaunchViewer(DuvalinkIDE::EDocumentExportParameter flags, const std::string &fileName,
                                 DWORD param);

private:
    std::string triggerListURL() const;
    std::string triggerOptionURL(int triggerIdx, const std::string &optionName) const;
    HRESULT status(const char *method, DWORD parameter);
    void stopWith(const char *method, DWORD parameter);

    CIDEController m_ideController;
};

typedef std::shared_ptr<CAnalyzerDocController> CAnalyzerDocControllerSPtr;

}  // namespace velm
