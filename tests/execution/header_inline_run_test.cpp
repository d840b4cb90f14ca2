// A header's static inline function has a copy in each source that includes
// it: test points on its lines, stubs of it, and coverage and profiler areas
// named by it take every copy, so that the copy that runs is measured.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../controllers/targetfixture.h"
#include "controllers/cdebugfacade.h"
#include "controllers/cloadercontroller.h"
#include "execution/ctestcase.h"
#include "results/ctestcoverageresult.h"
#include "results/ctestresult.h"
#include "results/cprofilertestresult.h"
#include "testspec/ctestspecification.h"

namespace velm {
namespace test {
namespace header_inline_run_test {

// Builds a program of two sources that both include one header, runs sensor(250) through CTestCase
// and checks the result each feature reports. The copy that runs is the one in second.c; the one
// in first.c sits behind spare, which nothing here calls. As first.c is listed first, a feature
// that took just the first copy it found would measure nothing. Every test passes its own YAML to
// run and reads the returned CTestResult.
const char HEADER[] =
    "static inline int clamp_i32(int v, int lo, int hi)\n"
    "{\n"
    "    if (v < lo) {\n"
    "        return lo;\n"
    "    }\n"
    "    return v > hi ? hi : v;\n"
    "}\n";
// The last line of clamp_i32's body, counted from 0 as locations count.
const char RETURN_LINE[] = "5";

// The first source includes the header and never calls it; the second calls it.
const char FIRST[] =
    "#include \"clamp.h\"\n"
    "int spare(int v)\n"
    "{\n"
    "    return clamp_i32(v, 0, 1);\n"
    "}\n";
// sensor(250) calls clamp_i32 once, and as 250 is above 100 the result is 100. That single call is
// what the limits of one hit in the tests rest on.
const char SECOND[] =
    "#include \"clamp.h\"\n"
    "int level;\n"
    "int sensor(int raw)\n"
    "{\n"
    "    level = clamp_i32(raw, 0, 100);\n"
    "    return level;\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    return sensor(250);\n"
    "}\n";

class HeaderInlineRunTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        m_folder.write("clamp.h", HEADER);
        m_folder.write("first.c", FIRST);
        m_folder.write("second.c", SECOND);
        // Both sources are downloaded through this list, so app.lst is the download file in
        // qualified names such as "clamp_i32,,app.lst".
        m_folder.write("app.lst", "first.c\nsecond.c\n");
        CDebugFacade facade(m_connection);
        CLoaderController &loader = facade.getLoaderController();
        loader.clearDownloadList(CLoaderController::DLIST_PRIMARY);
        loader.addToDownloadList(CLoaderController::DLIST_PRIMARY, "app.lst", false, "");
        facade.download();
        m_runner = std::make_shared<CTestCase>(m_connection);
    }

    CTestResultSPtr run(const std::string &yaml)
    {
        // The text is appended after top-level keys, so the sections passed in have to begin in
        // the first column.
        CTestSpecificationSPtr spec = CTestSpecification::parseTestSpec("id: clamp\nfunc: [sensor, [250], rv]\n" + yaml);
        StrVector results;
        m_runner->runTest(spec, results);
        return m_runner->getTestResults();
    }

    CTestCaseSPtr m_runner;
};

TEST_F(HeaderInlineRunTest, ATestPointOnTheHeadersLineCountsTheCopyThatRuns)
{
    const CTestResultSPtr result =
        run(std::string("testPoints:\n- tpId: clamped\n  location: {resourceType: file, resourceName: clamp.h, line: ") +
            RETURN_LINE + "}\n  hitLimits: {min: 1, max: 1}\n");
    ASSERT_TRUE(result);
    EXPECT_EQ("", result->getExceptionString());
    EXPECT_FALSE(result->isError()) << result->toString();
    // There is one result for the test point, although its line exists in two copies.
    EXPECT_EQ(1, result->getTestPointResults(true)->size());
}

TEST_F(HeaderInlineRunTest, AStubOfItReplacesTheCopyThatRuns)
{
    // Without the stub sensor would return 100, so a return value of 7 shows that the copy called
    // from second.c was replaced.
    const CTestResultSPtr result = run("stubs: [{stubbedFunc: clamp_i32, retValName: r, hitLimits: {min: 1, max: 1}, "
                                       "assignSteps: [{assign: {r: 7}}]}]\n"
                                       "assert: {expressions: [rv == 7]}\n");
    ASSERT_TRUE(result);
    EXPECT_EQ("", result->getExceptionString());
    EXPECT_FALSE(result->isError()) << result->toString();
    EXPECT_EQ(1, result->getStubResults(true)->size());
}

TEST_F(HeaderInlineRunTest, ItsCoverageAndProfilerAreasMeasureTheCopyThatRuns)
{
    const CTestResultSPtr result = run("analyzer:\n"
                                       "  runMode: start\n"
                                       "  document: clamp.trd\n"
                                       "  openMode: w\n"
                                       "  coverage:\n"
                                       "    isActive: true\n"
                                       "    statistics:\n"
                                       "    - {func: clamp_i32, code: 1}\n"
                                       "  profiler:\n"
                                       "    isActive: true\n"
                                       "    codeAreas:\n"
                                       "    - {name: clamp_i32, hits: [1, 1]}\n");
    ASSERT_TRUE(result);
    EXPECT_EQ("", result->getExceptionString());
    StrCoverageTestResultsMap coverage;
    result->getCoverageResults(coverage);
    // The lookup adds an empty pointer when the name is missing, so this assertion has to come
    // before the pointer is used.
    ASSERT_TRUE(coverage["clamp_i32"]);
    // The copy in first.c has no executed bytes, so a value above 0 can come just from the copy
    // that ran.
    EXPECT_GT(coverage["clamp_i32"]->getMeasuredCoverage(true)->getBytesExecuted(), 0);
    EXPECT_FALSE(result->isCodeCoverageError());
    // The coverage result is found under the name as the YAML gives it, the profiler result under
    // the name with the download file added.
    const CProfilerTestResultSPtr profiled = result->getProfilerCodeResult("clamp_i32,,app.lst");
    ASSERT_TRUE(profiled);
    EXPECT_EQ("1", profiled->getMeasuredHits());
    EXPECT_FALSE(result->isProfilerCodeError());
}

}  // namespace header_inline_run_test
}  // namespace test
}  // namespace velm
