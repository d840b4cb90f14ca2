/*
 * Answers queries about the loaded program and the simulated processor: the type of an expression,
 * the tree of peripheral registers and their values, disassembly by source line or by address, and
 * the core registers. The queries that return an object set the caller's pointer to null once it
 * is known to be usable, and store a finished object there only on success; its one initial
 * reference passes to the caller. The handles in the register tree are the ones that sfrValue
 * accepts, and both disassembly queries build their lines with addLine.
 */
#include "eclipse/plugindata.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "eclipse/objects.h"
#include "eclipse/symbols.h"
#include "instance.h"
#include "session.h"
#include "target/disassembler.h"
#include "target/evaluator.h"
#include "target/target.h"

namespace duvasim {
namespace eclipse {

namespace {

const char MSG_NO_PROGRAM[] = "No program is downloaded.";
const char MSG_NULL_ARGUMENT[] = "A required argument is null.";
const char MSG_NO_MODULE[] = "No source file '%s' in the program.";
const char MSG_BAD_LINES[] = "The number of lines must be positive.";
const char MSG_BAD_SFR_HANDLE[] = "No peripheral register has the handle %u.";
const char MSG_BAD_SFR_ACCESS[] = "The access flags 0x%X neither read nor write.";
const char MSG_BAD_REGISTER_INDEX[] = "Register index %d is out of range (0 to %u).";
const char CPU_NAME[] = "DuvaSim32";

// The pattern must hold one %s and no other conversion. The buffer has room for the whole pattern,
// the text and the terminator, so the result is not cut.
std::string format(const char *pattern, const std::string &text)
{
    std::vector<char> buffer(std::strlen(pattern) + text.size() + 1);
    std::snprintf(buffer.data(), buffer.size(), pattern, text.c_str());
    return buffer.data();
}

// The arguments must match the pattern's conversions in number and type, which is why callers cast
// a DWORD to unsigned for %u and %X. A result longer than 159 characters is cut.
template <class... Numbers>
std::string formatNumbers(const char *pattern, Numbers... numbers)
{
    char buffer[160];
    std::snprintf(buffer, sizeof(buffer), pattern, numbers...);
    return buffer;
}

// Copies text into a caller's buffer of size bytes, cut and terminated; a
// planned faulty answer fills the whole buffer with no terminator instead.
void copyText(const std::string &text, char *buffer, size_t size)
{
    // Comes before the planned faulty answer is asked for, so a call with nowhere to write does
    // not use it up.
    if (buffer == nullptr || size == 0) {
        return;
    }
    if (Simulator::instance().takeFillNextTextBuffer()) {
        // The text goes over the filling: pc in a buffer of 8 bytes becomes pc######.
        std::memset(buffer, '#', size);
        std::memcpy(buffer, text.data(), std::min(text.size(), size));
        return;
    }
    // One byte is kept for the terminator: ten characters into a buffer of 4 bytes leave three and
    // a zero.
    const size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// Null both without an attached instance and without a program, so callers have one case to
// handle.
const target::Program *loadedProgram(Session &session)
{
    Instance *instance = session.attachedInstance();
    return instance != nullptr ? instance->target().program() : nullptr;
}

// Fills only what follows from the type; name, scope and address are left to the caller. The
// dimension is 0 for anything but an array.
void describeType(VariableObject &variable, const target::TypeInfo &type)
{
    variable.m_strTypeName = type.m_strName;
    variable.m_aSize = type.m_dwSize;
    variable.m_eType = variableKind(type);
    variable.m_dwArrayDimension = type.m_eKind == target::tkArray ? type.m_dwCount : 0;
}

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::string();
    }
    // The second search cannot fail, because first has already found a character to keep. For a+b
    // with one space on each side, first is 1 and the last position is 3, which gives a length of
    // 3.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A member's expression: a.b for a plain access path, (e).b for the rest.
std::string memberExpression(const std::string &expression, const std::string &member)
{
    // The parentheses keep the meaning: *p becomes (*p).x, whereas *p.x would apply the star to
    // p.x. An index with an operator, as in a[i+1], gets them too, which changes nothing.
    const bool isPath = std::all_of(expression.begin(), expression.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.' || c == '[' || c == ']';
    });
    return (isPath ? expression : "(" + expression + ")") + "." + member;
}

// Both getters point to members of this object, so what they return goes with its last Release.
class ExpressionTypeObject final : public RootObject<solvane::IExpressionType> {
public:
    solvane::IVariable *Expression() override { return &m_expression; }
    solvane::IVariables *Children() override { return &m_children; }

    VariableObject m_expression;
    List<solvane::IVariable, VariableObject> m_children;
};

// The file and function names are copies that addLine makes. The branch answers come straight from
// m_flow, the disassembler's result for the same instruction.
class DisassemblyLineObject final : public solvane::IDisassemblyLine {
public:
    ADDRESS_64 Address() override { return m_aAddress; }
    const char *OpCode() override { return m_strOpCode.c_str(); }
    const char *OpCodeArgs() override { return m_strArgs.c_str(); }
    const char *FileName() override { return m_strFileName.c_str(); }
    DWORD LineNumber() override { return m_dwLine; }
    const char *FunctionName() override { return m_strFunction.c_str(); }
    ADDRESS_64 FunctionOffset() override { return m_aFunctionOffset; }
    bool IsBranch() override { return m_flow.m_isBranch; }
    bool IsCall() override { return m_flow.m_isCall; }
    bool IsIndirect() override { return m_flow.m_isIndirect; }
    bool IsConditional() override { return m_flow.m_isConditional; }
    BYTE Length() override { return static_cast<BYTE>(target::INSTRUCTION_SIZE); }
    ADDRESS_64 BranchTarget() override { return m_flow.m_dwBranchTarget; }

    ADDRESS_64 m_aAddress = 0;
    std::string m_strOpCode;
    std::string m_strArgs;
    std::string m_strFileName;
    DWORD m_dwLine = 0;
    std::string m_strFunction;
    ADDRESS_64 m_aFunctionOffset = 0;
    target::DisassembledInstruction m_flow;
};

class DisassemblyBlockObject final : public RootObject<solvane::IDisassemblyBlock> {
public:
    solvane::IDisassemblyLines *Lines() override { return &m_lines; }

    List<solvane::IDisassemblyLine, DisassemblyLineObject> m_lines;
};

// One named value of a register. The constructor copies both texts, so its arguments need not
// outlive it.
class ValueMapObject final : public solvane::ISFRValueMap {
public:
    ValueMapObject(const char *text, DWORD value, const char *description)
        : m_strText(text), m_dwValue(value), m_strDescription(description)
    {
    }
    const char *String() override { return m_strText.c_str(); }
    DWORD Value() override { return m_dwValue; }
    const char *Description() override { return m_strDescription.c_str(); }

    std::string m_strText;
    DWORD m_dwValue;
    std::string m_strDescription;
};

// Serves both as a peripheral group and as a register within one. A group keeps handle 0, which
// registerOfHandle refuses, so HasValue is false for it and its registers are found in m_children.
class SFRObject final : public solvane::ISFR {
public:
    DWORD Handle() override { return m_dwHandle; }
    bool HasValue() override { return m_dwHandle != 0; }
    const char *Name() override { return m_strName.c_str(); }
    DWORD BitSize() override { return m_dwBitSize; }
    DWORD Properties() override { return m_dwProperties; }
    solvane::ISFRValueMaps *ValueMaps() override { return &m_valueMaps; }
    solvane::ISFRs *SFRs() override { return &m_children; }
    const char *Description() override { return m_strDescription.c_str(); }
    ADDRESS_64 Address() override { return m_aAddress; }
    DWORD BitOffset() override { return 0; }

    DWORD m_dwHandle = 0;
    std::string m_strName;
    DWORD m_dwBitSize = 0;
    DWORD m_dwProperties = 0;
    std::string m_strDescription;
    ADDRESS_64 m_aAddress = 0;
    List<solvane::ISFRValueMap, ValueMapObject> m_valueMaps;
    List<solvane::ISFR, SFRObject> m_children;
};

class CPUSFRObject final : public RootObject<solvane::ICPUSFR> {
public:
    const char *CPUName() override { return CPU_NAME; }
    solvane::ISFRs *SFRs() override { return &m_groups; }
    const char *Property(const char *name) override
    {
        // The name is compared exactly, case included. Null or any other name gets an empty
        // string, not a null pointer.
        if (name != nullptr && std::strcmp(name, "Endianness") == 0) {
            return "little";
        }
        return "";
    }

    List<solvane::ISFR, SFRObject> m_groups;
};

// The peripheral (the part of the name before '_') and what its register does.
struct SFRDescription {
    const char *m_pszRegister;
    const char *m_pszPeripheral;
    const char *m_pszText;
};

// Adds texts to registers but does not decide which ones exist: a register of the simulator's
// table without a row here still enters the tree, with empty descriptions.
const SFRDescription SFR_DESCRIPTIONS[] = {
    {"TIMER_CTRL", "Timer", "Timer control: 0 stopped, 1 running"},
    {"TIMER_COUNT", "Timer", "Timer counter"},
    {"TIMER_RELOAD", "Timer", "Value the counter reloads with"},
    {"GPIO_DIR", "General purpose I/O", "Pin directions, 1 output"},
    {"GPIO_OUT", "General purpose I/O", "Output pin levels"},
    {"GPIO_IN", "General purpose I/O", "Input pin levels"},
    {"UART_DATA", "Serial port", "Byte received or to send"},
    {"UART_STATUS", "Serial port", "Serial port status"},
    {"UART_BAUD", "Serial port", "Baud rate divisor"},
};

// Returns the register's text and hands the peripheral's back through the second parameter, which
// is cleared when no row matches so that no earlier value remains in it.
std::string describePeripheralRegister(const std::string &name, std::string &peripheral)
{
    for (const SFRDescription &each : SFR_DESCRIPTIONS) {
        if (name == each.m_pszRegister) {
            peripheral = each.m_pszPeripheral;
            return each.m_pszText;
        }
    }
    peripheral.clear();
    return std::string();
}

// Handles number the registers of the simulator's table from 1.
const target::PeripheralRegister *registerOfHandle(DWORD handle)
{
    const std::vector<target::PeripheralRegister> &registers = target::peripheralRegisters();
    // Handle 1 is registers[0], and 0 is refused before the subtraction could wrap. getCPUSFR
    // numbers the registers in the same order, so the two must change together.
    return handle >= 1 && handle <= registers.size() ? &registers[handle - 1] : nullptr;
}

// r0 .. r15, then pc and psw: the indices of the evaluator's register names.
const char *const REGISTER_NAMES[] = {"r0", "r1", "r2",  "r3",  "r4",  "r5",  "r6", "r7",  "r8",
                                      "r9", "r10", "r11", "r12", "r13", "r14", "r15", "pc", "psw"};
// Sixteen numbered registers plus pc and psw make 18, so valid indices run from 0 to 17. A name
// added to the table also changes the count that getInfo reports and the range that
// getRegisterInfo accepts.
constexpr DWORD NUM_REGISTERS = sizeof(REGISTER_NAMES) / sizeof(REGISTER_NAMES[0]);

// The address must lie inside the program's code with a whole instruction behind it, since it
// indexes m_code without a check here.
void addLine(DisassemblyBlockObject &block, const target::Program &program, uint32_t address, DWORD flags)
{
    // The symbol setting is one value under dfSymMask, not separate bits, so it is compared after
    // masking. Any value but the two tested gives text without symbols.
    const target::ESymbolMode symbols =
        (flags & solvane::DuvalinkEclipse::dfSymMask) == solvane::DuvalinkEclipse::dfSymSymbols ? target::symNames
        : (flags & solvane::DuvalinkEclipse::dfSymMask) == solvane::DuvalinkEclipse::dfSymSymbolsAndValues
            ? target::symNamesAndValues
            : target::symNone;
    auto line = std::make_unique<DisassemblyLineObject>();
    line->m_aAddress = address;
    const target::Instruction instruction =
        target::decode(&program.m_code[address - program.m_layout.m_dwCodeBase]);
    line->m_flow = target::disassemble(instruction, &program, symbols);
    line->m_strOpCode = line->m_flow.m_strOpCode;
    line->m_strArgs = line->m_flow.m_strArgs;
    if (const target::LineEntry *row = program.lineAt(address)) {
        if (row->m_dwModule < program.m_modules.size()) {
            line->m_strFileName = program.m_modules[row->m_dwModule].fullPath();
        }
        line->m_dwLine = row->m_dwLine;
    }
    // The offset counts from the start of the function: address 0x118 in a function at 0x100 gives
    // 0x18. Outside any function the name stays empty and the offset 0.
    if (const target::Function *function = program.functionAt(address)) {
        line->m_strFunction = function->m_strName;
        line->m_aFunctionOffset = address - function->m_dwLow;
    }
    block.m_lines.add(std::move(line));
}

}  // namespace

// The request is kept in the Simulator, not in a session, so it meets the next copyText call that
// has a buffer, whichever session makes it.
void fillNextTextBuffer()
{
    Simulator::instance().fillNextTextBuffer();
}

HRESULT getExpressionType(Session &session, DWORD, const char *expression, solvane::IExpressionType **type)
{
    if (expression == nullptr || type == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    *type = nullptr;
    Instance *instance = session.attachedInstance();
    target::Target &target = instance->target();
    const target::Program *program = target.program();
    if (program == nullptr) {
        return Session::fail(DUVALINK_E_NOT_AVAILABLE, MSG_NO_PROGRAM);
    }
    const std::string text = trimmed(expression);
    target::ExpressionShape shape;
    std::string reason;
    // An expression that cannot be described, or one of type void, does not count as a failed
    // call: the answer is S_FALSE with a null object, and reason is dropped.
    if (!target.evaluator().describe(text, shape, reason) || shape.m_type.m_eKind == target::tkVoid) {
        return S_FALSE;
    }
    std::string scope;
    // A local is given the function at the current pc as its scope. Other expressions keep an
    // empty scope.
    if (shape.m_isLocal) {
        if (const target::Function *function = program->functionAt(target.pc())) {
            scope = function->m_strName;
        }
    }
    auto object = std::make_unique<ExpressionTypeObject>();
    VariableObject &variable = object->m_expression;
    variable.m_strName = text;
    variable.m_strQualifiedName = text;
    variable.m_strScope = scope;
    variable.m_aAddress = shape.m_dwAddress;
    describeType(variable, shape.m_type);
    if (shape.m_type.m_eKind == target::tkStruct || shape.m_type.m_eKind == target::tkUnion) {
        // m_memberTypes runs parallel to m_members, so one index serves both. Children go one
        // level deep; the members of a nested struct need another query with the child's qualified
        // name.
        for (size_t i = 0; i < shape.m_type.m_members.size(); ++i) {
            const target::Member &member = shape.m_type.m_members[i];
            auto child = std::make_unique<VariableObject>();
            child->m_strName = member.m_strName;
            child->m_strQualifiedName = memberExpression(text, member.m_strName);
            child->m_strScope = scope;
            // In a struct at 0x200 a member at offset 8 gets 0x208. Without an address for the
            // whole, the member gets 0 and not its bare offset.
            child->m_aAddress = shape.m_hasAddress ? shape.m_dwAddress + member.m_dwOffset : 0;
            describeType(*child, shape.m_memberTypes[i]);
            // A bit size of 0 marks an ordinary member; a bit field also gets a type built from
            // the member and its declared type.
            if (member.m_dwBitSize != 0) {
                child->m_type = bitFieldType(member, shape.m_memberTypes[i]);
            }
            object->m_children.add(std::move(child));
        }
    }
    *type = object.release();
    return S_OK;
}

HRESULT getCPUSFR(Session &, DWORD flags, solvane::ICPUSFR **sfrs)
{
    if (sfrs == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    *sfrs = nullptr;
    // The simulator describes its peripheral registers only; core registers
    // and memory areas have no tree.
    if (flags != 0 && (flags & solvane::DuvalinkEclipse::gcsSFRs) == 0) {
        return S_FALSE;
    }
    auto root = std::make_unique<CPUSFRObject>();
    SFRObject *group = nullptr;
    DWORD handle = 0;
    for (const target::PeripheralRegister &each : target::peripheralRegisters()) {
        // Counts on across the groups, so handle n is entry n - 1 of the table, as
        // registerOfHandle expects.
        ++handle;
        std::string peripheral;
        const std::string description = describePeripheralRegister(each.m_pszName, peripheral);
        // TIMER_CTRL gives the group TIMER. Without an underscore find returns npos, and the whole
        // name becomes the group.
        const std::string groupName = std::string(each.m_pszName).substr(0, std::string(each.m_pszName).find('_'));
        // Only the latest group is compared, so the registers of one peripheral must be neighbours
        // in the table; otherwise a second group of the same name appears.
        if (group == nullptr || group->m_strName != groupName) {
            auto added = std::make_unique<SFRObject>();
            added->m_strName = groupName;
            added->m_strDescription = peripheral;
            added->m_aAddress = each.m_dwAddress;
            // The pointer survives later additions: the list holds its items through unique_ptr,
            // so growing moves the pointers and not the objects.
            group = &root->m_groups.add(std::move(added));
        }
        auto sfr = std::make_unique<SFRObject>();
        sfr->m_dwHandle = handle;
        sfr->m_strName = each.m_pszName;
        sfr->m_dwBitSize = each.m_dwSize * 8;
        sfr->m_dwProperties = solvane::ISFR::pRead | solvane::ISFR::pWrite;
        sfr->m_strDescription = description;
        sfr->m_aAddress = each.m_dwAddress;
        if (std::strcmp(each.m_pszName, "TIMER_CTRL") == 0) {
            sfr->m_valueMaps.add(std::make_unique<ValueMapObject>("STOP", 0, "Timer stopped"));
            sfr->m_valueMaps.add(std::make_unique<ValueMapObject>("RUN", 1, "Timer running"));
        }
        group->m_children.add(std::move(sfr));
    }
    *sfrs = root.release();
    return S_OK;
}

HRESULT sfrValue(Session &session, DWORD flags, DWORD handle, SValue *value, char *errorText, DWORD errorTextSize)
{
    const bool wantsText = errorText != nullptr && (flags & solvane::DuvalinkEclipse::svErrorInfo) != 0;
    // Sends one message to two places: to Session::fail, and to the caller's buffer if there is
    // one and the flags ask for it.
    auto refuse = [&](HRESULT code, const std::string &message) {
        if (wantsText) {
            copyText(message, errorText, errorTextSize);
        }
        return Session::fail(code, message);
    };
    if (value == nullptr) {
        return refuse(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    const target::PeripheralRegister *sfr = registerOfHandle(handle);
    if (sfr == nullptr) {
        return refuse(DUVALINK_E_BAD_ID, formatNumbers(MSG_BAD_SFR_HANDLE, static_cast<unsigned>(handle)));
    }
    // The mask drops flags that do not concern the access, such as svErrorInfo, so 0 means that
    // neither a read nor a write was asked for.
    const DWORD access = flags & solvane::DuvalinkEclipse::svWriteThenRead;
    if (access == 0) {
        return refuse(E_INVALIDARG, formatNumbers(MSG_BAD_SFR_ACCESS, static_cast<unsigned>(flags)));
    }
    target::Memory &memory = session.attachedInstance()->target().memory();
    // The write must come first, because the read clears value and with it the bytes to be
    // written. With both flags the caller gets back what a read finds after the write.
    if ((access & solvane::DuvalinkEclipse::svWrite) != 0) {
        memory.debugWrite(sfr->m_dwAddress, sfr->m_dwSize, value->m_abyBytes, nullptr);
    }
    if ((access & solvane::DuvalinkEclipse::svRead) != 0) {
        // debugRead is given only the register's size to fill, so clearing the whole value keeps
        // the caller's old bytes out of the rest.
        std::memset(value, 0, sizeof(SValue));
        memory.debugRead(sfr->m_dwAddress, sfr->m_dwSize, value->m_abyBytes, nullptr);
    }
    // Success leaves an empty message, so older text in the buffer is not taken for an error. This
    // bypasses copyText, so a planned faulty answer waits for a real text.
    if (wantsText && errorTextSize > 0) {
        errorText[0] = '\0';
    }
    return S_OK;
}

HRESULT getDisassemblySrc(Session &session, DWORD flags, const char *fileName, int lineNumber, int numLines,
                          solvane::IDisassemblyBlock **block)
{
    if (fileName == nullptr || block == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    *block = nullptr;
    const target::Program *program = loadedProgram(session);
    if (program == nullptr) {
        return Session::fail(DUVALINK_E_NOT_AVAILABLE, MSG_NO_PROGRAM);
    }
    std::vector<std::string> namesakes;
    const int module = program->findModule(fileName, &namesakes);
    // Tested before the module number, so that an ambiguous name gets its own message and not the
    // one for an unknown file.
    if (!namesakes.empty()) {
        return Session::fail(DUVALINK_E_BAD_ID, target::ambiguousModuleText(fileName, namesakes));
    }
    if (module < 0) {
        return Session::fail(DUVALINK_E_FILE_NOT_FOUND, format(MSG_NO_MODULE, fileName));
    }
    if (numLines <= 0) {
        return Session::fail(E_INVALIDARG, MSG_BAD_LINES);
    }
    const int64_t first = lineNumber;
    const int64_t last = first + numLines;
    // Every row of the lines owns the code up to the next row.
    std::vector<uint32_t> addresses;
    const uint32_t codeEnd = program->m_layout.m_dwCodeBase + static_cast<uint32_t>(program->m_code.size());
    for (size_t i = 0; i < program->m_lines.size(); ++i) {
        const target::LineEntry &row = program->m_lines[i];
        if (row.m_dwModule != static_cast<uint32_t>(module) || row.m_dwLine < first || row.m_dwLine >= last) {
            continue;
        }
        // Relies on m_lines being in address order. The next row ends the range even if it belongs
        // to another module, and the last row runs to the end of the code. Of two rows at the same
        // address the first gets an empty range.
        const uint32_t end = i + 1 < program->m_lines.size() ? program->m_lines[i + 1].m_dwAddress : codeEnd;
        for (uint32_t address = row.m_dwAddress; address < end; address += target::INSTRUCTION_SIZE) {
            if (target::holdsInstruction(*program, address)) {
                addresses.push_back(address);
            }
        }
    }
    // The rows of a line may be scattered over the code, so the addresses are put in order here.
    // unique removes only neighbouring duplicates and so needs the sorting first.
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    auto object = std::make_unique<DisassemblyBlockObject>();
    for (uint32_t address : addresses) {
        addLine(*object, *program, address, flags);
    }
    *block = object.release();
    return S_OK;
}

HRESULT getDisassemblyAdr(Session &session, DWORD flags, BYTE, ADDRESS_64 startAddress, ADDRESS_64 numMAUs,
                          solvane::IDisassemblyBlock **block)
{
    if (block == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    *block = nullptr;
    const target::Program *program = loadedProgram(session);
    if (program == nullptr) {
        return Session::fail(DUVALINK_E_NOT_AVAILABLE, MSG_NO_PROGRAM);
    }
    auto object = std::make_unique<DisassemblyBlockObject>();
    const uint64_t base = program->m_layout.m_dwCodeBase;
    const uint64_t codeEnd = base + program->m_code.size();
    // The end is cut to the end of the code, so a start beyond it gives an empty block and S_OK,
    // not an error.
    const uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(startAddress) + numMAUs, codeEnd);
    // A start inside an instruction shows that whole instruction.
    uint64_t address = startAddress < base ? base : startAddress - (startAddress - base) % target::INSTRUCTION_SIZE;
    for (; address < end; address += target::INSTRUCTION_SIZE) {
        addLine(*object, *program, static_cast<uint32_t>(address), flags);
    }
    *block = object.release();
    return S_OK;
}

HRESULT getRegisterInfo(Session &, DWORD, int registerIndex, solvane::SRegisterInfo *info)
{
    if (info == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    if (registerIndex < 0 || static_cast<DWORD>(registerIndex) >= NUM_REGISTERS) {
        return Session::fail(E_INVALIDARG,
                             formatNumbers(MSG_BAD_REGISTER_INDEX, registerIndex, static_cast<unsigned>(NUM_REGISTERS - 1)));
    }
    // Going through copyText cuts the name to the field and lets a planned faulty answer take
    // effect here as well.
    copyText(REGISTER_NAMES[registerIndex], info->m_szRegName, sizeof(info->m_szRegName));
    info->m_Type.m_byType = SType::tUnsigned;
    info->m_Type.m_byBitSize = 32;
    return S_OK;
}

HRESULT getInfo(Session &, DWORD, solvane::SInfo *info)
{
    if (info == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    // Bounds the indices for getRegisterInfo, which accepts 0 up to this count less one.
    info->m_dwNumRegisters = NUM_REGISTERS;
    return S_OK;
}

}  // namespace eclipse
}  // namespace duvasim
