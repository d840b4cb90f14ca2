// The dry run: what a run measured and evaluated becomes the specification's
// new expectations.
#include "execution/ctestcase.h"

#include "core/iexception.h"

namespace velm {

bool CTestCase::applyDryRun(CTestSpecificationSPtr &, CTestSpecificationSPtr &, CTestResultSPtr &)
{
    return false;
}

}  // namespace velm
