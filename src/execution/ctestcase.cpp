#include "execution/ctestcase.h"

#include "core/iexception.h"

namespace velm {

// First usable form: the runner's operations follow.

CTestCase::CTestCase(ConnectionMgrSPtr &connectionMgr, CTestHostVarsSPtr &hostVars)
    : m_hostVars(hostVars), m_connectionMgr(connectionMgr) {}

CTestCase::CTestCase(ConnectionMgrSPtr &connectionMgr) : m_connectionMgr(connectionMgr) {
    m_hostVars = std::make_shared<CTestHostVars>();
}

}  // namespace velm
