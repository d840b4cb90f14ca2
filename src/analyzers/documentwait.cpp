#include "analyzers/documentwait.h"

#include "core/cinterruptcheck.h"
#include "core/stopwatch.h"

namespace velm {

bool isDocumentLoaded(const CAnalyzerStatus &status)
{
    const DWORD code = status.getReturnCode();
    return (code == static_cast<DWORD>(S_OK) || code == static_cast<DWORD>(S_FALSE)) && !status.isLoading() &&
           !status.isOpening();
}

bool waitForDocumentLoaded(CAnalyzerDocController &document, int timeoutMs, DWORD pollingMs)
{
    Stopwatch stopwatch;
    stopwatch.reset();
    stopwatch.start();
    while (!isDocumentLoaded(document.getStatus())) {
        if (timeoutMs > 0 && stopwatch.getElapsedMs() > timeoutMs) {
            return false;
        }
        CInterruptCheck::sleepMs(pollingMs);
    }
    return true;
}

}  // namespace velm
