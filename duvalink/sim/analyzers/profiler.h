// Profiler recording of an analyzer document: the areas the active
// trigger's profiler options name (functions as code areas; variables, state
// variables and AUX signals as data areas), the events of a recording
// (entries and exits of functions, writes to data areas, at the CPU's cycle
// count), their saved form, and the export writer (XML in the reader's
// vocabulary with its optional binary time line, and Text, Text1, CSV and
// BTF as plain text).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace duvasim {

struct Document;
struct OptionNode;

namespace target {
class Target;
struct Program;
}  // namespace target

// One mapped area; handles carry the class and variant bits the readers
// decode (code 000, data 001, AUX 010 in bits 31 to 29; bit 28 for lines
// and states).
struct ProfilerArea {
    enum EType { TYPE_FUNCTION = 0, TYPE_LINE = 1, TYPE_DATA = 2, TYPE_STATE = 3, TYPE_AUX = 4, TYPE_AUX_STATE = 5 };

    uint32_t m_dwHandle = 0;
    EType m_eType = TYPE_FUNCTION;
    std::string m_strName;
    std::string m_strFile;
    uint32_t m_dwValue = 0;
    uint32_t m_dwLine = 0;
    uint32_t m_dwParentHandle = 0;
    uint32_t m_dwStateHandle = 0;
    std::string m_strParentName;
    std::string m_strValueType;
    std::string m_strValueUnit;
};

// One event: the area's handle (no event-kind bits), 'E' entry, 'X' exit,
// 'W' write (with the value written), at the session's time: the CPU's
// cycles counted while the document recorded, from 0 at its start (a reset
// of the CPU does not set it back). A write to a state variable carries the
// variable's handle; its value names the state.
struct ProfilerEvent {
    uint32_t m_dwHandle = 0;
    char m_cKind = 'E';
    uint32_t m_dwValue = 0;
    uint64_t m_llCycles = 0;
};

// What a recording needs while it runs, taken from the trigger when it
// starts or resumes; not saved.
struct ProfilerSession {
    // The CPU's instruction count (one cycle each, never reset) at time 0.
    uint64_t m_llBase = 0;
    bool m_isExec = false;
    bool m_isData = false;
    // The first instruction of the starting point while the session waits
    // for its first execution; 0 when it does not wait.
    uint32_t m_dwStartAddress = 0;
    bool m_isLimited = false;
    uint64_t m_llDurationCycles = 0;
};

struct ProfilerRecording {
    // The document is recording and its active trigger has profiler analysis.
    bool m_isRecording = false;
    // programIdentity() of the program the areas were mapped on; empty
    // before the first start with a program downloaded.
    std::string m_strProgram;
    std::vector<ProfilerArea> m_areas;
    std::vector<ProfilerEvent> m_events;
    // The session's first and last cycle, in the events' time: the start is
    // 0, or when the starting point first ran; the end is when the recording
    // stopped, or the start plus the session duration when it is limited.
    uint64_t m_llStartCycles = 0;
    uint64_t m_llEndCycles = 0;
    ProfilerSession m_session;

    bool empty() const { return m_strProgram.empty(); }
    void clear()
    {
        m_strProgram.clear();
        m_areas.clear();
        m_events.clear();
        m_llStartCycles = 0;
        m_llEndCycles = 0;
    }
};

// ---- recording (profiler.cpp) ----

// Whether the document's active trigger asks for profiler analysis.
bool isProfilerTrigger(const Document &document);
// A name as the IDE qualifies names: name, "file.c"#name, name,,partition
// or both; the parts a text does not hold are empty.
struct QualifiedName {
    std::string m_strModule;
    std::string m_strName;
    std::string m_strPartition;
};
// Inline: the export writer is also built without the recorder.
inline QualifiedName splitQualifiedName(const std::string &text)
{
    QualifiedName parts;
    parts.m_strName = text;
    const size_t comma = parts.m_strName.find(",,");
    if (comma != std::string::npos) {
        parts.m_strPartition = parts.m_strName.substr(comma + 2);
        parts.m_strName.erase(comma);
    }
    const size_t hash = parts.m_strName.find("\"#");
    if (parts.m_strName.size() > 1 && parts.m_strName[0] == '"' && hash != std::string::npos) {
        parts.m_strModule = parts.m_strName.substr(1, hash - 1);
        parts.m_strName.erase(0, hash + 2);
    }
    return parts;
}

// Whether text names the symbol of that name in the program's module as the
// IDE qualifies names.
bool namesSymbol(const target::Program &program, const std::string &text, const std::string &name, uint32_t module);

// The name an area listed as text is mapped and exported under: the text
// without its partition, which the export adds as its options say; a module
// it names stays, so that two static symbols of one name stay apart and a
// reader finds the area by the name it was listed with.
std::string areaNameOf(const std::string &text);

// The areas that the trigger's "Profiler" options list, mapped on the
// program's symbols: functions that exist (each once), then global variables
// that exist, each state variable followed by its named states.
std::vector<ProfilerArea> mapProfilerAreas(const OptionNode &trigger, const target::Program &program);

// Starts the recording of a document whose active trigger has profiler
// analysis (a resume continues one whose areas were mapped on the same
// program, else starts anew); false and the reason when the trigger's
// starting point names no function of the downloaded program.
bool startProfiler(const Document &document, const target::Target &target, bool isContinued,
                   ProfilerRecording &recording, std::string &error);
// Ends it at the target's current count.
void stopProfiler(const target::Target &target, ProfilerRecording &recording);
// Empties it; one that is recording keeps its areas and goes on from time 0 now.
void resetProfiler(const target::Target &target, ProfilerRecording &recording);

// Hooks the functions and watches the variables of the recordings on the
// target (replacing what the last call set) and records their events while
// the program they were mapped on is the one downloaded.
void observeProfiler(target::Target &target, const std::vector<ProfilerRecording *> &recordings);

// The lines of the [Recording] section that keep the recording, and reading
// one such line back (false and the reason when the value does not fit;
// isKnown false when the key is not one of them).
std::string profilerLines(const ProfilerRecording &recording);
bool readProfilerLine(const std::string &key, const std::string &value, ProfilerRecording &recording,
                      bool &isKnown, std::string &error);

// ---- export (profilerexport.cpp; the options in profilerexportoptions.cpp) ----

// The profiler export formats: the names daSetExportFormat and the
// "ProfilerExport.Export.Type" option take.
bool isProfilerFormat(const std::string &format);

// What an export writes, as the document's "ProfilerExport.*", "Info.*"
// options and the downloaded program say.
struct ProfilerExportSettings {
    std::string m_strFormat = "XML";
    // The document's file name, for the info and the plain-text headings.
    std::string m_strDocument;
    bool m_isSaveStatistics = true;
    bool m_isSaveTimeline = false;
    bool m_isSaveInfo = true;
    // "Auto", "Always", "Never" or "ConfigName".
    std::string m_strPartitionNameMode = "Auto";
    bool m_isActiveOnly = false;
    // "All": the class flags choose; "Filter": the class filters choose.
    std::string m_strAreaScope = "All";
    bool m_isFunctions = true;
    bool m_isData = true;
    bool m_isAux = true;
    std::string m_strFunctionsFilter;
    std::string m_strDataFilter;
    std::string m_strAuxFilter;
    // "Between markers" takes only the events from m_llTimeFrom to
    // m_llTimeTo (both included); "Entire session" every event.
    std::string m_strTimeScope = "Entire session";
    int64_t m_llTimeFrom = 0;
    int64_t m_llTimeTo = 0;
    // A time option's text that is no number, which fails the export.
    std::string m_strBadTime;
    std::string m_strCsvDelimiter = ",";
    bool m_isTimelineBinary = false;
    bool m_isIndent = false;
    // Text1: the header line, and the columns by name, comma-separated.
    bool m_isText1Header = true;
    std::string m_strText1Columns = "Name,Hits,Net,Gross";
    std::string m_strTestId;
    std::string m_strSoftware;
    std::string m_strHardware;
    std::string m_strDescription;
    std::string m_strComments;
    // By area handle: the download file that holds the area's symbol, and
    // whether another download file has a symbol of the same name.
    struct Partition {
        std::string m_strDownloadFile;
        bool m_isClash = false;
    };
    std::map<uint32_t, Partition> m_partitions;

    // An XML export whose time line goes to the ".BIN" file.
    bool isBinaryTimeline() const { return m_strFormat == "XML" && m_isSaveTimeline && m_isTimelineBinary; }
};

// The export of a recording as the settings say: the text of the export
// file, and for an XML export with a binary time line the content of the
// ".BIN" file beside it (empty otherwise); false and the reason when it can
// not be made.
bool writeProfilerExport(const ProfilerExportSettings &settings, const ProfilerRecording &recording,
                         std::string &text, std::string &binaryTimeline, std::string &error);

// The "ProfilerExport" option group every analyzer document has.
OptionNode profilerExportOptions();

// The settings that the document's options give (program: the downloaded
// one, for the download file names; may be null).
ProfilerExportSettings profilerExportSettings(const Document &document, const target::Program *program);

}  // namespace duvasim
