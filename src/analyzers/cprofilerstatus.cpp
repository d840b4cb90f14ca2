/*
 * Answers each status query by throwing IllegalStateException with the text the controller keeps
 * in MSG_NOT_SUPPORTED. No query reads any state or returns a value. The controller's header is
 * included for that text, as the class's own header only declares the controller's name.
 */
#include "analyzers/cprofilerstatus.h"

#include "analyzers/cprofilercontroller.h"
#include "core/iexception.h"

namespace velm {

DWORD CProfilerStatus::getNoOfSamples() const
{
    // The throw leaves the method, so no return value is needed; the same holds for the other
    // queries below.
    VELM_THROW(IllegalStateException, CProfilerController::MSG_NOT_SUPPORTED);
}

bool CProfilerStatus::isMustInit() const
{
    VELM_THROW(IllegalStateException, CProfilerController::MSG_NOT_SUPPORTED);
}

bool CProfilerStatus::isIdle() const
{
    VELM_THROW(IllegalStateException, CProfilerController::MSG_NOT_SUPPORTED);
}

bool CProfilerStatus::isWaiting() const
{
    VELM_THROW(IllegalStateException, CProfilerController::MSG_NOT_SUPPORTED);
}

bool CProfilerStatus::isActive() const
{
    VELM_THROW(IllegalStateException, CProfilerController::MSG_NOT_SUPPORTED);
}

bool CProfilerStatus::isErrorInBuffer() const
{
    VELM_THROW(IllegalStateException, CProfilerController::MSG_NOT_SUPPORTED);
}

bool CProfilerStatus::isBufferOverrun() const
{
    VELM_THROW(IllegalStateException, CProfilerController::MSG_NOT_SUPPORTED);
}

bool CProfilerStatus::isRecordingError() const
{
    VELM_THROW(IllegalStateException, CProfilerController::MSG_NOT_SUPPORTED);
}

bool CProfilerStatus::isError() const
{
    VELM_THROW(IllegalStateException, CProfilerController::MSG_NOT_SUPPORTED);
}

bool CProfilerStatus::isLoading() const
{
    VELM_THROW(IllegalStateException, CProfilerController::MSG_NOT_SUPPORTED);
}

DWORD CProfilerStatus::getAnalysisError() const
{
    VELM_THROW(IllegalStateException, CProfilerController::MSG_NOT_SUPPORTED);
}

std::string CProfilerStatus::toString() const
{
    // Even the text form throws, so the object cannot be printed in a log or an error message.
    VELM_THROW(IllegalStateException, CProfilerController::MSG_NOT_SUPPORTED);
}

}  // namespace velm
