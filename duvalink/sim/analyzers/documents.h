// The documents of one simulated IDE, reached through DuvalinkIDE::Document:
// text and analyzer documents opened or created by file name, each with its
// options below "/Document/" and a recording session, saved in a text form
// of the simulator's own; and the terminal window, which collects what the
// program writes to UART_DATA while it is started.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analyzers/coverage.h"
#include "analyzers/profiler.h"
#include "analyzers/trace.h"
#include "duvalink.h"
#include "options.h"

namespace duvasim {

struct Instance;

// What one stretch of a recording ran: the CPU's cycle counts when it
// started and when it stopped. The coverage, profiler and trace recorders
// add what happened in between.
struct RecordingSpan {
    uint64_t m_llStartCycles = 0;
    uint64_t m_llStopCycles = 0;
};

struct Document {
    enum EKind { KIND_TEXT, KIND_ANALYZER, KIND_CODE_COVERAGE, KIND_DATA_COVERAGE };
    // Idle until a start, active until a stop or an abort, then busy for
    // the instance's number of status queries.
    enum EState { STATE_IDLE, STATE_ACTIVE, STATE_BUSY };

    // The file name resolved as a download file's: the document's identity.
    std::string m_strPath;
    EKind m_eKind = KIND_TEXT;
    OptionNode m_options;
    EState m_eState = STATE_IDLE;
    DWORD m_dwBusyLeft = 0;
    bool m_isDirty = false;
    // Set by the first start, cleared by a content reset.
    bool m_hasRecording = false;
    // Started with "Trigger.Global.StartWhenCPUStarts": active, but the
    // recorders wait for the CPU's next start.
    bool m_isWaitingForCpu = false;
    bool m_isWaitingToResume = false;
    std::vector<RecordingSpan> m_spans;
    std::string m_strExportFormat;
    int m_nMarker = -1;
    CoverageRecording m_coverage;
    ProfilerRecording m_profiler;
    TraceRecording m_trace;
};

// The item of the document options' active trigger, or null when the index
// names none.
const OptionNode *activeTrigger(const OptionNode &options);
// The value below a group by a dotted path of group names, empty when there
// is none; a name may carry its key in brackets ("Events[Simple]").
std::string textAt(const OptionNode &group, const std::string &path);

// The terminal window; its text is shared with the target's UART sink.
struct Terminal {
    bool m_isOpen = false;
    bool m_isStarted = false;
    std::shared_ptr<std::string> m_text = std::make_shared<std::string>();
};

class Documents : public OptionDocuments {
public:
    // The name of the one trigger of a new analyzer document.
    static constexpr const char *FIRST_TRIGGER_NAME = "Trigger 0";
    // The first line of a saved document.
    static constexpr const char *FILE_MAGIC = "[CorvaneSimulatorDocument 1]";

    Documents() = default;
    Documents(const Documents &) = delete;
    Documents &operator=(const Documents &) = delete;

    // One DuvalinkIDE::Document request of a client attached to instance.
    HRESULT request(Instance &instance, DWORD flags, const char *fileName, const char *text, DWORD number);

    // Relative names resolve against this workspace file's folder.
    void setWorkspace(const std::string &workspace) { m_strWorkspace = workspace; }
    // Status queries that find a document busy after each later stop.
    void setBusyQueries(DWORD count) { m_dwBusyQueries = count; }

    OptionNode *findDocument(const std::string &path, std::string &rest) const override;

    // The open document of that name, or null.
    Document *find(const std::string &name) const;

    // The "MergeCoverageResults" service of the document that optionPath
    // (below "/Document/") names: adds the coverage of the saved document
    // file into it; an empty file ends the merge. False and the reason when
    // the file can not be merged.
    bool mergeCoverage(Instance &instance, const std::string &optionPath, const std::string &file,
                       std::string &error);

private:
    HRESULT fileAction(DWORD flags, const std::string &name, const std::string &text, Document *&document);
    HRESULT open(DWORD flags, const std::string &name, Document *&document);
    HRESULT save(Document &document, const std::string &name, bool isOverwrite, bool isCopy);
    HRESULT documentAction(Instance &instance, DWORD flags, Document &document, const std::string &text,
                           DWORD number);
    HRESULT status(Document &document, DWORD number);
    HRESULT terminalRequest(Instance &instance, DWORD flags, const std::string &text);
    void close(const Document &document);
    std::string resolve(const std::string &name) const;
    // Hands what the CPU counted to the documents recording coverage, and
    // keeps the CPU's counting mode on while one of them records.
    void takeCounts(Instance &instance);
    void syncCounting(Instance &instance);
    // Keeps the target's profiler hooks and watches those of the documents
    // recording the profiler.
    void syncProfiler(Instance &instance);
    // Keeps the target's instruction observer on the documents recording a
    // trace.
    void syncTrace(Instance &instance);
    // Keeps the target's start observer while a document waits for the CPU
    // to start, and starts the waiting recordings when it does.
    void syncStartObserver(Instance &instance);
    void startWaitingRecordings(Instance &instance);
    // The preset calls of daReset for one trigger.
    HRESULT presetTrigger(Instance &instance, Document &document, DWORD number);
    HRESULT exportDocument(Instance &instance, Document &document, const std::string &fileName);
    HRESULT exportProfiler(Instance &instance, Document &document, const std::string &fileName);
    HRESULT exportTrace(Instance &instance, Document &document, const std::string &fileName);

    std::vector<std::unique_ptr<Document>> m_documents;
    Terminal m_terminal;
    std::string m_strWorkspace;
    DWORD m_dwBusyQueries = 0;
    std::string m_strFocused;
};

// The saved form of a document, and reading it back; false and the reason
// when the text is not such a document.
std::string documentText(const Document &document);
bool readDocument(const std::string &text, Document &document, std::string &error);

}  // namespace duvasim
