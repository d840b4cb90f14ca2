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
// 'W' write (with the value written), at the CPU's cycle count.
struct ProfilerEvent {
    uint32_t m_dwHandle = 0;
    char m_cKind = 'E';
    uint32_t m_dwValue = 0;
    uint64_t m_llCycles = 0;
};

struct ProfilerRecording {
    // The document is recording and its active trigger has profiler analysis.
    bool m_isRecording = false;
    // programIdentity() of the program that ran; empty before any event.
    std::string m_strProgram;
    std::vector<ProfilerArea> m_areas;
    std::vector<ProfilerEvent> m_events;
    // The session's first and last cycle.
    uint64_t m_llStartCycles = 0;
    uint64_t m_llEndCycles = 0;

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
