// The DuvalinkSim_ exports through which tests steer the simulator.
#include <string>
#include <type_traits>

#include "duvalinksim.h"
#include "instance.h"
#include "simulator.h"

#define DUVALINK_EXPORT extern "C" __attribute__((visibility("default")))

using duvasim::Simulator;

namespace {

std::string textOf(const char *text)
{
    return text != nullptr ? text : std::string();
}

}  // namespace

DUVALINK_EXPORT void DuvalinkSim_Reset()
{
    Simulator::instance().reset();
}

DUVALINK_EXPORT int DuvalinkSim_CreateInstance(const char *workspace, const char *instanceId, const char *host,
                                               DWORD *processId, WORD *tcpPort)
{
    duvasim::Instance &instance =
        Simulator::instance().instances().create(textOf(workspace), textOf(instanceId), textOf(host));
    if (processId != nullptr) {
        *processId = instance.m_dwProcessId;
    }
    if (tcpPort != nullptr) {
        *tcpPort = instance.m_wTCPPort;
    }
    return 0;
}

DUVALINK_EXPORT int DuvalinkSim_InstanceCount()
{
    return static_cast<int>(Simulator::instance().instances().size());
}

DUVALINK_EXPORT int DuvalinkSim_HasInstance(DWORD processId)
{
    return Simulator::instance().instances().findByProcessId(processId) != nullptr ? 1 : 0;
}

DUVALINK_EXPORT int DuvalinkSim_SetCoreCount(DWORD processId, DWORD count)
{
    duvasim::Instance *instance = Simulator::instance().instances().findByProcessId(processId);
    if (instance == nullptr || count == 0) {
        return -1;
    }
    instance->m_dwNumCores = count;
    return 0;
}

DUVALINK_EXPORT void DuvalinkSim_SetIDEVersion(BYTE major, BYTE minor, WORD build)
{
    Simulator::instance().setIDEVersion(major, minor, build);
}

DUVALINK_EXPORT void DuvalinkSim_SetServerVersion(DWORD version)
{
    Simulator::instance().setServerVersion(version);
}

DUVALINK_EXPORT void DuvalinkSim_SetLibraryVersion(DWORD packedVersion)
{
    Simulator::instance().setLibraryVersion(packedVersion);
}

DUVALINK_EXPORT void DuvalinkSim_FailNext(const char *operation, HRESULT code, const char *message)
{
    Simulator::instance().failNext(textOf(operation), code, textOf(message));
}

DUVALINK_EXPORT void DuvalinkSim_SetLastMessage(HRESULT kind, const char *text)
{
    Simulator::instance().setLastMessage(kind, textOf(text));
}

DUVALINK_EXPORT void DuvalinkSim_LoseConnection(DWORD processId)
{
    Simulator::instance().loseConnection(processId);
}

DUVALINK_EXPORT const char *DuvalinkSim_Journal()
{
    return Simulator::instance().journalText();
}

DUVALINK_EXPORT void DuvalinkSim_ClearJournal()
{
    Simulator::instance().clearJournal();
}

DUVALINK_EXPORT int DuvalinkSim_RevertOptions(DWORD processId, const char *url)
{
    duvasim::Instance *instance = Simulator::instance().instances().findByProcessId(processId);
    if (instance == nullptr || !instance->m_ide->m_options.revert(textOf(url)).ok()) {
        return -1;
    }
    return 0;
}

DUVALINK_EXPORT int DuvalinkSim_SetCapabilities(DWORD processId, DWORD capabilities)
{
    duvasim::Instance *instance = Simulator::instance().instances().findByProcessId(processId);
    if (instance == nullptr) {
        return -1;
    }
    instance->m_ide->m_dwCapabilities = capabilities;
    return 0;
}

DUVALINK_EXPORT void DuvalinkSim_OverrideNextListSize(DWORD size)
{
    Simulator::instance().overrideNextListSize(size);
}

DUVALINK_EXPORT void DuvalinkSim_AnswerNextPathAs(DWORD kind)
{
    Simulator::instance().answerNextPathAs(kind);
}

#define CHECK_EXPORT(name) \
    static_assert(std::is_same<decltype(&name), PFN_##name>::value, #name " matches duvalinksim.h")
CHECK_EXPORT(DuvalinkSim_Reset);
CHECK_EXPORT(DuvalinkSim_CreateInstance);
CHECK_EXPORT(DuvalinkSim_InstanceCount);
CHECK_EXPORT(DuvalinkSim_HasInstance);
CHECK_EXPORT(DuvalinkSim_SetCoreCount);
CHECK_EXPORT(DuvalinkSim_SetIDEVersion);
CHECK_EXPORT(DuvalinkSim_SetServerVersion);
CHECK_EXPORT(DuvalinkSim_SetLibraryVersion);
CHECK_EXPORT(DuvalinkSim_FailNext);
CHECK_EXPORT(DuvalinkSim_SetLastMessage);
CHECK_EXPORT(DuvalinkSim_LoseConnection);
CHECK_EXPORT(DuvalinkSim_Journal);
CHECK_EXPORT(DuvalinkSim_ClearJournal);
CHECK_EXPORT(DuvalinkSim_RevertOptions);
CHECK_EXPORT(DuvalinkSim_SetCapabilities);
CHECK_EXPORT(DuvalinkSim_OverrideNextListSize);
CHECK_EXPORT(DuvalinkSim_AnswerNextPathAs);
