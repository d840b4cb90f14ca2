// What a script says about the IDE instance it wants found, started or
// enumerated; receives the process id and TCP port of the instance found.
#pragma once

#include <string>

#include "duvalink.h"
#include "platform/wintypes.h"

namespace velm {

class CConnectionConfig {
public:
    CConnectionConfig();

    // Setters return the object so that calls can be chained.
    CConnectionConfig &workspace(const std::string &workspace);
    CConnectionConfig &udpDiscoveryPort(int port);
    CConnectionConfig &instanceId(const std::string &instanceId);
    CConnectionConfig &cmdLineParams(const std::string &params);
    CConnectionConfig &waitTime(Duvalink::ELaunchFlags waitTime);
    CConnectionConfig &useIPCDiscovery(bool isUse);
    CConnectionConfig &visibility(Duvalink::ELaunchFlags visibility);
    CConnectionConfig &processId(DWORD processId);
    CConnectionConfig &processTCPPort(WORD port);

    const std::string &getWorkspace() const { return m_strWorkspace; }
    DWORD getUdpDiscoveryPort() const { return m_dwUdpDiscoveryPort; }
    const std::string &getInstanceId() const { return m_strInstanceId; }
    const std::string &getCmdLineParams() const { return m_strCmdLineParams; }
    DWORD getWaitTime() const { return m_dwWaitTime; }
    bool isUseIPCDiscovery() const { return m_isUseIPCDiscovery; }
    DWORD getVisibility() const { return m_dwVisibility; }
    DWORD getProcessId() const { return m_dwProcessId; }
    WORD getTCPPort() const { return m_wTCPPort; }

    // The search parameters in one line, for failure reports; process id and
    // TCP port are not part of it.
    std::string toString() const;

private:
    std::string m_strWorkspace;
    DWORD m_dwUdpDiscoveryPort;
    std::string m_strInstanceId;
    std::string m_strCmdLineParams;
    DWORD m_dwWaitTime;
    bool m_isUseIPCDiscovery;
    DWORD m_dwVisibility;
    DWORD m_dwProcessId;
    WORD m_wTCPPort;
};

}  // namespace velm
