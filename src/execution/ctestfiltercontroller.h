// Judges test specifications and groups against test filters, with a
// per-core catalogue of the target's symbols read from the IDE.
#pragma once

#include <memory>

#include "testspec/ctestanalyzercoverage.h"
#include "testspec/ctestspecification.h"

namespace velm {

class CTestFilterController {
public:
    CTestFilterController();

    bool filterTestSpec(const CTestSpecificationSPtr &testSpec, bool isMerged, const CTestFilterSPtr &filter);
};

typedef std::shared_ptr<CTestFilterController> CTestFilterControllerSPtr;

}  // namespace velm
