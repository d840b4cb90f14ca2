// One running IDE instance as the connection library reports it when
// instances are enumerated.
#pragma once

#include <string>
#include <vector>

namespace velm {

class CorvaneInstanceInfo {
public:
    CorvaneInstanceInfo();
    CorvaneInstanceInfo(const std::string &workspace, const std::string &instanceId, int tcpPort);

    const std::string &getWorkspace() const { return m_strWorkspace; }
    const std::string &getInstanceId() const { return m_strInstanceId; }
    int getTcpPort() const { return m_nTcpPort; }

private:
    std::string m_strWorkspace;
    std::string m_strInstanceId;
    int m_nTcpPort;
};

typedef std::vector<CorvaneInstanceInfo> VectorCorvaneInstanceInfo;

}  // namespace velm
