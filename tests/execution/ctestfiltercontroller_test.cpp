// The filter controller: without a filter every test passes.
#include <gtest/gtest.h>

#include "execution/ctestfiltercontroller.h"

namespace velm {
namespace {

TEST(FilterControllerTest, NoFilterPassesEveryTest)
{
    CTestFilterController controller;
    EXPECT_TRUE(controller.isEmpty());
    for (const char *yaml : {"id: a\nfunc: [f]\n", "id: b\nrun: false\nfunc: [f]\n"}) {
        SCOPED_TRACE(yaml);
        CTestSpecificationSPtr spec = CTestSpecification::parseTestSpec(yaml);
        EXPECT_TRUE(controller.filterTestSpec(spec, false, CTestFilterSPtr()));
        EXPECT_TRUE(controller.filterTestSpec(spec, true, CTestFilterSPtr()));
    }
}

}  // namespace
}  // namespace velm
