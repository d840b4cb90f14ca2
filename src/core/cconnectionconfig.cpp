/*
 * Collects the parameters of a connection as plain values behind chainable setters and renders the
 * search part as one line of text. Nothing is checked against anything else here: a numeric field
 * not set stays zero and a text not set stays empty, while IPC discovery starts switched on.
 */
#include "core/cconnectionconfig.h"

namespace velm {

CConnectionConfig::CConnectionConfig()
    : m_dwUdpDiscoveryPort(0),
      m_dwWaitTime(0),
      m_isUseIPCDiscovery(true),
      m_dwVisibility(0),
      m_dwProcessId(0),
      m_wTCPPort(0)
{
}

CConnectionConfig &CConnectionConfig::workspace(const std::string &workspace)
{
    m_strWorkspace = workspace;
    return *this;
}

CConnectionConfig &CConnectionConfig::udpDiscoveryPort(int port)
{
    // The cast wraps a negative number instead of refusing it: -1 becomes 4294967295.
    m_dwUdpDiscoveryPort = static_cast<DWORD>(port);
    return *this;
}

CConnectionConfig &CConnectionConfig::instanceId(const std::string &instanceId)
{
    m_strInstanceId = instanceId;
    return *this;
}

CConnectionConfig &CConnectionConfig::cmdLineParams(const std::string &params)
{
    m_strCmdLineParams = params;
    return *this;
}

CConnectionConfig &CConnectionConfig::waitTime(Duvalink::ELaunchFlags waitTime)
{
    m_dwWaitTime = static_cast<DWORD>(waitTime);
    return *this;
}

CConnectionConfig &CConnectionConfig::useIPCDiscovery(bool isUse)
{
    m_isUseIPCDiscovery = isUse;
    return *this;
}

CConnectionConfig &CConnectionConfig::visibility(Duvalink::ELaunchFlags visibility)
{
    m_dwVisibility = static_cast<DWORD>(visibility);
    return *this;
}

CConnectionConfig &CConnectionConfig::processId(DWORD processId)
{
    m_dwProcessId = processId;
    return *this;
}

CConnectionConfig &CConnectionConfig::processTCPPort(WORD port)
{
    m_wTCPPort = port;
    return *this;
}

std::string CConnectionConfig::toString() const
{
    // Wait time and visibility were stored as the numbers of their launch flags, so they appear
    // here in decimal, not by name. The texts go between the quotes unescaped.
    return "{workspace: '" + m_strWorkspace + "', udpDiscoveryPort: " +
           std::to_string(m_dwUdpDiscoveryPort) + ", instanceId: '" + m_strInstanceId +
           "', cmdLineParams: '" + m_strCmdLineParams + "', waitTime: " + std::to_string(m_dwWaitTime) +
           ", UseIPCDiscovery: " + (m_isUseIPCDiscovery ? "1" : "0") +
           ", visibility: " + std::to_string(m_dwVisibility) + "}";
}

}  // namespace velm
