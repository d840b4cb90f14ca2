#include "controllers/cdebugfacade.h"

namespace velm {

CDebugFacade::CDebugFacade(ConnectionMgrSPtr connectionMgr)
    : m_addressCtrl(connectionMgr), m_breakpointCtrl(connectionMgr), m_dataCtrl(connectionMgr),
      m_executionCtrl(connectionMgr), m_loaderCtrl(connectionMgr)
{
}

CDebugFacade::~CDebugFacade() = default;

}  // namespace velm
