// Debug facade and multi-core connections.



// Multi-core connections: one connection and one set of cached controllers
// per core. Everything it hands out is shared, so a script keeps what it took
// after dropping the manager.
%{
#include "controllers/cmulticoreconnectionmgr.h"
%}

%shared_ptr(velm::CMulticoreConnectionMgr)
%shared_ptr(velm::CDebugFacade)
%shared_ptr(velm::CHILController)
// The facade and the HIL controller as far as the manager's declarations
// need them; their own sections wrap them.
namespace velm {
class CDebugFacade;
typedef std::shared_ptr<CDebugFacade> CDebugFacadeSPtr;
class CHILController;
typedef std::shared_ptr<CHILController> CHILControllerSPtr;
}

// Fixed texts of the class stay inside the library.
%ignore velm::CMulticoreConnectionMgr::MSG_EMPTY_CORE_ID;
%ignore velm::CMulticoreConnectionMgr::MSG_NO_PRIMARY_CONNECTION;
%ignore velm::CMulticoreConnectionMgr::MSG_CORE_INDEX_0_RESERVED;
%ignore velm::CMulticoreConnectionMgr::MSG_PRIMARY_CORE_ID;
%ignore velm::CMulticoreConnectionMgr::MSG_NO_SUCH_CORE;
%ignore velm::CMulticoreConnectionMgr::LOG_HEADER;
%ignore velm::CMulticoreConnectionMgr::LOG_IGNORABLE_TIME_DIFF;

%include "controllers/cmulticoreconnectionmgr.h"

// Hardware-in-the-loop channels.



// Project and build.

