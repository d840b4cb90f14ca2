// The data operations of DuvalinkDebug2: breakpoints, registers, typed
// values, expressions and batch access.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "debugfacet.h"
#include "librarylock.h"
#include "session.h"
#include "target/evaluator.h"
#include "target/target.h"
#include "simtext.h"

namespace duvasim {

namespace {

const char MSG_NULL_ARGUMENT[] = "A required argument is null.";
const char MSG_NO_PROGRAM[] = "No program is downloaded.";
// The formats from here on must agree in number and order of conversions with the arguments passed
// to formatText at their uses.
const char MSG_NO_SYMBOL[] = "Symbol '%s' not found.";
const char MSG_NO_CODE_AT_LINE[] = "No code at %s:%u.";
const char MSG_BAD_AREA[] = "Memory area %u is not accessible.";
const char MSG_NOT_CODE[] = "Address 0x%08X holds no instruction; a software breakpoint can not be set there.";
const char MSG_BAD_KIND[] = "Unknown breakpoint location kind %u.";
const char MSG_SET_ALL[] = "Breakpoints can not be set all at once.";
const char MSG_NO_REGISTER[] = "Register '%s' does not exist.";
const char MSG_REGISTER_RUNNING[] = "Registers can not be accessed while the CPU runs.";
const char MSG_REGISTER_SIZE[] = "Register '%s' has %u bits, not %u.";
const char MSG_VALUE_SIZE[] = "Values of %u bits do not fit.";
const char MSG_BAD_TYPE[] = "Type code %u can not be read or written.";
const char MSG_VALUE_ACCESS[] = "Memory at 0x%08X can not be accessed.";
const char MSG_PC[] = "The PC can only hold the address of an instruction.";
const char MSG_BATCH_SIZE[] = "Batch item %u has a size of %u bytes; 1 to 8 are allowed.";
const char MSG_TEXT_TOO_LONG[] = "The value text does not fit its buffer.";
// The condition goes between this half and the next by string concatenation rather than through
// formatText, so neither half has a conversion.
const char MSG_BAD_CONDITION[] = "The breakpoint condition '";
const char MSG_BAD_CONDITION_REASON[] = "' is not valid: ";

void copyOut(char *buffer, DWORD size, const std::string &text)
{
    // A caller may pass no buffer. Longer text is cut and still terminated: a size of 4 turns
    // "hello" into "hel".
    if (buffer != nullptr && size > 0) {
        std::snprintf(buffer, size, "%s", text.c_str());
    }
}

bool isInstruction(ADDRESS_64 address)
{
    // An address below CODE_BASE wraps to a large unsigned offset, so the one comparison covers
    // both ends of the range. The test is of range and alignment alone; it does not look at the
    // memory's content.
    const uint32_t offset = address - target::Memory::CODE_BASE;
    return offset < target::Memory::CODE_SIZE && offset % target::INSTRUCTION_SIZE == 0;
}

// The bytes of a hardware breakpoint's size field; 0 for the default.
uint32_t hardwareSize(DWORD flags)
{
    switch (flags & DuvalinkDebug::bHW_SizeMask) {
    case DuvalinkDebug::bHW_Size1:
        return 1;
    case DuvalinkDebug::bHW_Size2:
        return 2;
    case DuvalinkDebug::bHW_Size4:
        return 4;
    case DuvalinkDebug::bHW_Size8:
        return 8;
    default:
        return 0;
    }
}

// Evaluation failures that come from memory are access failures; the rest
// are expressions that could not be evaluated.
HRESULT evaluationFailure(const std::string &reason)
{
    // This relies on the wording of the evaluator's messages: the 9 characters compared are the
    // whole of "Memory at". Rewording that message would turn an access failure into
    // DUVALINK_E_BAD_ID.
    return reason.compare(0, 9, "Memory at") == 0 ? DUVALINK_E_CAN_NOT_ACCESS : DUVALINK_E_BAD_ID;
}

// Pairs the raw 64 bits with the caller's type; no conversion or range check takes place.
target::TypedValue typedOf(const SValue &value, const SType &type)
{
    target::TypedValue typed;
    typed.m_byType = type.m_byType;
    typed.m_byBitSize = type.m_byBitSize;
    typed.m_qwBits = value.m_qwValue;
    return typed;
}

}  // namespace

HRESULT DebugFacet::SetBreakpoint(DWORD flags, BYTE memArea, ADDRESS_64 address, const char *name,
                                  DWORD lineOrValue)
{
    // The lock is taken before the session is looked at and is held until the return, as in the
    // other DebugFacet methods here.
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug::SetBreakpoint",
                         Args().hex(flags).num(memArea).hex(address).str(name).num(lineOrValue), true, result)) {
        return result;
    }
    // A count of 0 and a null condition make this the unconditional form of SetBreakpointCond.
    return breakpointRequest(flags, memArea, address, name, lineOrValue, 0, nullptr);
}

HRESULT DebugFacet::SetBreakpointCond(DWORD flags, BYTE memArea, ADDRESS_64 address, const char *name,
                                      DWORD lineOrValue, DWORD conditionCount, const char *condition)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter(
            "DuvalinkDebug2::SetBreakpointCond",
            Args().hex(flags).num(memArea).hex(address).str(name).num(lineOrValue).num(conditionCount).str(condition),
            true, result)) {
        return result;
    }
    return breakpointRequest(flags, memArea, address, name, lineOrValue, conditionCount, condition);
}

// Does the work of both set methods, whose call to m_session.enter must have succeeded because the
// attached instance is used at once. The flags are read in a fixed order: bReapply wins over
// everything, then bAll, and only then is a location worked out. That location decides between a
// data breakpoint and one or more code breakpoints, and each branch then applies the same action
// field.
HRESULT DebugFacet::breakpointRequest(DWORD flags, BYTE memArea, ADDRESS_64 address, const char *name,
                                      DWORD lineOrValue, DWORD conditionCount, const char *condition)
{
    target::Target &target = advancedTarget(*m_session.attachedInstance());
    const bool isHardware = (flags & bHW) != 0;
    // The action's own bits; bAll and bReapply share the field's upper bits.
    const DWORD action = flags & (bClear | bEnable);
    if ((flags & bReapply) != 0) {
        target.reapplyBreakpoints();
        return S_OK;
    }
    if ((flags & bAll) != 0) {
        // Acting on all needs no location, so the remaining arguments are ignored. Setting does
        // need one and is refused. The hardware flag chooses which group is affected.
        switch (action) {
        case bClear:
            target.clearAllBreakpoints(isHardware);
            return S_OK;
        case bEnable:
        case bDisable:
            target.enableAllBreakpoints(isHardware, action == bEnable);
            return S_OK;
        default:
            return Session::fail(E_INVALIDARG, MSG_SET_ALL);
        }
    }
    // Where: an instruction, or (hardware only) data with its natural size.
    const target::Program *program = target.program();
    bool isData = false;
    uint32_t dataSize = 1;
    uint32_t placed = 0;
    // A source line binds to each place with code on it.
    std::vector<uint32_t> linePlaces;
    target::CodeBreakpoint::EPlace place = target::CodeBreakpoint::PLACE_ADDRESS;
    switch (flags & bAddrMask) {
    case bAddress:
        if (!target::Memory::isArea(memArea)) {
            return Session::fail(DUVALINK_E_BAD_ID, formatText(MSG_BAD_AREA, memArea));
        }
        // A hardware breakpoint on an address outside code watches data. A software one stays a
        // code breakpoint here and is refused by the instruction check further down.
        isData = isHardware && !isInstruction(address);
        break;
    case bSymbol: {
        if (name == nullptr || program == nullptr) {
            // When both are missing, the absent program is the one reported.
            return Session::fail(DUVALINK_E_BAD_ID, program == nullptr ? MSG_NO_PROGRAM : MSG_NULL_ARGUMENT);
        }
        // Functions are tried first, so a name found as a function does not become a data
        // breakpoint. Globals are considered for hardware alone.
        if (target::functionBreakpointAddress(*program, name, placed)) {
            place = target::CodeBreakpoint::PLACE_FUNCTION;
        } else if (isHardware && target::globalBreakpointRange(*program, name, placed, dataSize)) {
            isData = true;
        } else {
            return Session::fail(DUVALINK_E_BAD_ID, formatText(MSG_NO_SYMBOL, name));
        }
        // From here on the resolved address replaces the caller's, for setting as well as for
        // clearing and enabling.
        address = placed;
        break;
    }
    case bSource: {
        if (name == nullptr || program == nullptr) {
            return Session::fail(DUVALINK_E_BAD_ID, program == nullptr ? MSG_NO_PROGRAM : MSG_NULL_ARGUMENT);
        }
        std::vector<std::string> namesakes;
        linePlaces = target::lineBreakpointAddresses(*program, name, lineOrValue, &namesakes);
        // A module name that fits several modules is refused, with the candidates in the message,
        // instead of binding to one of them.
        if (!namesakes.empty()) {
            return Session::fail(DUVALINK_E_BAD_ID, target::ambiguousModuleText(name, namesakes));
        }
        if (linePlaces.empty()) {
            return Session::fail(DUVALINK_E_BAD_ID, formatText(MSG_NO_CODE_AT_LINE, name, lineOrValue));
        }
        place = target::CodeBreakpoint::PLACE_LINE;
        // The first place represents the line in the instruction check below; the actions
        // themselves walk the whole list.
        address = linePlaces.front();
        break;
    }
    default:
        return Session::fail(DUVALINK_E_BAD_ID, formatText(MSG_BAD_KIND, flags & bAddrMask));
    }
    if (isData) {
        switch (action) {
        case bSet: {
            target::DataBreakpoint breakpoint;
            breakpoint.m_dwAddress = address;
            const uint32_t size = hardwareSize(flags);
            // An explicit size wins, then the object's own size for a symbol or bHW_EntireObject,
            // then 1. For a 4-byte global, no size field gives 4 and bHW_Size2 gives 2. For a
            // plain address dataSize is still 1, so bHW_EntireObject gives 1 there.
            breakpoint.m_dwSize = size != 0 ? size : ((flags & bHW_EntireObject) != 0 || (flags & bAddrMask) == bSymbol ? dataSize : 1);
            if ((flags & bAddrMask) == bSymbol) {
                breakpoint.m_strSymbol = name;
            }
            switch (flags & bHW_accMask) {
            case bHW_accRD:
                breakpoint.m_byAccess = target::DataBreakpoint::ACCESS_READ;
                break;
            case bHW_accWR:
                breakpoint.m_byAccess = target::DataBreakpoint::ACCESS_WRITE;
                break;
            // Anything other than read alone or write alone watches both.
            default:
                breakpoint.m_byAccess = target::DataBreakpoint::ACCESS_READ | target::DataBreakpoint::ACCESS_WRITE;
                break;
            }
            // Within bHW_DataMask, flag bits 8 to 15 become bits 0 to 7 of the value mask.
            breakpoint.m_byValueMask = static_cast<uint8_t>((flags & bHW_DataMask) >> 8);
            // For data this argument is the value to compare, not a line number.
            breakpoint.m_qwValue = lineOrValue;
            target.setDataBreakpoint(breakpoint);
            return S_OK;
        }
        case bClear:
            // The start address identifies the breakpoint, so size and access flags play no part
            // in clearing or enabling it.
            return target.clearDataBreakpoint(address) ? S_OK : DUVALINK_E_NO_BREAKPOINT;
        default:
            return target.enableDataBreakpoint(address, action == bEnable) ? S_OK : DUVALINK_E_NO_BREAKPOINT;
        }
    }
    // This stops software breakpoints on data addresses, and any resolved address that is out of
    // range or misaligned.
    if (!isInstruction(address)) {
        return Session::fail(DUVALINK_E_ERROR, formatText(MSG_NOT_CODE, address));
    }
    // Address and function breakpoints become a list of one, so that the actions below need a
    // single form of loop.
    if (linePlaces.empty()) {
        linePlaces.push_back(address);
    }
    switch (action) {
    case bSet: {
        // A condition is checked where it will be evaluated, so that a typing
        // error is refused now rather than stopping at every hit.
        std::string reason;
        // All places are checked before the first breakpoint is set, so a condition that fails at
        // the second place does not leave one behind at the first. Without a program the check is
        // skipped and the condition is stored as given.
        for (uint32_t each : linePlaces) {
            if (condition != nullptr && *condition != '\0' && program != nullptr &&
                !target.evaluator().check(condition, each, reason)) {
                return Session::fail(DUVALINK_E_ERROR, MSG_BAD_CONDITION + std::string(condition) + MSG_BAD_CONDITION_REASON + reason);
            }
        }
        target::CodeBreakpoint breakpoint;
        breakpoint.m_ePlace = place;
        // The name may be null for a plain address, and a std::string must not be assigned from
        // null. For the other places it was checked above.
        if (place != target::CodeBreakpoint::PLACE_ADDRESS) {
            breakpoint.m_strPlace = name;
        }
        if (place == target::CodeBreakpoint::PLACE_LINE) {
            breakpoint.m_dwLine = lineOrValue;
        }
        breakpoint.m_isHardware = isHardware;
        breakpoint.m_dwCount = conditionCount;
        breakpoint.m_strCondition = condition != nullptr ? condition : "";
        // One record is reused with a new address each time, so the places of a line share the
        // same name, count and condition.
        for (uint32_t each : linePlaces) {
            breakpoint.m_dwAddress = each;
            target.setBreakpoint(breakpoint);
        }
        return S_OK;
    }
    case bClear: {
        bool isFound = false;
        for (uint32_t each : linePlaces) {
            // The call stands on the left of the || so that it runs for each place; the other way
            // round, the first success would skip the rest. Finding a breakpoint at one place is
            // enough for S_OK.
            isFound = target.clearBreakpoint(each, isHardware) || isFound;
        }
        return isFound ? S_OK : DUVALINK_E_NO_BREAKPOINT;
    }
    default: {
        bool isFound = false;
        // As with clearing, the call comes before isFound so that no place is skipped.
        for (uint32_t each : linePlaces) {
            isFound = target.enableBreakpoint(each, isHardware, action == bEnable) || isFound;
        }
        return isFound ? S_OK : DUVALINK_E_NO_BREAKPOINT;
    }
    }
}

HRESULT DebugFacet::ReadRegister(DWORD accessFlags, const char *name, SValue *value, SType *type)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug::ReadRegister", Args().hex(accessFlags).str(name).ptr(value).ptr(type), true,
                         result)) {
        return result;
    }
    if (name == nullptr || value == nullptr || type == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    target::Target &target = advancedTarget(*m_session.attachedInstance());
    // Clearing all of it first makes the bytes above a narrow register read as zero. It also means
    // that the caller's value is already zeroed when an unknown name is refused.
    std::memset(value, 0, sizeof(SValue));
    type->m_byType = SType::tUnsigned;
    // Peripheral registers live in memory and are read through it, so this path comes before the
    // check for a running CPU and works in both states.
    if ((accessFlags & fRegMask) == fSFR) {
        const target::PeripheralRegister *sfr = target::findPeripheralRegister(name);
        if (sfr == nullptr) {
            return Session::fail(DUVALINK_E_BAD_ID, formatText(MSG_NO_REGISTER, name));
        }
        target.memory().debugRead(sfr->m_dwAddress, sfr->m_dwSize, value->m_abyBytes, nullptr);
        // The size is kept in bytes and reported in bits: 4 becomes 32.
        type->m_byBitSize = static_cast<BYTE>(sfr->m_dwSize * 8);
        return S_OK;
    }
    const int index = target::cpuRegisterIndex(name);
    if (index < 0) {
        return Session::fail(DUVALINK_E_BAD_ID, formatText(MSG_NO_REGISTER, name));
    }
    if (target.isRunning()) {
        return Session::fail(DUVALINK_E_CAN_NOT_ACCESS, MSG_REGISTER_RUNNING);
    }
    const target::Cpu &cpu = target.cpu();
    // Index 16 is the PC and 17 the PSW; the others go to the general registers. WriteRegister
    // uses the same numbers, so the two must change together.
    value->m_dwValue = index == 16 ? cpu.pc() : index == 17 ? cpu.psw() : cpu.reg(static_cast<unsigned>(index));
    type->m_byBitSize = 32;
    return S_OK;
}

HRESULT DebugFacet::WriteRegister(DWORD accessFlags, const char *name, const SValue *value, const SType *type)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug::WriteRegister", Args().hex(accessFlags).str(name).ptr(value).ptr(type), true,
                         result)) {
        return result;
    }
    if (name == nullptr || value == nullptr || type == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    // Registers take whole numbers only; a float type is refused before the name is looked up.
    if (type->m_byType != SType::tUnsigned && type->m_byType != SType::tSigned) {
        return Session::fail(E_INVALIDARG, formatText(MSG_BAD_TYPE, type->m_byType));
    }
    if (type->m_byBitSize > 64) {
        return Session::fail(DUVALINK_E_SIZE, formatText(MSG_VALUE_SIZE, type->m_byBitSize));
    }
    target::Target &target = advancedTarget(*m_session.attachedInstance());
    if ((accessFlags & fRegMask) == fSFR) {
        const target::PeripheralRegister *sfr = target::findPeripheralRegister(name);
        if (sfr == nullptr) {
            return Session::fail(DUVALINK_E_BAD_ID, formatText(MSG_NO_REGISTER, name));
        }
        // The width must match exactly, because the value is neither cut nor extended. A 16-bit
        // value for a 32-bit register returns DUVALINK_S_SIZE and writes nothing.
        if (type->m_byBitSize != sfr->m_dwSize * 8) {
            return Session::fail(DUVALINK_S_SIZE, formatText(MSG_REGISTER_SIZE, name, sfr->m_dwSize * 8,
                                                             type->m_byBitSize));
        }
        target.memory().debugWrite(sfr->m_dwAddress, sfr->m_dwSize, value->m_abyBytes, nullptr);
        return S_OK;
    }
    const int index = target::cpuRegisterIndex(name);
    if (index < 0) {
        return Session::fail(DUVALINK_E_BAD_ID, formatText(MSG_NO_REGISTER, name));
    }
    // CPU registers are all 32 bits wide. The width is checked before the running state, so a
    // wrong width is reported even while the CPU runs.
    if (type->m_byBitSize != 32) {
        return Session::fail(DUVALINK_S_SIZE, formatText(MSG_REGISTER_SIZE, name, 32u, type->m_byBitSize));
    }
    if (target.isRunning()) {
        return Session::fail(DUVALINK_E_CAN_NOT_ACCESS, MSG_REGISTER_RUNNING);
    }
    target::Cpu &cpu = target.cpu();
    if (index == 16) {
        // The PC is set through the target, which can refuse the address, while the PSW and the
        // general registers are set on the CPU directly.
        if (!target.gotoAddress(value->m_dwValue)) {
            return Session::fail(E_INVALIDARG, MSG_PC);
        }
    } else if (index == 17) {
        cpu.setPSW(value->m_dwValue);
    } else {
        cpu.setReg(static_cast<unsigned>(index), value->m_dwValue);
    }
    return S_OK;
}

namespace {

// The bytes of a value of the type on the target; 0 when the type has none.
uint32_t valueBytes(const SType &type)
{
    // Type and width have to fit together: a 32-bit float gives 4, but a 16-bit float or a 24-bit
    // integer gives 0, which the callers refuse. The largest result is 8, the size of the callers'
    // byte buffers.
    const unsigned bits = type.m_byBitSize;
    switch (type.m_byType) {
    case SType::tUnsigned:
    case SType::tSigned:
        return bits == 8 || bits == 16 || bits == 32 || bits == 64 ? bits / 8 : 0;
    case SType::tFloat:
        return bits == 32 || bits == 64 ? bits / 8 : 0;
    default:
        return 0;
    }
}

}  // namespace

HRESULT DebugFacet::ReadValue(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, SValue *value,
                              const SType *type)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug::ReadValue",
                         Args().hex(accessFlags).num(memArea).hex(address).ptr(value).ptr(type), true, result)) {
        return result;
    }
    if (value == nullptr || type == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    if (!target::Memory::isArea(memArea)) {
        return Session::fail(DUVALINK_E_CAN_NOT_ACCESS, formatText(MSG_BAD_AREA, memArea));
    }
    const uint32_t size = valueBytes(*type);
    if (size == 0) {
        return Session::fail(DUVALINK_E_NOT_SIMPLE_TYPE, formatText(MSG_BAD_TYPE, type->m_byType));
    }
    target::Target &target = advancedTarget(*m_session.attachedInstance());
    uint8_t bytes[8] = {};
    // Read into a local buffer first, so the caller's value stays untouched when the memory can
    // not be accessed.
    if (!target.memory().debugRead(address, size, bytes, nullptr)) {
        return Session::fail(DUVALINK_E_CAN_NOT_ACCESS, formatText(MSG_VALUE_ACCESS, address));
    }
    std::memset(value, 0, sizeof(SValue));
    // A 32-bit float is widened, because the caller finds floats of either width in m_dValue. A
    // 64-bit float already has the bytes of a double and takes the plain copy below.
    if (type->m_byType == SType::tFloat && size == 4) {
        float f = 0;
        std::memcpy(&f, bytes, 4);
        value->m_dValue = f;
    } else {
        // Signed values are not sign-extended: a single byte 0xFF leaves the other seven at zero,
        // and the caller has to apply the width from the type.
        std::memcpy(value->m_abyBytes, bytes, size);
    }
    return S_OK;
}

HRESULT DebugFacet::WriteValue(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, const SValue *value,
                               const SType *type)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug::WriteValue",
                         Args().hex(accessFlags).num(memArea).hex(address).ptr(value).ptr(type), true, result)) {
        return result;
    }
    if (value == nullptr || type == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    if (!target::Memory::isArea(memArea)) {
        return Session::fail(DUVALINK_E_CAN_NOT_ACCESS, formatText(MSG_BAD_AREA, memArea));
    }
    const uint32_t size = valueBytes(*type);
    if (size == 0) {
        return Session::fail(DUVALINK_E_NOT_SIMPLE_TYPE, formatText(MSG_BAD_TYPE, type->m_byType));
    }
    uint8_t bytes[8] = {};
    if (type->m_byType == SType::tFloat && size == 4) {
        // The reverse of ReadValue: the caller's double is narrowed to the 4 bytes that the target
        // holds, so precision can be lost.
        const float f = static_cast<float>(value->m_dValue);
        std::memcpy(bytes, &f, 4);
    } else {
        std::memcpy(bytes, value->m_abyBytes, size);
    }
    target::Target &target = advancedTarget(*m_session.attachedInstance());
    uint8_t status[8] = {};
    target.memory().debugWrite(address, size, bytes, status);
    // The write reports a status for each byte, and one failed byte fails the whole value.
    if (std::find(status, status + size, target::Memory::STATUS_FAILED) != status + size) {
        return Session::fail(DUVALINK_E_CAN_NOT_ACCESS, formatText(MSG_VALUE_ACCESS, address));
    }
    // The address may lie in code, so the CPU is told which range has changed.
    target.cpu().codeChanged(address, size);
    return S_OK;
}

HRESULT DebugFacet::Evaluate(DWORD flags, const char *expression, char *resultText, DWORD resultSize, SValue *value,
                             SType *type)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug::Evaluate",
                         Args().hex(flags).str(expression).ptr(resultText).num(resultSize).ptr(value).ptr(type), true,
                         result)) {
        return result;
    }
    if (expression == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    target::Target &target = advancedTarget(*m_session.attachedInstance());
    target::TypedValue typed;
    std::string text;
    const bool isOk = target.evaluator().evaluate(expression, typed, text);
    // The text is the result on success and the reason on failure. Copying it before the check
    // gives the caller either one.
    copyOut(resultText, resultSize, text);
    if (!isOk) {
        return Session::fail(evaluationFailure(text), text);
    }
    // Value and type are optional and independent, so a caller that wants just the text passes
    // null for both.
    if (value != nullptr) {
        value->m_qwValue = typed.m_qwBits;
    }
    if (type != nullptr) {
        type->m_byType = typed.m_byType;
        type->m_byBitSize = typed.m_byBitSize;
    }
    return S_OK;
}

HRESULT DebugFacet::Modify(DWORD flags, const char *expression, char *text, DWORD textSize, const SValue *value,
                           const SType *type)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    // With this flag the new value is the text in the caller's buffer; without it the value comes
    // from value and type, and the buffer serves for output alone.
    const bool isTextValue = (flags & mfModifyToResult) != 0;
    // The input is needed for the trace, before the arguments have been checked, so null and size
    // 0 are handled here. The bounded length keeps an unterminated text from being read past its
    // buffer.
    const std::string input =
        isTextValue && text != nullptr && textSize > 0 ? std::string(text, strnlen(text, textSize)) : std::string();
    Args args;
    args.hex(flags).str(expression);
    // The trace shows the text itself when it is input, and its pointer when it is not.
    if (isTextValue && text != nullptr) {
        args.str(input.c_str());
    } else {
        args.ptr(text);
    }
    args.num(textSize).ptr(value).ptr(type);
    if (!m_session.enter("DuvalinkDebug::Modify", args, true, result)) {
        return result;
    }
    // Each mode requires its own source: the text in one, value and type together in the other. In
    // the second mode a null text just means that no result text is wanted.
    if (expression == nullptr || (isTextValue && text == nullptr) || (!isTextValue && (value == nullptr || type == nullptr))) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    // No terminator within the size means the text is incomplete: four characters in a buffer of 4
    // are refused, three and a zero are accepted. A size of 0 is refused as well.
    if (isTextValue && strnlen(text, textSize) >= textSize) {
        return Session::fail(E_INVALIDARG, MSG_TEXT_TOO_LONG);
    }
    target::Target &target = advancedTarget(*m_session.attachedInstance());
    std::string out;
    const bool isOk = isTextValue ? target.evaluator().modify(expression, input, out)
                                  : target.evaluator().modify(expression, typedOf(*value, *type), out);
    // This overwrites the input text in the caller's buffer with the outcome, which is why the
    // evaluator worked from a copy.
    copyOut(text, textSize, out);
    if (!isOk) {
        return Session::fail(evaluationFailure(out), out);
    }
    return S_OK;
}

HRESULT DebugFacet::BatchAccess(DWORD accessFlags, const SBatchAccessHeader *header, const SBatchAccessItem *items,
                                SBatchAccessItemResult *results)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug2::BatchAccess", Args().hex(accessFlags).ptr(header).ptr(items).ptr(results),
                         true, result)) {
        return result;
    }
    // An empty batch may leave both arrays null, but the header is required.
    if (header == nullptr || (header->m_dwNumItems > 0 && (items == nullptr || results == nullptr))) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    target::Target &target = advancedTarget(*m_session.attachedInstance());
    // Simulated time in nanoseconds; the accesses take no time of their own,
    // they happen at the times the header and the items ask for.
    const uint64_t now = target.cpu().cycles() * 1000000000ull / target.clock();
    // A start time in the past moves up to the present: at 5000 ns, a request for 3000 starts at
    // 5000.
    const uint64_t start = std::max(now, header->m_qwStartAtTime);
    // A run count of 0 still makes one run.
    const DWORD runs = std::max<DWORD>(header->m_dwNumRuns, 1);
    bool isAllOk = true;
    for (DWORD run = 0; run < runs; ++run) {
        uint64_t time = start + run * header->m_qwRunInterval;
        for (DWORD i = 0; i < header->m_dwNumItems; ++i) {
            const SBatchAccessItem &item = items[i];
            // Results are indexed by item alone, so each run overwrites those of the run before
            // and the caller sees the last one. isAllOk is not reset between runs and keeps a
            // failure from an earlier one.
            SBatchAccessItemResult &out = results[i];
            std::memset(&out, 0, sizeof(out));
            // A relative offset counts from the previous item's time, any other from the start of
            // the run. With start 1000, interval 500 and run 1, an offset of 20 gives 1520, and a
            // relative 30 after it gives 1550. This precedes the checks, so a refused item still
            // moves the time on.
            time = (item.m_byFlags & SBatchAccessItem::flTimeOffsetRel) != 0 ? time + item.m_qwTimeOffset
                                                                                 : start + run * header->m_qwRunInterval + item.m_qwTimeOffset;
            if ((header->m_dwFlags & SBatchAccessHeader::flWantTimeStamp) != 0) {
                out.m_qwTimeStamp = time;
            }
            // The size limit also protects the status and data arrays, which hold MAX_DATA_SIZE
            // bytes.
            if (item.m_bySize == 0 || item.m_bySize > SBatchAccessItem::MAX_DATA_SIZE ||
                !target::Memory::isArea(item.m_byMemArea)) {
                if (item.m_bySize == 0 || item.m_bySize > SBatchAccessItem::MAX_DATA_SIZE) {
                    // The return value is not used, because a bad item does not end the batch. A
                    // bad area gets the item's result code without a message.
                    Session::fail(S_FALSE, formatText(MSG_BATCH_SIZE, i, item.m_bySize));
                }
                out.m_byResult = SBatchAccessItemResult::resAccess;
                isAllOk = false;
                continue;
            }
            uint8_t status[SBatchAccessItem::MAX_DATA_SIZE] = {};
            if ((item.m_byFlags & SBatchAccessItem::flWrite) != 0) {
                target.memory().debugWrite(item.m_aAddress, item.m_bySize, item.m_abyData, status);
                target.cpu().codeChanged(item.m_aAddress, item.m_bySize);
            } else {
                target.memory().debugRead(item.m_aAddress, item.m_bySize, out.m_abyData, status);
            }
            // One failed byte marks the whole item. Otherwise m_byResult keeps the zero from the
            // memset above.
            if (std::find(status, status + item.m_bySize, target::Memory::STATUS_FAILED) != status + item.m_bySize) {
                out.m_byResult = SBatchAccessItemResult::resAccess;
                isAllOk = false;
            }
        }
    }
    // S_FALSE says that at least one access failed in some run; the batch itself was still carried
    // through to its end.
    return isAllOk ? S_OK : S_FALSE;
}

}  // namespace duvasim
