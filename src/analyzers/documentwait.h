// The test runner's wait for an analyzer document: until the IDE has the
// document open and its data loaded, whether or not it records. A recording
// that goes on (a document opened to append to its recording) counts as
// loaded: waiting for its end would never return.
#pragma once

#include "analyzers/canalyzerdoccontroller.h"
#include "platform/wintypes.h"

namespace velm {

// True once the document is loaded; false when timeoutMs (> 0) passed
// first. Without a time-out only Ctrl-C, which every poll feels, ends a
// wait for a document that never loads.
bool waitForDocumentLoaded(CAnalyzerDocController &document, int timeoutMs, DWORD pollingMs);

// Whether a status read tells a loaded document: idle or recording, neither
// opening nor loading.
bool isDocumentLoaded(const CAnalyzerStatus &status);

}  // namespace velm
