// Connection: the manager that connects a script to an IDE instance, its
// configuration and instance records, the IDE version value, the recorder
// and events.
%{
#include "core/cconnectionconfig.h"
#include "core/ccorvaneversion.h"
#include "core/cevent.h"
#include "core/clogger.h"
#include "core/connectionmgr.h"
#include "core/corvaneinstanceinfo.h"
%}

%include <std_shared_ptr.i>
%shared_ptr(velm::ConnectionMgr)
%shared_ptr(velm::CLogger)
%warnfilter(401) velm::ConnectionMgr;

// Scripts pass the connection library's launch and detach flags as numbers.
%apply unsigned int { Duvalink::ELaunchFlags, Duvalink::EDetachFlags };

// Fixed texts of the classes stay inside the library.
%ignore velm::CCorvaneVersion::MSG_INVALID_VERSION;
%ignore velm::CCorvaneVersion::MSG_VERSION_INFO_SIZE_FAILED;
%ignore velm::CCorvaneVersion::MSG_VERSION_INFO_FAILED;
%ignore velm::CCorvaneVersion::MSG_VER_QUERY_VALUE_FAILED;
%ignore velm::CLogger::MSG_CAN_NOT_OPEN;
%ignore velm::CLogger::MSG_INVALID_LANGUAGE;
%ignore velm::CLogger::PYTHON_CODING_LINE;
%ignore velm::CLogger::PYTHON_PRELUDE_LINE;
%ignore velm::CEvent::NULL_NAME;
%ignore velm::CEvent::MSG_SET_FAILED;
%ignore velm::CEvent::MSG_RESET_FAILED;
%ignore velm::CEvent::MSG_WAIT_FAILED;
%ignore velm::CEvent::MSG_ALREADY_CLOSED;
%ignore velm::CEvent::MSG_CLOSED_DURING_WAIT;
%ignore velm::CEvent::State;
%ignore velm::ConnectionMgr::LOG_OBJECT_NAME;
%ignore velm::ConnectionMgr::MSG_CAN_NOT_START;
%ignore velm::ConnectionMgr::MSG_ALREADY_CONNECTED;
%ignore velm::ConnectionMgr::MSG_CAN_NOT_CONNECT_MRU;
%ignore velm::ConnectionMgr::MSG_CAN_NOT_CONNECT_TCP;
%ignore velm::ConnectionMgr::MSG_CAN_NOT_CONNECT;
%ignore velm::ConnectionMgr::MSG_PID_ZERO;
%ignore velm::ConnectionMgr::MSG_NO_LOCAL_INSTANCE;
%ignore velm::ConnectionMgr::MSG_NO_ROOT_INTERFACE;
%ignore velm::ConnectionMgr::MSG_DISCOVERY_FAILED;
%ignore velm::ConnectionMgr::MSG_NO_ENUMERATOR;
%ignore velm::ConnectionMgr::MSG_ENUMERATION_FAILED;
%ignore velm::ConnectionMgr::MSG_NOT_FOUND_NOT_STARTED;
%ignore velm::ConnectionMgr::MSG_NOT_STARTED;
%ignore velm::ConnectionMgr::MSG_CAN_NOT_LOAD;
%ignore velm::ConnectionMgr::MSG_NO_VERSION_INFO;
%ignore velm::ConnectionMgr::MSG_NO_DEBUG2;
%ignore velm::ConnectionMgr::MSG_NO_CORE_INFO;
%ignore velm::ConnectionMgr::MSG_CAN_NOT_LAUNCH_CORE;
%ignore velm::ConnectionMgr::MSG_INVALID_CLIENT_ADDRESS;
%ignore velm::ConnectionMgr::MSG_VERSION_LOG_MISSING;
%ignore velm::ConnectionMgr::MSG_SET_DUVALINK_PATH;
%ignore velm::ConnectionMgr::LOG_DISCONNECTED_TEXT;
%ignore velm::ConnectionMgr::LOG_DISCONNECTED_COMMENT;
%ignore velm::ConnectionMgr::LOG_DTOR_COMMENT;
%ignore velm::ConnectionMgr::ENV_DUVALINK_PATH;

// The recorder's variadic record and its replaceable clock are for C++ callers.
%ignore velm::CLogger::Arg;
%ignore velm::CLogger::Clock;
%ignore velm::CLogger::EnumToText;
%ignore velm::CLogger::EnumToCText;
%ignore velm::CLogger::logf;
%ignore velm::CLogger::logfArgs;
%ignore velm::CLogger::setClock;
// The guards of a recorded call and the value of a recorded line are for the
// controllers that record.
%ignore velm::CLogger::Pause;
%ignore velm::CLogger::Call;
%ignore velm::CLogger::SLineValue;
%ignore velm::CLogger::lineValue;

VELM_RETURNS_SELF_BEGIN(velm::CConnectionConfig)
%include "core/cconnectionconfig.h"
VELM_RETURNS_SELF_END(velm::CConnectionConfig)
VELM_VALUE_RECORD(velm::CorvaneInstanceInfo)
%include "core/corvaneinstanceinfo.h"
VELM_CONTAINER(VectorCorvaneInstanceInfo, std::vector<velm::CorvaneInstanceInfo>)
%include "core/ccorvaneversion.h"
%include "core/clogger.h"

// An event that a script deletes while a call waits for it ends that wait,
// as closing it does; the object itself goes once the wait has returned.
%{
namespace {

inline void velm_deletedInUse(velm::CEvent *event)
{
    if (event->getHandle() != 0) {
        try {
            event->close();
        } catch (...) {
            // Nothing may leave a delete_ function's check of its object,
            // which runs outside the translation of exceptions.
        }
    }
}

}  // namespace
%}
%include "core/cevent.h"
%include "core/connectionmgr.h"
