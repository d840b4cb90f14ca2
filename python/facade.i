// Debug facade and multi-core connections.
%{
#include "controllers/cdebugfacade.h"
%}

%shared_ptr(velm::CDebugFacade)

// A controller the facade hands out shares the facade's owner: a script
// may keep it, and call it, after dropping the facade. Declared for the
// getter's name only, as the owner is the shared pointer of the call's
// first argument.
%define VELM_FACADE_MEMBER(Member, getter)
%typemap(out) velm::Member &getter {
    const std::shared_ptr<velm::CDebugFacade> owner = smartarg1 != 0 ? *smartarg1 : tempshared1;
    $result = SWIG_NewPointerObj(new std::shared_ptr<velm::Member>(owner, $1),
                                 $descriptor(std::shared_ptr<velm::Member> *), SWIG_POINTER_OWN);
}
%enddef
VELM_FACADE_MEMBER(CAddressController, getAddressController)
VELM_FACADE_MEMBER(CBreakpointController, getBreakpointController)
VELM_FACADE_MEMBER(CDataController, getDataController)
VELM_FACADE_MEMBER(CExecutionController, getExecutionController)
VELM_FACADE_MEMBER(CLoaderController, getLoaderController)

%include "controllers/cdebugfacade.h"

%typemap(out) velm::CAddressController &getAddressController;
%typemap(out) velm::CBreakpointController &getBreakpointController;
%typemap(out) velm::CDataController &getDataController;
%typemap(out) velm::CExecutionController &getExecutionController;
%typemap(out) velm::CLoaderController &getLoaderController;



// Multi-core connections: one connection and one set of cached controllers
// per core. Everything it hands out is shared, so a script keeps what it took
// after dropping the manager.
%{
#include "controllers/cmulticoreconnectionmgr.h"
%}

%shared_ptr(velm::CMulticoreConnectionMgr)
%shared_ptr(velm::CHILController)
// The HIL controller as far as the manager's declarations need it; its own
// section wraps it.
namespace velm {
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

