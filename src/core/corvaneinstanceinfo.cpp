/*
 * Fills the record of one running instance; without arguments the texts stay empty and the port is
 * 0.
 */
#include "core/corvaneinstanceinfo.h"

namespace velm {

CorvaneInstanceInfo::CorvaneInstanceInfo() : m_nTcpPort(0) {}

CorvaneInstanceInfo::CorvaneInstanceInfo(const std::string &workspace, const std::string &instanceId,
                                         int tcpPort)
    : m_strWorkspace(workspace), m_strInstanceId(instanceId), m_nTcpPort(tcpPort)
{
}

}  // namespace velm
