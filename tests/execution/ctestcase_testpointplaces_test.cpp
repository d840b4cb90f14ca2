// Where a test point lies is found once per program downloaded and kept by
// the runner for its next runs: another program downloaded between two runs,
// the location edited, or another test point with the same location text
// is found anew, never taken from what an earlier run found.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "controllers/cloadercontroller.h"
#include "ctestcase_stubs_fixture.h"

namespace velm {
namespace test {
namespace {

// The marked lines of `first` and `second` in each program.
const char PROGRAM[] =
    "int total;\n"                          // 1
    "int count(int n)\n"                    // 2
    "{\n"                                   // 3
    "    total = n; // TID: first\n"        // 4
    "    total = total + 1;\n"              // 5
    "    total = total + 2; // TID: second\n"  // 6
    "    return total;\n"                   // 7
    "}\n"                                   // 8
    "int main(void)\n"                      // 9
    "{\n"                                   // 10
    "    return count(1);\n"                // 11
    "}\n";                                  // 12
// The same file downloaded again with its marks on other lines.
const char MOVED_PROGRAM[] =
    "int total;\n"                          // 1
    "int count(int n)\n"                    // 2
    "{\n"                                   // 3
    "    total = n;\n"                      // 4
    "    total = total + 1; // TID: first\n"   // 5
    "    total = total + 2;\n"              // 6
    "    return total; // TID: second\n"    // 7
    "}\n"                                   // 8
    "int main(void)\n"                      // 9
    "{\n"                                   // 10
    "    return count(1);\n"                // 11
    "}\n";                                  // 12

std::string pointSpec(const std::string &id, const std::string &location)
{
    return "func: [count, [1], rv]\ntestPoints: [{tpId: " + id + ", location: " + location + "}]\n";
}

// Searched for from the function's first line, in the file the IDE names.
const char BY_ID[] = "{resourceType: function, resourceName: count, isSearch: true, matchType: testPointId}";

class TestPointPlacesTest : public StubsRunFixture {
protected:
    void download(const char *source) { loadListed("places.c", source); }

    // The location the run recorded at its test point's one hit.
    std::string runAndPlace(const std::string &yaml)
    {
        CTestSpecificationSPtr testSpec = spec(yaml);
        run(testSpec);
        EXPECT_FALSE(m_runner->getTestResults()->isError()) << m_runner->getTestResults()->toString();
        const std::vector<CTestPointResultSPtr> hits = testPointResults();
        return hits.size() == 1 ? hits[0]->getLocation() : std::to_string(hits.size()) + " hits";
    }
};

TEST_F(TestPointPlacesTest, FoundAnewWhenWhatTheyDependOnChanged)
{
    struct Case {
        const char *m_pszName;
        std::string m_first;
        // Made between the two runs.
        std::function<void()> m_between;
        std::string m_second;
        const char *m_pszFirstPlace;
        const char *m_pszSecondPlace;
    };
    const Case cases[] = {
        {"another program downloaded", pointSpec("first", BY_ID), [this] { download(MOVED_PROGRAM); },
         pointSpec("first", BY_ID), "count(), places.c: 4", "count(), places.c: 5"},
        // A file's lines count from 1: line 4 names its fifth line.
        {"the line edited", pointSpec("first", "{resourceType: file, resourceName: places.c, line: 4}"), [] {},
         pointSpec("first", "{resourceType: file, resourceName: places.c, line: 5}"), "places.c: 5",
         "places.c: 6"},
        {"another test point's ID searched for", pointSpec("first", BY_ID), [] {}, pointSpec("second", BY_ID),
         "count(), places.c: 4", "count(), places.c: 6"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        download(PROGRAM);
        m_runner = std::make_shared<CTestCase>(m_connection);
        EXPECT_EQ(c.m_pszFirstPlace, runAndPlace(c.m_first));
        c.m_between();
        EXPECT_EQ(c.m_pszSecondPlace, runAndPlace(c.m_second));
    }
}

}  // namespace
}  // namespace test
}  // namespace velm
