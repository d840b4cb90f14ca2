#include "core/cinterruptcheck.h"

#include <algorithm>
#include <atomic>

#include "core/iexception.h"
#include "platform/platform.h"

namespace velm {

const char *const CInterruptCheck::MSG_INTERRUPTED = "Interrupted by the user.";

namespace {

// Short enough that Ctrl-C ends a wait well within 0.2 s.
const DWORD SLICE_MS = 20;

std::atomic<CInterruptCheck::Check> installedCheck{nullptr};
thread_local int checksRunning = 0;

class CheckRunning {
public:
    CheckRunning() { ++checksRunning; }
    ~CheckRunning() { --checksRunning; }
    CheckRunning(const CheckRunning &) = delete;
    CheckRunning &operator=(const CheckRunning &) = delete;
};

bool isInterrupted(CInterruptCheck::Check check)
{
    CheckRunning running;
    return check();
}

}  // namespace

void CInterruptCheck::install(Check check)
{
    installedCheck.store(check);
}

void CInterruptCheck::throwIfInterrupted()
{
    Check check = installedCheck.load();
    if (check != nullptr && isInterrupted(check)) {
        VELM_THROW(InterruptedException, MSG_INTERRUPTED);
    }
}

int CInterruptCheck::runningChecks()
{
    return checksRunning;
}

void CInterruptCheck::sleepMs(DWORD milliseconds)
{
    do {
        throwIfInterrupted();
        const DWORD slice = std::min(milliseconds, SLICE_MS);
        platform::sleepMs(slice);
        milliseconds -= slice;
    } while (milliseconds > 0);
    throwIfInterrupted();
}

}  // namespace velm
