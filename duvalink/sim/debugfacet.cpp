/*
 * Answers a debugger client's calls against a simulated CPU: symbol and source lookups, memory
 * access, run control, downloads, core workspaces, the code cache and stack usage. A typical entry
 * point takes the library lock, passes the session's enter with its name and arguments, checks its
 * arguments and then works on the attached instance. Within these calls simulated time moves in
 * slices: advancedTarget lets a running CPU run one slice, while waitForStop runs it until it
 * stops, a limit expires or an interrupt comes. RunControl and Download both load programs through
 * downloadFiles, which reads the files, compiles them and replaces the program last.
 */
#include "debugfacet.h"
#include "librarylock.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "codecacheop.h"
#include "download.h"
#include "eclipse/symbols.h"
#include "interrupt.h"
#include "session.h"
#include "stackusage.h"
#include "target/evaluator.h"
#include "target/target.h"
#include "simtext.h"

namespace duvasim {

namespace {

// The patterns are filled by formatText or coreMessage, so their conversions must match the
// arguments at the call. This one uses one number of the two that coreMessage passes, which printf
// allows.
const char MSG_CORE_OPERATION[] = "Unknown core operation %u.";
const char MSG_CORE_INDEX[] = "Core %u does not exist: the target has %u core(s).";
const char MSG_NO_BUFFER[] = "No buffer for the core's workspace.";
const char MSG_NULL_ARGUMENT[] = "A required argument is null.";
const char MSG_NO_PROGRAM[] = "No program is downloaded.";
const char MSG_CPU_RUNNING[] = "The CPU is running; stop it first.";
const char MSG_DISCONNECTED[] = "The debugger is not connected to the target (hardware disconnected or tristate).";
const char MSG_SLOW_RUN_RUNNING[] = "Slow run can not be switched while the CPU runs.";
const char MSG_BAD_SWITCH[] = "Both the on and the off bit of a switch are set.";
const char MSG_BAD_OPERATION[] = "Unknown run-control operation %u.";
const char MSG_NOT_INSTRUCTION[] = "Address 0x%08X of memory area %u holds no instruction.";
// The limit is a ready text such as "10 s", which waitForStop picks together with the number of
// seconds.
const char MSG_TIMEOUT[] = "The CPU did not stop within %s.";
const char MSG_NO_SYMBOL[] = "Symbol '%s' not found.";
const char MSG_NO_SYMBOL_AT[] = "No symbol at 0x%08X.";
const char MSG_NOTHING_TO_VERIFY[] = "Nothing was downloaded that could be verified.";
// Bits of a download record's flags.
const DWORD IN_FULL_DOWNLOAD = 0x100;
// Without this bit daAddToList ignores the record's code offset and the new entry keeps its
// default.
const DWORD CODE_OFFSET_GIVEN = 0x1000;
const DWORD SYMBOLS_OFFSET_GIVEN = 0x2000;

const char MSG_EMPTY_LIST[] = "No file of the download list is used in a full download.";
const char MSG_NO_FILE_NAME[] = "No file name given.";
const char MSG_NO_ENTRY[] = "The download list has no entry %u.";
const char MSG_NO_ENTRY_NAMED[] = "The download list has no entry '%s'.";
const char MSG_BAD_LIST[] = "Unknown download list 0x%X.";
const char MSG_BAD_ACTION[] = "Unknown download action 0x%X.";
const char MSG_BAD_AREA[] = "Memory area %u is not accessible.";
const char MSG_BAD_MAU[] = "Memory area %u has 1 byte per MAU, not %u.";
const char MSG_NOT_ACCESSIBLE[] = "Some of the memory at 0x%08X is not accessible.";
const char MSG_NO_CODE_AT_LINE[] = "No code at %s:%u.";
const char MSG_NO_SOURCE[] = "No source line at 0x%08X.";
const char MSG_NO_BUFFER_FOR_ENTRY[] = "No buffer for the entry's file name.";
// Takes the buffer size, the words "file name" or "options", and the entry's index, in this order.
const char MSG_ENTRY_TOO_LONG[] = "%u bytes do not hold the %s of download list entry %u.";

// A text that the client passed with its buffer size: up to the first NUL
// or the buffer's end.
std::string textOf(const char *buffer, DWORD size)
{
    if (buffer == nullptr || size == 0) {
        return std::string();
    }
    // strnlen stops at the size, so a buffer without a terminator is not read past its end: 4
    // bytes holding "abcd" give those four characters.
    return std::string(buffer, strnlen(buffer, size));
}

// Writes a terminated text, cut to size - 1 characters if need be, and does nothing without a
// buffer. It does not report a cut, so daGet compares the lengths before it calls this.
void copyOut(char *buffer, DWORD size, const std::string &text)
{
    if (buffer != nullptr && size > 0) {
        std::snprintf(buffer, size, "%s", text.c_str());
    }
}

bool isInstruction(ADDRESS_64 address)
{
    // The unsigned offset lets one comparison check both ends of the code: an address just below
    // CODE_BASE wraps to a huge offset and fails it too.
    const uint32_t offset = address - target::Memory::CODE_BASE;
    return offset < target::Memory::CODE_SIZE && offset % target::INSTRUCTION_SIZE == 0;
}

// Texts into a caller's buffer as the IDE writes them: terminated when there
// is room, filling the buffer unterminated when they fit exactly, cut to it
// with DUVALINK_S_SIZE when longer.
HRESULT copyText(char *buffer, DWORD size, const std::string &text)
{
    // With a size of 4, "abc" is copied and terminated, "abcd" fills the buffer without a
    // terminator and still gives S_OK, and "abcde" leaves "abcd" with DUVALINK_S_SIZE.
    const size_t copied = std::min<size_t>(text.size(), size);
    std::memcpy(buffer, text.data(), copied);
    if (copied < size) {
        buffer[copied] = '\0';
    }
    return copied < text.size() ? DUVALINK_S_SIZE : S_OK;
}

// Where GetAddress found a name: its address, size in bytes and type.
struct SymbolPlace {
    uint32_t m_dwAddress = 0;
    // Stays 0 when the evaluator finds the address of an expression but can not answer its sizeof.
    DWORD m_dwSize = 0;
    SType m_type = {SType::tUndefined, 0};
};

// The two labels of the startup code: its entry (call main) and its halt.
struct Label {
    const char *m_pszName;
    uint32_t m_dwOffset;
};
// Offsets count from the program's entry, so the halt is the instruction right after the call.
// Both findLabelPlace and symbolsOfKinds add m_dwEntry to them.
const Label LABELS[] = {{"_start", 0}, {"_halt", target::INSTRUCTION_SIZE}};

// Writes the place only on success, so GetAddress can go on to the next finder with an untouched
// one. The function's high address is exclusive: 0x100 to 0x120 gives a size of 0x20.
bool findFunctionPlace(const target::Program &program, const std::string &name, SymbolPlace &place)
{
    const target::Function *function = program.findFunction(name);
    if (function == nullptr) {
        return false;
    }
    place.m_dwAddress = function->m_dwLow;
    place.m_dwSize = function->m_dwHigh - function->m_dwLow;
    place.m_type = SType{SType::tAddress, 32};
    return true;
}

bool findLabelPlace(const target::Program &program, const std::string &name, SymbolPlace &place)
{
    for (const Label &label : LABELS) {
        if (name == label.m_pszName) {
            place.m_dwAddress = program.m_dwEntry + label.m_dwOffset;
            place.m_dwSize = target::INSTRUCTION_SIZE;
            place.m_type = SType{SType::tAddress, 32};
            return true;
        }
    }
    return false;
}

// The address of an lvalue and its size, through the evaluator in the scope
// where the CPU stands: &(e) and sizeof(e) are the IDE's own questions.
bool findLvaluePlace(target::Target &target, const std::string &expression, SymbolPlace &place)
{
    target::Evaluator &evaluator = target.evaluator();
    target::TypedValue value;
    std::string text;
    // The parentheses make the operator apply to the whole expression: for a + b the question is
    // &(a + b), not &a + b. A failure here means that there is no place, and the caller's record
    // stays as it was.
    if (!evaluator.evaluate("&(" + expression + ")", value, text)) {
        return false;
    }
    place.m_dwAddress = static_cast<uint32_t>(value.m_qwBits);
    // The same value and text serve all three questions, so the address had to be saved before
    // this one overwrites it.
    if (evaluator.evaluate("sizeof(" + expression + ")", value, text)) {
        place.m_dwSize = static_cast<DWORD>(value.m_qwBits);
    }
    // Compound is the answer unless the evaluator yields a value of another type, whose type and
    // bit size then replace it. An expression that has an address but can not be evaluated
    // therefore also counts as compound.
    place.m_type = SType{SType::tCompound, 0};
    if (evaluator.evaluate(expression, value, text) && value.m_byType != target::Evaluator::TYPE_COMPOUND) {
        place.m_type = SType{value.m_byType, value.m_byBitSize};
    }
    return true;
}

// Lets findVariablePlace refuse expressions such as a[1] or p->x, which the evaluator would
// otherwise get to answer. The casts to unsigned char are needed because isdigit and isalnum are
// undefined for negative values other than EOF.
bool isIdentifier(const std::string &name)
{
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) {
        return false;
    }
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// A variable by name: a global, else a local or parameter in scope.
bool findVariablePlace(target::Target &target, const std::string &name, SymbolPlace &place)
{
    // A function's name is refused here, so a request for variables alone is not answered with a
    // function. The program must not be null, which GetAddress has checked before it calls this.
    return isIdentifier(name) && target.program()->findFunction(name) == nullptr &&
           findLvaluePlace(target, name, place);
}

// One symbol of GetSymbol: its name and the code or data it covers.
struct SymbolSpan {
    std::string m_strName;
    uint32_t m_dwLow;
    // The first address past the symbol. A symbol whose low and high are equal covers nothing, so
    // a narrow search can not match it.
    uint32_t m_dwHigh;
};

// The symbols of the kinds the flags ask for.
std::vector<SymbolSpan> symbolsOfKinds(const target::Program &program, DWORD flags)
{
    // The order of functions, labels and globals decides ties: symbolAt keeps the first of several
    // symbols that start at the same address, so a function wins over a label there.
    std::vector<SymbolSpan> spans;
    if ((flags & DuvalinkDebug::sFunctions) != 0) {
        for (const target::Function &function : program.m_functions) {
            spans.push_back(SymbolSpan{function.m_strName, function.m_dwLow, function.m_dwHigh});
        }
    }
    if ((flags & DuvalinkDebug::sLabels) != 0) {
        for (const Label &label : LABELS) {
            const uint32_t at = program.m_dwEntry + label.m_dwOffset;
            spans.push_back(SymbolSpan{label.m_pszName, at, at + target::INSTRUCTION_SIZE});
        }
    }
    if ((flags & DuvalinkDebug::sVariables) != 0) {
        for (const target::Variable &variable : program.m_globals) {
            // A type index outside the table gives a size of 0. Such a global is still found by an
            // exact or a wide search, just not by a narrow one.
            const uint32_t bytes =
                variable.m_dwType < program.m_types.size() ? program.m_types[variable.m_dwType].m_dwSize : 0;
            spans.push_back(SymbolSpan{variable.m_strName, variable.m_dwAddress, variable.m_dwAddress + bytes});
        }
    }
    return spans;
}

// The symbol at an address: exactly there, holding it (narrow), or the
// nearest one at or below it (wide).
std::string symbolAt(const target::Program &program, DWORD flags, uint32_t address)
{
    const SymbolSpan *best = nullptr;
    // The best match points into this vector, so the vector has to stay unchanged until the name
    // has been copied into the result.
    const std::vector<SymbolSpan> spans = symbolsOfKinds(program, flags);
    for (const SymbolSpan &span : spans) {
        bool isMatch = false;
        if ((flags & DuvalinkDebug::sScopeWide) != 0) {
            // With symbols starting at 0x100 and 0x140, address 0x150 gives the second, even if it
            // ends at 0x148, as the end is not looked at. This scope is tested first, so it wins
            // when both scope flags are set.
            isMatch = span.m_dwLow <= address && (best == nullptr || span.m_dwLow > best->m_dwLow);
        } else if ((flags & DuvalinkDebug::sScopeNarrow) != 0) {
            isMatch = span.m_dwLow <= address && address < span.m_dwHigh;
        } else {
            isMatch = span.m_dwLow == address;
        }
        // Outside the wide scope the first match stays. In the wide scope a later symbol replaces
        // it, because the test above has already made sure that it starts closer to the address.
        if (isMatch && (best == nullptr || (flags & DuvalinkDebug::sScopeWide) != 0)) {
            best = &span;
        }
    }
    return best != nullptr ? best->m_strName : std::string();
}

// What gafType2 adds to the SType: a global's kind of type as the symbols'
// descriptors give it; other names are regular of their size, functions
// functions.
solvane::SType2 type2Of(const target::Program &program, const std::string &name, const SymbolPlace &place)
{
    solvane::SType2 descriptor{};
    // Globals are looked up before functions, so a name that is both gets the global's descriptor.
    const target::Variable *global = program.findGlobal(name);
    if (global != nullptr) {
        descriptor = eclipse::typeDescriptor(program, global->m_dwType);
    } else if (program.findFunction(name) != nullptr) {
        descriptor.m_byType2 = solvane::SType2::t2Function;
    } else {
        descriptor.m_byType2 = solvane::SType2::t2Regular;
        descriptor.m_dw1 = place.m_dwSize;
    }
    // The leading type fields come from the place and not from the descriptor, so a type that
    // GetAddress has overridden shows up in the longer record as well.
    descriptor.m_byType = place.m_type.m_byType;
    descriptor.m_byBitSize = place.m_type.m_byBitSize;
    return descriptor;
}

// A one-shot override: answerNextAddressTypeAs sets it and the next GetAddress that finds its
// symbol uses it up, even if that caller passed no type pointer. A lookup that fails leaves it
// pending.
bool g_hasAddressTypeOverride = false;
SType g_addressTypeOverride = {SType::tUndefined, 0};

// Both numbers are passed whatever the pattern uses, so a pattern may hold at most two %u. The
// result is limited to 255 characters.
std::string coreMessage(const char *pattern, unsigned first, unsigned second)
{
    char text[256];
    std::snprintf(text, sizeof(text), pattern, first, second);
    return text;
}

}  // namespace

// A second call before the next successful lookup replaces the first. The override is not tied to
// a symbol: it goes to whatever expression is found next.
void answerNextAddressTypeAs(const SType &type)
{
    g_addressTypeOverride = type;
    g_hasAddressTypeOverride = true;
}

HRESULT DebugFacet::GetInfo(CCPUInfo *cpuInfo)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    // When enter refuses the call, result already holds what to return. The attached instance is
    // dereferenced without a null check, so it must be used only after enter has returned true;
    // the other methods keep this order too.
    if (!m_session.enter("DuvalinkDebug::GetInfo", Args().ptr(cpuInfo), true, result)) {
        return result;
    }
    if (cpuInfo == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    // This answer depends only on the IDE's settings, so the call does not go through
    // advancedTarget and simulated time stands still.
    cpuInfo->m_wCPU = m_session.attachedInstance()->m_ide->m_wCPUFamily;
    cpuInfo->m_wVariant = 0;
    return S_OK;
}

HRESULT DebugFacet::GetAddress(DWORD flags, const char *expression, BYTE *memArea, ADDRESS_64 *address,
                               DWORD *size, SType *type)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug::GetAddress",
                         Args().hex(flags).str(expression).ptr(memArea).ptr(address).ptr(size).ptr(type), true,
                         result)) {
        return result;
    }
    // Size and type are optional and are checked where they are written; the other pointers are
    // required.
    if (expression == nullptr || memArea == nullptr || address == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    // The slice comes before the lookup because locals are resolved in the scope where the CPU
    // stands, and a running CPU may move to another function.
    target::Target &target = advancedTarget(*m_session.attachedInstance());
    const target::Program *program = target.program();
    SymbolPlace place;
    bool isFound = false;
    if (program != nullptr) {
        // Without a kind flag the expression may be any lvalue, such as a[2], and findLabelPlace
        // is not tried. With flags only plain names match, tried as function, label and variable
        // in that order.
        const DWORD kinds = flags & (gafFunctions | gafLabels | gafVariables);
        if (kinds == 0) {
            // Names of functions first, as a plain name always found them; then any lvalue.
            isFound = findFunctionPlace(*program, expression, place) || findLvaluePlace(target, expression, place);
        } else {
            isFound = ((kinds & gafFunctions) != 0 && findFunctionPlace(*program, expression, place)) ||
                      ((kinds & gafLabels) != 0 && findLabelPlace(*program, expression, place)) ||
                      ((kinds & gafVariables) != 0 && findVariablePlace(target, expression, place));
        }
    }
    // S_FALSE passes the SUCCEEDED macro, so a client has to compare with S_OK to see that nothing
    // was found. The output arguments are left untouched.
    if (!isFound) {
        return Session::fail(S_FALSE, formatText(MSG_NO_SYMBOL, expression));
    }
    *memArea = target::Memory::AREA_VIRTUAL;
    *address = place.m_dwAddress;
    if (size != nullptr) {
        *size = place.m_dwSize;
    }
    // Applied after the lookup and before the type is written, so both forms of the type record
    // below carry it.
    if (g_hasAddressTypeOverride) {
        place.m_type = g_addressTypeOverride;
        g_hasAddressTypeOverride = false;
    }
    if (type != nullptr && (flags & gafType2) != 0) {
        // The caller's record is the 12-byte SType2 that starts with the SType.
        const solvane::SType2 descriptor = type2Of(*program, expression, place);
        // The copy is longer than an SType, so a caller may set gafType2 only when its pointer
        // leads to the larger record.
        std::memcpy(static_cast<void *>(type), &descriptor, sizeof(descriptor));
    } else if (type != nullptr) {
        *type = place.m_type;
    }
    return S_OK;
}

HRESULT DebugFacet::GetSymbol(DWORD flags, BYTE memArea, ADDRESS_64 address, char *buffer, DWORD size)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug::GetSymbol",
                         Args().hex(flags).num(memArea).hex(address).ptr(buffer).num(size), true, result)) {
        return result;
    }
    if (buffer == nullptr || size == 0) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    const target::Program *program = advancedTarget(*m_session.attachedInstance()).program();
    // The area only has to be a valid one; the search itself goes by the address alone.
    if (program == nullptr || !target::Memory::isArea(memArea)) {
        return Session::fail(S_FALSE, formatText(MSG_NO_SYMBOL_AT, address));
    }
    const std::string name = symbolAt(*program, flags, address);
    if (name.empty()) {
        return Session::fail(S_FALSE, formatText(MSG_NO_SYMBOL_AT, address));
    }
    return copyText(buffer, size, name);
}

HRESULT DebugFacet::GetSourceAddress(DWORD flags, const char *fileName, DWORD line, ADDRESS_64 *addresses,
                                     DWORD *count)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug::GetSourceAddress",
                         Args().hex(flags).str(fileName).num(line).ptr(addresses).ptr(count), true, result)) {
        return result;
    }
    // A null array is accepted with a count of 0. Together with sReportSize a client can so ask
    // for the number first and call again with an array of that size.
    if (fileName == nullptr || count == nullptr || (addresses == nullptr && *count > 0)) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    const target::Program *program = advancedTarget(*m_session.attachedInstance()).program();
    std::vector<std::string> namesakes;
    const int module = program != nullptr ? program->findModule(fileName, &namesakes) : -1;
    // A name that fits several modules is an error rather than a guess. This comes before the
    // check for found addresses, which would otherwise report an ambiguous name as a line without
    // code.
    if (!namesakes.empty()) {
        *count = 0;
        return Session::fail(DUVALINK_E_BAD_ID, target::ambiguousModuleText(fileName, namesakes));
    }
    // Without a program the module is -1, so the null program is not dereferenced here.
    const std::vector<uint32_t> found =
        module >= 0 ? program->addressesOfLine(static_cast<uint32_t>(module), line) : std::vector<uint32_t>();
    if (found.empty()) {
        *count = 0;
        return Session::fail(S_FALSE, formatText(MSG_NO_CODE_AT_LINE, fileName, line));
    }
    // The capacity is saved because count is both input and output. With room for 2 and 3
    // addresses found, 2 are written and count becomes 2, or 3 with sReportSize.
    const DWORD capacity = *count;
    for (DWORD i = 0; i < capacity && i < found.size(); ++i) {
        addresses[i] = found[i];
    }
    // With sReportSize the caller learns how many there are, beyond its array too.
    *count = (flags & sReportSize) != 0 ? static_cast<DWORD>(found.size())
                                        : static_cast<DWORD>(std::min<size_t>(capacity, found.size()));
    return S_OK;
}

HRESULT DebugFacet::GetAddressSource(DWORD flags, ADDRESS_64 address, char *fileName, DWORD fileNameSize,
                                     DWORD *line)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug::GetAddressSource",
                         Args().hex(flags).hex(address).ptr(fileName).num(fileNameSize).ptr(line), true, result)) {
        return result;
    }
    if (fileName == nullptr || fileNameSize == 0 || line == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    Instance &instance = *m_session.attachedInstance();
    const target::Program *program = advancedTarget(instance).program();
    const target::LineEntry *row = program != nullptr ? program->lineAt(address) : nullptr;
    // A row can be found for an address inside a line's code; sExact accepts it only if the row
    // starts at the address itself. The module index is checked here because it is used to index
    // the modules below.
    if (row == nullptr || row->m_dwModule >= program->m_modules.size() ||
        ((flags & sExact) != 0 && row->m_dwAddress != address)) {
        return Session::fail(S_FALSE, formatText(MSG_NO_SOURCE, address));
    }
    const std::string path = program->m_modules[row->m_dwModule].fullPath();
    *line = row->m_dwLine;
    // A path longer than the buffer is cut with DUVALINK_S_SIZE, and the line number is valid in
    // that case too, as it has already been stored.
    return copyText(fileName, fileNameSize,
                    (flags & sAbsolutePath) != 0 ? downloadPath(path, instance.m_strWorkspace) : path);
}

HRESULT DebugFacet::ReadMemory(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, DWORD numMAUs, BYTE *data,
                               BYTE bytesPerMAU, BYTE *accessStatus)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter(
            "DuvalinkDebug::ReadMemory",
            Args().hex(accessFlags).num(memArea).hex(address).num(numMAUs).ptr(data).num(bytesPerMAU).ptr(accessStatus),
            true, result)) {
        return result;
    }
    if (data == nullptr && numMAUs > 0) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    if (!target::Memory::isArea(memArea)) {
        return Session::fail(DUVALINK_E_CAN_NOT_ACCESS, formatText(MSG_BAD_AREA, memArea));
    }
    // Memory is addressed in single bytes, so numMAUs is also the number of bytes that data must
    // hold.
    if (bytesPerMAU != 1) {
        return Session::fail(DUVALINK_E_SIZE, formatText(MSG_BAD_MAU, memArea, bytesPerMAU));
    }
    // If 3 of 4 units can be read, the call succeeds for a caller that passed accessStatus.
    // Without that array it fails, since the caller could not learn which unit is missing.
    target::Target &target = advancedTarget(*m_session.attachedInstance());
    // Some units reached: their status says which; none: the access failed.
    if (!target.memory().debugRead(address, numMAUs, data, accessStatus) &&
        (accessStatus == nullptr || std::find(accessStatus, accessStatus + numMAUs, target::Memory::STATUS_OK) ==
                                        accessStatus + numMAUs)) {
        return Session::fail(DUVALINK_E_CAN_NOT_ACCESS, formatText(MSG_NOT_ACCESSIBLE, address));
    }
    return S_OK;
}

HRESULT DebugFacet::WriteMemory(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, DWORD numMAUs,
                                const BYTE *data, BYTE bytesPerMAU, BYTE *accessStatus)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter(
            "DuvalinkDebug::WriteMemory",
            Args().hex(accessFlags).num(memArea).hex(address).num(numMAUs).ptr(data).num(bytesPerMAU).ptr(accessStatus),
            true, result)) {
        return result;
    }
    if (data == nullptr && numMAUs > 0) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    if (!target::Memory::isArea(memArea)) {
        return Session::fail(DUVALINK_E_CAN_NOT_ACCESS, formatText(MSG_BAD_AREA, memArea));
    }
    if (bytesPerMAU != 1) {
        return Session::fail(DUVALINK_E_SIZE, formatText(MSG_BAD_MAU, memArea, bytesPerMAU));
    }
    target::Target &target = advancedTarget(*m_session.attachedInstance());
    // The outcome is kept instead of being tested at once, because the CPU has to hear of the
    // change before any return.
    const bool isComplete = target.memory().debugWrite(address, numMAUs, data, accessStatus);
    // The whole range is reported even after a partial write, since some of its bytes may be new.
    // Without this the CPU would not be told that instructions it runs have been written over.
    target.cpu().codeChanged(address, numMAUs);
    // As in ReadMemory, a partial access fails only if no unit was reached or the caller gave no
    // array to see which ones were.
    if (!isComplete && (accessStatus == nullptr ||
                        std::find(accessStatus, accessStatus + numMAUs, target::Memory::STATUS_OK) ==
                            accessStatus + numMAUs)) {
        return Session::fail(DUVALINK_E_CAN_NOT_ACCESS, formatText(MSG_NOT_ACCESSIBLE, address));
    }
    return S_OK;
}

HRESULT DebugFacet::GetStatus(DWORD flags, SCPUStatus *status)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug::GetStatus", Args().hex(flags).ptr(status), true, result)) {
        return result;
    }
    if (status == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    target::Target &target = advancedTarget(*m_session.attachedInstance());
    // Clears the record so that the execution area and address read as 0 when the target still has
    // to be initialized, since they are not set in that state.
    std::memset(status, 0, sizeof(*status));
    // State and stop reason share one byte, so their values must use different bits.
    status->m_byStatus = static_cast<BYTE>(target.state() | ((flags & sWantStopReason) != 0 ? target.reason() : 0));
    if (target.state() != target::Target::STATE_MUST_INIT) {
        status->m_byExecArea = target::Memory::AREA_VIRTUAL;
        status->m_execAddress = target.pc();
    }
    return S_OK;
}

HRESULT DebugFacet::RunControl(DWORD flags, BYTE memArea, ADDRESS_64 address)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug::RunControl", Args().hex(flags).num(memArea).hex(address), true, result)) {
        return result;
    }
    return runRequest(*m_session.attachedInstance(), flags, memArea, address);
}

// Lets a running CPU go on for one slice, so a client that only polls GetStatus still sees the
// program advance. Call it once per request, as a second call would run another slice. An
// exception from the target becomes the last message as a warning and does not change the caller's
// result.
target::Target &DebugFacet::advancedTarget(Instance &instance)
{
    target::Target &target = instance.target();
    if (target.isRunning()) {
        target.advance(target.m_isSlowRun ? SLOW_SLICE : SLICE);
    }
    const std::string exception = target.takeException();
    if (!exception.empty()) {
        Simulator::instance().setLastMessage(DUVALINK_S_MSG_WARN, exception);
    }
    return target;
}

HRESULT DebugFacet::runRequest(Instance &instance, DWORD flags, BYTE memArea, ADDRESS_64 address)
{
    // The slice may stop the CPU, so the running checks below see the state after it.
    target::Target &target = advancedTarget(instance);
    struct Switch {
        DWORD mask;
        DWORD off;
        bool *state;
    };
    // Each mask covers an on and an off bit: with neither the switch keeps its state, with both
    // the request is refused. The switches take effect before the operation, so
    // rTargetHWConnectOff together with rRun first disconnects and then fails with
    // MSG_DISCONNECTED.
    const Switch switches[] = {
        {rPollingMask, rPollingOff, &target.m_isPollingOn},
        {rTristateMask, rTristateOff, &target.m_isTristate},
        {rTargetHWConnectMask, rTargetHWConnectOff, &target.m_isHWConnected},
    };
    for (const Switch &each : switches) {
        const DWORD bits = flags & each.mask;
        if (bits == each.mask) {
            return Session::fail(E_INVALIDARG, MSG_BAD_SWITCH);
        }
        if (bits != 0) {
            *each.state = bits != each.off;
        }
    }
    const DWORD operation = flags & rRunMask;
    switch (operation) {
    // A request without an operation is a valid way to change only the switches above.
    case rNothing:
        return S_OK;
    case rSnapshot:
        // The IDE redraws its views from the target; the simulator has none.
        return S_OK;
    case rDownload:
    case rDownloadNoCode: {
        std::vector<std::string> files;
        bool isCode = false;
        for (const DownloadFile &file : instance.m_ide->m_downloadList.m_files) {
            if (file.isInFullDownload()) {
                files.push_back(file.m_strPath);
                // One file that loads code is enough to make the whole download load code, while
                // rDownloadNoCode overrides this for all of them.
                isCode = isCode || file.m_isLoadCode;
            }
        }
        if (files.empty()) {
            return Session::fail(DUVALINK_E_ERROR, MSG_EMPTY_LIST);
        }
        // When none of the files loads code, the download loads symbols only.
        return downloadFiles(instance, files, operation == rDownload && isCode);
    }
    case rVerify: {
        if (!target.hasCode()) {
            return Session::fail(DUVALINK_E_NOT_AVAILABLE, MSG_NOTHING_TO_VERIFY);
        }
        std::string message;
        return target.verify(message) ? S_OK : Session::fail(DUVALINK_E_ERROR, message);
    }
    case rAttach:
        target.m_isAttached = true;
        return S_OK;
    case rDetach:
        target.m_isAttached = false;
        return S_OK;
    case rSlowRunOff:
    case rSlowRunOn: {
        const bool isOn = operation == rSlowRunOn;
        if (target.isRunning()) {
            return Session::fail(DUVALINK_E_NOT_AVAILABLE, MSG_SLOW_RUN_RUNNING);
        }
        // Asking for the mode that is already set changes nothing and is answered with S_FALSE,
        // not with an error.
        if (target.m_isSlowRun == isOn) {
            return S_FALSE;
        }
        target.m_isSlowRun = isOn;
        return S_OK;
    }
    case rStop:
        target.stop();
        return S_OK;
    // These operations share the checks that follow and are carried out by the second switch; the
    // others have returned by then. A new operation that moves the CPU has to be added to both
    // switches.
    case rReset:
    case rResetAndRun:
    case rRun:
    case rStepInst:
    case rStepOverInst:
    case rStepHigh:
    case rStepOverHigh:
    case rRunUntil:
    case rRunUntilReturn:
    case rGoto:
        break;
    default:
        return Session::fail(E_NOTIMPL, formatText(MSG_BAD_OPERATION, operation));
    }
    if (!target.hasCode()) {
        return Session::fail(DUVALINK_E_NOT_AVAILABLE, MSG_NO_PROGRAM);
    }
    if (target.m_isTristate || !target.m_isHWConnected) {
        return Session::fail(DUVALINK_E_NOT_AVAILABLE, MSG_DISCONNECTED);
    }
    // Only these three are accepted while the CPU runs: rRun then leaves it running and just waits
    // if asked to, and the resets start over from any state. Steps, goto and run-until need a CPU
    // at rest.
    if (target.isRunning() && operation != rRun && operation != rReset && operation != rResetAndRun) {
        return Session::fail(DUVALINK_E_NOT_AVAILABLE, MSG_CPU_RUNNING);
    }
    // Only these two operations use the address, so the others may pass anything in its place.
    if ((operation == rRunUntil || operation == rGoto) &&
        (!target::Memory::isArea(memArea) || !isInstruction(address))) {
        return Session::fail(E_INVALIDARG, formatText(MSG_NOT_INSTRUCTION, address, memArea));
    }
    switch (operation) {
    case rReset:
        instance.resetTarget();
        return S_OK;
    case rGoto:
        target.gotoAddress(address);
        return S_OK;
    case rResetAndRun:
        // The target reference from the top of the method is used again after the reset, so
        // resetTarget has to keep the same Target object.
        instance.resetTarget();
        target.start(target::Target::MODE_FREE);
        break;
    case rRun:
        // Starting again would replace the mode of a run in progress, so a running CPU is left as
        // it is.
        if (!target.isRunning()) {
            target.start(target::Target::MODE_FREE);
        }
        break;
    case rStepInst:
        target.start(target::Target::MODE_STEP_INST);
        break;
    case rStepOverInst:
        target.start(target::Target::MODE_STEP_OVER_INST);
        break;
    case rStepHigh:
        target.start(target::Target::MODE_STEP_LINE);
        break;
    case rStepOverHigh:
        target.start(target::Target::MODE_STEP_OVER_LINE);
        break;
    case rRunUntil:
        target.start(target::Target::MODE_UNTIL, address);
        break;
    case rRunUntilReturn:
        target.start(target::Target::MODE_RETURN);
        break;
    default:
        break;
    }
    // Reset and goto have returned above; only operations that leave the CPU running come here.
    return waitForStop(target, flags);
}

HRESULT DebugFacet::waitForStop(target::Target &target, DWORD flags)
{
    // Without this flag the call returns right after the start, and the CPU then advances slice by
    // slice in later calls through advancedTarget.
    if ((flags & rWaitForStop) == 0) {
        return S_OK;
    }
    const uint64_t slice = target.m_isSlowRun ? SLOW_SLICE : SLICE;
    // Ten seconds is the default and holds for any timeout bits that the switch does not name.
    const char *limitText = "10 s";
    uint64_t seconds = 10;
    switch (flags & rWaitTimeoutMask) {
    case rWaitTimeout1s:
        seconds = 1;
        limitText = "1 s";
        break;
    case rWaitTimeout100s:
        seconds = 100;
        limitText = "100 s";
        break;
    case rWaitTimeoutInf:
        // Zero stands for no limit and must be tested before the limited run, which would
        // otherwise get a budget of no cycles.
        seconds = 0;
        break;
    default:
        break;
    }
    {
        // The block ends the interrupt request with the run, on the timeout return as well.
        const InterruptRequest interrupt;
        if (seconds == 0) {
            target.runUntilStopped(slice, interrupt.stopRequest());
        } else if (!target.runFor(seconds * target.clock(), slice, interrupt.stopRequest())) {
            return Session::fail(DUVALINK_E_TIMEOUT, formatText(MSG_TIMEOUT, limitText));
        }
    }
    const std::string exception = target.takeException();
    if (!exception.empty()) {
        Simulator::instance().setLastMessage(DUVALINK_S_MSG_WARN, exception);
        // Unlike in advancedTarget, an exception met while waiting also shows in the result, as a
        // success code that tells the client to fetch the message.
        return DUVALINK_S_MSG_WARN;
    }
    return S_OK;
}

// Loads all files or none: the program is replaced only after every file has been read and the
// compiler has produced a program, so an earlier failure leaves the old one loaded.
HRESULT DebugFacet::downloadFiles(Instance &instance, const std::vector<std::string> &files, bool isCode)
{
    // Lives to the end of the method, so that one interrupt request covers both reading and
    // compiling.
    const InterruptRequest interrupt;
    std::vector<target::PartitionInput> partitions(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        std::string message;
        if (!readPartition(files[i], instance.m_strWorkspace, partitions[i], message, interrupt.stopRequest())) {
            // A failed read can have two causes: after an interrupt it is reported as a general
            // error, otherwise as a file not found.
            return Session::fail(interrupt.isStopped() ? DUVALINK_E_ERROR : DUVALINK_E_FILE_NOT_FOUND, message);
        }
    }
    // Must come before compile, which takes the options from the partitions.
    applyBuildOptions(instance.m_ide->m_project, partitions);
    target::CompileResult compiled = target::compile(partitions, target::Layout(), interrupt.stopRequest());
    // Tested before the null program, so that an interrupted build is reported as interrupted and
    // not as a failed compilation.
    if (compiled.m_isInterrupted) {
        return Session::fail(DUVALINK_E_ERROR, MSG_INTERRUPTED);
    }
    if (compiled.m_program == nullptr) {
        return Session::fail(DUVALINK_E_ERROR, diagnosticsText(compiled.m_diagnostics));
    }
    // With isCode false the download is for symbols only, although the files have been compiled in
    // full.
    instance.loadProgram(compiled.m_program, isCode);
    // The compiler's warnings become the IDE's message, as its build
    // output shows them; the download itself succeeded.
    if (compiled.count(target::Diagnostic::sevWarning) != 0) {
        Simulator::instance().setLastMessage(DUVALINK_S_MSG_WARN, diagnosticsText(compiled.m_diagnostics));
    }
    return S_OK;
}

HRESULT DebugFacet::GetInfo2(DWORD size, SDebugInfo2 *info)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug2::GetInfo2", Args().num(size).ptr(info), true, result)) {
        return result;
    }
    // A larger size is accepted, so a client may pass a longer record; only the fields known here
    // are written.
    if (info == nullptr || size < sizeof(SDebugInfo2)) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    info->m_byDefaultEndian = 0;
    info->m_byMemoryAccess = 0x3;  // read and write, not in real time
    info->m_byMemAreaCodeVirtual = target::Memory::AREA_VIRTUAL;
    info->m_byMemAreaCodePhysical = target::Memory::AREA_PHYSICAL;
    info->m_byMemAreaDataVirtual = target::Memory::AREA_VIRTUAL;
    info->m_byMemAreaDataPhysical = target::Memory::AREA_PHYSICAL;
    info->m_byMemAreaSFR = target::Memory::AREA_VIRTUAL;
    return S_OK;
}

HRESULT DebugFacet::WriteRunWaitRead(DWORD arg1, DWORD arg2, DWORD arg3, DWORD arg4)
{
    const LibraryLock lock;
    // The call goes straight to notImplemented, without enter and without a slice for the CPU.
    return m_session.notImplemented("DuvalinkDebug2::WriteRunWaitRead",
                                    Args().hex(arg1).hex(arg2).hex(arg3).hex(arg4));
}

HRESULT DebugFacet::Download(DWORD flags, char *fileName, DWORD fileNameSize, SDownloadConfig *config,
                             char *options, DWORD optionsSize)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    const DWORD action = flags & dActionMask;
    // Names are the client's input except for daGet, where the buffers are output.
    Args args;
    args.hex(flags);
    // The buffers may still be uninitialized in this case, so only their addresses go into the
    // arguments and not their contents.
    if (action == daGet) {
        args.ptr(fileName).num(fileNameSize).ptr(config).ptr(options).num(optionsSize);
    } else {
        // textOf gives terminated copies, because the client's buffers need not end with a NUL
        // inside their size.
        const std::string name = textOf(fileName, fileNameSize);
        const std::string option = textOf(options, optionsSize);
        args.str(fileName != nullptr && fileNameSize > 0 ? name.c_str() : nullptr)
            .num(fileNameSize)
            .ptr(config)
            .str(options != nullptr && optionsSize > 0 ? option.c_str() : nullptr)
            .num(optionsSize);
    }
    if (!m_session.enter("DuvalinkDebug2::Download", args, true, result)) {
        return result;
    }
    Instance &instance = *m_session.attachedInstance();
    // Called only for its effect: a running CPU gets its slice here as in the other requests, even
    // if the download then fails.
    advancedTarget(instance);
    const DWORD listBits = flags & dListMask;
    // Exactly one list has to be chosen; any other value of these bits is refused before an entry
    // is touched.
    if (listBits != dListMain && listBits != dListTarget) {
        return Session::fail(E_INVALIDARG, formatText(MSG_BAD_LIST, listBits));
    }
    DownloadList &downloadList =
        listBits == dListTarget ? instance.m_ide->m_targetDownloadList : instance.m_ide->m_downloadList;
    const std::vector<DownloadFile> &list = downloadList.m_files;
    const DWORD index = flags & dIndexMask;
    const std::string name = textOf(fileName, fileNameSize);
    switch (action) {
    case daDownload:
        if (name.empty()) {
            return Session::fail(E_INVALIDARG, MSG_NO_FILE_NAME);
        }
        // Downloads the named file directly, whether or not it is in a list, and always with its
        // code.
        return downloadFiles(instance, {name}, true);
    case daDLFromList: {
        const DownloadFile *found = nullptr;
        // A given name takes precedence over the index in the flags, which counts only when the
        // name is empty.
        if (!name.empty()) {
            for (const DownloadFile &entry : list) {
                // The names are compared as given first and then both resolved against the
                // workspace, so a relative name can match an entry stored with its full path. The
                // first matching entry wins.
                if (entry.m_strPath == name ||
                    downloadPath(entry.m_strPath, instance.m_strWorkspace) == downloadPath(name, instance.m_strWorkspace)) {
                    found = &entry;
                    break;
                }
            }
            if (found == nullptr) {
                return Session::fail(E_INVALIDARG, formatText(MSG_NO_ENTRY_NAMED, name.c_str()));
            }
        } else if (index < list.size()) {
            found = &list[index];
        } else {
            return Session::fail(E_INVALIDARG, formatText(MSG_NO_ENTRY, index));
        }
        return downloadFiles(instance, {found->m_strPath}, true);
    }
    case daAddToList: {
        if (name.empty()) {
            return Session::fail(E_INVALIDARG, MSG_NO_FILE_NAME);
        }
        DownloadFile file;
        file.m_strPath = name;
        file.m_strOptions = textOf(options, optionsSize);
        // Of the record, the list keeps what its options show: a file used in
        // a full download loads code and symbols, and the offsets given.
        const DWORD recordFlags = config != nullptr ? config->m_dwFlags : 0;
        // A single bit sets both fields. A missing record counts as flags of 0, so its entry is
        // listed but loads neither code nor symbols.
        file.m_isLoadCode = file.m_isLoadSymbols = (recordFlags & IN_FULL_DOWNLOAD) != 0;
        // A set bit proves that there is a record, since a null config gave flags of 0, so it is
        // read here without another check.
        if ((recordFlags & CODE_OFFSET_GIVEN) != 0) {
            file.m_dwCodeOffset = static_cast<DWORD>(config->m_codeOffset);
        }
        if ((recordFlags & SYMBOLS_OFFSET_GIVEN) != 0) {
            file.m_dwSymbolsOffset = static_cast<DWORD>(config->m_symbolsOffset);
        }
        downloadList.add(file);
        return S_OK;
    }
    case daGet: {
        // S_FALSE marks the end of the list without an error, so a client can count the index up
        // from 0 until it gets this answer.
        if (index >= list.size()) {
            return S_FALSE;
        }
        if (fileName == nullptr || fileNameSize == 0) {
            return Session::fail(E_INVALIDARG, MSG_NO_BUFFER_FOR_ENTRY);
        }
        // The length is checked on the name as it will be returned, with one byte for the
        // terminator: 12 characters need a buffer of at least 13.
        const std::string entryName = (flags & dAbsolutePath) != 0
                                          ? downloadPath(list[index].m_strPath, instance.m_strWorkspace)
                                          : list[index].m_strPath;
        // A cut name would name another file: the entry is answered whole or not at all.
        if (entryName.size() >= fileNameSize) {
            return Session::fail(DUVALINK_E_SIZE, formatText(MSG_ENTRY_TOO_LONG, fileNameSize, "file name", index));
        }
        // Options are left out when the caller gives no buffer for them. Both lengths are checked
        // before either text is written, so a call that fails for size leaves both buffers
        // unchanged.
        if (options != nullptr && optionsSize > 0 && list[index].m_strOptions.size() >= optionsSize) {
            return Session::fail(DUVALINK_E_SIZE, formatText(MSG_ENTRY_TOO_LONG, optionsSize, "options", index));
        }
        copyOut(fileName, fileNameSize, entryName);
        copyOut(options, optionsSize, list[index].m_strOptions);
        return S_OK;
    }
    case daRemove:
        return downloadList.remove(index) ? S_OK : S_FALSE;
    case daRemoveAll:
        downloadList.clear();
        return S_OK;
    default:
        return Session::fail(E_INVALIDARG, formatText(MSG_BAD_ACTION, action));
    }
}

HRESULT DebugFacet::Core(DWORD operation, DWORD index, char *buffer, DWORD size)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug2::Core", Args().num(operation).num(index).ptr(buffer).num(size), true,
                         result)) {
        return result;
    }
    if (buffer == nullptr || size == 0) {
        return Session::fail(E_INVALIDARG, MSG_NO_BUFFER);
    }
    bool isLaunch = true;
    DWORD core = index;
    switch (operation) {
    case CORE_LAUNCH:
        // This operation names the core by the number below it: index 0 launches core 1. The other
        // two operations take the index as the core itself.
        core = index + 1;
        break;
    case CORE_LAUNCH_PRIMARY_INDEXED:
        break;
    case CORE_INFO:
        isLaunch = false;
        break;
    default:
        return Session::fail(E_INVALIDARG, coreMessage(MSG_CORE_OPERATION, operation, 0));
    }
    Instance *primary = m_session.attachedInstance();
    // The first comparison catches the wrap in CORE_LAUNCH: index 0xFFFFFFFF plus 1 gives core 0,
    // which would otherwise pass as the primary core.
    if (core < index || core >= primary->m_dwNumCores) {
        return Session::fail(E_INVALIDARG, coreMessage(MSG_CORE_INDEX, index, primary->m_dwNumCores));
    }
    const std::string workspace = primary->coreWorkspace(core);
    // The query below holds bare pointers into these two strings, so both must outlive the search.
    const std::string host = primary->m_strHost;
    if (isLaunch) {
        InstanceRegistry &instances = Simulator::instance().instances();
        InstanceQuery query;
        query.m_pszHost = host.c_str();
        query.m_pszWorkspace = workspace.c_str();
        // A core whose workspace already has an instance on this host is not created again, so
        // launching it twice gives the same answer. CORE_INFO skips the block and only returns the
        // name.
        if (instances.findFirst(query) == nullptr) {
            instances.create(workspace, std::string(), host);
            instances.setCoreCount(*primary, primary->m_dwNumCores);
        }
    }
    std::snprintf(buffer, size, "%s", workspace.c_str());
    return S_OK;
}

HRESULT DebugFacet::CodeCacheOp(DWORD operation, ICodeCache *cache, DWORD memArea, DWORD param,
                                const char *fileName, const char *secondFileName)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug2::CodeCacheOp",
                         Args().hex(operation).ptr(cache).num(memArea).num(param).str(fileName).str(secondFileName),
                         true, result)) {
        return result;
    }
    Instance &instance = *m_session.attachedInstance();
    // The running CPU gets its slice before the operation, which then works on both the instance
    // and its target.
    return codeCacheOperation(instance, advancedTarget(instance), operation, cache, memArea, fileName,
                              secondFileName);
}

HRESULT DebugFacet::StackUsage(DWORD operation, SStackUsage *usage)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug2::StackUsage", Args().num(operation).ptr(usage), true, result)) {
        return result;
    }
    // A server older than the operation does not know it.
    if ((m_session.serverVersion() & 0xFFFFFF) < StackUsageMeter::SERVER_VERSION) {
        return E_NOTIMPL;
    }
    if (usage == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    Instance &instance = *m_session.attachedInstance();
    // The record is passed on by reference, which is why a null pointer has to be refused first.
    return StackUsageMeter::request(instance, advancedTarget(instance), operation, *usage);
}

}  // namespace duvasim
