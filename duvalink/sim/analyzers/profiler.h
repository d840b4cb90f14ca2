// Profiler recording of an analyzer document: the areas the active
// trigger's profiler options name (functions as code areas; variables, state
// variables and AUX signals as data areas), the events of a recording
// (entries and exits of functions, writes to data areas, at the CPU's cycle
// count), their saved form, and the export writer (XML in the reader's
// vocabulary with its optional binary time line, and Text, Text1, CSV and
// BTF as plain text).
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

// ---- export (profilerexport.cpp) ----

// The profiler export formats: the names daSetExportFormat and the
// "ProfilerExport.Export.Type" option take.
bool isProfilerFormat(const std::string &format);

// The export of a document's recording as its "ProfilerExport.*" options
// say: the text of the export file, and for an XML export with a binary
// time line the content of the ".BIN" file beside it (empty otherwise);
// false and the reason when it can not be made.
bool profilerExport(const Document &document, const ProfilerRecording &recording, const std::string &exportFileName,
                    std::string &text, std::string &binaryTimeline, std::string &error);

}  // namespace duvasim
