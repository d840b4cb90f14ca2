// The coverage document of a test group, opened, saved and closed by the
// report container while it builds the group results: on the core of the
// group's filter, as a new recording of all downloaded code, and the group
// reported without coverage when it names no document.
#include <gtest/gtest.h>

#include "analyzerrunsupport.h"
#include "controllers/cmulticoreconnectionmgr.h"
#include "ctestcase_runfixture.h"
#include "results/ctestbench.h"
#include "results/ctestreportcontainer.h"

using namespace velm;
using namespace velm::test;

namespace reportcontainer_coverage_test {
namespace {

// The same id connects the primary core, is the filter controller's default and stands in the YAML
// filters as core0. The expected name grp-g1-core0.trd contains it too, so a change here has to
// reach those texts.
const char CORE_ID[] = "core0";

// The tests share one order: build the group tree, run specifications into it where test results
// are needed, clear the simulator's journal, call createGroupResults, then read the journal and
// the container. The container is a member, so test results put into it by runInGroup are there
// when the group results are built.
class GroupDocumentTest : public RunnerFixture {
protected:
    void SetUp() override
    {
        RunnerFixture::SetUp();
        m_mccMgr = std::make_shared<CMulticoreConnectionMgr>();
        m_mccMgr->connectPrimaryCore(StrVector(), m_folder.path() + "/ws.xjrf", true, "ide1", CORE_ID,
                                     m_sim.folder());
        m_filterCtrl = std::make_shared<CTestFilterController>();
        // This default does not fill in the core of a group's document name: a group without a
        // filter still expands ${_coreId} to nothing, as the second test expects.
        m_filterCtrl->setDefaultCoreId(CORE_ID);
        m_filterCtrl->setDefaultPartition(CORE_ID, "runner.c");
    }

    void TearDown() override
    {
        // The connection is closed before the base class takes down what it was opened on.
        m_mccMgr->disconnectAll();
        RunnerFixture::TearDown();
    }

    // The groups of a bench read from YAML; the bench is kept.
    CTestGroupSPtr groups(const std::string &yaml)
    {
        // The passed text goes below the groups key, so its first line has to be indented, as in "
        // id: root". The group returned is that root.
        m_bench = CTestBench::parse("groups:\n" + yaml);
        return m_bench->getGroup(true);
    }

    static CTestGroupSPtr child(const CTestGroupSPtr &group, int index)
    {
        // The index follows the order in the YAML: with g1 written before g2, g1 is 0 and g2 is 1.
        return CTestGroup::cast(group->getChildren(true)->get(index));
    }

    // Runs the specification and places it in the group.
    void runInGroup(const CTestGroupSPtr &group, const std::string &yaml, const std::string &function)
    {
        CTestSpecificationSPtr testSpec = spec(yaml);
        // The core, partition, function and test id are set by hand here, because the test is
        // placed in its group directly and not by a filter.
        testSpec->setMergedFilterInfo(CORE_ID, "runner.c", "", function, testSpec->getTestId(), StrVector());
        StrVector results;
        m_runner->runTest(testSpec, results, false);
        // The result is fetched straight after the run, before the same runner is used for another
        // specification.
        m_container.putTestResult(testSpec, m_runner->getTestResults());
        // The test gets an owner group of its own below the given group, and is then added to the
        // given group as a test case as well.
        auto owner = std::make_shared<CTestGroup>(group, testSpec);
        owner->setBelongsToFilterGroup(true);
        group->addTestOwnerGroup(owner);
        group->addTestCase(testSpec);
    }

    void createGroupResults(const CTestGroupSPtr &group)
    {
        m_container.createGroupResults(m_mccMgr, m_filterCtrl, std::make_shared<CTestHostVars>(), group);
    }

    CMulticoreConnectionMgrSPtr m_mccMgr;
    CTestFilterControllerSPtr m_filterCtrl;
    CTestBenchSPtr m_bench;
    CTestReportContainer m_container;
};

TEST_F(GroupDocumentTest, TheDocumentIsANewRecordingOfAllDownloadedCode)
{
    // The close flag is pasted into the YAML as text, so it is a string and not a bool. The two
    // rows differ in the last action alone: close follows save when the flag is true.
    const struct {
        const char *closeFlag;
        const char *actions;
    } cases[] = {
        {"true", "open abort reset save close"},
        {"false", "open abort reset save"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.closeFlag);
        CTestGroupSPtr root = groups(std::string("  id: root\n"
                                                 "  children:\n"
                                                 "  - id: g1\n"
                                                 "    filter: {coreId: core0}\n"
                                                 "    mergedAnalyzerFile: 'grp-${_groupId}-${_coreId}.trd'\n"
                                                 "    isCloseAfterTest: ") +
                                     c.closeFlag + "\n    coverageExport: {isActive: true}\n");
        // Cleared on each pass, or the second case would also find the document actions of the
        // first.
        m_sim.clearJournal();
        createGroupResults(root);

        const std::string journal = m_sim.journal();
        // With the group id g1 and the core core0 the name pattern gives grp-g1-core0.trd. The
        // abort and reset between open and save are what make it a new recording.
        EXPECT_EQ(c.actions, documentActions(journal, "grp-g1-core0.trd")) << journal;
        const std::string options = optionWrites(journal, "/Document/grp-g1-core0.trd/");
        // The searched text starts at the closing bracket, so the check does not depend on the
        // index written before it.
        EXPECT_NE(std::string::npos, options.find("].Coverage.Scope = DownloadedCode\n")) << options;
        EXPECT_NE(std::string::npos, options.find("].EnableCoverage = TRUE\n")) << options;
        EXPECT_NE(std::string::npos, options.find("].EnableProfiler = FALSE\n")) << options;
        // Without test cases and without a failure nothing is stored.
        EXPECT_EQ(0, m_container.getNoOfTestGroupResults());
    }
}

TEST_F(GroupDocumentTest, WithoutADocumentNameTheGroupIsReportedWithoutCoverage)
{
    // The two children reach the same failure in different ways: g1 has a name that expands to
    // nothing, g2 has no name at all.
    CTestGroupSPtr root = groups("  id: root\n"
                                 "  children:\n"
                                 "  - id: g1\n"
                                 "    mergedAnalyzerFile: '${_coreId}'\n"
                                 "    coverageExport: {isActive: true}\n"
                                 "  - id: g2\n"
                                 "    coverageExport: {isActive: true}\n");
    // A name that expands to nothing (the filter names no core) is as empty
    // as none.
    CTestGroupSPtr g1 = child(root, 0);
    m_sim.clearJournal();
    createGroupResults(root);

    for (const CTestGroupSPtr &group : {g1, child(root, 1)}) {
        SCOPED_TRACE(group->getId());
        CTestGroupResultSPtr result = m_container.getGroupResult(group);
        ASSERT_TRUE(result);
        EXPECT_EQ("Coverage in group is active, but analyzer file name is not specified!",
                  result->getExceptionString());
        EXPECT_EQ("", result->getTagValue(CTestGroupResult::E_CVRG_DOCUMENT));
    }
    // The missing name is noticed before the IDE is asked for a document, so the journal holds no
    // such call.
    EXPECT_EQ(std::string::npos, m_sim.journal().find("DuvalinkIDE::Document(")) << m_sim.journal();
    // The root's result records no failure of its own.
    EXPECT_FALSE(m_container.getGroupResult(root));
}

TEST_F(GroupDocumentTest, TheDocumentsOfTheGroupsTestsAreMergedIntoTheGroupDocument)
{
    CTestGroupSPtr root = groups("  id: root\n"
                                 "  children:\n"
                                 "  - id: g1\n"
                                 "    filter: {coreId: core0}\n"
                                 "    mergedAnalyzerFile: group.trd\n"
                                 "    coverageExport: {isActive: true, exportFile: group.xml}\n");
    CTestGroupSPtr g1 = child(root, 0);
    // Both tests share these settings. The text ends inside the analyzer mapping, so the document
    // line appended to it must keep the indentation of two spaces.
    const std::string analyzer = "analyzer:\n"
                                 "  runMode: start\n"
                                 "  openMode: w\n"
                                 "  isSaveAfterTest: true\n"
                                 "  coverage: {isActive: true, isMeasureAllFunctions: true}\n";
    // The two tests run different functions, so an export that names both sumTo and addOne shows
    // that neither recording was lost in the merge.
    runInGroup(g1, "id: t1\nfunc: [sumTo, [3]]\n" + analyzer + "  document: t1.trd\n", "sumTo");
    runInGroup(g1, "id: t2\nfunc: [addOne, [1]]\n" + analyzer + "  document: t2.trd\n", "addOne");
    // The tests' own runs name t1.trd and t2.trd too. Once those entries are cleared, a name found
    // below can come only from building the group results.
    m_sim.clearJournal();
    createGroupResults(root);

    CTestGroupResultSPtr result = m_container.getGroupResult(g1);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->isException()) << result->getExceptionString();
    EXPECT_EQ(2, result->getIntValue(CTestGroupResult::E_PASSED_TCS));
    EXPECT_EQ("group.trd", result->getTagValue(CTestGroupResult::E_CVRG_DOCUMENT));
    const std::string journal = m_sim.journal();
    const size_t merged1 = journal.find("t1.trd");
    const size_t merged2 = journal.find("t2.trd");
    EXPECT_NE(std::string::npos, merged1) << journal;
    EXPECT_NE(std::string::npos, merged2) << journal;
    EXPECT_NE(std::string::npos, journal.find("MergeCoverageResults")) << journal;
    // The merged recording is saved once the statistics were computed.
    const std::string actions = documentActions(journal, "group.trd");
    // The last four characters of the action list are its last action. A save made earlier, with
    // other actions after it, would not satisfy this.
    EXPECT_EQ("save", actions.substr(actions.size() - 4)) << actions;
    EXPECT_NE(std::string::npos, readText(m_folder.path() + "/group.xml").find("sumTo"));
    EXPECT_NE(std::string::npos, readText(m_folder.path() + "/group.xml").find("addOne"));
}

TEST_F(GroupDocumentTest, ADocumentThatCanNotBeSavedIsThatGroupsFailure)
{
    CTestGroupSPtr root = groups("  id: root\n"
                                 "  children:\n"
                                 "  - id: g1\n"
                                 "    mergedAnalyzerFile: g1.trd\n"
                                 "    isCloseAfterTest: true\n"
                                 "    coverageExport: {isActive: true}\n"
                                 "  - id: g2\n");
    CTestGroupSPtr g1 = child(root, 0), g2 = child(root, 1);
    runInGroup(g2, "id: t1\nfunc: [addOne, [1]]\n", "addOne");
    // Armed after the test of g2 has run and just before the group results are built. The call is
    // picked by the name g1.trd, and by the actions expected below it is the save that fails.
    m_sim.failNext("DuvalinkIDE::Document(0x3, \"g1.trd\"", E_FAIL, "The disk is full.");
    m_sim.clearJournal();
    createGroupResults(root);

    CTestGroupResultSPtr g1Result = m_container.getGroupResult(g1);
    ASSERT_TRUE(g1Result);
    EXPECT_NE(std::string::npos, g1Result->getExceptionString().find("The disk is full.")) << g1Result->getExceptionString();
    // Not saved, so not closed; the groups after it are built.
    EXPECT_EQ("open abort reset save", documentActions(m_sim.journal(), "g1.trd"));
    CTestGroupResultSPtr g2Result = m_container.getGroupResult(g2);
    ASSERT_TRUE(g2Result);
    EXPECT_FALSE(g2Result->isException()) << g2Result->getExceptionString();
    EXPECT_EQ(1, g2Result->getIntValue(CTestGroupResult::E_PASSED_TCS));
    CTestGroupResultSPtr rootResult = m_container.getGroupResult(root);
    ASSERT_TRUE(rootResult);
    EXPECT_FALSE(rootResult->isException()) << rootResult->getExceptionString();
    // The root has no exception of its own but is marked for its child's, and it still counts the
    // one passed test of g2. In the test without document names no test ran below the root, and
    // there it got no result.
    EXPECT_TRUE(rootResult->isChildGroupError());
    EXPECT_EQ(1, rootResult->getIntValue(CTestGroupResult::E_PASSED_TCS));
}

} // namespace
} // namespace reportcontainer_coverage_test
