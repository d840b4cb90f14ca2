/*
 * Turns a profiler recording into one of several export formats, plus an optional binary time
 * line. The work runs in two stages inside Exporter: prepare checks the settings, replays the
 * events to gather statistics per area, and picks the areas and events to write; then one const
 * writer formats that shared result. The writers rely on prepare having succeeded, because it
 * fills the area list, the event list and the statistics they read. Code areas are timed with a
 * simulated call stack, while variables and their states are timed from the writes. The exporter
 * keeps pointers into the recording, so settings and recording must outlive it.
 */
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "analyzers/exporttext.h"
#include "analyzers/profiler.h"

namespace duvasim {

namespace {

// Names are matched exactly, including case, by both prepare and isProfilerFormat.
// writeProfilerExport sends any accepted name without a branch of its own to the BTF writer, so a
// name added here also needs a branch there.
const char *const FORMATS[] = {"Text", "XML", "CSV", "Text1", "BTF"};

// Bits 25 and 24 of a code area's handle in the binary time line: 11 enter,
// 00 exit.
const uint32_t BIN_ENTER_BITS = 0x03000000;

// The order matters: the XML writer loops from the first to the last value and uses each one as an
// index into its table of class names.
enum EClass { CLASS_FUNCTIONS, CLASS_DATA, CLASS_AUX };

// Source lines count as functions, so their events go through the call stack like calls. Both aux
// types fall to the default branch.
EClass classOf(ProfilerArea::EType type)
{
    switch (type) {
    case ProfilerArea::TYPE_FUNCTION:
    case ProfilerArea::TYPE_LINE:
        return CLASS_FUNCTIONS;
    case ProfilerArea::TYPE_DATA:
    case ProfilerArea::TYPE_STATE:
        return CLASS_DATA;
    default:
        return CLASS_AUX;
    }
}

bool isStateType(ProfilerArea::EType type)
{
    return type == ProfilerArea::TYPE_STATE || type == ProfilerArea::TYPE_AUX_STATE;
}

// One kind of time statistics; min and max keep the first sample that
// reached them.
struct TimeStats {
    int64_t m_llTotal = 0;
    uint64_t m_llCount = 0;
    int64_t m_llMin = 0;
    int64_t m_llMinStart = 0;
    int64_t m_llMinEnd = 0;
    int64_t m_llMax = 0;
    int64_t m_llMaxStart = 0;
    int64_t m_llMaxEnd = 0;

    // The strict comparisons keep the first of equal samples. Adding 5, 3 and 3 leaves the minimum
    // at the start and end of the second sample. The count test lets the first sample replace the
    // zero defaults, which would otherwise win as the minimum over any positive time.
    void add(int64_t value, int64_t start, int64_t end)
    {
        if (m_llCount == 0 || value < m_llMin) {
            m_llMin = value;
            m_llMinStart = start;
            m_llMinEnd = end;
        }
        if (m_llCount == 0 || value > m_llMax) {
            m_llMax = value;
            m_llMaxStart = start;
            m_llMaxEnd = end;
        }
        m_llTotal += value;
        ++m_llCount;
    }
    // Needs at least one sample, since the count is the divisor; the callers test m_llCount first.
    // The division drops the fraction: a total of 11 over 2 samples gives 5.
    int64_t average() const { return m_llTotal / static_cast<int64_t>(m_llCount); }
};

// Statistics of the values written to a variable, with the time at which each extreme was first
// reached. States get no samples here, because dataEvent books the value on the variable that owns
// them.
struct ValueStats {
    uint64_t m_llCount = 0;
    double m_dSum = 0.0;
    double m_dMin = 0.0;
    double m_dMax = 0.0;
    int64_t m_llTimeOfMin = 0;
    int64_t m_llTimeOfMax = 0;

    void add(double value, int64_t time)
    {
        if (m_llCount == 0 || value < m_dMin) {
            m_dMin = value;
            m_llTimeOfMin = time;
        }
        if (m_llCount == 0 || value > m_dMax) {
            m_dMax = value;
            m_llTimeOfMax = time;
        }
        m_dSum += value;
        ++m_llCount;
    }
};

struct AreaStats {
    // Entries of a code area, writes of a variable, or visits of a state. A repeated write of the
    // same value is another hit for the variable but not for the state.
    uint32_t m_dwHits = 0;
    // For code, gross time less the gross time of the direct callees. For a state it equals the
    // gross time, since visits do not nest.
    TimeStats m_net;
    // For code, only outermost calls are counted, so recursion does not count the same cycles
    // twice.
    TimeStats m_gross;
    // Every completed call, recursive ones included. It stays empty for variables and states.
    TimeStats m_call;
    // Time from one start to the next: entries for code, writes for variables, visits for states.
    TimeStats m_period;
    // Time from the end of the last outermost call, or of the last visit, to the next start.
    // Variables have no end, so theirs stays empty.
    TimeStats m_outside;
    ValueStats m_values;
    bool m_isActive = false;
    // Code areas: open calls; states: whether a visit is open.
    uint32_t m_dwOpen = 0;
    // The flags are needed because 0 is a valid time; without them the first start or end could
    // not be told from a recorded one.
    bool m_hasLastStart = false;
    int64_t m_llLastStart = 0;
    bool m_hasLastEnd = false;
    int64_t m_llLastEnd = 0;
    int64_t m_llVisitStart = 0;
};

// One open call on the simulated stack. m_llNested collects the gross time of the calls made
// directly from it, which codeEvent subtracts to get the net time.
struct Frame {
    uint32_t m_dwHandle = 0;
    int64_t m_llEntry = 0;
    int64_t m_llNested = 0;
};

// The value of a write as the area's value type says: "F32" the bits of a
// float, "S8", "S16", "S32" signed of that width ("S64": its low 32 bits
// are what a write carries), any other unsigned.
double valueOf(const ProfilerArea *area, uint32_t raw)
{
    // An unknown area gives an empty type and so the plain unsigned reading. A raw value of
    // 0x0000FFFF is -1 as "S16" but 65535 when no signed type applies.
    const std::string type = area != nullptr ? area->m_strValueType : std::string();
    if (type == "F32") {
        float number = 0.0f;
        // Copies the bits instead of converting the number, so 0x3F800000 becomes 1.0.
        std::memcpy(&number, &raw, sizeof(number));
        return number;
    }
    if (type == "S8") {
        return static_cast<int8_t>(raw & 0xFF);
    }
    if (type == "S16") {
        return static_cast<int16_t>(raw & 0xFFFF);
    }
    if (type == "S32" || type == "S64") {
        return static_cast<int32_t>(raw);
    }
    return raw;
}

// A number the reader takes as a fraction: it always holds a '.'.
std::string fractionText(double value)
{
    char text[64];
    // Seventeen significant digits are enough to read the same double back, but %g drops a
    // trailing ".0", which is put back below.
    std::snprintf(text, sizeof(text), "%.17g", value);
    std::string result = text;
    // The 'n' catches "nan" and "inf", which must not get a ".0" appended.
    if (result.find_first_of(".n") != std::string::npos) {
        return result;
    }
    // The ".0" belongs before the exponent: "1e+20" becomes "1.0e+20", whereas 3 simply becomes
    // "3.0".
    const size_t exponent = result.find('e');
    if (exponent != std::string::npos) {
        return result.insert(exponent, ".0");
    }
    return result + ".0";
}

// A value minimum or maximum: whole numbers as integers, except negative
// ones, which the reader takes only as fractions.
std::string valueText(const ProfilerArea *area, double value)
{
    if (area != nullptr && area->m_strValueType == "F32") {
        return fractionText(value);
    }
    if (value < 0) {
        return fractionText(value);
    }
    // The cast drops nothing for integer types, as their samples come from 32-bit values that a
    // double holds exactly.
    return std::to_string(static_cast<uint64_t>(value));
}

std::string hexHandle(uint32_t handle)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", handle);
    return text;
}

class Exporter {
public:
    Exporter(const ProfilerExportSettings &settings, const ProfilerRecording &recording)
        : m_settings(settings), m_recording(recording)
    {
    }

    // Must be called once, and return true, before any of the writers is used.
    bool prepare(std::string &error);
    std::string xml() const;
    std::string binary() const;
    std::string text() const;
    std::string csv() const;
    bool text1(std::string &out, std::string &error) const;
    std::string btf() const;

private:
    bool isInWindow(int64_t time) const
    {
        // Both ends belong to the window. m_isWindow has to be set before the first call,
        // otherwise every time passes.
        return !m_isWindow || (time >= m_settings.m_llTimeFrom && time <= m_settings.m_llTimeTo);
    }
    const ProfilerArea *areaOf(uint32_t handle) const
    {
        // Returns null for a handle that the recording does not describe; such events are left out
        // of the statistics and the output.
        const auto found = m_byHandle.find(handle);
        return found != m_byHandle.end() ? found->second : nullptr;
    }
    bool isSelected(const ProfilerArea &area) const;
    // The functions and variables that produced an event in the recording
    // (a state's write counts for its variable): the others are not in the
    // recorded data, so a reader that looks one up learns it never ran.
    std::set<uint32_t> recordedAreas() const;
    void compute();
    void codeEvent(const ProfilerEvent &event, std::vector<Frame> &stack);
    void dataEvent(const ProfilerEvent &event);
    std::string nameOf(uint32_t handle, const std::string &name) const;
    std::string parentNameOf(const ProfilerArea &area) const;
    std::string eventValueText(const ProfilerEvent &event) const;

    void xmlElement(std::string &out, int depth, const std::string &name, const std::string &text) const;
    void xmlLine(std::string &out, int depth, const std::string &line) const;
    void xmlStatistics(std::string &out, const ProfilerArea &area) const;

    const ProfilerExportSettings &m_settings;
    const ProfilerRecording &m_recording;
    bool m_isWindow = false;
    // Pointers into m_recording. The map order also sets the order of the written areas and
    // decides which state wins when two share a value.
    std::map<uint32_t, const ProfilerArea *> m_byHandle;
    // An area gets an entry only when something touches it, so the writers fall back to empty
    // statistics when the lookup fails.
    std::map<uint32_t, AreaStats> m_stats;
    // The areas written, by handle, and the events written, in order.
    std::vector<const ProfilerArea *> m_areas;
    // Each event here has an area in m_areas. That is why the writers use the result of areaOf for
    // these events without testing it for null.
    std::vector<const ProfilerEvent *> m_events;
};

bool Exporter::isSelected(const ProfilerArea &area) const
{
    const EClass areaClass = classOf(area.m_eType);
    // With "All" the three switches decide per class and the filters are ignored; with "Filter" it
    // is the other way round.
    if (m_settings.m_strAreaScope == "All") {
        return areaClass == CLASS_FUNCTIONS ? m_settings.m_isFunctions
               : areaClass == CLASS_DATA    ? m_settings.m_isData
                                            : m_settings.m_isAux;
    }
    // States go with their variable.
    // A filter matches the symbol's name, whether the area names its module or not.
    const std::string name =
        splitQualifiedName(isStateType(area.m_eType) ? area.m_strParentName : area.m_strName).m_strName;
    const std::string &filter = areaClass == CLASS_FUNCTIONS ? m_settings.m_strFunctionsFilter
                                : areaClass == CLASS_DATA    ? m_settings.m_strDataFilter
                                                             : m_settings.m_strAuxFilter;
    return passesPatterns(namePatterns(filter), name);
}

// Validates first, then computes, then selects. The order matters: compute needs m_isWindow and
// m_byHandle, and the active-only choice needs the finished statistics. On failure error is set
// and the lists stay empty.
bool Exporter::prepare(std::string &error)
{
    const std::string &format = m_settings.m_strFormat;
    if (std::find(std::begin(FORMATS), std::end(FORMATS), format) == std::end(FORMATS)) {
        error = "Unknown profiler export format: '" + format + "'.";
        return false;
    }
    const std::pair<const std::string *, std::vector<std::string>> choices[] = {
        {&m_settings.m_strAreaScope, {"All", "Filter"}},
        {&m_settings.m_strTimeScope, {"Entire session", "Between markers"}},
        {&m_settings.m_strPartitionNameMode, {"Auto", "Always", "Never", "ConfigName"}},
    };
    // Rejecting unknown values here lets later code compare against just some of the options and
    // treat the rest as one case.
    for (const auto &choice : choices) {
        if (std::find(choice.second.begin(), choice.second.end(), *choice.first) == choice.second.end()) {
            error = "Unknown profiler export option value: '" + *choice.first + "'.";
            return false;
        }
    }
    m_isWindow = m_settings.m_strTimeScope == "Between markers";
    // A bad marker time matters only when the window is used, so it does not stop an export of the
    // entire session.
    if (m_isWindow && !m_settings.m_strBadTime.empty()) {
        error = "The profiler export time is not a number: '" + m_settings.m_strBadTime + "'.";
        return false;
    }
    for (const ProfilerArea &area : m_recording.m_areas) {
        // emplace keeps the first area when a handle occurs twice, so later duplicates are neither
        // looked up nor written.
        m_byHandle.emplace(area.m_dwHandle, &area);
    }
    compute();
    const std::set<uint32_t> recorded = recordedAreas();
    for (const auto &each : m_byHandle) {
        const ProfilerArea &area = *each.second;
        // A state is kept or dropped by whether its variable was recorded, so the states of a
        // written variable are listed even if they were not visited themselves.
        const uint32_t owner = isStateType(area.m_eType) ? area.m_dwParentHandle : area.m_dwHandle;
        // recorded covers the whole session, not just the window. An area used only outside the
        // window is thus still listed, with zero hits, unless only active areas are wanted.
        if (recorded.count(owner) != 0 && isSelected(area) &&
            (!m_settings.m_isActiveOnly || m_stats[area.m_dwHandle].m_isActive)) {
            m_areas.push_back(&area);
        }
    }
    // A set of the selected areas makes the test for each event cheap. An event noted on a state's
    // handle needs that state to be selected, not just its variable.
    const std::set<const ProfilerArea *> written(m_areas.begin(), m_areas.end());
    for (const ProfilerEvent &event : m_recording.m_events) {
        const ProfilerArea *area = areaOf(event.m_dwHandle);
        if (area != nullptr && written.count(area) != 0 && isInWindow(static_cast<int64_t>(event.m_llCycles))) {
            m_events.push_back(&event);
        }
    }
    return true;
}

std::set<uint32_t> Exporter::recordedAreas() const
{
    std::set<uint32_t> recorded;
    for (const ProfilerEvent &event : m_recording.m_events) {
        const ProfilerArea *area = areaOf(event.m_dwHandle);
        if (area != nullptr) {
            recorded.insert(isStateType(area->m_eType) ? area->m_dwParentHandle : area->m_dwHandle);
        }
    }
    return recorded;
}

void Exporter::compute()
{
    // One stack serves the whole recording, so nesting follows the event order alone. Durations
    // are plain differences of event times, which relies on events being stored in time order.
    std::vector<Frame> stack;
    for (const ProfilerEvent &event : m_recording.m_events) {
        const int64_t time = static_cast<int64_t>(event.m_llCycles);
        const ProfilerArea *area = areaOf(event.m_dwHandle);
        // Skipping events outside the window means that calls entered before it have no frame, and
        // calls that exit after it give no time sample.
        if (area == nullptr || !isInWindow(time)) {
            continue;
        }
        if (classOf(area->m_eType) == CLASS_FUNCTIONS) {
            codeEvent(event, stack);
        } else {
            dataEvent(event);
        }
    }
}

void Exporter::codeEvent(const ProfilerEvent &event, std::vector<Frame> &stack)
{
    const int64_t time = static_cast<int64_t>(event.m_llCycles);
    // References into a std::map stay valid while other entries are added, so stats can be held
    // while the entries of other areas are reached below.
    AreaStats &stats = m_stats[event.m_dwHandle];
    // Set before the kind is looked at, so an exit whose entry lies before the window still makes
    // the area active, though it adds no hit.
    stats.m_isActive = true;
    if (event.m_cKind == 'E') {
        ++stats.m_dwHits;
        if (stats.m_hasLastStart) {
            stats.m_period.add(time - stats.m_llLastStart, stats.m_llLastStart, time);
        }
        // Only an outermost entry ends an outside span; a recursive entry starts while the area is
        // still running. With an exit at 40 and the next entry at 100, the sample is 60.
        if (stats.m_dwOpen == 0 && stats.m_hasLastEnd) {
            stats.m_outside.add(time - stats.m_llLastEnd, stats.m_llLastEnd, time);
        }
        stats.m_hasLastStart = true;
        stats.m_llLastStart = time;
        ++stats.m_dwOpen;
        Frame frame;
        frame.m_dwHandle = event.m_dwHandle;
        frame.m_llEntry = time;
        stack.push_back(frame);
        return;
    }
    if (event.m_cKind != 'X') {
        return;
    }
    // Searches from the top of the stack, so with recursion the exit closes the innermost open
    // call of the area.
    auto found = std::find_if(stack.rbegin(), stack.rend(),
                              [&event](const Frame &frame) { return frame.m_dwHandle == event.m_dwHandle; });
    if (found == stack.rend()) {
        // Entered before the session or the time window: no whole call.
        return;
    }
    // Calls entered inside this one that never exited stay unfinished.
    const size_t index = static_cast<size_t>(stack.rend() - found) - 1;
    for (size_t above = index + 1; above < stack.size(); ++above) {
        // Without this the open count of an abandoned call would not get back to 0, and its area
        // would get no further outside samples. Its time gives no sample either and stays in the
        // net time of the call being closed.
        --m_stats[stack[above].m_dwHandle].m_dwOpen;
    }
    // Copied because the resize in the next step destroys the element.
    const Frame frame = stack[index];
    stack.resize(index);
    const int64_t gross = time - frame.m_llEntry;
    // A recursive call lies inside its outer one's gross time already.
    const bool isNested = std::any_of(stack.begin(), stack.end(),
                                      [&event](const Frame &outer) { return outer.m_dwHandle == event.m_dwHandle; });
    if (!isNested) {
        stats.m_gross.add(gross, frame.m_llEntry, time);
    }
    stats.m_call.add(gross, frame.m_llEntry, time);
    // Example: A runs from 0 to 50 and calls B from 10 to 30. B has 20 gross and net; A has 50
    // gross, 20 nested and so 30 net.
    stats.m_net.add(gross - frame.m_llNested, frame.m_llEntry, time);
    if (!stack.empty()) {
        // Only the direct caller is charged. Callers further out subtract that caller's gross
        // time, which already contains this one.
        stack.back().m_llNested += gross;
    }
    if (--stats.m_dwOpen == 0) {
        stats.m_hasLastEnd = true;
        stats.m_llLastEnd = time;
    }
}

// Books a write on its variable, then moves the variable from one state to another if the value
// calls for it. compute has already checked that the event's handle is known.
void Exporter::dataEvent(const ProfilerEvent &event)
{
    const int64_t time = static_cast<int64_t>(event.m_llCycles);
    const ProfilerArea *written = areaOf(event.m_dwHandle);
    uint32_t value = event.m_dwValue;
    // A write noted on a state's own handle is a write of that state's value.
    if (isStateType(written->m_eType)) {
        // The state's defined value replaces the one in the event. If its variable is not in the
        // recording, the event is not counted at all.
        value = written->m_dwValue;
        written = areaOf(written->m_dwParentHandle);
        if (written == nullptr) {
            return;
        }
    }
    AreaStats &stats = m_stats[written->m_dwHandle];
    stats.m_isActive = true;
    ++stats.m_dwHits;
    if (stats.m_hasLastStart) {
        stats.m_period.add(time - stats.m_llLastStart, stats.m_llLastStart, time);
    }
    stats.m_hasLastStart = true;
    stats.m_llLastStart = time;
    stats.m_values.add(valueOf(written, value), time);

    const ProfilerArea *entered = nullptr;
    // Finds the state that stands for the written value. If several share the value, the one with
    // the lowest handle is taken.
    for (const auto &each : m_byHandle) {
        const ProfilerArea &state = *each.second;
        if (isStateType(state.m_eType) && state.m_dwParentHandle == written->m_dwHandle && state.m_dwValue == value) {
            entered = &state;
            break;
        }
    }
    // Ends the open visit of each other state of this variable before the new one starts. A value
    // that matches no state therefore closes the current visit and opens none.
    for (const auto &each : m_byHandle) {
        const ProfilerArea &state = *each.second;
        if (!isStateType(state.m_eType) || state.m_dwParentHandle != written->m_dwHandle || &state == entered) {
            continue;
        }
        AreaStats &left = m_stats[state.m_dwHandle];
        if (left.m_dwOpen != 0) {
            // Example: state 1 is written at 100, state 2 at 250 and state 1 again at 400. The
            // first visit of state 1 lasts 150, its outside time is 150 and its period is 300.
            left.m_dwOpen = 0;
            left.m_net.add(time - left.m_llVisitStart, left.m_llVisitStart, time);
            left.m_gross.add(time - left.m_llVisitStart, left.m_llVisitStart, time);
            left.m_hasLastEnd = true;
            left.m_llLastEnd = time;
        }
    }
    if (entered == nullptr) {
        return;
    }
    AreaStats &visit = m_stats[entered->m_dwHandle];
    // Writing the value of the state that is already open continues the visit, with no new hit or
    // period. A visit still open at the end keeps its hit but adds no net or gross time.
    if (visit.m_dwOpen != 0) {
        return;
    }
    visit.m_isActive = true;
    ++visit.m_dwHits;
    visit.m_dwOpen = 1;
    visit.m_llVisitStart = time;
    if (visit.m_hasLastStart) {
        visit.m_period.add(time - visit.m_llLastStart, visit.m_llLastStart, time);
    }
    if (visit.m_hasLastEnd) {
        visit.m_outside.add(time - visit.m_llLastEnd, visit.m_llLastEnd, time);
    }
    visit.m_hasLastStart = true;
    visit.m_llLastStart = time;
}

// Adds the partition's download file as "name,,file". "Never" and a missing file name switch this
// off, "Always" adds it wherever a file is known, and the other accepted modes add it only where
// the partition is marked as a clash.
std::string Exporter::nameOf(uint32_t handle, const std::string &name) const
{
    const std::string &mode = m_settings.m_strPartitionNameMode;
    const auto found = m_settings.m_partitions.find(handle);
    if (mode == "Never" || found == m_settings.m_partitions.end() || found->second.m_strDownloadFile.empty()) {
        return name;
    }
    if (mode == "Always" || found->second.m_isClash) {
        return name + ",," + found->second.m_strDownloadFile;
    }
    return name;
}

std::string Exporter::parentNameOf(const ProfilerArea &area) const
{
    // An empty parent name stays empty; passing it to nameOf could give a text of just ",," and
    // the file.
    return area.m_strParentName.empty() ? area.m_strParentName : nameOf(area.m_dwParentHandle, area.m_strParentName);
}

// Floats are written as fractions, followed by a space and the unit if there is one. Other types
// give the unsigned 32-bit number as recorded, without a unit.
std::string Exporter::eventValueText(const ProfilerEvent &event) const
{
    const ProfilerArea *area = areaOf(event.m_dwHandle);
    if (area != nullptr && area->m_strValueType == "F32") {
        const std::string number = fractionText(valueOf(area, event.m_dwValue));
        return area->m_strValueUnit.empty() ? number : number + " " + area->m_strValueUnit;
    }
    return std::to_string(event.m_dwValue);
}

// ---- XML ------------------------------------------------------------------

void Exporter::xmlLine(std::string &out, int depth, const std::string &line) const
{
    if (m_settings.m_isIndent) {
        // Two spaces per level. Switching indentation off removes only these spaces; the line
        // breaks stay.
        out.append(static_cast<size_t>(depth) * 2, ' ');
    }
    out += line;
    out += '\n';
}

void Exporter::xmlElement(std::string &out, int depth, const std::string &name, const std::string &text) const
{
    // Only the text is escaped, so name must be a valid element name already; the callers build it
    // from literals.
    xmlLine(out, depth, "<" + name + ">" + xmlEscaped(text) + "</" + name + ">");
}

void Exporter::xmlStatistics(std::string &out, const ProfilerArea &area) const
{
    const auto found = m_stats.find(area.m_dwHandle);
    const AreaStats stats = found != m_stats.end() ? found->second : AreaStats();
    xmlLine(out, 2, "<AREA>");
    xmlElement(out, 3, "HANDLE", hexHandle(area.m_dwHandle));
    xmlElement(out, 3, "NAME", nameOf(area.m_dwHandle, area.m_strName));
    if (isStateType(area.m_eType)) {
        xmlElement(out, 3, "VALUE", std::to_string(area.m_dwValue));
    }
    xmlElement(out, 3, "COUNT", std::to_string(stats.m_dwHits));
    const std::pair<const char *, const TimeStats *> kinds[] = {{"T.NET", &stats.m_net},
                                                                 {"T.GROSS", &stats.m_gross},
                                                                 {"T.CALL", &stats.m_call},
                                                                 {"T.PERIOD", &stats.m_period},
                                                                 {"T.OUTSIDE", &stats.m_outside}};
    for (const auto &kind : kinds) {
        const TimeStats &t = *kind.second;
        // Kinds without samples are left out altogether, which also keeps average from dividing by
        // zero.
        if (t.m_llCount == 0) {
            continue;
        }
        const std::string prefix = kind.first;
        // The period has no total: its prefix ends in '.'.
        if (prefix != "T.PERIOD") {
            xmlElement(out, 3, prefix, std::to_string(t.m_llTotal));
        }
        const std::pair<const char *, int64_t> members[] = {
            {".MIN", t.m_llMin}, {".MIN.START", t.m_llMinStart}, {".MIN.END", t.m_llMinEnd},
            {".MAX", t.m_llMax}, {".MAX.START", t.m_llMaxStart}, {".MAX.END", t.m_llMaxEnd},
            {".AVG", t.average()}};
        for (const auto &member : members) {
            // Joins the prefix and the member to names such as T.NET.MIN.START.
            xmlElement(out, 3, prefix + member.first, std::to_string(member.second));
        }
    }
    const ValueStats &values = stats.m_values;
    if (values.m_llCount != 0) {
        xmlElement(out, 3, "D.VALUE.AVG", fractionText(values.m_dSum / static_cast<double>(values.m_llCount)));
        xmlElement(out, 3, "D.VALUE.MIN", valueText(&area, values.m_dMin));
        xmlElement(out, 3, "D.VALUE.MAX", valueText(&area, values.m_dMax));
        xmlElement(out, 3, "D.VALUE.MIN.AT", std::to_string(values.m_llTimeOfMin));
        xmlElement(out, 3, "D.VALUE.MAX.AT", std::to_string(values.m_llTimeOfMax));
    }
    xmlLine(out, 2, "</AREA>");
}

// XML does not allow "--" inside a comment. The search resumes at the replaced spot, so runs are
// split fully: "---" becomes "- --" and then "- - -".
std::string commentText(std::string text)
{
    for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at)) {
        text.replace(at, 2, "- -");
    }
    return text;
}

std::string Exporter::xml() const
{
    static const char *const CLASS_NAMES[] = {"Functions", "Data", "AUX"};
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (m_settings.m_isSaveInfo) {
        const std::pair<const char *, std::string> info[] = {
            {"Profiler export of ", m_settings.m_strDocument},
            {"Date: ", localTimeText("%Y-%m-%d %H:%M:%S")},
            {"Time unit: ", "cycles"},
            {"Test ID: ", m_settings.m_strTestId},
            {"Software: ", m_settings.m_strSoftware},
            {"Hardware: ", m_settings.m_strHardware},
            {"Description: ", m_settings.m_strDescription},
            {"Comments: ", m_settings.m_strComments}};
        for (const auto &line : info) {
            // The space before the closing mark keeps a text that ends in '-' from running into
            // it.
            out += "<!-- " + commentText(line.first + line.second) + " -->\n";
        }
    }
    xmlLine(out, 0, "<DATA>");
    for (int areaClass = CLASS_FUNCTIONS; areaClass <= CLASS_AUX; ++areaClass) {
        // The block is opened at the first area of the class, so a class without selected areas
        // leaves no empty element.
        bool isOpen = false;
        for (const ProfilerArea *area : m_areas) {
            if (classOf(area->m_eType) != areaClass) {
                continue;
            }
            if (!isOpen) {
                xmlLine(out, 1, std::string("<MAPPING class=\"") + CLASS_NAMES[areaClass] + "\">");
                isOpen = true;
            }
            // Indexed by the numeric value of EType, so the entries must follow the order of that
            // enum. Aux areas share the words of data areas; the enclosing class tells them apart.
            // typeWord holds a table with the same dependence.
            static const char *const TYPE_NAMES[] = {"Function", "Line", "Data", "State", "Data", "State"};
            xmlLine(out, 2, std::string("<AREA type=\"") + TYPE_NAMES[area->m_eType] + "\">");
            xmlElement(out, 3, "HANDLE", hexHandle(area->m_dwHandle));
            xmlElement(out, 3, "NAME", nameOf(area->m_dwHandle, area->m_strName));
            if (!area->m_strFile.empty()) {
                xmlElement(out, 3, "FILE", area->m_strFile);
            }
            const uint32_t value = area->m_eType == ProfilerArea::TYPE_LINE ? area->m_dwLine : area->m_dwValue;
            // Zero means no value for most areas, but a state may really stand for 0, so states
            // get the element in any case.
            if (value != 0 || isStateType(area->m_eType)) {
                xmlElement(out, 3, "VALUE", std::to_string(value));
            }
            if (area->m_dwParentHandle != 0) {
                xmlElement(out, 3, "HANDLE.PARENT", hexHandle(area->m_dwParentHandle));
            }
            if (area->m_dwStateHandle != 0) {
                xmlElement(out, 3, "HANDLE.STATE", hexHandle(area->m_dwStateHandle));
            }
            if (!area->m_strParentName.empty()) {
                xmlElement(out, 3, "NAME.PARENT", parentNameOf(*area));
            }
            if (!area->m_strValueType.empty()) {
                xmlElement(out, 3, "VALUE.TYPE", area->m_strValueType);
            }
            if (!area->m_strValueUnit.empty()) {
                xmlElement(out, 3, "VALUE.UNIT", area->m_strValueUnit);
            }
            xmlLine(out, 2, "</AREA>");
        }
        if (isOpen) {
            xmlLine(out, 1, "</MAPPING>");
        }
    }
    if (m_settings.m_isSaveStatistics) {
        for (int areaClass = CLASS_FUNCTIONS; areaClass <= CLASS_AUX; ++areaClass) {
            bool isOpen = false;
            for (const ProfilerArea *area : m_areas) {
                if (classOf(area->m_eType) != areaClass) {
                    continue;
                }
                if (!isOpen) {
                    xmlLine(out, 1, std::string("<STATISTICS class=\"") + CLASS_NAMES[areaClass] + "\">");
                    if (areaClass == CLASS_FUNCTIONS) {
                        xmlElement(out, 2, "CONTEXT", "Neutral");
                    }
                    isOpen = true;
                }
                xmlStatistics(out, *area);
            }
            if (isOpen) {
                xmlLine(out, 1, "</STATISTICS>");
            }
        }
    }
    // A binary time line is returned separately by binary, so the XML then has no TIMELINE
    // element.
    if (m_settings.m_isSaveTimeline && !m_settings.m_isTimelineBinary) {
        xmlLine(out, 1, "<TIMELINE>");
        for (const ProfilerEvent *event : m_events) {
            xmlLine(out, 2, "<T>");
            xmlElement(out, 3, "HANDLE", hexHandle(event->m_dwHandle));
            xmlElement(out, 3, "EVENT", std::string(1, event->m_cKind));
            if (event->m_cKind == 'W') {
                xmlElement(out, 3, "VALUE", eventValueText(*event));
            }
            xmlElement(out, 3, "TIME", std::to_string(event->m_llCycles));
            xmlLine(out, 2, "</T>");
        }
        xmlLine(out, 1, "</TIMELINE>");
    }
    xmlLine(out, 0, "</DATA>");
    return out;
}

// Writes one 16-byte record per event: handle in bytes 0 to 3, value in 4 to 7 and time in 8 to
// 15, each with the lowest byte first. There is no header or count, so the number of records
// follows from the length.
std::string Exporter::binary() const
{
    std::string out;
    out.reserve(m_events.size() * 16);
    for (const ProfilerEvent *event : m_events) {
        uint32_t handle = event->m_dwHandle;
        uint32_t value = event->m_dwValue;
        if (classOf(areaOf(handle)->m_eType) == CLASS_FUNCTIONS) {
            // Handle 0x00000005 becomes 0x03000005 on entry, stored as 05 00 00 03. An exit keeps
            // the handle unchanged, so the two bits can tell them apart only if code handles leave
            // them clear.
            handle |= event->m_cKind == 'E' ? BIN_ENTER_BITS : 0;
            value = 0;
        }
        const uint64_t time = event->m_llCycles;
        unsigned char record[16];
        for (int i = 0; i < 4; ++i) {
            // Shifting byte by byte fixes the byte order whatever the host's own order is.
            record[i] = static_cast<unsigned char>(handle >> (8 * i));
            record[4 + i] = static_cast<unsigned char>(value >> (8 * i));
        }
        for (int i = 0; i < 8; ++i) {
            record[8 + i] = static_cast<unsigned char>(time >> (8 * i));
        }
        out.append(reinterpret_cast<const char *>(record), sizeof(record));
    }
    return out;
}

// ---- plain text -------------------------------------------------------------

const char *typeWord(ProfilerArea::EType type)
{
    static const char *const WORDS[] = {"function", "line", "variable", "state", "aux", "aux state"};
    return WORDS[type];
}

// The member pointer lets text1 choose the total, minimum or maximum through one function, with
// "-" for an area that has no samples.
std::string timeField(const TimeStats &t, int64_t TimeStats::*member)
{
    return t.m_llCount == 0 ? "-" : std::to_string(t.*member);
}

// Samples 4 and 7 give "11/4/7/5", or "-/4/7/5" without the total. The dash keeps four fields in
// place for periods, whose total is not reported.
std::string timesText(const TimeStats &t, bool hasTotal)
{
    if (t.m_llCount == 0) {
        return "-";
    }
    return (hasTotal ? std::to_string(t.m_llTotal) : std::string("-")) + "/" + std::to_string(t.m_llMin) + "/" +
           std::to_string(t.m_llMax) + "/" + std::to_string(t.average());
}

std::string Exporter::text() const
{
    std::string out = "Profiler export of " + m_settings.m_strDocument + "\nTime unit: cycles\n";
    if (m_settings.m_isSaveStatistics) {
        out += "Statistics (total/min/max/average)\n";
        for (const ProfilerArea *area : m_areas) {
            const auto found = m_stats.find(area->m_dwHandle);
            const AreaStats stats = found != m_stats.end() ? found->second : AreaStats();
            std::string name = nameOf(area->m_dwHandle, area->m_strName);
            if (isStateType(area->m_eType)) {
                // A state's own name means little alone, so it is shown behind the name of its
                // variable, as "variable.state".
                name = parentNameOf(*area) + "." + name;
            }
            out += std::string("  ") + typeWord(area->m_eType) + " " + name + ": hits " +
                   std::to_string(stats.m_dwHits);
            // Code areas show all time kinds, and states leave out the call time. Variables get
            // only the period from these, because a write has no duration.
            if (classOf(area->m_eType) == CLASS_FUNCTIONS) {
                out += ", net " + timesText(stats.m_net, true) + ", gross " + timesText(stats.m_gross, true) +
                       ", call " + timesText(stats.m_call, true);
            } else if (isStateType(area->m_eType)) {
                out += ", net " + timesText(stats.m_net, true) + ", gross " + timesText(stats.m_gross, true);
            }
            out += ", period " + timesText(stats.m_period, false);
            if (classOf(area->m_eType) == CLASS_FUNCTIONS || isStateType(area->m_eType)) {
                out += ", outside " + timesText(stats.m_outside, true);
            }
            if (stats.m_values.m_llCount != 0) {
                const ValueStats &v = stats.m_values;
                out += ", values " + valueText(area, v.m_dMin) + "/" + valueText(area, v.m_dMax) + "/" +
                       fractionText(v.m_dSum / static_cast<double>(v.m_llCount));
            }
            out += "\n";
        }
    }
    if (m_settings.m_isSaveTimeline) {
        out += "Time line\n";
        for (const ProfilerEvent *event : m_events) {
            const ProfilerArea *area = areaOf(event->m_dwHandle);
            out += "  " + std::to_string(event->m_llCycles) + " " + event->m_cKind + " " +
                   nameOf(area->m_dwHandle, area->m_strName);
            if (event->m_cKind == 'W') {
                out += " " + eventValueText(*event);
            }
            out += "\n";
        }
    }
    return out;
}

std::string Exporter::csv() const
{
    const std::string &d = m_settings.m_strCsvDelimiter;
    std::string out;
    if (m_settings.m_isSaveStatistics) {
        // The header has 6 + 5 * 4 + 3 = 29 columns. The rows below are built in the same order,
        // so a column added here must be added there at the same position.
        std::vector<std::string> header = {"type", "handle", "name", "parent", "value", "hits"};
        for (const char *kind : {"net", "gross", "call", "period", "outside"}) {
            for (const char *member : {"Total", "Min", "Max", "Average"}) {
                header.push_back(std::string(kind) + member);
            }
        }
        for (const char *member : {"valueMin", "valueMax", "valueAverage"}) {
            header.push_back(member);
        }
        out += csvRow(header, d);
        for (const ProfilerArea *area : m_areas) {
            const auto found = m_stats.find(area->m_dwHandle);
            const AreaStats stats = found != m_stats.end() ? found->second : AreaStats();
            std::vector<std::string> row = {typeWord(area->m_eType), hexHandle(area->m_dwHandle),
                                            nameOf(area->m_dwHandle, area->m_strName), parentNameOf(*area),
                                            isStateType(area->m_eType) ? std::to_string(area->m_dwValue) : "",
                                            std::to_string(stats.m_dwHits)};
            for (const TimeStats *t : {&stats.m_net, &stats.m_gross, &stats.m_call, &stats.m_period,
                                       &stats.m_outside}) {
                const bool has = t->m_llCount != 0;
                // The period total stays an empty cell, as do cells without samples, so that the
                // columns keep their places.
                row.push_back(has && t != &stats.m_period ? std::to_string(t->m_llTotal) : "");
                row.push_back(has ? std::to_string(t->m_llMin) : "");
                row.push_back(has ? std::to_string(t->m_llMax) : "");
                row.push_back(has ? std::to_string(t->average()) : "");
            }
            const ValueStats &v = stats.m_values;
            const bool hasValues = v.m_llCount != 0;
            row.push_back(hasValues ? valueText(area, v.m_dMin) : "");
            row.push_back(hasValues ? valueText(area, v.m_dMax) : "");
            row.push_back(hasValues ? fractionText(v.m_dSum / static_cast<double>(v.m_llCount)) : "");
            out += csvRow(row, d);
        }
    }
    if (m_settings.m_isSaveTimeline) {
        // A blank line parts the two tables, but only if the statistics table was written before.
        if (!out.empty()) {
            out += "\n";
        }
        out += csvRow({"time", "event", "handle", "name", "value"}, d);
        for (const ProfilerEvent *event : m_events) {
            const ProfilerArea *area = areaOf(event->m_dwHandle);
            out += csvRow({std::to_string(event->m_llCycles), std::string(1, event->m_cKind),
                           hexHandle(event->m_dwHandle), nameOf(area->m_dwHandle, area->m_strName),
                           event->m_cKind == 'W' ? eventValueText(*event) : ""},
                          d);
        }
    }
    return out;
}

bool Exporter::text1(std::string &out, std::string &error) const
{
    // The setting is split by the same helper that splits the name filters. Columns are written in
    // the order given, and one named twice appears twice.
    const std::vector<std::string> columns = namePatterns(m_settings.m_strText1Columns);
    static const char *const KNOWN[] = {"Name",    "Type",    "Handle",   "Hits",     "Net",      "Gross",
                                        "Call",    "Outside", "NetAvg",   "GrossAvg", "CallAvg",  "PeriodAvg",
                                        "NetMin",  "NetMax",  "ValueMin", "ValueMax", "ValueAvg"};
    // All names are checked before anything is added to out, so a failure leaves no partial text
    // behind.
    for (const std::string &column : columns) {
        if (std::find(std::begin(KNOWN), std::end(KNOWN), column) == std::end(KNOWN)) {
            error = "Unknown Text1 column: '" + column + "'.";
            return false;
        }
    }
    // Puts a tab between fields and ends the line. It serves the header and the rows alike, so
    // both have the same number of fields.
    auto joined = [](const std::vector<std::string> &fields) {
        std::string line;
        for (size_t i = 0; i < fields.size(); ++i) {
            line += (i == 0 ? "" : "\t") + fields[i];
        }
        return line + "\n";
    };
    if (m_settings.m_isText1Header) {
        out += joined(columns);
    }
    for (const ProfilerArea *area : m_areas) {
        const auto found = m_stats.find(area->m_dwHandle);
        const AreaStats stats = found != m_stats.end() ? found->second : AreaStats();
        const ValueStats &v = stats.m_values;
        std::vector<std::string> fields;
        for (const std::string &column : columns) {
            std::string field;
            if (column == "Name") {
                field = nameOf(area->m_dwHandle, area->m_strName);
            } else if (column == "Type") {
                field = typeWord(area->m_eType);
            } else if (column == "Handle") {
                field = hexHandle(area->m_dwHandle);
            } else if (column == "Hits") {
                field = std::to_string(stats.m_dwHits);
            } else if (column == "Net" || column == "Gross" || column == "Call" || column == "Outside") {
                const TimeStats &t = column == "Net"     ? stats.m_net
                                     : column == "Gross" ? stats.m_gross
                                     : column == "Call"  ? stats.m_call
                                                         : stats.m_outside;
                field = timeField(t, &TimeStats::m_llTotal);
            } else if (column == "NetMin" || column == "NetMax") {
                field = timeField(stats.m_net, column == "NetMin" ? &TimeStats::m_llMin : &TimeStats::m_llMax);
            } else if (column == "ValueMin" || column == "ValueMax" || column == "ValueAvg") {
                field = v.m_llCount == 0         ? "-"
                        : column == "ValueMin" ? valueText(area, v.m_dMin)
                        : column == "ValueMax" ? valueText(area, v.m_dMax)
                                               : fractionText(v.m_dSum / static_cast<double>(v.m_llCount));
            } else {
                // Reached only by the four time averages, since the names were checked above.
                // PeriodAvg is the last case here, so a new known column without its own branch
                // would show the period average.
                const TimeStats &t = column == "NetAvg"     ? stats.m_net
                                     : column == "GrossAvg" ? stats.m_gross
                                     : column == "CallAvg"  ? stats.m_call
                                                            : stats.m_period;
                field = t.m_llCount == 0 ? "-" : std::to_string(t.average());
            }
            fields.push_back(field);
        }
        out += joined(fields);
    }
    return true;
}

// Writes just the selected events, one line each, whatever the statistics and time line switches
// say. An entry at 100 into f gives "100,Core_0,0,R,f,0,start".
std::string Exporter::btf() const
{
    std::string out = "#version 2.2.0\n#creator Corvane simulator\n#creationDate " +
                      localTimeText("%Y-%m-%dT%H:%M:%S") + "\n#timeScale cycles\n";
    for (const ProfilerEvent *event : m_events) {
        const ProfilerArea *area = areaOf(event->m_dwHandle);
        const std::string name = nameOf(area->m_dwHandle, area->m_strName);
        out += std::to_string(event->m_llCycles) + ",Core_0,0,";
        if (event->m_cKind == 'W') {
            out += "SIG," + name + ",0,write," + eventValueText(*event) + "\n";
        } else {
            // Any kind other than a write or an entry is written as "terminate".
            out += "R," + name + ",0," + (event->m_cKind == 'E' ? "start" : "terminate") + "\n";
        }
    }
    return out;
}

}  // namespace

// Lets a caller test a format name before building an export. It uses the same table as prepare,
// so the two agree.
bool isProfilerFormat(const std::string &format)
{
    return std::find(std::begin(FORMATS), std::end(FORMATS), format) != std::end(FORMATS);
}

bool writeProfilerExport(const ProfilerExportSettings &settings, const ProfilerRecording &recording,
                         std::string &text, std::string &binaryTimeline, std::string &error)
{
    // Both outputs are cleared first, so a failed call leaves no text from an earlier one.
    // binaryTimeline stays empty unless the format is XML and a binary time line is asked for.
    text.clear();
    binaryTimeline.clear();
    Exporter exporter(settings, recording);
    if (!exporter.prepare(error)) {
        return false;
    }
    const std::string &format = settings.m_strFormat;
    if (format == "XML") {
        text = exporter.xml();
        if (settings.m_isSaveTimeline && settings.m_isTimelineBinary) {
            binaryTimeline = exporter.binary();
        }
    } else if (format == "Text") {
        text = exporter.text();
    } else if (format == "CSV") {
        text = exporter.csv();
    } else if (format == "Text1") {
        // The one writer that can still fail after prepare, because only it looks at the column
        // names.
        return exporter.text1(text, error);
    } else {
        text = exporter.btf();
    }
    return true;
}

}  // namespace duvasim
