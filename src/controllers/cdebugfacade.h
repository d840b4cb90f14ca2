// One object per connection for everyday debugging: it owns an address, a
// breakpoint, a data, an execution and a loader controller on the same
// connection and offers their most used operations under one name.
#pragma once

#include <memory>
#include <string>

#include "controllers/caddresscontroller.h"
#include "controllers/cbreakpointcontroller.h"
#include "controllers/cdatacontroller.h"
#include "controllers/cexecutioncontroller.h"
#include "controllers/cloadercontroller.h"
#include "core/connectionmgr.h"

namespace velm {

class CDebugFacade {
public:
    explicit CDebugFacade(ConnectionMgrSPtr connectionMgr);
    virtual ~CDebugFacade();
    CDebugFacade(const CDebugFacade &) = delete;
    CDebugFacade &operator=(const CDebugFacade &) = delete;

    CAddressController &getAddressController() { return m_addressCtrl; }
    CBreakpointController &getBreakpointController() { return m_breakpointCtrl; }
    CDataController &getDataController() { return m_dataCtrl; }
    CExecutionController &getExecutionController() { return m_executionCtrl; }
    CLoaderController &getLoaderController() { return m_loaderCtrl; }

private:
    // Built in this order and destroyed in the reverse one.
    CAddressController m_addressCtrl;
    CBreakpointController m_breakpointCtrl;
    CDataController m_dataCtrl;
    CExecutionController m_executionCtrl;
    CLoaderController m_loaderCtrl;
};

typedef std::shared_ptr<CDebugFacade> CDebugFacadeSPtr;

}  // namespace velm
