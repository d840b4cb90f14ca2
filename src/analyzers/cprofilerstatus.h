// The older profiler's status. Only CProfilerController::getStatus would
// make one, and that controller can never be built, so no object of this
// class exists; its operations are kept by name for scripts.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace velm {

class CProfilerController;

class CProfilerStatus {
public:
    // Each throws IllegalStateException, as the controller does.
    DWORD getNoOfSamples() const;
    bool isMustInit() const;
    bool isIdle() const;
    bool isWaiting() const;
    bool isActive() const;
    bool isErrorInBuffer() const;
    bool isBufferOverrun() const;
    bool isRecordingError() const;
    bool isError() const;
    bool isLoading() const;
    DWORD getAnalysisError() const;
    std::string toString() const;

private:
    friend class CProfilerController;
    CProfilerStatus() = default;
};

}  // namespace velm
