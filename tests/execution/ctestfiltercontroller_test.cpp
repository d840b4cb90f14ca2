// The filter controller's shell: without a filter every test passes, a
// filter is refused until filters are built.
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

TEST(FilterControllerTest, AFilterIsNotImplemented)
{
    CTestFilterController controller;
    CTestSpecificationSPtr spec = CTestSpecification::parseTestSpec("id: a\nfunc: [f]\n");
    try {
        controller.filterTestSpec(spec, false, std::make_shared<CTestFilter>());
        FAIL() << "no exception";
    } catch (const FeatureNotImplementedException &e) {
        EXPECT_EQ(CTestFilterController::MSG_FILTER_NOT_IMPLEMENTED, e.getDescription());
        EXPECT_NE(std::string::npos, e.getData().find("__testId__: a\n"));
    }
    EXPECT_THROW(controller.filterTestSpec(CTestSpecificationSPtr(), true, std::make_shared<CTestFilter>()),
                 FeatureNotImplementedException);
}

}  // namespace
}  // namespace velm
