#include "debugfacet.h"

#include <cstdio>

#include "session.h"

namespace duvasim {

namespace {

const char MSG_CORE_OPERATION[] = "Unknown core operation %u.";
const char MSG_CORE_INDEX[] = "Core %u does not exist: the target has %u core(s).";
const char MSG_NO_BUFFER[] = "No buffer for the core's workspace.";

std::string coreMessage(const char *pattern, unsigned first, unsigned second)
{
    char text[256];
    std::snprintf(text, sizeof(text), pattern, first, second);
    return text;
}

}  // namespace

HRESULT DebugFacet::GetInfo(CCPUInfo *cpuInfo)
{
    return m_session.notImplemented("DuvalinkDebug::GetInfo", Args().ptr(cpuInfo));
}

HRESULT DebugFacet::GetAddress(DWORD flags, const char *expression, BYTE *memArea, ADDRESS_64 *address,
                               DWORD *size, SType *type)
{
    return m_session.notImplemented("DuvalinkDebug::GetAddress",
                                    Args().hex(flags).str(expression).ptr(memArea).ptr(address).ptr(size).ptr(type));
}

HRESULT DebugFacet::GetSymbol(DWORD flags, BYTE memArea, ADDRESS_64 address, char *buffer, DWORD size)
{
    return m_session.notImplemented("DuvalinkDebug::GetSymbol",
                                    Args().hex(flags).num(memArea).hex(address).ptr(buffer).num(size));
}

HRESULT DebugFacet::GetSourceAddress(DWORD flags, const char *fileName, DWORD line, ADDRESS_64 *addresses,
                                     DWORD *count)
{
    return m_session.notImplemented("DuvalinkDebug::GetSourceAddress",
                                    Args().hex(flags).str(fileName).num(line).ptr(addresses).ptr(count));
}

HRESULT DebugFacet::GetAddressSource(DWORD flags, ADDRESS_64 address, char *fileName, DWORD fileNameSize,
                                     DWORD *line)
{
    return m_session.notImplemented("DuvalinkDebug::GetAddressSource",
                                    Args().hex(flags).hex(address).ptr(fileName).num(fileNameSize).ptr(line));
}

HRESULT DebugFacet::ReadMemory(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, DWORD numMAUs, BYTE *data,
                               BYTE bytesPerMAU, BYTE *accessStatus)
{
    return m_session.notImplemented(
        "DuvalinkDebug::ReadMemory",
        Args().hex(accessFlags).num(memArea).hex(address).num(numMAUs).ptr(data).num(bytesPerMAU).ptr(accessStatus));
}

HRESULT DebugFacet::WriteMemory(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, DWORD numMAUs,
                                const BYTE *data, BYTE bytesPerMAU, BYTE *accessStatus)
{
    return m_session.notImplemented(
        "DuvalinkDebug::WriteMemory",
        Args().hex(accessFlags).num(memArea).hex(address).num(numMAUs).ptr(data).num(bytesPerMAU).ptr(accessStatus));
}

HRESULT DebugFacet::ReadRegister(DWORD accessFlags, const char *name, SValue *value, SType *type)
{
    return m_session.notImplemented("DuvalinkDebug::ReadRegister",
                                    Args().hex(accessFlags).str(name).ptr(value).ptr(type));
}

HRESULT DebugFacet::WriteRegister(DWORD accessFlags, const char *name, const SValue *value, const SType *type)
{
    return m_session.notImplemented("DuvalinkDebug::WriteRegister",
                                    Args().hex(accessFlags).str(name).ptr(value).ptr(type));
}

HRESULT DebugFacet::ReadValue(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, SValue *value,
                              const SType *type)
{
    return m_session.notImplemented("DuvalinkDebug::ReadValue",
                                    Args().hex(accessFlags).num(memArea).hex(address).ptr(value).ptr(type));
}

HRESULT DebugFacet::WriteValue(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, const SValue *value,
                               const SType *type)
{
    return m_session.notImplemented("DuvalinkDebug::WriteValue",
                                    Args().hex(accessFlags).num(memArea).hex(address).ptr(value).ptr(type));
}

HRESULT DebugFacet::Evaluate(DWORD flags, const char *expression, char *result, DWORD resultSize, SValue *value,
                             SType *type)
{
    return m_session.notImplemented(
        "DuvalinkDebug::Evaluate", Args().hex(flags).str(expression).ptr(result).num(resultSize).ptr(value).ptr(type));
}

HRESULT DebugFacet::Modify(DWORD flags, const char *expression, char *text, DWORD textSize, const SValue *value,
                           const SType *type)
{
    return m_session.notImplemented(
        "DuvalinkDebug::Modify", Args().hex(flags).str(expression).ptr(text).num(textSize).ptr(value).ptr(type));
}

HRESULT DebugFacet::GetStatus(DWORD flags, SCPUStatus *status)
{
    return m_session.notImplemented("DuvalinkDebug::GetStatus", Args().hex(flags).ptr(status));
}

HRESULT DebugFacet::SetBreakpoint(DWORD flags, BYTE memArea, ADDRESS_64 address, const char *name,
                                  DWORD lineOrValue)
{
    return m_session.notImplemented("DuvalinkDebug::SetBreakpoint",
                                    Args().hex(flags).num(memArea).hex(address).str(name).num(lineOrValue));
}

HRESULT DebugFacet::RunControl(DWORD flags, BYTE memArea, ADDRESS_64 address)
{
    return m_session.notImplemented("DuvalinkDebug::RunControl", Args().hex(flags).num(memArea).hex(address));
}

HRESULT DebugFacet::GetInfo2(DWORD size, SDebugInfo2 *info)
{
    return m_session.notImplemented("DuvalinkDebug2::GetInfo2", Args().num(size).ptr(info));
}

HRESULT DebugFacet::BatchAccess(DWORD accessFlags, const SBatchAccessHeader *header, const SBatchAccessItem *items,
                                SBatchAccessItemResult *results)
{
    return m_session.notImplemented("DuvalinkDebug2::BatchAccess",
                                    Args().hex(accessFlags).ptr(header).ptr(items).ptr(results));
}

HRESULT DebugFacet::WriteRunWaitRead(DWORD arg1, DWORD arg2, DWORD arg3, DWORD arg4)
{
    return m_session.notImplemented("DuvalinkDebug2::WriteRunWaitRead",
                                    Args().hex(arg1).hex(arg2).hex(arg3).hex(arg4));
}

HRESULT DebugFacet::Download(DWORD flags, char *fileName, DWORD fileNameSize, SDownloadConfig *config,
                             char *options, DWORD optionsSize)
{
    return m_session.notImplemented(
        "DuvalinkDebug2::Download",
        Args().hex(flags).ptr(fileName).num(fileNameSize).ptr(config).ptr(options).num(optionsSize));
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

HRESULT DebugFacet::SetBreakpointCond(DWORD flags, BYTE memArea, ADDRESS_64 address, const char *name,
                                      DWORD lineOrValue, DWORD conditionCount, const char *condition)
{
    return m_session.notImplemented(
        "DuvalinkDebug2::SetBreakpointCond",
        Args().hex(flags).num(memArea).hex(address).str(name).num(lineOrValue).num(conditionCount).str(condition));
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
    return m_session.notImplemented("DuvalinkDebug2::StackUsage", Args().num(operation).ptr(usage));
}

}  // namespace duvasim
