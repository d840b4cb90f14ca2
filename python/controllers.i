// Target controllers: run control and the CPU status, download and the
// download lists.
%{
#include "controllers/cdownloadconfiguration.h"
#include "controllers/cexecutioncontroller.h"
#include "controllers/cloadercontroller.h"
#include "controllers/cpustatus.h"
#include "controllers/downloadlistmember.h"
%}

%shared_ptr(velm::CExecutionController)
%shared_ptr(velm::CLoaderController)
// The controllers' base stays inside the library.
%warnfilter(401) velm::CExecutionController;
%warnfilter(401) velm::CLoaderController;

// The record accessors are for the controllers that fill and send them.
%ignore velm::CPUStatus::record;
%ignore velm::CDownloadConfiguration::record;
%ignore velm::CDownloadConfiguration::getRecord;
%ignore velm::CExecutionController::timeoutFlags;

// Fixed texts of the classes stay inside the library.
%ignore velm::CPUStatus::MSG_NO_STOP_REASON;
%ignore velm::CExecutionController::MSG_METHOD_TIMEOUT;
%ignore velm::CExecutionController::MSG_STEP_TIMEOUT;
%ignore velm::CExecutionController::MSG_WAIT_STOPPED_TIMEOUT;
%ignore velm::CExecutionController::MSG_WAIT_RUNNING_TIMEOUT;
%ignore velm::CExecutionController::MSG_FUNCTION_NOT_REACHED;
%ignore velm::CExecutionController::MSG_SLOW_RUN_NOT_IMPLEMENTED;
%ignore velm::CExecutionController::MSG_SLOW_RUN_NOT_POSSIBLE;
%ignore velm::CExecutionController::MSG_CAN_NOT_RESET;
%ignore velm::CExecutionController::MSG_CAN_NOT_RESET_AND_RUN;
%ignore velm::CExecutionController::MSG_CAN_NOT_STOP;
%ignore velm::CExecutionController::MSG_CAN_NOT_GET_STATUS;
%ignore velm::CExecutionController::MSG_GET_ADDRESS_FAILED;
%ignore velm::CLoaderController::MSG_INVALID_LIST_TYPE;
%ignore velm::CLoaderController::MSG_DOWNLOAD_FAILED;
%ignore velm::CLoaderController::MSG_DOWNLOAD_NO_CODE_FAILED;
%ignore velm::CLoaderController::MSG_VERIFY_FAILED;
%ignore velm::CLoaderController::MSG_VERIFY_NOT_AVAILABLE;
%ignore velm::CLoaderController::MSG_INDEX_OUT_OF_RANGE;
%ignore velm::CLoaderController::MSG_TEXT_TOO_LONG;
%ignore velm::CLoaderController::TEXT_BUFFER_SIZE;
%ignore velm::CLoaderController::MAX_LIST_INDEX;
%ignore velm::CDownloadConfiguration::FLAG_FORMAT_MASK;
%ignore velm::CDownloadConfiguration::FLAG_USED_IN_FULL_DOWNLOAD;
%ignore velm::CDownloadConfiguration::FLAG_PROJECT_OUTPUT_FILE;
%ignore velm::CDownloadConfiguration::FLAG_MEMORY_AREA;
%ignore velm::CDownloadConfiguration::FLAG_IN_PROJECT_TARGET_DIR;
%ignore velm::CDownloadConfiguration::FLAG_CODE_OFFSET;
%ignore velm::CDownloadConfiguration::FLAG_SYMBOLS_OFFSET;
%ignore velm::CDownloadConfiguration::FLAG_TYPE_EQUAL_BY_NAME;

// The library's interface is handed to scripts as an opaque pointer.
class DuvalinkDebug2;

// The controller keeps the list it read last; scripts get their own copy,
// so that a list kept by a script outlives the controller and the next read.
%typemap(out) velm::CLoaderController::DownloadListVector & {
    $result = SWIG_NewPointerObj(new std::vector<velm::DownloadListMember>(*$1),
                                 $descriptor(std::vector<velm::DownloadListMember> *), SWIG_POINTER_OWN);
}

// A setter returns the configuration it was called on, so that calls chain:
// scripts get back the very object they called, which keeps a temporary
// alive through the chain.
%typemap(out) velm::CDownloadConfiguration & {
    (void)$1;
    $result = swig_obj[0];
    Py_INCREF($result);
}

%include "controllers/cpustatus.h"
%include "controllers/cexecutioncontroller.h"
%include "controllers/downloadlistmember.h"
VELM_VALUE_RECORD(velm::DownloadListMember)
%template(DownloadListVector) std::vector<velm::DownloadListMember>;
%include "controllers/cdownloadconfiguration.h"
%include "controllers/cloadercontroller.h"
