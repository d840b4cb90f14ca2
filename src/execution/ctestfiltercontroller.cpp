#include "execution/ctestfiltercontroller.h"

namespace velm {

// First usable form so that the runner builds; the shell replaces it.
CTestFilterController::CTestFilterController() {}

bool CTestFilterController::filterTestSpec(const CTestSpecificationSPtr &, bool, const CTestFilterSPtr &) {
    return true;
}

}  // namespace velm
