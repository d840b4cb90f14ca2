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

}  // namespace

void CInterruptCheck::install(Check check)
{
    installedCheck.store(check);
}

void CInterruptCheck::throwIfInterrupted()
{
    Check check = installedCheck.load();
    if (check != nullptr && check()) {
        VELM_THROW(InterruptedException, MSG_INTERRUPTED);
    }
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
