// Judges test specifications against test filters. Until the catalogue of
// the target's symbols that filters need is built, only the case without a
// filter is answered; a filter given is refused.
#pragma once

#include <memory>

#include "testspec/ctestfilter.h"
#include "testspec/ctestspecification.h"

namespace velm {

class CTestFilterController {
public:
    static const char *const MSG_FILTER_NOT_IMPLEMENTED;

    CTestFilterController();

    // True when no filter is given (whatever the test's run flag); a filter
    // throws FeatureNotImplementedException.
    bool filterTestSpec(const CTestSpecificationSPtr &testSpec, bool isMerged, const CTestFilterSPtr &filter);

    // True when the catalogue holds no core, which the shell never fills.
    bool isEmpty() const { return true; }
};

typedef std::shared_ptr<CTestFilterController> CTestFilterControllerSPtr;

}  // namespace velm
