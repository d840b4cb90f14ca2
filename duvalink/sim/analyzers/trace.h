// Trace recording of an analyzer document: the trigger's wizard options
// (what starts the recording, what is recorded, where the trigger stands in
// the buffer), the samples of a recording (one per instruction fetch and one
// per data access), their saved form, and the export writer (XML in the
// reader's vocabulary, binary with or without a header, Text and CSV).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace duvasim {

struct Document;
struct OptionNode;

namespace target {
class Target;
struct Program;
}  // namespace target

// One sample. Bus status bytes, memory areas and the activity texts are
// written down in the simulator's README.
struct TraceSample {
    enum EKind { KIND_FETCH = 0, KIND_READ = 1, KIND_WRITE = 2 };

    // Counts every sample the qualifier let through since the recording
    // started, kept or not, from 0.
    int64_t m_llIndex = 0;
    // The session's time in cycles.
    uint64_t m_llCycles = 0;
    EKind m_eKind = KIND_FETCH;
    // The instruction's address: of a fetch its own, of a data access the
    // instruction that made it.
    uint32_t m_dwPC = 0;
    uint32_t m_dwAddress = 0;
    uint16_t m_wMemArea = 0;
    // The fetched instruction word or the value read or written.
    uint32_t m_dwData = 0;
    // Cycle kind (1 fetch, 2 read, 4 write), bytes moved, 1 for the
    // trigger's sample, 0.
    uint8_t m_abyBusStatus[4] = {0, 0, 0, 0};
    // Of a fetch: the instruction's text and its bytes in hexadecimal.
    std::string m_strDasm;
    std::string m_strDasmData;
    // Of the instruction (m_dwPC).
    std::string m_strFunction;
    // The symbol that starts at m_dwAddress: a function, _start, _halt or a
    // global variable; empty when none.
    std::string m_strLabel;
    // "file:line" of the instruction's source line, empty when none.
    std::string m_strSource;
    // The texts above are filled in (they are, once the recording stopped).
    bool m_isResolved = false;
};

// A sample as a recording takes it: a TraceSample without its texts, which
// come when the recording is settled. Small, as one is taken per fetch.
struct TraceRecord {
    // m_dwTag of a sample the recording held before it went on (read from a
    // saved document, or settled): its place in TraceRecording::m_samples,
    // which holds the rest of it.
    static constexpr uint32_t SETTLED = 0x80000000u;
    static constexpr uint32_t TRIGGER = 0x10000u;

    int64_t m_llIndex = 0;
    uint64_t m_llCycles = 0;
    uint32_t m_dwPC = 0;
    uint32_t m_dwAddress = 0;
    uint32_t m_dwData = 0;
    // A sample taken while recording: its kind (TraceSample::EKind) in the
    // low byte, the bytes it moved in the next, TRIGGER for the trigger's
    // sample (memory area 0). Or SETTLED and a place.
    uint32_t m_dwTag = 0;
};

// The trigger's wizard options as a recording takes them, resolved on the
// program when it starts or resumes; not saved.
struct TraceSession {
    enum EEvent { EVENT_NONE, EVENT_CODE, EVENT_DATA, EVENT_NEVER };
    enum EAround { AROUND_BEFORE, AROUND_AFTER, AROUND_AROUND };
    // DataBreakpoint::EAccess bits.
    enum EAccess : uint8_t { ACCESS_READ = 1, ACCESS_WRITE = 2, ACCESS_ANY = 3 };

    // The CPU's instruction count at time 0.
    uint64_t m_llBase = 0;
    // The samples the buffer holds; the position the next sample of a full
    // ring overwrites (the oldest), 0 while the samples are in order.
    size_t m_nCapacity = 0;
    size_t m_nRingNext = 0;

    EEvent m_eEvent = EVENT_NONE;
    // The code address, or the data range [low, high) with its access kind,
    // width (0 any) and value compared under the mask.
    uint32_t m_dwEventLow = 0;
    uint32_t m_dwEventHigh = 0;
    uint8_t m_byEventAccess = ACCESS_ANY;
    uint32_t m_dwEventWidth = 0;
    bool m_isEventData = false;
    uint32_t m_dwEventValue = 0;
    uint32_t m_dwEventMask = 0;

    // The qualifier: everything, or fetches in the program-flow range and
    // accesses of the kind in the data range ([low, high) each).
    bool m_isEverything = true;
    bool m_isProgram = false;
    uint32_t m_dwProgramLow = 0;
    uint32_t m_dwProgramHigh = 0;
    bool m_isData = false;
    uint32_t m_dwDataLow = 0;
    uint32_t m_dwDataHigh = 0;
    uint8_t m_byDataAccess = ACCESS_ANY;

    EAround m_eAround = AROUND_BEFORE;
};

struct TraceRecording {
    // The document is recording and its active trigger records a trace.
    bool m_isRecording = false;
    // programIdentity() of the program the trigger was resolved on.
    std::string m_strProgram;
    // The buffer, oldest first, with texts; while recording it is what the
    // last settleTrace made of m_records.
    std::vector<TraceSample> m_samples;
    // The buffer while recording (a full ring may stand rotated until
    // settleTrace); empty otherwise.
    std::vector<TraceRecord> m_records;
    // The trigger was hit, and the index of its sample (-1 when the
    // qualifier did not take it).
    bool m_isTriggered = false;
    int64_t m_llTriggerIndex = -1;
    // No further sample fits ("After", "Around"), or the oldest were dropped.
    bool m_isBufferFull = false;
    // The index of the next sample, and the time of the last stop (a resume
    // goes on from there).
    int64_t m_llNextIndex = 0;
    uint64_t m_llEndCycles = 0;
    TraceSession m_session;

    bool empty() const { return m_strProgram.empty() && m_samples.empty() && m_records.empty(); }
    void clear()
    {
        m_strProgram.clear();
        m_samples.clear();
        m_records.clear();
        m_isTriggered = false;
        m_llTriggerIndex = -1;
        m_isBufferFull = false;
        m_llNextIndex = 0;
        m_llEndCycles = 0;
        m_session.m_nRingNext = 0;
    }
};

// ---- recording (trace.cpp) ----

// The "HW" group ("Wizard" with its scenario, events and qualifier) that
// every trigger item has.
OptionNode traceWizardOptions();
// The preset calls of daReset for a trigger: init clears its wizard options,
// apply takes them as the trigger's trace configuration; false and the
// reason when they can not be applied.
void initTraceWizard(OptionNode &triggerItem);
bool applyTraceWizard(OptionNode &triggerItem, std::string &error);

// Whether the document's active trigger records a trace: an analyzer
// document's trigger that analyzes neither coverage nor the profiler.
bool isTraceTrigger(const Document &document);
// Starts the recording of such a document (a resume continues one made on
// the same program); false and the reason when the trigger names nothing of
// the downloaded program.
bool startTrace(const Document &document, const target::Target &target, bool isContinued,
                TraceRecording &recording, std::string &error);
void stopTrace(const target::Target &target, TraceRecording &recording);
// Puts the samples in order and fills in their texts from the program they
// were recorded on, when it is the one downloaded; before a save or export.
void settleTrace(const target::Target &target, TraceRecording &recording);
void resetTrace(const target::Target &target, TraceRecording &recording);
// Observes the target for the recordings (replacing what the last call set).
void observeTrace(target::Target &target, const std::vector<TraceRecording *> &recordings);

// The samples a buffer holds (DuvalinkSim_SetTraceBufferSize; the reset
// restores the default), taken when a recording starts.
constexpr uint32_t DEFAULT_TRACE_BUFFER_SIZE = 65536;
void setTraceBufferSize(uint32_t samples);
uint32_t traceBufferSize();

// The lines of the [Recording] section that keep the recording, and reading
// one back (isKnown false when the key is not one of them).
std::string traceLines(const TraceRecording &recording);
bool readTraceLine(const std::string &key, const std::string &value, TraceRecording &recording, bool &isKnown,
                   std::string &error);

// ---- export (traceexport.cpp; the options in traceexportoptions.cpp) ----

// The presence bits of a binary export's sample items, as its reader takes
// them.
enum ETraceItem : uint16_t {
    TRACE_ITEM_DATA = 0x0001,
    TRACE_ITEM_ADDRESS = 0x0002,
    TRACE_ITEM_MEM_AREA = 0x0004,
    TRACE_ITEM_TIME_STAMP = 0x0008,
    TRACE_ITEM_BUS_STATUS = 0x0010,
    TRACE_ITEM_SAMPLE_INDEX = 0x0020,
    TRACE_ITEM_OCD = 0x0040,
    TRACE_ITEM_AUX = 0x0080,
    TRACE_ITEM_PRESENCE_FLAGS = 0x0100,
    TRACE_ITEM_TRACE_SOURCE_ID = 0x0200,
};

// What an export writes, as the document's "TraceExport.*" options say.
struct TraceExportSettings {
    // "Text", "CSV", "XML" or "Binary".
    std::string m_strFormat = "XML";
    std::string m_strFileName;
    bool m_isRunViewer = false;
    // "Entire session" or "Between markers" (m_llTimeFrom to m_llTimeTo,
    // both included).
    std::string m_strTimeScope = "Entire session";
    int64_t m_llTimeFrom = 0;
    int64_t m_llTimeTo = 0;
    // A time option's text that is no number, which fails the export.
    std::string m_strBadTime;
    uint32_t m_dwSelectedSignals = 0;
    int m_nTextContentLen = 30;
    std::string m_strCsvSeparator = ",";
    bool m_isCsvColumnHeaders = true;
    bool m_isCsvFunctionTree = false;
    // The "XML." items, in the option order.
    bool m_isXmlIndex = true;
    bool m_isXmlTime = true;
    bool m_isXmlSourceId = false;
    bool m_isXmlAddress = true;
    bool m_isXmlMemArea = true;
    bool m_isXmlData = true;
    bool m_isXmlDasm = false;
    bool m_isXmlDasmData = false;
    bool m_isXmlDasmAddress = false;
    bool m_isXmlFunction = false;
    bool m_isXmlLabel = false;
    bool m_isXmlSourceLine = true;
    bool m_isXmlActivity = false;
    bool m_isXmlBusStatus = true;
    bool m_isXmlAux = false;
    bool m_isXmlOct = false;
    bool m_isXmlIndent = false;
    // The "Bin." options: header and its version ("Version1"/"Version2"),
    // and the presence flags the items make (the reader's bit values).
    bool m_isBinHeader = true;
    std::string m_strBinHeaderVersion = "Version2";
    uint16_t m_wBinPresenceFlags = 0x13F;
};

// The export of a recording as the settings say: the file's content; false
// and the reason when it can not be made.
bool writeTraceExport(const TraceExportSettings &settings, const TraceRecording &recording, std::string &content,
                      std::string &error);

// The "TraceExport" option group every analyzer document has.
OptionNode traceExportOptions();
TraceExportSettings traceExportSettings(const Document &document);

}  // namespace duvasim
