/*
 * Records what the simulated CPU does in the functions and variables that a document's trigger
 * lists, as events stamped with session time. startProfiler checks the trigger's names, then
 * either continues the recording or maps new areas. observeProfiler then places hooks on the
 * target, and the Observer behind them appends events to the recordings. Hooks are built from a
 * recording's areas and starting point, so observeProfiler has to run after a start for events to
 * arrive. stopProfiler and resetProfiler settle the session's times, while profilerLines and
 * readProfilerLine turn a recording into saved lines and back.
 */
#include "analyzers/profiler.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "analyzers/coverage.h"
#include "analyzers/documents.h"
#include "analyzers/exporttext.h"
#include "target/target.h"
#include "target/types.h"

namespace duvasim {

namespace {

using target::Program;

// The keys of the saved lines; profilerLines writes them and readProfilerLine recognises its lines
// by them, so a changed text makes recordings already saved unreadable.
const char KEY_PROGRAM[] = "ProfilerProgram";
const char KEY_SESSION[] = "ProfilerSession";
const char KEY_AREA[] = "ProfilerArea";
const char KEY_EVENT[] = "ProfilerEvent";

// In the order of ProfilerArea::EType: profilerLines indexes this table with the type, and
// readProfilerLine turns the position of a found name back into the type. A new type needs its
// name at the same position.
const char *const TYPE_NAMES[] = {"Function", "Line", "Data", "State", "AUX", "AUXState"};

const uint32_t CLASS_DATA = 0x20000000;
const uint32_t VARIANT_BIT = 0x10000000;
// A state variable's states take handles from a block of their own: the
// variable's state handle is the block's base, its k-th state base + k + 1.
const uint32_t STATE_BLOCK_SHIFT = 12;
// 4095 with a shift of 12: state numbers run from 1 to 0xFFF, so the last state of a variable
// stays just below the next variable's block.
const uint32_t STATES_PER_VARIABLE = (1u << STATE_BLOCK_SHIFT) - 1;
// Also 4095: the variable's number is shifted left by 12 into the state handle, and 0xFFF << 12 is
// 0xFFF000, which still fits the low 24 bits and leaves the class and variant bits alone.
const uint32_t MAX_VARIABLES = (1u << (24 - STATE_BLOCK_SHIFT)) - 1;
// Function handles are plain numbers from 1; this limit keeps them within 24 bits, clear of
// CLASS_DATA and VARIANT_BIT.
const uint32_t MAX_FUNCTIONS = 0x00FFFFFF;

const char START_EVENT_EXECUTION[] = "Execution";
const char DEFINITION_ENUM[] = "enum";
const char DEFINITION_DEFINE[] = "define";
const char TYPE_STATE[] = "State";

// ---- options ---------------------------------------------------------------

const std::vector<OptionNode> &itemsAt(const OptionNode &trigger, const char *list)
{
    // Static because the function returns a reference: a trigger without the list, or with a node
    // there that is no list, gets this lasting empty vector, and callers can loop without a check.
    static const std::vector<OptionNode> none;
    const OptionNode *profiler = trigger.child("Profiler");
    const OptionNode *items = profiler != nullptr ? profiler->child(list) : nullptr;
    return items != nullptr && items->m_kind == OptionNode::LIST ? items->m_children : none;
}

// ---- areas ---------------------------------------------------------------

const target::TypeInfo &typeOf(const Program &program, uint32_t type)
{
    // An index outside the table falls back to entry 0, so the type table must hold at least one
    // entry.
    return program.m_types[type < program.m_types.size() ? type : 0];
}

// Relies on the spelling valueTypeOf gives: "S16" is signed, "U16", "F32" and the empty text of
// other types are not.
bool isSignedValueType(const std::string &valueType)
{
    return !valueType.empty() && valueType[0] == 'S';
}

// The value type is a letter and a width in bits, so a 2-byte short gives "S16" and a 4-byte
// pointer "U32". A double is "F32" as well, because valueOf reduces it to single precision before
// it is recorded. Kinds not listed, which have no single value, give an empty text.
std::string valueTypeOf(const target::TypeInfo &type)
{
    switch (type.m_eKind) {
    case target::tkFloat:
    case target::tkDouble:
        return "F32";
    case target::tkBool:
    case target::tkUChar:
    case target::tkUShort:
    case target::tkUInt:
    case target::tkULong:
    case target::tkULongLong:
    case target::tkPointer:
        return "U" + std::to_string(type.m_dwSize * 8);
    case target::tkChar:
    case target::tkSChar:
    case target::tkShort:
    case target::tkInt:
    case target::tkLong:
    case target::tkLongLong:
    case target::tkEnum:
        return "S" + std::to_string(type.m_dwSize * 8);
    default:
        return std::string();
    }
}

// An integer macro value as C writes it: decimal, octal or hexadecimal, with
// sign, suffixes and parentheses; false for anything else.
bool macroNumber(const std::string &text, int64_t &number)
{
    // Parentheses and blanks are dropped wherever they stand, so "(-5)" becomes "-5" and "( 0x10UL
    // )" becomes "0x10UL".
    std::string digits;
    for (const char c : text) {
        if (c != '(' && c != ')' && c != ' ' && c != '\t') {
            digits += c;
        }
    }
    // Neither u nor l is a hexadecimal digit, so stripping them from the end can't eat into the
    // number: "0x10UL" leaves "0x10".
    while (!digits.empty() && std::strchr("uUlL", digits.back()) != nullptr) {
        digits.pop_back();
    }
    if (digits.empty()) {
        return false;
    }
    char *end = nullptr;
    // Base 0 lets the prefix choose: "0x10" is 16, "010" is 8 and "10" is 10. Text left over after
    // the number, as in "1+2" or a macro that names another macro, fails the check on the end
    // below.
    number = std::strtoll(digits.c_str(), &end, 0);
    return *end == '\0';
}

// The named states of a state variable: the enumerators of its type when it
// is an enum, whatever "Definition" says; otherwise as "Definition" says, the
// enumerators of the enum type its "DefinitionLocation" names for "enum", the
// integer macros of the module its "DefinitionLocation" names (of every
// module when it names none) for "define"; in their order of definition, the
// first name of each value.
std::vector<std::pair<std::string, uint32_t>> namedStates(const Program &program, const target::Variable &variable,
                                                          const OptionNode &item)
{
    std::vector<std::pair<std::string, uint32_t>> states;
    std::set<uint32_t> values;
    // Values are compared as 32 bits, the width in which events carry them, so -1 and 0xFFFFFFFF
    // count as one value and keep the first name. Names past STATES_PER_VARIABLE are dropped,
    // since their handles would run into the next variable's block.
    auto add = [&](const std::string &name, int64_t value) {
        if (values.insert(static_cast<uint32_t>(value)).second && states.size() < STATES_PER_VARIABLE) {
            states.emplace_back(name, static_cast<uint32_t>(value));
        }
    };
    const std::string definition = textAt(item, "Definition");
    const std::string location = textAt(item, "DefinitionLocation");
    const target::TypeInfo *type = &typeOf(program, variable.m_dwType);
    if (type->m_eKind != target::tkEnum && definition == DEFINITION_ENUM && !location.empty()) {
        const int named = program.findType(location);
        // A location that names no type leaves the variable's own type in place; as that is no
        // enum here, the variable starts without named states and noteState adds them as values
        // are written.
        type = named >= 0 ? &typeOf(program, static_cast<uint32_t>(named)) : type;
    }
    if (type->m_eKind == target::tkEnum) {
        for (const target::Enumerator &enumerator : type->m_enumerators) {
            add(enumerator.m_strName, enumerator.m_llValue);
        }
    } else if (definition == DEFINITION_DEFINE) {
        // A negative module stands for no restriction: the loop below then takes the integer
        // macros of every module.
        const int module = location.empty() ? -1 : program.findModule(location);
        for (const target::Macro &macro : program.m_macros) {
            int64_t value = 0;
            if ((module < 0 || macro.m_dwModule == static_cast<uint32_t>(module)) &&
                macroNumber(macro.m_strValue, value)) {
                add(macro.m_strName, value);
            }
        }
    }
    return states;
}

// The first instruction of each ret in [low, high): where the function exits.
std::vector<uint32_t> returnsOf(const Program &program, const target::Function &function)
{
    std::vector<uint32_t> returns;
    for (uint32_t address = function.m_dwLow; address < function.m_dwHigh; address += target::INSTRUCTION_SIZE) {
        // The offset into the code image; the check on it keeps decode from reading past the
        // image's end when a function's range reaches beyond the code that was loaded.
        const size_t offset = address - program.m_layout.m_dwCodeBase;
        if (offset + target::INSTRUCTION_SIZE <= program.m_code.size() &&
            target::decode(&program.m_code[offset]).m_byOp == target::opRET) {
            returns.push_back(address);
        }
    }
    return returns;
}

// A symbol named as the IDE qualifies names: "file.c"#name, name,,partition
// or both; the first of the program's symbols that fits, or null.
template <typename Symbol>
const Symbol *findQualified(const Program &program, const std::vector<Symbol> &symbols, const std::string &text)
{
    for (const Symbol &symbol : symbols) {
        if (namesSymbol(program, text, symbol.m_strName, symbol.m_dwModule)) {
            return &symbol;
        }
    }
    return nullptr;
}

// A listed area that names nothing would leave the recording silently
// without it: the first such name fails the start.
bool checkAreaNames(const OptionNode &trigger, const Program &program, std::string &error)
{
    // Uses the same lookup as mapProfilerAreas, so a name that passes here is also found when the
    // areas are mapped. Code areas are checked first, and the error names only the first failure.
    for (const OptionNode &item : itemsAt(trigger, "ExecArea")) {
        const std::string name = textAt(item, "Name");
        if (findQualified(program, program.m_functions, name) == nullptr) {
            error = "The profiler's code area names nothing of the downloaded program: '" + name + "'.";
            return false;
        }
    }
    for (const OptionNode &item : itemsAt(trigger, "DataArea")) {
        const std::string name = textAt(item, "Name");
        if (findQualified(program, program.m_globals, name) == nullptr) {
            error = "The profiler's data area names nothing of the downloaded program: '" + name + "'.";
            return false;
        }
    }
    return true;
}

// An index outside the module table gives an empty path instead of reading past it.
std::string fileOf(const Program &program, uint32_t module)
{
    return module < program.m_modules.size() ? program.m_modules[module].fullPath() : std::string();
}

// The symbol of a mapped area: its name in its file.
template <typename Symbol>
const Symbol *symbolOf(const Program &program, const std::vector<Symbol> &symbols, const ProfilerArea &area)
{
    // An area's name has lost its partition, so the name alone may fit symbols of several files;
    // comparing the file's full path picks the one the area was mapped on.
    for (const Symbol &symbol : symbols) {
        if (namesSymbol(program, area.m_strName, symbol.m_strName, symbol.m_dwModule) &&
            fileOf(program, symbol.m_dwModule) == area.m_strFile) {
            return &symbol;
        }
    }
    return nullptr;
}

// ---- recording -------------------------------------------------------------

uint64_t nowOf(const target::Target &target, const ProfilerRecording &recording)
{
    // Unsigned arithmetic on purpose: the base may lie below zero after a resume, and the
    // difference still comes out right.
    return target.cpu().instructions() - recording.m_session.m_llBase;
}

// The session's end when its duration is limited, else the largest time.
uint64_t limitOf(const ProfilerRecording &recording)
{
    const ProfilerSession &session = recording.m_session;
    if (!session.m_isLimited) {
        return UINT64_MAX;
    }
    // Counted from the session's start, not from time 0 or from a resume: with a start at 700 and
    // a duration of 1000 cycles the session ends at 1700, however often it was stopped in between.
    return recording.m_llStartCycles + session.m_llDurationCycles;
}

// Whether an event at that time belongs to the session.
bool isInSession(const ProfilerRecording &recording, uint64_t time)
{
    // A start address that is still set means the session waits for its starting point, and
    // nothing belongs to it yet. The limit itself is outside: with a limit of 1700 an event at
    // 1699 is taken and one at 1700 is not.
    return recording.m_session.m_dwStartAddress == 0 && time < limitOf(recording);
}

void addEvent(ProfilerRecording &recording, uint32_t handle, char kind, uint32_t value, uint64_t time)
{
    ProfilerEvent event;
    event.m_dwHandle = handle;
    event.m_cKind = kind;
    event.m_dwValue = value;
    event.m_llCycles = time;
    recording.m_events.push_back(event);
    // Keeps the session's end at or after its last event even before stopProfiler sets it.
    recording.m_llEndCycles = std::max(recording.m_llEndCycles, time);
}

// A watched variable: where it lies and how its value reads.
struct Watched {
    uint32_t m_dwHandle = 0;
    uint32_t m_dwAddress = 0;
    uint32_t m_dwSize = 0;
    target::ETypeKind m_eKind = target::tkInt;
    bool m_isSigned = false;
    bool m_isState = false;
};

// The hooks and watches of one recording.
struct Observed {
    ProfilerRecording *m_pRecording = nullptr;
    // From an instruction's address to the handle and kind of each event it causes. One address
    // can hold several: a function that consists of a single ret has both its 'E' and its 'X'
    // there, in that order.
    std::map<uint32_t, std::vector<std::pair<uint32_t, char>>> m_code;
    std::vector<Watched> m_data;
};

// Returns the variable's value in the 32 bits an event holds. It reads the whole variable from
// memory instead of looking at the access, so a write to one byte of it is still recorded with the
// full value.
uint32_t valueOf(target::Target &target, const Watched &watched)
{
    uint8_t bytes[8] = {};
    const uint32_t size = std::min<uint32_t>(watched.m_dwSize, sizeof(bytes));
    target.memory().debugRead(watched.m_dwAddress, size, bytes, nullptr);
    uint64_t raw = 0;
    // Puts the bytes together with the lowest address as the lowest byte: 0x34 0x12 becomes
    // 0x1234.
    for (uint32_t i = 0; i < size; ++i) {
        raw |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    }
    float single = 0.0f;
    if (watched.m_eKind == target::tkDouble && size == 8) {
        double value = 0.0;
        std::memcpy(&value, &raw, sizeof(value));
        // An 8-byte double is narrowed to single precision, so that its recorded bits match the
        // "F32" that valueTypeOf reports.
        single = static_cast<float>(target::roundToFloat(value));
    } else if (watched.m_eKind != target::tkFloat) {
        // A narrow signed value is recorded as the 32-bit value it stands
        // for, as the readers and the runner's state values take it.
        if (watched.m_isSigned && size < 4) {
            // Moves the value's sign bit up to bit 63 and shifts it back arithmetically. For the
            // one byte 0xFF, unused is 56 and the result is 0xFFFFFFFF, which is -1; without this
            // it would read as 255 and miss the state of an enumerator -1.
            const unsigned unused = 64 - 8 * size;
            return static_cast<uint32_t>(static_cast<int64_t>(raw << unused) >> unused);
        }
        // Wider integers keep their low 32 bits; a 4-byte double comes through here too, with its
        // bits unchanged.
        return static_cast<uint32_t>(raw);
    } else {
        const uint32_t bits = static_cast<uint32_t>(raw);
        std::memcpy(&single, &bits, sizeof(single));
    }
    uint32_t bits = 0;
    std::memcpy(&bits, &single, sizeof(bits));
    return bits;
}

// A state variable's value without a named state becomes a state named by
// its decimal value at its first write.
void noteState(ProfilerRecording &recording, uint32_t variableHandle, uint32_t value)
{
    // One pass looks for a state with this value, counts the states the variable already has and
    // finds the variable's own area.
    const ProfilerArea *variable = nullptr;
    uint32_t states = 0;
    for (const ProfilerArea &area : recording.m_areas) {
        if (area.m_eType == ProfilerArea::TYPE_STATE && area.m_dwParentHandle == variableHandle) {
            if (area.m_dwValue == value) {
                return;
            }
            ++states;
        }
        variable = area.m_dwHandle == variableHandle ? &area : variable;
    }
    // Once the block of 4095 handles is full no state is added; the write is still recorded as an
    // event with its value.
    if (variable == nullptr || states >= STATES_PER_VARIABLE) {
        return;
    }
    ProfilerArea state;
    state.m_eType = ProfilerArea::TYPE_STATE;
    // Continues the numbering of mapProfilerAreas, which hands out base + 1, base + 2 and so on
    // without gaps. With base 0x30001000 and three states so far, the new one gets 0x30001004.
    state.m_dwHandle = variable->m_dwStateHandle + states + 1;
    // Named by its value as the program writes it.
    state.m_strName = isSignedValueType(variable->m_strValueType) ? std::to_string(static_cast<int32_t>(value))
                                                                   : std::to_string(value);
    state.m_dwValue = value;
    state.m_dwParentHandle = variableHandle;
    state.m_strParentName = variable->m_strName;
    state.m_strValueType = variable->m_strValueType;
    // Last on purpose: variable points into this same vector, and growing it can move the
    // elements, so everything needed from variable is copied before.
    recording.m_areas.push_back(state);
}

// Receives the target's code and write hooks and spreads each one over all recordings mapped on
// the same program. Each recording keeps its own time base, session flags and starting point, so
// one hook may count for one recording and not for another. The hooks hold it through a shared
// pointer.
class Observer {
public:
    Observer(target::Target &target, std::string program) : m_target(target), m_strProgram(std::move(program)) {}

    std::vector<Observed> m_recordings;

    void onCode(uint32_t pc)
    {
        if (!isSameProgram()) {
            return;
        }
        for (Observed &observed : m_recordings) {
            ProfilerRecording &recording = *observed.m_pRecording;
            const uint64_t time = nowOf(m_target, recording);
            ProfilerSession &session = recording.m_session;
            // Comes before the lookup below, so that the starting point's own entry is already in
            // the session when its function is a listed area: start time and 'E' event then carry
            // the same cycle.
            if (session.m_dwStartAddress == pc) {
                session.m_dwStartAddress = 0;
                recording.m_llStartCycles = time;
                recording.m_llEndCycles = time;
            }
            const auto found = observed.m_code.find(pc);
            // The starting point is hooked even when it is no listed area, so finding no events
            // for an address is normal. Function hooks are set whether or not code is profiled,
            // and m_isExec is applied here.
            if (found == observed.m_code.end() || !session.m_isExec || !isInSession(recording, time)) {
                continue;
            }
            for (const auto &event : found->second) {
                addEvent(recording, event.first, event.second, 0, time);
            }
        }
    }

    void onWrite(const target::DataAccess &access)
    {
        if (!isSameProgram()) {
            return;
        }
        for (Observed &observed : m_recordings) {
            ProfilerRecording &recording = *observed.m_pRecording;
            // The time comes from the instruction count stored in the access, not from nowOf, so
            // the event is stamped with the count of the write itself.
            const uint64_t time = access.m_llInstructions - recording.m_session.m_llBase;
            if (!recording.m_session.m_isData || !isInSession(recording, time)) {
                continue;
            }
            for (const Watched &watched : observed.m_data) {
                // True when either range begins inside the other; a negative difference wraps to a
                // huge number and fails the comparison. For a variable at 0x100 of 4 bytes, a
                // one-byte write at 0x102 passes by the second test (2 < 4), while one at 0x104
                // passes neither (4 is not below 4).
                if (watched.m_dwAddress - access.m_dwAddress < access.m_dwSize ||
                    access.m_dwAddress - watched.m_dwAddress < watched.m_dwSize) {
                    const uint32_t value = valueOf(m_target, watched);
                    // Before the event is added, so that a state area for the value exists by the
                    // time the event refers to it, as long as the variable's block has room.
                    if (watched.m_isState) {
                        noteState(recording, watched.m_dwHandle, value);
                    }
                    addEvent(recording, watched.m_dwHandle, 'W', value, time);
                }
            }
        }
    }

private:
    // Events come only from the program the areas were mapped on; a
    // download of the same code keeps them coming.
    bool isSameProgram()
    {
        // The identity is worked out again only when the pointer changes, which keeps the check
        // cheap on each hook. Holding the checked program in m_checked also keeps it alive, so a
        // new program can't turn up at the same address and be taken for the old one. With no
        // program downloaded the answer is false.
        const std::shared_ptr<const Program> program = m_target.sharedProgram();
        if (program != m_checked) {
            m_checked = program;
            m_isSame = program != nullptr && programIdentity(*program) == m_strProgram;
        }
        return m_isSame;
    }

    target::Target &m_target;
    std::string m_strProgram;
    std::shared_ptr<const Program> m_checked;
    bool m_isSame = false;
};

// ---- saved form ----------------------------------------------------------

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

}  // namespace

bool namesSymbol(const Program &program, const std::string &text, const std::string &symbolName, uint32_t module)
{
    const QualifiedName parts = splitQualifiedName(text);
    const std::string &moduleName = parts.m_strModule;
    const std::string &partition = parts.m_strPartition;
    if (parts.m_strName != symbolName || module >= program.m_modules.size()) {
        return false;
    }
    // Module and partition are each optional in the text, but a part that is given must match. The
    // module may be given by its name or full path, the partition by its name or by path and name
    // together. A partition in the text never fits a module whose partition index is outside the
    // table.
    const target::Module &owner = program.m_modules[module];
    const target::Partition *image =
        owner.m_dwPartition < program.m_partitions.size() ? &program.m_partitions[owner.m_dwPartition] : nullptr;
    return (moduleName.empty() || moduleName == owner.m_strName || moduleName == owner.fullPath()) &&
           (partition.empty() ||
            (image != nullptr && (partition == image->m_strName || partition == image->m_strPath + image->m_strName)));
}

std::string areaNameOf(const std::string &text)
{
    const QualifiedName parts = splitQualifiedName(text);
    // Put back together from the parts, so "a.c"#count,,p1 gives "a.c"#count and count,,p1 gives
    // count.
    return parts.m_strModule.empty() ? parts.m_strName : "\"" + parts.m_strModule + "\"#" + parts.m_strName;
}

bool isProfilerTrigger(const Document &document)
{
    // A document without an active trigger counts as not profiled, and only the exact text "1"
    // switches the profiler on.
    const OptionNode *trigger = activeTrigger(document.m_options);
    return trigger != nullptr && textAt(*trigger, "EnableProfiler") == "1";
}

std::vector<ProfilerArea> mapProfilerAreas(const OptionNode &trigger, const Program &program)
{
    std::vector<ProfilerArea> areas;
    // Holds the symbols, not the listed texts: two spellings of one function, such as with and
    // without its module, give a single area under the first spelling.
    std::set<const void *> mapped;
    uint32_t functions = 0;
    for (const OptionNode &item : itemsAt(trigger, "ExecArea")) {
        const std::string listed = textAt(item, "Name");
        const target::Function *function = findQualified(program, program.m_functions, listed);
        if (function == nullptr || !mapped.insert(function).second || functions >= MAX_FUNCTIONS) {
            continue;
        }
        ProfilerArea area;
        // Counts up before use, so the first function gets 1 and handle 0 is never given to an
        // area.
        area.m_dwHandle = ++functions;
        area.m_eType = ProfilerArea::TYPE_FUNCTION;
        area.m_strName = areaNameOf(listed);
        area.m_strFile = fileOf(program, function->m_dwModule);
        areas.push_back(area);
    }
    uint32_t variables = 0;
    for (const OptionNode &item : itemsAt(trigger, "DataArea")) {
        const std::string listed = textAt(item, "Name");
        const target::Variable *variable = findQualified(program, program.m_globals, listed);
        if (variable == nullptr || !mapped.insert(variable).second || variables >= MAX_VARIABLES) {
            continue;
        }
        ++variables;
        const std::string name = areaNameOf(listed);
        ProfilerArea area;
        area.m_dwHandle = CLASS_DATA | variables;
        area.m_eType = ProfilerArea::TYPE_DATA;
        area.m_strName = name;
        area.m_strFile = fileOf(program, variable->m_dwModule);
        area.m_strValueType = valueTypeOf(typeOf(program, variable->m_dwType));
        const bool isState = textAt(item, "Type") == TYPE_STATE;
        if (isState) {
            // The shift binds tighter than the or. The first variable gets handle 0x20000001 and
            // state handle 0x30001000, the second 0x20000002 and 0x30002000. Other data areas keep
            // 0 here, and that is how observeProfiler later tells state variables apart.
            area.m_dwStateHandle = CLASS_DATA | VARIANT_BIT | variables << STATE_BLOCK_SHIFT;
        }
        areas.push_back(area);
        if (!isState) {
            continue;
        }
        uint32_t index = 0;
        for (const auto &named : namedStates(program, *variable, item)) {
            ProfilerArea state;
            // The first named state gets base + 1. The numbers must stay without gaps, because
            // noteState finds the next free handle by counting a variable's states.
            state.m_dwHandle = area.m_dwStateHandle + ++index;
            state.m_eType = ProfilerArea::TYPE_STATE;
            state.m_strName = named.first;
            state.m_dwValue = named.second;
            state.m_dwParentHandle = area.m_dwHandle;
            state.m_strParentName = name;
            state.m_strValueType = area.m_strValueType;
            areas.push_back(state);
        }
    }
    return areas;
}

bool startProfiler(const Document &document, const target::Target &target, bool isContinued,
                   ProfilerRecording &recording, std::string &error)
{
    const OptionNode *trigger = activeTrigger(document.m_options);
    const Program *program = target.program();
    if (trigger == nullptr) {
        return true;
    }
    const std::string startingPoint = textAt(*trigger, "Profiler.StartingPoint");
    const bool isWaiting = textAt(*trigger, "Profiler.StartAt.Event") == START_EVENT_EXECUTION && !startingPoint.empty();
    const target::Function *start = program != nullptr && isWaiting ? findQualified(*program, program->m_functions, startingPoint) : nullptr;
    // With no program downloaded start is null too, so a trigger that waits for a starting point
    // fails here as well. This check and the one on the area names come before the recording is
    // touched: a failed start leaves it as it was.
    if (isWaiting && start == nullptr) {
        error = "The profiler's starting point is no function of the downloaded program: " + startingPoint;
        return false;
    }
    if (program != nullptr && !checkAreaNames(*trigger, *program, error)) {
        return false;
    }
    const std::string identity = program != nullptr ? programIdentity(*program) : std::string();
    ProfilerSession &session = recording.m_session;
    // Also clears the start address, so a resumed recording doesn't wait for its starting point a
    // second time.
    session = ProfilerSession();
    session.m_isExec = textAt(*trigger, "Profiler.ProfileExec") == "1";
    session.m_isData = textAt(*trigger, "Profiler.ProfileData") == "1";
    session.m_isLimited = textAt(*trigger, "Profiler.LimitSessionDuration") == "1";
    const long long duration = std::strtoll(textAt(*trigger, "Profiler.SessionDuration_ms").c_str(), nullptr, 10);
    // Milliseconds to cycles, multiplied before the division so that no fraction of a second is
    // lost: 250 ms at a clock of 16000000 give 4000000 cycles. A duration that is negative or no
    // number becomes 0, and a limited session of 0 takes no events.
    session.m_llDurationCycles = duration > 0 ? static_cast<uint64_t>(duration) * target.clock() / 1000 : 0;
    // A non-empty recording has an identity, so a resume also needs a downloaded program. The base
    // is set so that the current count reads as the old end: with an end of 5000 and a count of
    // 1200 it wraps below zero, and at a count of 1300 the time is 5100. That also carries on a
    // recording whose times are larger than the CPU's present count.
    if (isContinued && !recording.empty() && recording.m_strProgram == identity) {
        // Time goes on from where the recording stopped.
        session.m_llBase = target.cpu().instructions() - recording.m_llEndCycles;
        recording.m_isRecording = true;
        return true;
    }
    // clear leaves m_session alone, so the flags and the duration read above stay in force for the
    // new recording.
    recording.clear();
    recording.m_isRecording = true;
    session.m_llBase = target.cpu().instructions();
    session.m_dwStartAddress = start != nullptr ? start->m_dwLow : 0;
    // Without a program the recording is marked as running but stays empty, and observeProfiler
    // passes over it.
    if (program != nullptr) {
        recording.m_strProgram = identity;
        recording.m_areas = mapProfilerAreas(*trigger, *program);
    }
    return true;
}

void stopProfiler(const target::Target &target, ProfilerRecording &recording)
{
    // A second stop changes nothing; without this check the end would move on with the CPU's count
    // although nothing was recorded.
    if (!recording.m_isRecording) {
        return;
    }
    recording.m_isRecording = false;
    const uint64_t now = nowOf(target, recording);
    if (recording.m_session.m_dwStartAddress != 0) {
        // The starting point never ran: an empty session at the stop.
        recording.m_session.m_dwStartAddress = 0;
        // Set before limitOf is used below, which counts from the start: a session still waiting
        // at time 700 then starts and ends at 700.
        recording.m_llStartCycles = now;
    }
    // A limited session ends at its limit even when the stop comes later: with a start at 0, a
    // limit of 1000 and a stop at 5000 the end is 1000. The outer max keeps the end from moving
    // back behind what is already recorded.
    recording.m_llEndCycles = std::max(recording.m_llEndCycles, std::min(now, limitOf(recording)));
}

void resetProfiler(const target::Target &target, ProfilerRecording &recording)
{
    if (!recording.m_isRecording) {
        recording.clear();
        return;
    }
    // Only events and times are dropped. The states that noteState added stay with the areas, the
    // hooks remain valid because no address changes, and a session that still waits for its
    // starting point goes on waiting. A limited duration counts anew from here.
    recording.m_events.clear();
    recording.m_session.m_llBase = target.cpu().instructions();
    recording.m_llStartCycles = 0;
    recording.m_llEndCycles = 0;
}

// Neither this function nor the observer looks at m_isRecording: a recording takes events because
// it is in the list. Leaving one out and calling again is what detaches it, and that has to happen
// before it is destroyed, since the observer keeps a pointer to it.
void observeProfiler(target::Target &target, const std::vector<ProfilerRecording *> &recordings)
{
    const Program *program = target.program();
    std::shared_ptr<Observer> observer;
    std::vector<uint32_t> addresses;
    std::vector<target::WatchRange> ranges;
    const std::string identity = program != nullptr && !recordings.empty() ? programIdentity(*program) : std::string();
    for (ProfilerRecording *recording : recordings) {
        // The test for an empty identity is needed besides the comparison: with no program
        // downloaded, a recording that is empty too would otherwise compare equal.
        if (identity.empty() || recording->m_strProgram != identity) {
            continue;
        }
        if (observer == nullptr) {
            observer = std::make_shared<Observer>(target, identity);
        }
        Observed observed;
        observed.m_pRecording = recording;
        // Hooked on its own because it need not be a listed area, and whether or not code is
        // profiled: a session that records only data waits for it as well.
        if (recording->m_session.m_dwStartAddress != 0) {
            addresses.push_back(recording->m_session.m_dwStartAddress);
        }
        for (const ProfilerArea &area : recording->m_areas) {
            if (area.m_eType == ProfilerArea::TYPE_FUNCTION) {
                // A header's static inline function has a copy in each
                // source that includes it: the area takes every copy.
                for (const target::Function &function : program->m_functions) {
                    if (!namesSymbol(*program, area.m_strName, function.m_strName, function.m_dwModule) ||
                        fileOf(*program, function.m_dwModule) != area.m_strFile) {
                        continue;
                    }
                    // Each copy reports under the area's one handle. Entries are added before
                    // exits, which puts 'E' ahead of 'X' when both fall on one instruction.
                    observed.m_code[function.m_dwLow].emplace_back(area.m_dwHandle, 'E');
                    addresses.push_back(function.m_dwLow);
                    for (uint32_t exit : returnsOf(*program, function)) {
                        observed.m_code[exit].emplace_back(area.m_dwHandle, 'X');
                        addresses.push_back(exit);
                    }
                }
            } else if (area.m_eType == ProfilerArea::TYPE_DATA && recording->m_session.m_isData) {
                const target::Variable *variable = symbolOf(*program, program->m_globals, area);
                if (variable == nullptr) {
                    continue;
                }
                Watched watched;
                watched.m_dwHandle = area.m_dwHandle;
                watched.m_dwAddress = variable->m_dwAddress;
                watched.m_dwSize = typeOf(*program, variable->m_dwType).m_dwSize;
                watched.m_eKind = typeOf(*program, variable->m_dwType).m_eKind;
                watched.m_isSigned = isSignedValueType(area.m_strValueType);
                // A non-zero state handle marks a state variable; this also holds for areas read
                // back from saved lines, where the trigger's options play no part.
                watched.m_isState = area.m_dwStateHandle != 0;
                observed.m_data.push_back(watched);
                ranges.push_back({watched.m_dwAddress, watched.m_dwSize});
            }
        }
        observer->m_recordings.push_back(observed);
    }
    // No recording fits the downloaded program, so the hooks of an earlier call are removed; left
    // in place they would keep the old observer and its pointers to recordings in use.
    if (observer == nullptr) {
        target.setCodeObserver(target::HOOK_PROFILER, {}, nullptr);
        target.setDataObserver(target::HOOK_PROFILER, {}, 0, nullptr);
        return;
    }
    // Both callbacks hold the observer through the shared pointer they capture, so it lives on
    // after this function returns, for as long as the target keeps either of them.
    target.setCodeObserver(target::HOOK_PROFILER, addresses, [observer](uint32_t pc) { observer->onCode(pc); });
    target.setDataObserver(target::HOOK_PROFILER, ranges, target::DataBreakpoint::ACCESS_WRITE,
                           [observer](const target::DataAccess &access) { observer->onWrite(access); });
}

std::string profilerLines(const ProfilerRecording &recording)
{
    if (recording.empty()) {
        return std::string();
    }
    // The program line goes first because readProfilerLine rejects the other lines until it has an
    // identity. The session's flags, base and limit are not written; startProfiler takes them from
    // the trigger again.
    std::string text = std::string(KEY_PROGRAM) + "=" + recording.m_strProgram + "\n";
    text += std::string(KEY_SESSION) + "=" + std::to_string(recording.m_llStartCycles) + "," +
            std::to_string(recording.m_llEndCycles) + "\n";
    for (const ProfilerArea &area : recording.m_areas) {
        // Eleven fields in the order readProfilerLine expects. The first state variable begins
        // ProfilerArea=0x20000001,Data,0,0,0x00000000,0x30001000 and its five texts follow.
        text += std::string(KEY_AREA) + "=" + hex(area.m_dwHandle) + "," + TYPE_NAMES[area.m_eType] + "," +
                std::to_string(area.m_dwValue) + "," + std::to_string(area.m_dwLine) + "," +
                hex(area.m_dwParentHandle) + "," + hex(area.m_dwStateHandle) + "," + escapedField(area.m_strName) +
                "," + escapedField(area.m_strFile) + "," + escapedField(area.m_strParentName) + "," +
                escapedField(area.m_strValueType) + "," + escapedField(area.m_strValueUnit) + "\n";
    }
    // An entry of the first function at cycle 120 is written as ProfilerEvent=0x00000001,E,0,120.
    for (const ProfilerEvent &event : recording.m_events) {
        text += std::string(KEY_EVENT) + "=" + hex(event.m_dwHandle) + "," + event.m_cKind + "," +
                std::to_string(event.m_dwValue) + "," + std::to_string(event.m_llCycles) + "\n";
    }
    return text;
}

// Each line is checked completely before anything is stored, so a line that fails leaves the
// recording unchanged. Areas and events are appended in the order their lines are read.
bool readProfilerLine(const std::string &key, const std::string &value, ProfilerRecording &recording, bool &isKnown,
                      std::string &error)
{
    isKnown = key == KEY_PROGRAM || key == KEY_SESSION || key == KEY_AREA || key == KEY_EVENT;
    // A foreign key is no error: the result is true with isKnown false, which leaves the line to
    // the caller.
    if (!isKnown) {
        return true;
    }
    if (key == KEY_PROGRAM) {
        if (value.empty()) {
            error = "the profiled program's identity is empty";
            return false;
        }
        recording.m_strProgram = value;
        return true;
    }
    if (recording.m_strProgram.empty()) {
        error = "a profiler line before the profiled program, '" + value + "'";
        return false;
    }
    const std::vector<std::string> fields = savedFields(value);
    // Indexed by the field's position in the line, so the slots of fields that hold text stay
    // unused.
    uint64_t numbers[6] = {};
    if (key == KEY_SESSION) {
        if (fields.size() != 2 || !readSavedNumber(fields[0], UINT64_MAX, numbers[0]) ||
            !readSavedNumber(fields[1], UINT64_MAX, numbers[1])) {
            error = "a profiler session is two cycle counts, '" + value + "' is not";
            return false;
        }
        recording.m_llStartCycles = numbers[0];
        recording.m_llEndCycles = numbers[1];
        return true;
    }
    if (key == KEY_AREA) {
        // The number of fields is tested first; with any other number than 11 the type counts as
        // not found, and the condition below stops before it reads a field that isn't there.
        const auto type = fields.size() == 11 ? std::find(std::begin(TYPE_NAMES), std::end(TYPE_NAMES), fields[1])
                                              : std::end(TYPE_NAMES);
        if (type == std::end(TYPE_NAMES) || !readSavedNumber(fields[0], UINT32_MAX, numbers[0]) ||
            !readSavedNumber(fields[2], UINT32_MAX, numbers[2]) ||
            !readSavedNumber(fields[3], UINT32_MAX, numbers[3]) ||
            !readSavedNumber(fields[4], UINT32_MAX, numbers[4]) ||
            !readSavedNumber(fields[5], UINT32_MAX, numbers[5])) {
            error = "a profiler area is a handle, a type, four numbers and five texts, '" + value + "' is not";
            return false;
        }
        ProfilerArea area;
        area.m_dwHandle = static_cast<uint32_t>(numbers[0]);
        area.m_eType = static_cast<ProfilerArea::EType>(type - std::begin(TYPE_NAMES));
        area.m_dwValue = static_cast<uint32_t>(numbers[2]);
        area.m_dwLine = static_cast<uint32_t>(numbers[3]);
        area.m_dwParentHandle = static_cast<uint32_t>(numbers[4]);
        area.m_dwStateHandle = static_cast<uint32_t>(numbers[5]);
        area.m_strName = fields[6];
        area.m_strFile = fields[7];
        area.m_strParentName = fields[8];
        area.m_strValueType = fields[9];
        area.m_strValueUnit = fields[10];
        recording.m_areas.push_back(area);
        return true;
    }
    // Whatever key is left here is an event. The kind must be exactly one character before strchr
    // sees it, so an empty field or "EX" is refused.
    if (fields.size() != 4 || fields[1].size() != 1 || std::strchr("EXW", fields[1][0]) == nullptr ||
        !readSavedNumber(fields[0], UINT32_MAX, numbers[0]) || !readSavedNumber(fields[2], UINT32_MAX, numbers[2]) ||
        !readSavedNumber(fields[3], UINT64_MAX, numbers[3])) {
        error = "a profiler event is a handle, E, X or W, a value and a cycle count, '" + value + "' is not";
        return false;
    }
    ProfilerEvent event;
    event.m_dwHandle = static_cast<uint32_t>(numbers[0]);
    event.m_cKind = fields[1][0];
    event.m_dwValue = static_cast<uint32_t>(numbers[2]);
    event.m_llCycles = numbers[3];
    recording.m_events.push_back(event);
    return true;
}

}  // namespace duvasim
