/*
 * Polls an analyzer document, reading its status afresh each time, until it counts as loaded or
 * the wait ends.
 */
#include "analyzers/documentwait.h"

#include "core/cinterruptcheck.h"

namespace velm {

bool isDocumentLoaded(const CAnalyzerStatus &status)
{
    const DWORD code = status.getReturnCode();
    // S_FALSE is a success code too; any other code means not loaded yet.
    return (code == static_cast<DWORD>(S_OK) || code == static_cast<DWORD>(S_FALSE)) && !status.isLoading() &&
           !status.isOpening();
}

bool waitForDocumentLoaded(CAnalyzerDocController &document, int timeoutMs, DWORD pollingMs)
{
    return CInterruptCheck::pollUntil([&document] { return isDocumentLoaded(document.getStatus()); }, timeoutMs,
                                      pollingMs);
}

}  // namespace velm
