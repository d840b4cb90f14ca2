#include "debugfacet.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "download.h"
#include "session.h"
#include "stackusage.h"
#include "target/target.h"

namespace duvasim {

namespace {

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
const char MSG_TIMEOUT[] = "The CPU did not stop within %s.";
const char MSG_NO_SYMBOL[] = "Symbol '%s' not found.";
const char MSG_NOTHING_TO_VERIFY[] = "Nothing was downloaded that could be verified.";
// Bits of a download record's flags.
const DWORD IN_FULL_DOWNLOAD = 0x100;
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

std::string formatText(const char *pattern, ...) __attribute__((format(printf, 1, 2)));

std::string formatText(const char *pattern, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(text, sizeof(text), pattern, arguments);
    va_end(arguments);
    return text;
}

// A text that the client passed with its buffer size: up to the first NUL
// or the buffer's end.
std::string textOf(const char *buffer, DWORD size)
{
    if (buffer == nullptr || size == 0) {
        return std::string();
    }
    return std::string(buffer, strnlen(buffer, size));
}

void copyOut(char *buffer, DWORD size, const std::string &text)
{
    if (buffer != nullptr && size > 0) {
        std::snprintf(buffer, size, "%s", text.c_str());
    }
}

bool isInstruction(ADDRESS_64 address)
{
    const uint32_t offset = address - target::Memory::CODE_BASE;
    return offset < target::Memory::CODE_SIZE && offset % target::INSTRUCTION_SIZE == 0;
}

std::string coreMessage(const char *pattern, unsigned first, unsigned second)
{
    char text[256];
    std::snprintf(text, sizeof(text), pattern, first, second);
    return text;
}

}  // namespace

HRESULT DebugFacet::GetInfo(CCPUInfo *cpuInfo)
{
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug::GetInfo", Args().ptr(cpuInfo), true, result)) {
        return result;
    }
    if (cpuInfo == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    cpuInfo->m_wCPU = CCPUInfo::cpu_ARM;
    cpuInfo->m_wVariant = 0;
    return S_OK;
}

HRESULT DebugFacet::GetAddress(DWORD flags, const char *expression, BYTE *memArea, ADDRESS_64 *address,
                               DWORD *size, SType *type)
{
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug::GetAddress",
                         Args().hex(flags).str(expression).ptr(memArea).ptr(address).ptr(size).ptr(type), true,
                         result)) {
        return result;
    }
    if (expression == nullptr || memArea == nullptr || address == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    target::Target &target = advancedTarget(*m_session.attachedInstance());
    const target::Program *program = target.program();
    const target::Function *function = program != nullptr ? program->findFunction(expression) : nullptr;
    if (function != nullptr) {
        *memArea = target::Memory::AREA_VIRTUAL;
        *address = function->m_dwLow;
        if (size != nullptr) {
            *size = function->m_dwHigh - function->m_dwLow;
        }
        if (type != nullptr) {
            type->m_byType = SType::tAddress;
            type->m_byBitSize = 32;
        }
        return S_OK;
    }
    const target::Variable *variable =
        program != nullptr && (flags & gafFunctions) == 0 ? program->findGlobal(expression) : nullptr;
    if (variable == nullptr) {
        return Session::fail(DUVALINK_E_BAD_ID, formatText(MSG_NO_SYMBOL, expression));
    }
    *memArea = target::Memory::AREA_VIRTUAL;
    *address = variable->m_dwAddress;
    if (size != nullptr) {
        *size = variable->m_dwType < program->m_types.size() ? program->m_types[variable->m_dwType].m_dwSize : 0;
    }
    if (type != nullptr) {
        type->m_byType = SType::tCompound;
        type->m_byBitSize = 0;
    }
    return S_OK;
}

HRESULT DebugFacet::GetSymbol(DWORD flags, BYTE memArea, ADDRESS_64 address, char *buffer, DWORD size)
{
    return m_session.notImplemented("DuvalinkDebug::GetSymbol",
                                    Args().hex(flags).num(memArea).hex(address).ptr(buffer).num(size));
}

HRESULT DebugFacet::GetSourceAddress(DWORD flags, const char *fileName, DWORD line, ADDRESS_64 *addresses,
                                     DWORD *count)
{
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug::GetSourceAddress",
                         Args().hex(flags).str(fileName).num(line).ptr(addresses).ptr(count), true, result)) {
        return result;
    }
    if (fileName == nullptr || count == nullptr || (addresses == nullptr && *count > 0)) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    const target::Program *program = advancedTarget(*m_session.attachedInstance()).program();
    const int module = program != nullptr ? program->findModule(fileName) : -1;
    const std::vector<uint32_t> found =
        module >= 0 ? program->addressesOfLine(static_cast<uint32_t>(module), line) : std::vector<uint32_t>();
    if (found.empty()) {
        *count = 0;
        return Session::fail(DUVALINK_E_BAD_ID, formatText(MSG_NO_CODE_AT_LINE, fileName, line));
    }
    const DWORD capacity = *count;
    for (DWORD i = 0; i < capacity && i < found.size(); ++i) {
        addresses[i] = found[i];
    }
    *count = static_cast<DWORD>(std::min<size_t>(capacity, found.size()));
    return S_OK;
}

HRESULT DebugFacet::GetAddressSource(DWORD flags, ADDRESS_64 address, char *fileName, DWORD fileNameSize,
                                     DWORD *line)
{
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug::GetAddressSource",
                         Args().hex(flags).hex(address).ptr(fileName).num(fileNameSize).ptr(line), true, result)) {
        return result;
    }
    if (fileName == nullptr || fileNameSize == 0 || line == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    const target::Program *program = advancedTarget(*m_session.attachedInstance()).program();
    const target::LineEntry *row = program != nullptr ? program->lineAt(address) : nullptr;
    if (row == nullptr || row->m_dwModule >= program->m_modules.size()) {
        return Session::fail(DUVALINK_E_BAD_ID, formatText(MSG_NO_SOURCE, address));
    }
    copyOut(fileName, fileNameSize, program->m_modules[row->m_dwModule].fullPath());
    *line = row->m_dwLine;
    return S_OK;
}

HRESULT DebugFacet::ReadMemory(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, DWORD numMAUs, BYTE *data,
                               BYTE bytesPerMAU, BYTE *accessStatus)
{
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
    if (bytesPerMAU != 1) {
        return Session::fail(DUVALINK_E_SIZE, formatText(MSG_BAD_MAU, memArea, bytesPerMAU));
    }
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
    const bool isComplete = target.memory().debugWrite(address, numMAUs, data, accessStatus);
    target.cpu().codeChanged(address, numMAUs);
    if (!isComplete && (accessStatus == nullptr ||
                        std::find(accessStatus, accessStatus + numMAUs, target::Memory::STATUS_OK) ==
                            accessStatus + numMAUs)) {
        return Session::fail(DUVALINK_E_CAN_NOT_ACCESS, formatText(MSG_NOT_ACCESSIBLE, address));
    }
    return S_OK;
}

HRESULT DebugFacet::GetStatus(DWORD flags, SCPUStatus *status)
{
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug::GetStatus", Args().hex(flags).ptr(status), true, result)) {
        return result;
    }
    if (status == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    target::Target &target = advancedTarget(*m_session.attachedInstance());
    std::memset(status, 0, sizeof(*status));
    status->m_byStatus = static_cast<BYTE>(target.state() | ((flags & sWantStopReason) != 0 ? target.reason() : 0));
    if (target.state() != target::Target::STATE_MUST_INIT) {
        status->m_byExecArea = target::Memory::AREA_VIRTUAL;
        status->m_execAddress = target.pc();
    }
    return S_OK;
}

HRESULT DebugFacet::RunControl(DWORD flags, BYTE memArea, ADDRESS_64 address)
{
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug::RunControl", Args().hex(flags).num(memArea).hex(address), true, result)) {
        return result;
    }
    return runRequest(*m_session.attachedInstance(), flags, memArea, address);
}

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
    target::Target &target = advancedTarget(instance);
    struct Switch {
        DWORD mask;
        DWORD off;
        bool *state;
    };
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
        if (target.m_isSlowRun == isOn) {
            return S_FALSE;
        }
        target.m_isSlowRun = isOn;
        return S_OK;
    }
    case rStop:
        target.stop();
        return S_OK;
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
    if (target.isRunning() && operation != rRun && operation != rReset && operation != rResetAndRun) {
        return Session::fail(DUVALINK_E_NOT_AVAILABLE, MSG_CPU_RUNNING);
    }
    if ((operation == rRunUntil || operation == rGoto) &&
        (!target::Memory::isArea(memArea) || !isInstruction(address))) {
        return Session::fail(E_INVALIDARG, formatText(MSG_NOT_INSTRUCTION, address, memArea));
    }
    switch (operation) {
    case rReset:
        target.reset();
        return S_OK;
    case rGoto:
        target.gotoAddress(address);
        return S_OK;
    case rResetAndRun:
        target.reset();
        target.start(target::Target::MODE_FREE);
        break;
    case rRun:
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
    return waitForStop(target, flags);
}

HRESULT DebugFacet::waitForStop(target::Target &target, DWORD flags)
{
    if ((flags & rWaitForStop) == 0) {
        return S_OK;
    }
    const uint64_t slice = target.m_isSlowRun ? SLOW_SLICE : SLICE;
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
        seconds = 0;
        break;
    default:
        break;
    }
    if (seconds == 0) {
        target.runUntilStopped(slice);
    } else if (!target.runFor(seconds * target.clock(), slice)) {
        return Session::fail(DUVALINK_E_TIMEOUT, formatText(MSG_TIMEOUT, limitText));
    }
    const std::string exception = target.takeException();
    if (!exception.empty()) {
        Simulator::instance().setLastMessage(DUVALINK_S_MSG_WARN, exception);
        return DUVALINK_S_MSG_WARN;
    }
    return S_OK;
}

HRESULT DebugFacet::downloadFiles(Instance &instance, const std::vector<std::string> &files, bool isCode)
{
    std::vector<target::PartitionInput> partitions(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        std::string message;
        if (!readPartition(files[i], instance.m_strWorkspace, partitions[i], message)) {
            return Session::fail(DUVALINK_E_FILE_NOT_FOUND, message);
        }
    }
    target::CompileResult compiled = target::compile(partitions);
    if (compiled.m_program == nullptr) {
        return Session::fail(DUVALINK_E_ERROR, diagnosticsText(compiled.m_diagnostics));
    }
    target::Target &target = instance.target();
    if (isCode) {
        target.load(compiled.m_program);
    } else {
        target.loadSymbols(compiled.m_program);
    }
    return S_OK;
}

HRESULT DebugFacet::GetInfo2(DWORD size, SDebugInfo2 *info)
{
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkDebug2::GetInfo2", Args().num(size).ptr(info), true, result)) {
        return result;
    }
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
    return m_session.notImplemented("DuvalinkDebug2::WriteRunWaitRead",
                                    Args().hex(arg1).hex(arg2).hex(arg3).hex(arg4));
}

HRESULT DebugFacet::Download(DWORD flags, char *fileName, DWORD fileNameSize, SDownloadConfig *config,
                             char *options, DWORD optionsSize)
{
    HRESULT result = S_OK;
    const DWORD action = flags & dActionMask;
    // Names are the client's input except for daGet, where the buffers are output.
    Args args;
    args.hex(flags);
    if (action == daGet) {
        args.ptr(fileName).num(fileNameSize).ptr(config).ptr(options).num(optionsSize);
    } else {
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
    advancedTarget(instance);
    const DWORD listBits = flags & dListMask;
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
        return downloadFiles(instance, {name}, true);
    case daDLFromList: {
        const DownloadFile *found = nullptr;
        if (!name.empty()) {
            for (const DownloadFile &entry : list) {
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
        file.m_isLoadCode = file.m_isLoadSymbols = (recordFlags & IN_FULL_DOWNLOAD) != 0;
        if ((recordFlags & CODE_OFFSET_GIVEN) != 0) {
            file.m_dwCodeOffset = static_cast<DWORD>(config->m_codeOffset);
        }
        if ((recordFlags & SYMBOLS_OFFSET_GIVEN) != 0) {
            file.m_dwSymbolsOffset = static_cast<DWORD>(config->m_symbolsOffset);
        }
        downloadList.add(file);
        return S_OK;
    }
    case daGet:
        if (index >= list.size()) {
            return S_FALSE;
        }
        if (fileName == nullptr || fileNameSize == 0) {
            return Session::fail(E_INVALIDARG, MSG_NO_BUFFER_FOR_ENTRY);
        }
        copyOut(fileName, fileNameSize,
                (flags & dAbsolutePath) != 0 ? downloadPath(list[index].m_strPath, instance.m_strWorkspace)
                                              : list[index].m_strPath);
        copyOut(options, optionsSize, list[index].m_strOptions);
        return S_OK;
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
    if (core < index || core >= primary->m_dwNumCores) {
        return Session::fail(E_INVALIDARG, coreMessage(MSG_CORE_INDEX, index, primary->m_dwNumCores));
    }
    const std::string workspace = primary->coreWorkspace(core);
    const std::string host = primary->m_strHost;
    if (isLaunch) {
        InstanceRegistry &instances = Simulator::instance().instances();
        InstanceQuery query;
        query.m_pszHost = host.c_str();
        query.m_pszWorkspace = workspace.c_str();
        if (instances.findFirst(query) == nullptr) {
            instances.create(workspace, std::string(), host);
        }
    }
    std::snprintf(buffer, size, "%s", workspace.c_str());
    return S_OK;
}

HRESULT DebugFacet::CodeCacheOp(DWORD operation, ICodeCache *cache, DWORD memArea, DWORD param,
                                const char *fileName, const char *secondFileName)
{
    return m_session.notImplemented(
        "DuvalinkDebug2::CodeCacheOp",
        Args().hex(operation).ptr(cache).num(memArea).num(param).str(fileName).str(secondFileName));
}

HRESULT DebugFacet::StackUsage(DWORD operation, SStackUsage *usage)
{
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
    return StackUsageMeter::request(instance, advancedTarget(instance), operation, *usage);
}

}  // namespace duvasim
