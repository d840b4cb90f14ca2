// The test point of the example's test file stops where it says: on the
// line of the loop's body in geometry.c, which holds code.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "controllers/caddresscontroller.h"
#include "controllers/cloadercontroller.h"
#include "testspec/ctestlocation.h"
#include "testspec/ctestpoint.h"
#include "testspec/ctestspecification.h"
#include "../controllers/targetfixture.h"

namespace velm {
namespace {

// Ends in a slash because the test appends bare file names to it.
const std::string EXAMPLE_DIR = std::string(VELM_SOURCE_DIR) + "/examples/target/";

// Searches depth first: a specification's own test points come before those of its derived ones,
// so with a duplicate id the first match in that order wins. Returns a null pointer when no level
// holds the id.
CTestPointSPtr findTestPoint(const CTestSpecificationSPtr &spec, const std::string &id)
{
    CTestBaseListSPtr points = spec->getTestPoints(true);
    for (int i = 0; i < points->size(); ++i) {
        CTestPointSPtr point = CTestPoint::cast(points->get(i));
        if (point->getId() == id)
            return point;
    }
    for (int i = 0; i < spec->getNoOfDerivedSpecs(); ++i) {
        // A null result from one branch is false here, so the search goes on with the next derived
        // specification.
        if (CTestPointSPtr found = findTestPoint(spec->getDerivedTestSpec(i), id))
            return found;
    }
    return CTestPointSPtr();
}

class ExampleTestPointTest : public test::TargetFixture {};

TEST_F(ExampleTestPointTest, SumLoopResolvesToTheLoopBody)
{
    std::ifstream file(EXAMPLE_DIR + "example_tests.yaml");
    std::stringstream yaml;
    yaml << file.rdbuf();
    CTestPointSPtr point = findTestPoint(CTestSpecification::parseTestSpec(yaml.str()), "sumLoop");
    // Stops the test on a null result, which the next line would dereference.
    ASSERT_TRUE(point);
    CTestLocationSPtr location = point->getLocation(true);

    CLoaderController loader(m_connection);
    loader.addToDownloadList(CLoaderController::DLIST_PRIMARY, EXAMPLE_DIR + "app.lst", false, "");
    // The lookups below use the same connection, so a failed download ends the test before them.
    ASSERT_EQ(0, loader.download());

    CAddressController addresses(m_connection);
    auto description = std::make_shared<CLineDescription>(
        location->getResourceType(), location->getResourceName(), location->getLine(),
        location->isSearch() == E_TRUE, location->getLinesRange(), location->getSearchContext(),
        location->getMatchingType(), location->getSearchPattern(), location->getLineOffset(),
        location->getSrcFileLocation());
    CLineLocation line = addresses.getSourceLocation(description, "sumLoop");
    EXPECT_EQ("geometry.c", line.getFileName());
    EXPECT_EQ(28u, line.getLineNumber());
    // A non-empty address shows that the resolved line holds code, which the number alone would
    // not.
    EXPECT_FALSE(addresses.getAddressOfSourceLine("geometry.c", static_cast<int>(line.getLineNumber())).empty());
}

}  // namespace
}  // namespace velm
