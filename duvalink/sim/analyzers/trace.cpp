/*
 * Records what the simulated target executes, as instruction fetches and data accesses. The
 * trigger's wizard options are checked as texts and resolved against the downloaded program into a
 * session; an observer on the target then feeds executed batches into each recording's compact
 * records. Depending on the trigger these act as a ring or fill up once. Settling puts them in
 * order and turns them into samples with disassembly, function and source texts. A recording is
 * started before it is observed, and stopping settles it before its records are freed. Samples are
 * saved as text lines and read back from them.
 */
#include "analyzers/trace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "analyzers/coverage.h"
#include "analyzers/documents.h"
#include "analyzers/exporttext.h"
#include "target/disassembler.h"
#include "target/target.h"
#include "target/types.h"

namespace duvasim {

namespace {

using target::Program;

const char KEY_PROGRAM[] = "TraceProgram";
const char KEY_STATE[] = "TraceState";
const char KEY_SAMPLE[] = "TraceSample";
// Indexed by the sample's kind, and searched to turn a letter back into one: W at position 2 is
// kind 2. The order must follow TraceSample::EKind.
const char KIND_LETTERS[] = "FRW";

const char SCENARIO_ANYTHING[] = "Anything";
const char SCENARIO_SIMPLE[] = "SimpleEvent";
const char EVENT_VARIABLE[] = "VariableAccess";
const char EVENT_CODE[] = "CodeExecution";
const char EVENT_AUX[] = "AUX";
const char RANGE_ALL[] = "All";
const char RANGE_RANGE[] = "Range";

// Values of the first bus status byte; the second holds the access size and the third is 1 for the
// trigger sample.
const uint8_t BUS_FETCH = 1;
const uint8_t BUS_READ = 2;
const uint8_t BUS_WRITE = 4;

// Copied into a session when a trace starts, so a change takes effect at the next start and not in
// a running recording.
uint32_t bufferSize = DEFAULT_TRACE_BUFFER_SIZE;

// ---- options ---------------------------------------------------------------

OptionNode text(const char *name, const char *defaultValue, const char *info)
{
    return optionValue(name, OptionType::TEXT, defaultValue, info);
}

OptionNode flag(const char *name, const char *defaultValue, const char *info)
{
    return optionValue(name, OptionType::BOOL, defaultValue, info);
}

OptionNode number(const char *name, const char *defaultValue, const char *info)
{
    return optionValue(name, OptionType::INTEGER, defaultValue, info);
}

// Reads decimal only and keeps the low 32 bits: -1 becomes 0xFFFFFFFF, while 0x10 stops at the x
// and gives 0.
uint32_t wordAt(const OptionNode &group, const std::string &path)
{
    return static_cast<uint32_t>(std::strtoll(textAt(group, path).c_str(), nullptr, 10));
}

// The wizard's options as texts, checked against the values they take.
struct Wizard {
    std::string m_strScenario;
    std::string m_strEvent;
    std::string m_strStart;
    std::string m_strEnd;
    bool m_isEntireObject = false;
    std::string m_strAccess;
    std::string m_strWidth;
    bool m_isUseData = false;
    uint32_t m_dwValue = 0;
    uint32_t m_dwMask = 0;
    std::string m_strCodeAddress;
    std::string m_strAuxEvent;
    bool m_isEverything = true;
    bool m_isProgram = false;
    std::string m_strProgramFrom;
    std::string m_strProgramTo;
    std::string m_strProgramRange;
    bool m_isData = false;
    std::string m_strDataFrom;
    std::string m_strDataTo;
    std::string m_strDataRange;
    std::string m_strDataAccess;
    bool m_isOtm = false;
    std::string m_strAround;
    std::string m_strStartStop;
};

bool isOneOf(const std::string &value, std::initializer_list<const char *> values)
{
    return std::any_of(values.begin(), values.end(), [&value](const char *each) { return value == each; });
}

// Fills the wizard first and checks it after, so on a refused value it holds the texts as read.
// Names and addresses aren't checked here; makeSession() resolves them.
bool readWizard(const OptionNode &trigger, Wizard &wizard, std::string &error)
{
    const OptionNode *group = trigger.child("HW");
    group = group != nullptr ? group->child("Wizard") : nullptr;
    if (group == nullptr) {
        error = "The trigger has no trace wizard options.";
        return false;
    }
    const OptionNode &w = *group;
    wizard.m_strScenario = textAt(w, "Scenario");
    wizard.m_strEvent = textAt(w, "Events[Simple].Event");
    wizard.m_strStart = textAt(w, "Events[Simple].VariableAccess.Start");
    wizard.m_strEnd = textAt(w, "Events[Simple].VariableAccess.End");
    wizard.m_isEntireObject = textAt(w, "Events[Simple].VariableAccess.EntireObject") == "1";
    wizard.m_strAccess = textAt(w, "Events[Simple].VariableAccess.Access");
    wizard.m_strWidth = textAt(w, "Events[Simple].VariableAccess.Width");
    wizard.m_isUseData = textAt(w, "Events[Simple].VariableAccess.UseData") == "1";
    wizard.m_dwValue = wordAt(w, "Events[Simple].VariableAccess.Value");
    wizard.m_dwMask = wordAt(w, "Events[Simple].VariableAccess.ValueMask");
    wizard.m_strCodeAddress = textAt(w, "Events[Simple].CodeExecution.Address");
    wizard.m_strAuxEvent = textAt(w, "Events[Simple].AUX.Event");
    wizard.m_isEverything = textAt(w, "Qualifier.RecordEverything") == "1";
    wizard.m_isProgram = textAt(w, "Qualifier.Program.Record") == "1";
    wizard.m_strProgramFrom = textAt(w, "Qualifier.Program.From");
    wizard.m_strProgramTo = textAt(w, "Qualifier.Program.To");
    wizard.m_strProgramRange = textAt(w, "Qualifier.Program.Range");
    wizard.m_isData = textAt(w, "Qualifier.Data.Record") == "1";
    wizard.m_strDataFrom = textAt(w, "Qualifier.Data.From");
    wizard.m_strDataTo = textAt(w, "Qualifier.Data.To");
    wizard.m_strDataRange = textAt(w, "Qualifier.Data.Range");
    wizard.m_strDataAccess = textAt(w, "Qualifier.Data.Access");
    wizard.m_isOtm = textAt(w, "Qualifier.OTM.Record") == "1";
    wizard.m_strAround = textAt(w, "Qualifier.RecordAround.Around");
    wizard.m_strStartStop = textAt(w, "Qualifier.StartStop.StartStop");
    // Holds the text by reference, so the wizard must outlive the checks. The arrays behind the
    // value lists live as long as checks does because the struct is an aggregate initialised with
    // braces; a constructor taking the lists would leave them dangling.
    struct Check {
        const std::string &m_value;
        const char *m_pszPath;
        std::initializer_list<const char *> m_values;
    };
    const Check checks[] = {
        {wizard.m_strScenario, "Scenario", {SCENARIO_ANYTHING, SCENARIO_SIMPLE}},
        {wizard.m_strEvent, "Events[Simple].Event", {EVENT_VARIABLE, EVENT_CODE, EVENT_AUX}},
        {wizard.m_strAccess, "Events[Simple].VariableAccess.Access", {"RD", "WR", "Any"}},
        {wizard.m_strWidth, "Events[Simple].VariableAccess.Width", {"Any", "1", "2", "4"}},
        {wizard.m_strAuxEvent, "Events[Simple].AUX.Event", {"RisingEdge", "FallingEdge", "State"}},
        {wizard.m_strProgramRange, "Qualifier.Program.Range", {RANGE_ALL, "Function", RANGE_RANGE}},
        {wizard.m_strDataRange, "Qualifier.Data.Range", {RANGE_ALL, "Object", RANGE_RANGE}},
        {wizard.m_strDataAccess, "Qualifier.Data.Access", {"RD", "WR", "Any"}},
        {wizard.m_strAround, "Qualifier.RecordAround.Around", {"Before", "After", "Around"}},
        {wizard.m_strStartStop, "Qualifier.StartStop.StartStop", {"AllTheTime", "BetweenEvents"}},
    };
    // A value is checked even if the chosen scenario doesn't use it: a Width of 8 is refused with
    // "Anything" too. The comparison is exact, including case. makeSession() relies on this where
    // it turns Width into a number.
    for (const Check &check : checks) {
        if (!isOneOf(check.m_value, check.m_values)) {
            error = "Unknown trace wizard value '" + check.m_value + "' for HW.Wizard." + check.m_pszPath + ".";
            return false;
        }
    }
    return true;
}

uint8_t accessOf(const std::string &text)
{
    return text == "RD" ? TraceSession::ACCESS_READ
           : text == "WR" ? TraceSession::ACCESS_WRITE
                          : TraceSession::ACCESS_ANY;
}

// ---- symbols ---------------------------------------------------------------

// What a wizard text names on the program: [low, high) of a function, a
// global variable, _start or _halt, or one byte at a number; false when it
// names nothing.
bool rangeOf(const Program &program, const std::string &name, uint32_t &low, uint32_t &high)
{
    if (name.empty()) {
        return false;
    }
    // Functions come first, then globals, the two start-up labels and last numbers, so a global
    // with a function's name can't be reached by name.
    if (const target::Function *function = program.findFunction(name)) {
        low = function->m_dwLow;
        high = function->m_dwHigh;
        return true;
    }
    if (const target::Variable *variable = program.findGlobal(name)) {
        const uint32_t type = variable->m_dwType;
        low = variable->m_dwAddress;
        // A type index out of range falls back to type 0, which must exist. A size of 0 counts as
        // one byte, since an empty range would miss an access that starts at the variable.
        high = low + std::max<uint32_t>(1, program.m_types[type < program.m_types.size() ? type : 0].m_dwSize);
        return true;
    }
    if (name == "_start" || name == "_halt") {
        low = program.m_dwEntry + (name == "_halt" ? target::INSTRUCTION_SIZE : 0);
        high = low + target::INSTRUCTION_SIZE;
        return true;
    }
    char *end = nullptr;
    errno = 0;
    // Base 0 takes decimal, hexadecimal and octal forms: 0x2000 gives [0x2000, 0x2001).
    const unsigned long long value = std::strtoull(name.c_str(), &end, 0);
    // strtoull() accepts a sign and leading blanks, and wraps a negative number instead of
    // failing, so these are refused by their first character.
    if (*end != '\0' || errno != 0 || value > UINT32_MAX || name[0] == '-' || name[0] == '+' || name[0] == ' ') {
        return false;
    }
    low = static_cast<uint32_t>(value);
    high = low + 1;
    return true;
}

// Fails with the same error whether there is no program or the name isn't in it. The text in what
// has to fit into the sentence "The trace ... names nothing".
bool resolve(const Program *program, const std::string &name, const char *what, uint32_t &low, uint32_t &high,
             std::string &error)
{
    if (program != nullptr && rangeOf(*program, name, low, high)) {
        return true;
    }
    error = std::string("The trace ") + what + " names nothing of the downloaded program: '" + name + "'.";
    return false;
}

// A range from one text to another: from the first's start to the
// second's end; the first alone when the second is empty.
bool resolveRange(const Program *program, const std::string &from, const std::string &to, const char *what,
                  uint32_t &low, uint32_t &high, std::string &error)
{
    if (!resolve(program, from, what, low, high, error)) {
        return false;
    }
    uint32_t toLow = 0;
    uint32_t toHigh = 0;
    if (to.empty()) {
        return true;
    }
    if (!resolve(program, to, what, toLow, toHigh, error)) {
        return false;
    }
    // An end that lies before the start doesn't shrink the first range: from [0x100, 0x120) to
    // [0x40, 0x50) stays [0x100, 0x120).
    high = std::max(high, toHigh);
    return true;
}

// Turns the checked texts into the numbers that recording compares with. A name that can't be
// resolved fails the whole session, but only names the chosen options use are looked up.
bool makeSession(const Wizard &wizard, const Program *program, TraceSession &session, std::string &error)
{
    session.m_eEvent = TraceSession::EVENT_NONE;
    if (wizard.m_strScenario == SCENARIO_SIMPLE) {
        if (wizard.m_strEvent == EVENT_CODE) {
            // The end is thrown away: the trigger is the fetch at the first address, so a function
            // triggers when its first instruction is fetched and not on the others.
            uint32_t high = 0;
            session.m_eEvent = TraceSession::EVENT_CODE;
            if (!resolve(program, wizard.m_strCodeAddress, "trigger's code address", session.m_dwEventLow, high,
                         error)) {
                return false;
            }
        } else if (wizard.m_strEvent == EVENT_VARIABLE) {
            session.m_eEvent = TraceSession::EVENT_DATA;
            // Dropping End makes the range the whole object that Start names.
            const std::string end = wizard.m_isEntireObject ? std::string() : wizard.m_strEnd;
            if (!resolveRange(program, wizard.m_strStart, end, "trigger's variable", session.m_dwEventLow,
                              session.m_dwEventHigh, error)) {
                return false;
            }
            session.m_byEventAccess = accessOf(wizard.m_strAccess);
            // 0 stands for any width. readWizard() lets through only 1, 2 and 4 besides "Any", so
            // stoul() can't throw.
            session.m_dwEventWidth = wizard.m_strWidth == "Any" ? 0 : std::stoul(wizard.m_strWidth);
            session.m_isEventData = wizard.m_isUseData;
            session.m_dwEventValue = wizard.m_dwValue;
            session.m_dwEventMask = wizard.m_dwMask;
        } else {
            // There are no AUX signals here: such a trigger never comes.
            session.m_eEvent = TraceSession::EVENT_NEVER;
        }
    }
    session.m_isProgram = wizard.m_isProgram;
    session.m_isData = wizard.m_isData;
    // With nothing chosen to record, everything is recorded.
    session.m_isEverything = wizard.m_isEverything || (!wizard.m_isProgram && !wizard.m_isData && !wizard.m_isOtm);
    session.m_dwProgramLow = 0;
    // UINT32_MAX as the end means no upper limit to isIn(), so address 0xFFFFFFFF is in this range
    // too.
    session.m_dwProgramHigh = UINT32_MAX;
    // With "Function" only From counts, even if To still holds a text; the data range below treats
    // "Object" the same way.
    if (wizard.m_isProgram && wizard.m_strProgramRange != RANGE_ALL &&
        !resolveRange(program, wizard.m_strProgramFrom,
                      wizard.m_strProgramRange == RANGE_RANGE ? wizard.m_strProgramTo : std::string(),
                      "program-flow range", session.m_dwProgramLow, session.m_dwProgramHigh, error)) {
        return false;
    }
    session.m_dwDataLow = 0;
    session.m_dwDataHigh = UINT32_MAX;
    if (wizard.m_isData && wizard.m_strDataRange != RANGE_ALL &&
        !resolveRange(program, wizard.m_strDataFrom,
                      wizard.m_strDataRange == RANGE_RANGE ? wizard.m_strDataTo : std::string(), "data range",
                      session.m_dwDataLow, session.m_dwDataHigh, error)) {
        return false;
    }
    session.m_byDataAccess = accessOf(wizard.m_strDataAccess);
    session.m_eAround = wizard.m_strAround == "After"    ? TraceSession::AROUND_AFTER
                        : wizard.m_strAround == "Around" ? TraceSession::AROUND_AROUND
                                                         : TraceSession::AROUND_BEFORE;
    return true;
}

// ---- recording -------------------------------------------------------------

bool isIn(uint32_t address, uint32_t size, uint32_t low, uint32_t high)
{
    // Computed in 64 bits, as the end of an access at the top of the address space would wrap to a
    // small number. Size 0 counts as one byte.
    const uint64_t end = static_cast<uint64_t>(address) + std::max<uint32_t>(size, 1);
    // An overlap is enough: 4 bytes at 0x0FFE end at 0x1002 and so are in [0x1000, 0x1004).
    return high == UINT32_MAX ? end > low : address < high && end > low;
}

// The tag packs the kind in bits 0 to 7 and the access size in bits 8 to 15; samplesOf() takes it
// apart again. A settled record uses its tag differently, as the SETTLED flag with a sample's
// position.
const uint32_t FETCH_TAG = TraceSample::KIND_FETCH | target::INSTRUCTION_SIZE << 8;

// The value a data sample shows: the access's size of it, 0 for a copy.
uint32_t dataValue(const target::ExecutedAccess &access)
{
    // Shifting a 32-bit value by 32 is undefined, so sizes from 4 up take the full mask. Size 2
    // gives (1 << 16) - 1, or 0xFFFF.
    const uint32_t mask = access.m_dwSize >= 4 ? 0xFFFFFFFFu : (1u << (8 * access.m_dwSize)) - 1;
    return access.hasValue() ? access.m_dwValue & mask : 0;
}

uint32_t dataTag(const target::ExecutedAccess &access)
{
    const uint32_t kind = access.isWrite() ? TraceSample::KIND_WRITE : TraceSample::KIND_READ;
    // Sizes above 255 are cut so that they don't spill into the bits above the size.
    return kind | std::min<uint32_t>(access.m_dwSize, 0xFF) << 8;
}

// An access triggers when its kind, address, width and, if asked for, value all match. The address
// needs only an overlap, so a word access that covers a one-byte variable triggers unless the
// width rules it out.
bool isTriggerAccess(const TraceSession &session, const target::ExecutedAccess &access)
{
    const uint8_t kind = access.isWrite() ? TraceSession::ACCESS_WRITE : TraceSession::ACCESS_READ;
    if ((session.m_byEventAccess & kind) == 0 || !isIn(access.m_dwAddress, access.m_dwSize, session.m_dwEventLow,
                                                          session.m_dwEventHigh)) {
        return false;
    }
    if (session.m_dwEventWidth != 0 && access.m_dwSize != session.m_dwEventWidth) {
        return false;
    }
    if (!session.m_isEventData) {
        return true;
    }
    // Both sides are masked: with mask 0xFF an access of 0x105 matches the value 5. A mask of 0
    // matches whatever value was accessed, but an access without a value never matches.
    const uint32_t value = access.m_dwValue;
    return access.hasValue() && (value & session.m_dwEventMask) == (session.m_dwEventValue & session.m_dwEventMask);
}

// The ring's capacity before the trigger: every sample with "Before" (or
// while there is no trigger to wait for), half with "Around", none with
// "After".
size_t ringCapacity(const TraceSession &session)
{
    switch (session.m_eAround) {
    case TraceSession::AROUND_BEFORE:
        return session.m_nCapacity;
    case TraceSession::AROUND_AROUND:
        // Rounds down: a capacity of 5 has room for 2 samples before the trigger and 3 from it on.
        return session.m_nCapacity / 2;
    default:
        return 0;
    }
}

// Once the ring has wrapped, m_nRingNext is the place of the oldest sample. A ring of four holding
// 4, 5, 2, 3 with next position 2 becomes 2, 3, 4, 5. Position 0 then is the oldest, so a ring
// that goes on overwriting after this still replaces the right sample.
void rotateInOrder(TraceRecording &recording)
{
    TraceSession &session = recording.m_session;
    if (session.m_nRingNext != 0 && session.m_nRingNext < recording.m_records.size()) {
        std::rotate(recording.m_records.begin(),
                    recording.m_records.begin() + static_cast<std::ptrdiff_t>(session.m_nRingNext),
                    recording.m_records.end());
    }
    session.m_nRingNext = 0;
}

// Whether the recording takes no more samples: "Before" ends at its
// trigger, the others once the buffer is full after it.
bool isEnded(const TraceRecording &recording)
{
    // With no event, "Before" keeps the newest samples and goes on until the recording is stopped.
    // A recording that waits for a trigger doesn't end before it comes, however many samples pass.
    const TraceSession &session = recording.m_session;
    if (session.m_eEvent == TraceSession::EVENT_NONE) {
        return session.m_eAround != TraceSession::AROUND_BEFORE &&
               recording.m_records.size() >= session.m_nCapacity;
    }
    if (!recording.m_isTriggered) {
        return false;
    }
    return session.m_eAround == TraceSession::AROUND_BEFORE || recording.m_records.size() >= session.m_nCapacity;
}

// Offers one sample to a recording. Take "Around" with a capacity of 8: while waiting, samples go
// round a ring of 4; if the trigger is sample 10 the ring holds 6 to 9, is put in order, and 10 to
// 13 are appended before isEnded() turns the rest away. A sample that isn't qualified isn't
// stored, but can still be the trigger.
void take(TraceRecording &recording, TraceRecord &sample, bool isQualified, bool isTrigger)
{
    if (isEnded(recording)) {
        return;
    }
    TraceSession &session = recording.m_session;
    // Only the first trigger counts. The ring must be in order before samples are appended behind
    // it, or the order of time would be lost.
    if (isTrigger && !recording.m_isTriggered) {
        recording.m_isTriggered = true;
        rotateInOrder(recording);
        // A trigger the qualifier leaves out still switches the recording over, but there is no
        // sample to mark, so the trigger index is left as it was.
        if (isQualified) {
            sample.m_dwTag |= TraceRecord::TRIGGER;
            recording.m_llTriggerIndex = recording.m_llNextIndex;
        }
    }
    if (!isQualified) {
        return;
    }
    // Qualified samples are numbered even when they aren't kept, so an index tells the place in
    // the whole stream, and the first sample kept needn't be 0. The trigger index above was taken
    // before this step and so equals the sample's own.
    sample.m_llIndex = recording.m_llNextIndex++;
    std::vector<TraceRecord> &records = recording.m_records;
    const bool isWaiting = session.m_eEvent != TraceSession::EVENT_NONE && !recording.m_isTriggered;
    const bool isRing = isWaiting || (session.m_eEvent == TraceSession::EVENT_NONE &&
                                      session.m_eAround == TraceSession::AROUND_BEFORE);
    // With "Before" the trigger sample itself still goes through the ring, replacing the oldest
    // sample if the ring is full. samplesOf() puts the order right afterwards.
    if (isRing || (isTrigger && session.m_eAround == TraceSession::AROUND_BEFORE)) {
        const size_t capacity = isWaiting ? ringCapacity(session) : session.m_nCapacity;
        // With "After" no sample is kept while waiting.
        if (capacity == 0) {
            return;
        }
        if (records.size() < capacity) {
            records.push_back(sample);
            return;
        }
        records[session.m_nRingNext] = sample;
        if (++session.m_nRingNext >= capacity) {
            session.m_nRingNext = 0;
        }
        // In the ring this means that an older sample was overwritten, not just that the last slot
        // was filled.
        recording.m_isBufferFull = true;
        return;
    }
    records.push_back(sample);
    recording.m_isBufferFull = records.size() >= session.m_nCapacity;
}

// Feeds the batches a target executes to a set of recordings of one program. It doesn't own the
// recordings, so each must stay at its address for as long as the target uses this observer.
class Observer {
public:
    Observer(target::Target &target, std::string program) : m_target(target), m_strProgram(std::move(program)) {}

    std::vector<TraceRecording *> m_recordings;

    // Runs the whole batch through one recording after another, as each has its own time base,
    // filters and trigger. The fetch of an instruction is offered before its data access, so the
    // indexes follow the order of execution.
    void onExecuted(const target::ExecutedBatch &batch)
    {
        const Program *program = sameProgram();
        if (program == nullptr) {
            return;
        }
        for (TraceRecording *recording : m_recordings) {
            const TraceSession &session = recording->m_session;
            // This combination needs no filter, no trigger and no test for the end, so it takes
            // the shorter way.
            const bool isEverySample = session.m_isEverything && session.m_eEvent == TraceSession::EVENT_NONE &&
                                       session.m_eAround == TraceSession::AROUND_BEFORE;
            if (isEverySample) {
                takeEvery(*program, *recording, batch);
                continue;
            }
            const target::ExecutedAccess *access = batch.m_pAccesses;
            const target::ExecutedAccess *const end = access + batch.m_nAccesses;
            for (size_t i = 0; i < batch.m_nCount; ++i) {
                const uint64_t instruction = batch.m_llFirstInstruction + i;
                const uint64_t time = instruction - session.m_llBase;
                TraceRecord fetch = fetchOf(*program, batch.m_pPCs[i], time);
                const bool isFetchTaken =
                    session.m_isEverything ||
                    (session.m_isProgram && isIn(fetch.m_dwPC, 1, session.m_dwProgramLow, session.m_dwProgramHigh));
                const bool isCodeTrigger =
                    session.m_eEvent == TraceSession::EVENT_CODE && fetch.m_dwPC == session.m_dwEventLow;
                take(*recording, fetch, isFetchTaken, isCodeTrigger);
                // The accesses must be sorted by m_wAt with at most one for each instruction: one
                // pointer walks along with i, and an entry whose position has been passed would
                // block those after it.
                if (access == end || access->m_wAt != i) {
                    continue;
                }
                TraceRecord data = dataOf(*access, fetch.m_dwPC, time);
                const uint8_t kind = access->isWrite() ? TraceSession::ACCESS_WRITE : TraceSession::ACCESS_READ;
                const bool isDataTaken =
                    session.m_isEverything ||
                    (session.m_isData && (session.m_byDataAccess & kind) != 0 &&
                     isIn(access->m_dwAddress, access->m_dwSize, session.m_dwDataLow, session.m_dwDataHigh));
                take(*recording, data, isDataTaken,
                     session.m_eEvent == TraceSession::EVENT_DATA && isTriggerAccess(session, *access));
                ++access;
            }
        }
    }

private:
    static TraceRecord fetchOf(const Program &program, uint32_t pc, uint64_t time)
    {
        TraceRecord fetch;
        fetch.m_llCycles = time;
        fetch.m_dwPC = pc;
        fetch.m_dwAddress = pc;
        // A pc below the code base wraps round to a large offset, so the one size check covers
        // both ends. Outside the code the data keeps its initial value.
        const size_t offset = pc - program.m_layout.m_dwCodeBase;
        if (offset + 4 <= program.m_code.size()) {
            std::memcpy(&fetch.m_dwData, &program.m_code[offset], 4);
        }
        fetch.m_dwTag = FETCH_TAG;
        return fetch;
    }

    // The sample carries the pc and time of the instruction that made the access, which ties it to
    // the fetch before it.
    static TraceRecord dataOf(const target::ExecutedAccess &access, uint32_t pc, uint64_t time)
    {
        TraceRecord data;
        data.m_llCycles = time;
        data.m_dwPC = pc;
        data.m_dwAddress = access.m_dwAddress;
        data.m_dwData = dataValue(access);
        data.m_dwTag = dataTag(access);
        return data;
    }

    // What take() does for a trigger that records everything and waits for
    // no event, keeping the newest samples: every sample goes into the ring,
    // written in place (one is taken per fetch).
    static void takeEvery(const Program &program, TraceRecording &recording, const target::ExecutedBatch &batch)
    {
        TraceSession &session = recording.m_session;
        std::vector<TraceRecord> &records = recording.m_records;
        const size_t capacity = session.m_nCapacity;
        // Nothing can be kept, but the indexes move on as they do in take().
        if (capacity == 0) {
            recording.m_llNextIndex += static_cast<int64_t>(batch.m_nCount + batch.m_nAccesses);
            return;
        }
        // Until the ring is full each sample is appended; then it overwrites
        // the oldest, the next one from the ring's position.
        TraceRecord *ring = nullptr;
        TraceRecord *ringEnd = nullptr;
        TraceRecord *next = nullptr;
        // Pointers into the records stay valid from here on because a full ring is overwritten and
        // not appended to, so the vector doesn't reallocate.
        auto enterRing = [&]() {
            ring = records.data();
            ringEnd = ring + capacity;
            next = ring + session.m_nRingNext;
        };
        if (records.size() >= capacity) {
            enterRing();
        }
        // The returned slot is valid only until the next call, since an append can move the
        // records; the fetch is thus written in full before the slot for the data is taken. A
        // reused slot holds an old sample, so its fields have to be set even where the value is 0.
        auto slot = [&]() -> TraceRecord & {
            if (ring == nullptr) {
                records.emplace_back();
                TraceRecord &appended = records.back();
                if (records.size() >= capacity) {
                    enterRing();
                }
                return appended;
            }
            // Wraps when a slot is needed, not after the last one was used, so next may rest at
            // ringEnd when the batch is over.
            if (next >= ringEnd) {
                next = ring;
            }
            recording.m_isBufferFull = true;
            return *next++;
        };
        const uint8_t *const code = program.m_code.data();
        const size_t codeSize = program.m_code.size();
        const uint32_t codeBase = program.m_layout.m_dwCodeBase;
        int64_t index = recording.m_llNextIndex;
        const target::ExecutedAccess *access = batch.m_pAccesses;
        const target::ExecutedAccess *const end = access + batch.m_nAccesses;
        for (size_t i = 0; i < batch.m_nCount; ++i) {
            const uint64_t instruction = batch.m_llFirstInstruction + i;
            const uint64_t time = instruction - session.m_llBase;
            const uint32_t pc = batch.m_pPCs[i];
            TraceRecord &fetch = slot();
            fetch.m_llIndex = index++;
            fetch.m_llCycles = time;
            fetch.m_dwPC = pc;
            fetch.m_dwAddress = pc;
            const size_t offset = pc - codeBase;
            uint32_t word = 0;
            if (offset + 4 <= codeSize) {
                std::memcpy(&word, code + offset, 4);
            }
            fetch.m_dwData = word;
            fetch.m_dwTag = FETCH_TAG;
            if (access == end || access->m_wAt != i) {
                continue;
            }
            TraceRecord &data = slot();
            data.m_llIndex = index++;
            data.m_llCycles = time;
            data.m_dwPC = pc;
            data.m_dwAddress = access->m_dwAddress;
            data.m_dwData = dataValue(*access);
            data.m_dwTag = dataTag(*access);
            ++access;
        }
        // The loop works on its own index and position. The recording must get both back, or the
        // next batch would repeat indexes and overwrite the wrong slots.
        recording.m_llNextIndex = index;
        if (ring != nullptr) {
            session.m_nRingNext = next >= ringEnd ? 0 : static_cast<size_t>(next - ring);
        }
    }

    // Samples come only from the program the trigger was resolved on; a
    // download of the same code keeps them coming.
    const Program *sameProgram()
    {
        // The identity is worked out only when the program's pointer changes, not for each batch.
        // Holding the shared pointer keeps the raw one returned valid while the batch is
        // processed, and keeps a new program from turning up unnoticed at the old address.
        const std::shared_ptr<const Program> program = m_target.sharedProgram();
        if (program != m_checked) {
            m_checked = program;
            m_isSame = program != nullptr && programIdentity(*program) == m_strProgram;
        }
        return m_isSame ? m_checked.get() : nullptr;
    }

    target::Target &m_target;
    std::string m_strProgram;
    std::shared_ptr<const Program> m_checked;
    bool m_isSame = false;
};

// The records of a recording that goes on, from its settled samples.
void recordsOf(TraceRecording &recording)
{
    // Each record's tag holds its sample's position in m_samples under the SETTLED flag, so the
    // samples must keep their places until samplesOf() has fetched them.
    recording.m_records.clear();
    recording.m_records.reserve(recording.m_samples.size());
    for (size_t i = 0; i < recording.m_samples.size(); ++i) {
        const TraceSample &sample = recording.m_samples[i];
        TraceRecord record;
        record.m_llIndex = sample.m_llIndex;
        record.m_llCycles = sample.m_llCycles;
        record.m_dwPC = sample.m_dwPC;
        record.m_dwAddress = sample.m_dwAddress;
        record.m_dwData = sample.m_dwData;
        record.m_dwTag = TraceRecord::SETTLED | static_cast<uint32_t>(i);
        recording.m_records.push_back(record);
    }
}

// The samples of a recording's records, in order; each record then refers
// to its sample. A sample keeps the texts it had.
void samplesOf(TraceRecording &recording)
{
    rotateInOrder(recording);
    std::vector<TraceSample> samples(recording.m_records.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        TraceRecord &record = recording.m_records[i];
        TraceSample &sample = samples[i];
        if ((record.m_dwTag & TraceRecord::SETTLED) != 0) {
            // Moving the sample out works because no two records refer to the same one. Samples
            // whose records were overwritten in the ring aren't moved and go away with the swap
            // below.
            sample = std::move(recording.m_samples[record.m_dwTag & ~TraceRecord::SETTLED]);
        } else {
            const uint8_t kind = static_cast<uint8_t>(record.m_dwTag);
            sample.m_llIndex = record.m_llIndex;
            sample.m_llCycles = record.m_llCycles;
            sample.m_eKind = static_cast<TraceSample::EKind>(kind);
            sample.m_dwPC = record.m_dwPC;
            sample.m_dwAddress = record.m_dwAddress;
            sample.m_dwData = record.m_dwData;
            sample.m_abyBusStatus[0] = kind == TraceSample::KIND_FETCH ? BUS_FETCH
                                       : kind == TraceSample::KIND_READ ? BUS_READ
                                                                         : BUS_WRITE;
            sample.m_abyBusStatus[1] = static_cast<uint8_t>(record.m_dwTag >> 8);
            sample.m_abyBusStatus[2] = (record.m_dwTag & TraceRecord::TRIGGER) != 0 ? 1 : 0;
        }
        // The record now refers to its new place, so settling again while the recording goes on
        // moves the sample with its texts instead of building it anew.
        record.m_dwTag = TraceRecord::SETTLED | static_cast<uint32_t>(i);
    }
    recording.m_samples.swap(samples);
}

// On the same scale as the samples' times: with a base of 700 and 1200 instructions executed it is
// 500.
uint64_t nowOf(const target::Target &target, const TraceRecording &recording)
{
    return target.cpu().instructions() - recording.m_session.m_llBase;
}

// The symbol that starts at an address: a function, _start, _halt or a
// global variable.
std::string labelAt(const Program &program, uint32_t address)
{
    // The two start-up labels win over a function or variable at the same address.
    if (address == program.m_dwEntry) {
        return "_start";
    }
    if (address == program.m_dwEntry + target::INSTRUCTION_SIZE) {
        return "_halt";
    }
    const target::Function *function = program.functionAt(address);
    if (function != nullptr && function->m_dwLow == address) {
        return function->m_strName;
    }
    for (const target::Variable &variable : program.m_globals) {
        if (variable.m_dwAddress == address) {
            return variable.m_strName;
        }
    }
    return std::string();
}

// Fills in the texts from the program, which must be the one recorded on. Function and source go
// by the pc, the label by the address, so a data sample shows the code that made the access and
// the variable that starts where it hit.
void resolveTexts(const Program &program, TraceSample &sample)
{
    if (sample.m_eKind == TraceSample::KIND_FETCH) {
        sample.m_strDasm = target::disassemble(program, sample.m_dwPC, target::symNames);
        const size_t offset = sample.m_dwPC - program.m_layout.m_dwCodeBase;
        sample.m_strDasmData.clear();
        // Two digits per byte in memory order; bytes past the end of the code are left out, so the
        // text can be shorter than an instruction.
        for (size_t i = 0; i < target::INSTRUCTION_SIZE && offset + i < program.m_code.size(); ++i) {
            char digits[4];
            std::snprintf(digits, sizeof(digits), "%02X", program.m_code[offset + i]);
            sample.m_strDasmData += digits;
        }
    }
    const target::Function *function = program.functionAt(sample.m_dwPC);
    sample.m_strFunction = function != nullptr ? function->m_strName : std::string();
    sample.m_strLabel = labelAt(program, sample.m_dwAddress);
    const target::LineEntry *line = program.lineAt(sample.m_dwPC);
    sample.m_strSource = line != nullptr && line->m_dwModule < program.m_modules.size()
                             ? program.m_modules[line->m_dwModule].fullPath() + ":" + std::to_string(line->m_dwLine)
                             : std::string();
    sample.m_isResolved = true;
}

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

}  // namespace

// The names must match the paths readWizard() looks up, and each default choice must be a value it
// accepts, or a trigger with untouched options would be refused. "Events[Simple]" is one group
// name, brackets included.
OptionNode traceWizardOptions()
{
    const OptionNode variableAccess = optionGroup(
        EVENT_VARIABLE,
        {text("Start", "", "The variable or start address accessed"),
         text("End", "", "The end address or variable of the range accessed"),
         flag("EntireObject", "0", "Any byte of the object Start names"),
         text("Access", "WR", "RD, WR or Any"), text("Width", "Any", "Any, 1, 2 or 4 bytes"),
         flag("UseData", "0", "Compare the value accessed"), number("Value", "0", "The value compared"),
         number("ValueMask", "0", "The bits of the value compared")});
    const OptionNode events = optionGroup(
        "Events[Simple]",
        {text("Event", EVENT_VARIABLE, "VariableAccess, CodeExecution or AUX"), variableAccess,
         optionGroup(EVENT_CODE, {text("Address", "", "The address or function whose execution triggers")}),
         optionGroup(EVENT_AUX, {text("Event", "RisingEdge", "RisingEdge, FallingEdge or State"),
                                 number("SignalNumber", "-1", "The AUX signal"), number("Value", "0", "State value"),
                                 number("Mask", "0", "State mask")})});
    const OptionNode qualifier = optionGroup(
        "Qualifier",
        {flag("RecordEverything", "1", "Record every fetch and access"),
         optionGroup("Program", {flag("Record", "0", "Record the program flow"), text("From", "", "Range start"),
                                 text("To", "", "Range end"), text("Range", RANGE_ALL, "All, Function or Range")}),
         optionGroup("Data", {flag("Record", "0", "Record data accesses"), text("From", "", "Range start"),
                              text("To", "", "Range end"), text("Range", RANGE_ALL, "All, Object or Range"),
                              text("Access", "Any", "RD, WR or Any")}),
         optionGroup("OTM", {flag("Record", "0", "Record instrumentation messages")}),
         optionGroup("RecordAround", {text("Around", "Before", "Before, After or Around the trigger")}),
         optionGroup("StartStop", {text("StartStop", "AllTheTime", "AllTheTime or BetweenEvents")})});
    return optionGroup("HW", {optionGroup("Wizard", {text("Scenario", SCENARIO_ANYTHING, "Anything or SimpleEvent"),
                                                     events, qualifier})});
}

// Puts the defaults in place of whatever the trigger's HW group held. A trigger without that group
// stays as it is, and readWizard() will refuse it.
void initTraceWizard(OptionNode &triggerItem)
{
    OptionNode *hw = triggerItem.child("HW");
    if (hw != nullptr) {
        *hw = traceWizardOptions();
    }
}

// Checks the choices only and drops what it read. Whether the names exist in the program shows
// when startTrace() resolves them.
bool applyTraceWizard(OptionNode &triggerItem, std::string &error)
{
    Wizard wizard;
    return readWizard(triggerItem, wizard, error);
}

// An analyzer document traces when its active trigger asks for neither coverage nor profiling;
// without an active trigger it doesn't.
bool isTraceTrigger(const Document &document)
{
    const OptionNode *trigger = activeTrigger(document.m_options);
    return document.m_eKind == Document::KIND_ANALYZER && trigger != nullptr &&
           textAt(*trigger, "EnableCoverage") != "1" && textAt(*trigger, "EnableProfiler") != "1";
}

// The recording isn't touched until the options have been read and resolved, so a failed start
// leaves an earlier recording as it was. This only prepares the recording: samples arrive once it
// has been passed to observeTrace().
bool startTrace(const Document &document, const target::Target &target, bool isContinued, TraceRecording &recording,
                std::string &error)
{
    const OptionNode *trigger = activeTrigger(document.m_options);
    // Having no active trigger counts as success, with the recording unchanged.
    if (trigger == nullptr) {
        return true;
    }
    Wizard wizard;
    TraceSession session;
    const Program *program = target.program();
    if (!readWizard(*trigger, wizard, error) || !makeSession(wizard, program, session, error)) {
        return false;
    }
    session.m_nCapacity = bufferSize;
    const std::string identity = program != nullptr ? programIdentity(*program) : std::string();
    // Going on needs an earlier recording of the same program; otherwise the trace starts afresh,
    // as old addresses and texts wouldn't fit the new code.
    if (isContinued && !recording.empty() && recording.m_strProgram == identity) {
        // Time goes on from where the recording stopped.
        session.m_llBase = target.cpu().instructions() - recording.m_llEndCycles;
        recording.m_session = session;
        recording.m_isRecording = true;
        recordsOf(recording);
        return true;
    }
    recording.clear();
    session.m_llBase = target.cpu().instructions();
    recording.m_session = session;
    recording.m_strProgram = identity;
    recording.m_isRecording = true;
    return true;
}

// Works during a recording too, which then goes on with records that refer to the samples. The
// texts need the recorded program: with another one downloaded the samples stay unresolved and are
// tried again at the next call.
void settleTrace(const target::Target &target, TraceRecording &recording)
{
    if (recording.m_isRecording) {
        samplesOf(recording);
    }
    const Program *program = target.program();
    if (program == nullptr || programIdentity(*program) != recording.m_strProgram) {
        return;
    }
    for (TraceSample &sample : recording.m_samples) {
        if (!sample.m_isResolved) {
            resolveTexts(*program, sample);
        }
    }
}

void stopTrace(const target::Target &target, TraceRecording &recording)
{
    if (!recording.m_isRecording) {
        return;
    }
    recording.m_llEndCycles = nowOf(target, recording);
    // Must come before m_isRecording is cleared, as settleTrace() collects the records only while
    // it is set, and before the records are freed.
    settleTrace(target, recording);
    recording.m_isRecording = false;
    // clear() would keep the memory; swapping with an empty vector gives it back.
    std::vector<TraceRecord>().swap(recording.m_records);
}

// During a recording the program's identity is carried over, since observeTrace() matches
// recordings by it, and time starts from 0 at the current instruction.
void resetTrace(const target::Target &target, TraceRecording &recording)
{
    if (!recording.m_isRecording) {
        recording.clear();
        return;
    }
    const std::string program = recording.m_strProgram;
    recording.clear();
    recording.m_strProgram = program;
    recording.m_session.m_llBase = target.cpu().instructions();
}

// Replaces the target's observer, so all recordings to be fed have to be passed in each call.
// Those of another program are left out, and when none remain the observer is removed.
void observeTrace(target::Target &target, const std::vector<TraceRecording *> &recordings)
{
    const Program *program = target.program();
    const std::string identity = program != nullptr && !recordings.empty() ? programIdentity(*program) : std::string();
    std::shared_ptr<Observer> observer;
    for (TraceRecording *recording : recordings) {
        if (identity.empty() || recording->m_strProgram != identity) {
            continue;
        }
        if (observer == nullptr) {
            observer = std::make_shared<Observer>(target, identity);
        }
        observer->m_recordings.push_back(recording);
    }
    if (observer == nullptr) {
        target.setInstructionObserver(nullptr);
        return;
    }
    // The copy of the shared pointer in the function keeps the observer alive after this returns.
    target.setInstructionObserver([observer](const target::ExecutedBatch &batch) { observer->onExecuted(batch); });
}

void setTraceBufferSize(uint32_t samples)
{
    bufferSize = samples;
}

uint32_t traceBufferSize()
{
    return bufferSize;
}

// The program line comes first because readTraceLine() refuses the others without it. Records not
// yet settled aren't written, so during a recording settleTrace() has to run before this.
std::string traceLines(const TraceRecording &recording)
{
    if (recording.empty()) {
        return std::string();
    }
    std::string text = std::string(KEY_PROGRAM) + "=" + recording.m_strProgram + "\n";
    text += std::string(KEY_STATE) + "=" + std::to_string(recording.m_llEndCycles) + "," +
            std::to_string(recording.m_llNextIndex) + "," + (recording.m_isTriggered ? "1" : "0") + "," +
            std::to_string(recording.m_llTriggerIndex) + "," + (recording.m_isBufferFull ? "1" : "0") + "\n";
    for (const TraceSample &sample : recording.m_samples) {
        char status[16];
        // The four bytes go most significant first: a 2-byte write that isn't the trigger has 4,
        // 2, 0, 0 and becomes 0x04020000.
        std::snprintf(status, sizeof(status), "0x%02X%02X%02X%02X", sample.m_abyBusStatus[0],
                      sample.m_abyBusStatus[1], sample.m_abyBusStatus[2], sample.m_abyBusStatus[3]);
        text += std::string(KEY_SAMPLE) + "=" + std::to_string(sample.m_llIndex) + "," +
                std::to_string(sample.m_llCycles) + "," + KIND_LETTERS[sample.m_eKind] + "," + hex(sample.m_dwPC) +
                "," + hex(sample.m_dwAddress) + "," + std::to_string(sample.m_wMemArea) + "," +
                hex(sample.m_dwData) + "," + status + "," + escapedField(sample.m_strDasm) + "," +
                escapedField(sample.m_strDasmData) + "," + escapedField(sample.m_strFunction) + "," +
                escapedField(sample.m_strLabel) + "," + escapedField(sample.m_strSource) + "\n";
    }
    return text;
}

// Takes one saved line at a time and adds it to the recording. An unknown key isn't an error:
// isKnown is false and the result true, so the caller can tell it from a bad line. When a known
// key has a bad value, the recording isn't changed by that line.
bool readTraceLine(const std::string &key, const std::string &value, TraceRecording &recording, bool &isKnown,
                   std::string &error)
{
    isKnown = key == KEY_PROGRAM || key == KEY_STATE || key == KEY_SAMPLE;
    if (!isKnown) {
        return true;
    }
    if (key == KEY_PROGRAM) {
        if (value.empty()) {
            error = "the traced program's identity is empty";
            return false;
        }
        recording.m_strProgram = value;
        return true;
    }
    if (recording.m_strProgram.empty()) {
        error = "a trace line before the traced program, '" + value + "'";
        return false;
    }
    const std::vector<std::string> fields = savedFields(value);
    uint64_t numbers[8] = {};
    // A trigger index of -1 is saved as such.
    auto readIndex = [](const std::string &text, uint64_t &number) {
        if (text == "-1") {
            // Can't be mistaken for a real index, as those are limited to INT64_MAX.
            number = UINT64_MAX;
            return true;
        }
        return readSavedNumber(text, INT64_MAX, number);
    };
    if (key == KEY_STATE) {
        if (fields.size() != 5 || !readSavedNumber(fields[0], UINT64_MAX, numbers[0]) ||
            !readSavedNumber(fields[1], INT64_MAX, numbers[1]) || !readSavedNumber(fields[2], 1, numbers[2]) ||
            !readIndex(fields[3], numbers[3]) || !readSavedNumber(fields[4], 1, numbers[4])) {
            error = "a trace state is the end time, the next index, 1 or 0, the trigger's index and 1 or 0, '" +
                    value + "' is not";
            return false;
        }
        recording.m_llEndCycles = numbers[0];
        recording.m_llNextIndex = static_cast<int64_t>(numbers[1]);
        recording.m_isTriggered = numbers[2] != 0;
        recording.m_llTriggerIndex = numbers[3] == UINT64_MAX ? -1 : static_cast<int64_t>(numbers[3]);
        recording.m_isBufferFull = numbers[4] != 0;
        return true;
    }
    const char *kind = fields.size() == 13 && fields[2].size() == 1 ? std::strchr(KIND_LETTERS, fields[2][0]) : nullptr;
    // strchr() also finds the string's closing zero, so a field holding a zero character has to be
    // refused separately. The numbers are kept at their fields' positions; numbers[2] stays
    // unused, as that field is the letter.
    if (kind == nullptr || fields[2][0] == '\0' || !readSavedNumber(fields[0], INT64_MAX, numbers[0]) ||
        !readSavedNumber(fields[1], UINT64_MAX, numbers[1]) || !readSavedNumber(fields[3], UINT32_MAX, numbers[3]) ||
        !readSavedNumber(fields[4], UINT32_MAX, numbers[4]) || !readSavedNumber(fields[5], UINT16_MAX, numbers[5]) ||
        !readSavedNumber(fields[6], UINT32_MAX, numbers[6]) || !readSavedNumber(fields[7], UINT32_MAX, numbers[7])) {
        error = "a trace sample is an index, a time, F, R or W, two addresses, a memory area, the data, the bus "
                "status and five texts, '" +
                value + "' is not";
        return false;
    }
    TraceSample sample;
    sample.m_llIndex = static_cast<int64_t>(numbers[0]);
    sample.m_llCycles = numbers[1];
    sample.m_eKind = static_cast<TraceSample::EKind>(kind - KIND_LETTERS);
    sample.m_dwPC = static_cast<uint32_t>(numbers[3]);
    sample.m_dwAddress = static_cast<uint32_t>(numbers[4]);
    sample.m_wMemArea = static_cast<uint16_t>(numbers[5]);
    sample.m_dwData = static_cast<uint32_t>(numbers[6]);
    for (int i = 0; i < 4; ++i) {
        // Undoes the packing of traceLines(): 0x04020000 gives 4, 2, 0, 0.
        sample.m_abyBusStatus[i] = static_cast<uint8_t>(numbers[7] >> (8 * (3 - i)));
    }
    sample.m_strDasm = fields[8];
    sample.m_strDasmData = fields[9];
    sample.m_strFunction = fields[10];
    sample.m_strLabel = fields[11];
    sample.m_strSource = fields[12];
    // The saved texts stand as they are; settleTrace() won't replace them with those of the
    // program downloaded now.
    sample.m_isResolved = true;
    recording.m_samples.push_back(sample);
    return true;
}

}  // namespace duvasim
