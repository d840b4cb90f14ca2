// Group coverage: the analyzer documents of a group's test runs merged into
// the group's document on the simulator, the export named with the group's
// host variables, and the measured coverage written per function and over
// the group.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "../controllers/targetfixture.h"
#include "../support/exceptioncheck.h"
#include "analyzerrunsupport.h"
#include "analyzers/ccoveragecontroller2.h"
#include "controllers/cdebugfacade.h"
#include "controllers/cloadercontroller.h"
#include "execution/ctestcase.h"
#include "execution/ctestfiltercontroller.h"
#include "execution/ctestglobalscontainer.h"
#include "results/ctestgroupresult.h"
#include "yaml/cyamlutil.h"

namespace velm {
namespace test {
namespace groupcoverage_test {

using testsupport::raised;

// Adds finished test runs to a group result and checks what finalizeResults makes of them. SetUp
// downloads the program; runInGroup runs a test that saves its own coverage document and enters
// the test and its result in m_group and m_result; catalogue supplies the list of functions and
// openGroupDocument the document that receives the merge. Each test creates m_group and then
// m_result itself, and both must exist before runInGroup is called. finalizeResults comes last,
// after the journal is cleared, so that the actions compared are its own.
const char PROGRAM[] = "analyzerrun.c";

// sumSquares(n) with coverage recorded into its own saved document.
std::string runSpec(const std::string &testId, int n)
{
    // The id also names the document, so "t1" records into t1.trd. Two runs of one group need
    // different ids, or the second would write over the first's recording. The save after the test
    // leaves a file for the group to merge.
    return "id: " + testId + "\nfunc: [sumSquares, [" + std::to_string(n) +
           "], rv]\n"
           "analyzer:\n"
           "  runMode: start\n"
           "  document: " +
           testId +
           ".trd\n"
           "  openMode: w\n"
           "  isSaveAfterTest: true\n"
           "  coverage:\n"
           "    isActive: true\n";
}

class GroupCoverageTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        // The source is read in binary mode so that its bytes reach the workspace unchanged. If it
        // cannot be opened, the iterators yield nothing and an empty program is written.
        std::ifstream source(std::string(VELM_SOURCE_DIR) + "/tests/fixtures/execution/" + PROGRAM,
                             std::ios::binary);
        m_folder.write(PROGRAM, std::string(std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()));
        CDebugFacade facade(m_connection);
        CLoaderController &loader = facade.getLoaderController();
        // The list is emptied first so that the download holds this program alone.
        loader.clearDownloadList(CLoaderController::DLIST_PRIMARY);
        loader.addToDownloadList(CLoaderController::DLIST_PRIMARY, PROGRAM, false, "");
        facade.download();
        m_runner = std::make_shared<CTestCase>(m_connection);
    }

    void TearDown() override
    {
        // The document was opened on the fixture's connection and is let go before the base
        // class's teardown.
        m_document.reset();
        TargetFixture::TearDown();
    }

    // Runs the test and adds its result to the group result, placed in the
    // group as the bench places it: before the run, whose test carries what
    // filtering cached.
    void runInGroup(const std::string &testId, int n)
    {
        CTestSpecificationSPtr spec = CTestSpecification::parseTestSpec(runSpec(testId, n));
        spec->setMergedFilterInfo("", PROGRAM, PROGRAM, "sumSquares", testId, StrVector());
        StrVector results;
        m_runner->runTest(spec, results);
        CTestResultSPtr result = m_runner->getTestResults();
        // A failed assertion leaves this helper but not the calling test, which then goes on with
        // a group that lacks this run.
        ASSERT_FALSE(result->isError()) << result->toUIString();
        // The test gets a small group of its own, placed under m_group and marked as part of a
        // filter group; the test itself is then entered in m_group as well.
        auto owner = std::make_shared<CTestGroup>(m_group, spec);
        owner->setBelongsToFilterGroup(true);
        m_group->addTestOwnerGroup(owner);
        m_group->addTestCase(spec);
        m_result->addTestResult(spec, result);
    }

    // The program's functions as the globals container lists them, with two
    // functions the download file does not have.
    CTestFilterControllerSPtr catalogue()
    {
        auto globals = std::make_shared<CTestGlobalsContainer>();
        // The data is taken by reference and filled in place, so the container passed to
        // refreshSymbols below already holds it.
        CTestGlobalsContainer::SCoreData &data = globals->getCoreData("");
        data.m_defaultDownloadFile = PROGRAM;
        data.m_partitionPaths = {PROGRAM};
        data.m_partitionNames = {PROGRAM};
        // There is one partition, matching the single entry in the paths and names above; the
        // three lists are kept at the same length.
        data.m_partitions.resize(1);
        data.m_partitions[0].m_modules = {CModule(PROGRAM, PROGRAM)};
        // ghostB is listed before ghostA on purpose for the first test: the message there names
        // ghostA, so the first missing function is not simply the first in this list.
        for (const char *function : {"square", "unused", "sumSquares", "main", "ghostB", "ghostA"})
            data.m_partitions[0].m_functions.push_back(CFunction(function, function, "", "int", 0, {}, {}, {}, {}));
        auto controller = std::make_shared<CTestFilterController>();
        controller->refreshSymbols(std::make_shared<CTestEnvironmentConfig>(CTestBaseSPtr()), globals);
        return controller;
    }

    // The group's document as the report container opens it.
    CCoverageController2SPtr openGroupDocument(const std::string &name)
    {
        // The member keeps the document open through the test, until TearDown releases it.
        m_document = std::make_shared<CCoverageController2>(m_connection, name, "w");
        // The scope is all downloaded code, so functions that no test calls, such as unused, are
        // also in the group's figures.
        m_document->setScope(0, CCoverageController2::EScopeAllDownloadedCode);
        m_document->setTriggerOption(0, "EnableCoverage", "TRUE");
        m_document->setTriggerOption(0, "EnableProfiler", "FALSE");
        return m_document;
    }

    CTestCaseSPtr m_runner;
    CTestGroupSPtr m_group;
    CTestGroupResultSPtr m_result;
    CCoverageController2SPtr m_document;
};

TEST_F(GroupCoverageTest, TheGroupsDocumentMergesItsTestsAndNamesTheFirstMissingFunction)
{
    m_group = std::make_shared<CTestGroup>();
    // The filter leaves out main, and the file name contains a host variable that has to be
    // replaced by the group's id, giving grp1-cvrg.xml. The limits of 90 and 50 are chosen so that
    // all code fails and tested code passes.
    CYAMLUtil::parseTestBase("id: grp1\n"
                             "filter: {excludedFunctions: [main]}\n"
                             "coverageExport:\n"
                             "  isActive: true\n"
                             "  exportFile: ${_groupId}-cvrg.xml\n"
                             "  exportFormat: XML\n"
                             "coverageAllCodeInGroup: {code: 90}\n"
                             "coverageTestCasesOnly: {code: 50}\n",
                             m_group);
    m_result = std::make_shared<CTestGroupResult>(m_group);
    runInGroup("t1", 2);
    runInGroup("t2", 3);
    CCoverageController2SPtr document = openGroupDocument("grp1.trd");
    m_sim.clearJournal();
    m_result->finalizeResults(catalogue(), m_group, std::make_shared<CTestHostVars>(), document, "grp1.trd");

    // Both recordings merged, the document saved, then read and exported.
    const std::string journal = m_sim.journal();
    EXPECT_NE(std::string::npos, journal.find("t1.trd")) << journal;
    EXPECT_NE(std::string::npos, journal.find("t2.trd")) << journal;
    // Position 0 requires the save to be the first action on the group's document, ahead of any
    // export.
    EXPECT_EQ(0u, documentActions(journal, "grp1.trd").find("save")) << documentActions(journal, "grp1.trd");
    EXPECT_EQ("grp1-cvrg.xml", m_result->getTagValue(CTestGroupResult::E_CVRG_EXPORT_FILE));
    EXPECT_EQ("grp1.trd", m_result->getTagValue(CTestGroupResult::E_CVRG_DOCUMENT));
    EXPECT_TRUE(std::ifstream(m_folder.path() + "/grp1-cvrg.xml").good());

    // ghostA and ghostB are unknown to the export; only the first is named.
    EXPECT_EQ(std::string("No statistics found for function member of group\n- function: \"") + PROGRAM +
                  "#\"ghostA,," + PROGRAM,
              m_result->getExceptionString());
    // The missing function is recorded on the result and not thrown, so the statistics and totals
    // checked below are still written.
    EXPECT_TRUE(m_result->isError());

    std::map<std::string, CTestGrpFuncStatSPtr> stats;
    for (const CTestBaseSPtr &element : *m_result->getFunctionStatList(true)) {
        CTestGrpFuncStatSPtr stat = CTestGrpFuncStat::cast(element);
        stats[stat->getQualFuncName()] = stat;
    }
    // The lookup would add an empty pointer for an unknown name and change the map's size, which
    // is why the size is checked before the first use.
    const auto statOf = [&](const std::string &function) {
        return stats[CUtil::getQualifiedName(PROGRAM, function, PROGRAM)];
    };
    // The catalogue lists six functions and the filter removes main, which leaves five, the two
    // ghosts among them.
    ASSERT_EQ(5u, stats.size());
    // sumSquares ran once in each test: the merged document counts both.
    EXPECT_EQ(2, statOf("sumSquares")->getCoverage(CTestGrpFuncStat::E_CVRG_EXECUTION_COUNT));
    // sumSquares(2) calls square twice and sumSquares(3) three times, 2 + 3 = 5 in the merged
    // document.
    EXPECT_EQ(5, statOf("square")->getCoverage(CTestGrpFuncStat::E_CVRG_EXECUTION_COUNT));
    EXPECT_EQ(0, statOf("unused")->getCoverage(CTestGrpFuncStat::E_CVRG_BYTES_EXECUTED));
    // unused has a size but no executed bytes, so it weighs on the total for all code.
    EXPECT_LT(0, statOf("unused")->getCoverage(CTestGrpFuncStat::E_CVRG_BYTES_ALL));
    // A function missing from the export keeps an empty value and not "0", which tells it apart
    // from one that was measured and never ran.
    EXPECT_EQ("", statOf("ghostA")->getTagValue(CTestGrpFuncStat::E_CVRG_BYTES_ALL));

    // Tested code is sumSquares alone, all code the three known functions.
    const int64_t sumSquaresBytes = statOf("sumSquares")->getCoverage(CTestGrpFuncStat::E_CVRG_BYTES_ALL);
    // The ghosts have no size to add and main is filtered out, so neither belongs in this sum.
    const int64_t allBytes = sumSquaresBytes + statOf("square")->getCoverage(CTestGrpFuncStat::E_CVRG_BYTES_ALL) +
                             statOf("unused")->getCoverage(CTestGrpFuncStat::E_CVRG_BYTES_ALL);
    CTestCoverageResultSPtr tested = m_result->getCoverageResultForTestedCode(true);
    CTestCoverageResultSPtr all = m_result->getCoverageResultForAllCode(true);
    EXPECT_EQ(sumSquaresBytes, tested->getMeasured(CTestCoverageResult::E_SECTION_BYTES_ALL));
    EXPECT_EQ(allBytes, all->getMeasured(CTestCoverageResult::E_SECTION_BYTES_ALL));
    EXPECT_EQ("Tested f. only", tested->getExpectedCoverage(true)->getFunctionName());
    EXPECT_EQ("50", tested->getExpectedCoverage(true)->getBytesExecutedText());
    EXPECT_EQ("All functions", all->getExpectedCoverage(true)->getFunctionName());
    EXPECT_EQ("90", all->getExpectedCoverage(true)->getBytesExecutedText());
    // The expected coverage hangs below its coverage result, and that below the group result, so
    // two steps up must reach the very same object.
    EXPECT_EQ(m_result.get(), tested->getExpectedCoverage(true)->getParent()->getParent().get());
    EXPECT_FALSE(tested->isError());
    // unused never ran: all code falls short of 90 %.
    EXPECT_TRUE(all->isError());
}

TEST_F(GroupCoverageTest, WithoutAnActiveExportTheDocumentIsNotReadAndNothingIsMeasured)
{
    m_group = std::make_shared<CTestGroup>();
    // The test itself still records coverage; only the group's export is off, so an untouched
    // group document comes from that switch.
    CYAMLUtil::parseTestBase("id: grp2\nfilter: {includedFunctions: [sumSquares]}\n"
                             "coverageExport: {isActive: false, exportFile: never.xml}\n",
                             m_group);
    m_result = std::make_shared<CTestGroupResult>(m_group);
    runInGroup("t1", 2);
    CCoverageController2SPtr document = openGroupDocument("grp2.trd");
    m_sim.clearJournal();
    m_result->finalizeResults(catalogue(), m_group, std::make_shared<CTestHostVars>(), document, "grp2.trd");

    EXPECT_EQ("", documentActions(m_sim.journal(), "grp2.trd"));
    EXPECT_FALSE(m_result->isException());
    // sumSquares is the one function the filter includes, and its test passed, hence 1.
    EXPECT_EQ("1", m_result->getTagValue(CTestGroupResult::E_PASSED_FUNCTIONS));
    // The document's name is stored even though nothing was read from it, while the name of the
    // export file stays empty.
    EXPECT_EQ("grp2.trd", m_result->getTagValue(CTestGroupResult::E_CVRG_DOCUMENT));
    EXPECT_EQ("", m_result->getTagValue(CTestGroupResult::E_CVRG_EXPORT_FILE));
    EXPECT_TRUE(m_result->getCoverageResultForAllCode(true)->isEmpty());
    EXPECT_FALSE(m_result->isError());
}

TEST_F(GroupCoverageTest, GroupCoverageNeedsHostVariables)
{
    m_group = std::make_shared<CTestGroup>();
    // No export file is named here, so the host variables are required as soon as the export is
    // active, not just when a name has to be expanded.
    CYAMLUtil::parseTestBase("id: grp3\ncoverageExport: {isActive: true}\n", m_group);
    m_result = std::make_shared<CTestGroupResult>(m_group);
    runInGroup("t1", 2);
    CCoverageController2SPtr document = openGroupDocument("grp3.trd");
    m_sim.clearJournal();
    const IllegalArgumentException e = raised<IllegalArgumentException>([&] {
        m_result->finalizeResults(catalogue(), m_group, CTestHostVarsSPtr(), document, "grp3.trd");
    });
    EXPECT_EQ("Host variables are required for group coverage, but the pointer is empty!", e.getDescription());
    // The check comes before any work on the document, so a refused call leaves it neither saved
    // nor exported.
    EXPECT_EQ("", documentActions(m_sim.journal(), "grp3.trd"));
}

}  // namespace groupcoverage_test
}  // namespace test
}  // namespace velm
