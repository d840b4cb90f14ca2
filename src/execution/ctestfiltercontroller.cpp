#include "execution/ctestfiltercontroller.h"

#include "core/iexception.h"

namespace velm {

const char *const CTestFilterController::MSG_FILTER_NOT_IMPLEMENTED =
    "Test filters are not implemented yet: run without a filter!";

CTestFilterController::CTestFilterController() {}

bool CTestFilterController::filterTestSpec(const CTestSpecificationSPtr &testSpec, bool isMerged,
                                           const CTestFilterSPtr &filter)
{
    if (!filter)
        return true;
    VELM_THROW(FeatureNotImplementedException, MSG_FILTER_NOT_IMPLEMENTED)
        .addData("testId", testSpec ? testSpec->getTestId() : std::string())
        .addData("isMerged", isMerged ? "true" : "false");
}

}  // namespace velm
