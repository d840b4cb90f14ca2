// The bench's groups: placing test cases in groups by their filters, reading
// the target's symbols before placing them, the user information of a
// report, whether a test needs scripts, and the test cases whose coverage
// may be merged into a test's.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "../support/exceptioncheck.h"
#include "../support/simcontrol.h"
#include "controllers/cloadercontroller.h"
#include "core/cutil.h"
#include "execution/ctesthostvars.h"
#include "results/ctestbench.h"
#include "testspec/ctestanalyzer.h"
#include "testspec/ctestanalyzercoverage.h"
#include "yaml/cyamlenum.h"
#include "yaml/cyamlutil.h"

namespace velm {
namespace ctestbench_groups_test {

using testsupport::dataItem;
using testsupport::raised;

// Core "" knows the modules of f1, f2 and f3; everything is in app.elf.
CTestFilterControllerSPtr catalogue()
{
    CTestFilterControllerSPtr controller = std::make_shared<CTestFilterController>();
    controller->setDefaultPartition("", "app.elf");
    // f1 and f2 share a.c while f3 sits alone in b.c, so a filter on modules a\.c takes both f1
    // and f2 where includedFunctions [f1] separates them. The placements below rest on this split.
    StrStrMap functionToModule;
    functionToModule["f1"] = "a.c";
    functionToModule["f2"] = "a.c";
    functionToModule["f3"] = "b.c";
    controller->setFunctionToModuleMap("", functionToModule);
    return controller;
}

// An owner group: the test id, "-" when it does not belong to the filter
// group, and the owner groups of its derived test cases in braces.
std::string ownersText(const CTestGroupSPtr &group)
{
    std::string text;
    // The walk covers one level of owner groups and calls itself for the next, so the text of an
    // entry grows as id, then "-", then the braces. A t1 holding a t11 that does not belong and a
    // t13 that does reads "t1{t11-,t13}".
    for (const CTestGroupSPtr &owner : group->getTestOwnerGroups()) {
        text += text.empty() ? "" : ",";
        text += owner->getOwnedTestSpec()->getTestId();
        text += owner->isBelongsToFilterGroup() ? "" : "-";
        if (owner->hasTestSpecs()) {
            text += "{" + ownersText(owner) + "}";
        }
    }
    return text;
}

// Every group of the tree: "id(number of test cases)[owner groups]".
std::string placementText(const CTestGroupSPtr &group)
{
    // The count takes in the test cases of the child groups, while the brackets list just what
    // hangs directly on this group. "g(2)[t2] gc(1)[t1]" therefore means two test cases in g, one
    // of them a level lower.
    std::string text = group->getId() + "(" + std::to_string(group->getNoOfTestCasesInGroup()) + ")[" +
                       ownersText(group) + "]";
    CTestBaseListSPtr children = group->getChildren(true);
    for (const CTestBaseSPtr &child : children->getElements()) {
        text += " " + placementText(CTestGroup::cast(child));
    }
    return text;
}

struct PlacementCase {
    const char *name;
    const char *groups;
    const char *testCases;
    const char *placement;
};

// In the third case t1 tests f1 and passes both filters. Below it t11 is refused by the root
// filter and t12, which tests f2, by g, so both get the "-"; t13 belongs. t11 is then offered to g
// on its own, where the root filter does not count, and stands there a second time without the
// "-". The 3 is made of t1, t13 and this second t11.
TEST(BenchGroupsTest, TestCasesLandInTheDeepestGroupsThatSelectThem)
{
    // In the last case t3 passes g, gb and gbb and rests in gbb, which raises the counts of gbb,
    // gb, g and root by one each. t1 is refused by gb because f1 is in a.c, so it stays in g: g
    // and root reach 2, gb and gbb remain at 1.
    const PlacementCase cases[] = {
        {"accepted by a group and its child: in the child only",
         "{id: root, children: [{id: g, filter: {modules: [a\\.c]}, children: [{id: gc, filter: "
         "{includedFunctions: [f1]}}]}]}",
         "{tests: [{id: t1, func: [f1]}, {id: t2, func: [f2]}]}", "root(2)[] g(2)[t2] gc(1)[t1]"},
        {"a rejected group offers nothing to its children",
         "{id: root, children: [{id: g, filter: {includedFunctions: [f2]}, children: [{id: gc}]}]}",
         "{tests: [{id: t1, func: [f1]}]}", "root(0)[] g(0)[] gc(0)[]"},
        {"derived test cases: the root filter counts for their flag, not for the offer",
         "{id: root, filter: {excludedIds: [t11]}, children: [{id: g, filter: {includedFunctions: [f1]}}]}",
         "{tests: [{id: t1, func: [f1], tests: [{id: t11}, {id: t12, func: [f2]}, {id: t13}]}]}",
         "root(3)[] g(3)[t1{t11-,t12-,t13},t11]"},
        {"a test case in two child groups counts once",
         "{id: root, children: [{id: g, children: [{id: c1, filter: {includedFunctions: [f1]}}, "
         "{id: c2, filter: {modules: [a\\.c]}}]}]}",
         "{tests: [{id: t1, func: [f1]}]}", "root(1)[] g(1)[] c1(1)[t1] c2(1)[t1]"},
        {"the deepest level takes it and counts upwards; a group refusing all stays empty",
         "{id: root, children: [{id: g, children: [{id: gb, filter: {modules: [b\\.c]}, children: "
         "[{id: gbb, filter: {includedFunctions: [f3]}}]}]}, {id: h, filter: {includedIds: [none]}}]}",
         "{tests: [{id: t3, func: [f3]}, {id: t1, func: [f1]}]}", "root(2)[] g(2)[t1] gb(1)[] gbb(1)[t3] h(0)[]"},
    };
    for (const PlacementCase &c : cases) {
        SCOPED_TRACE(c.name);
        CTestBenchSPtr bench =
            CTestBench::parse(std::string("groups: ") + c.groups + "\ntestCases: " + c.testCases + "\n");
        bench->assignTestCasesToGroups(catalogue());
        EXPECT_EQ(c.placement, placementText(bench->getGroup(true)));
    }
}

// Without filters both c1 and c2 take t1. One number counts distinct test cases and gives 1, the
// other adds up the child groups and gives 1 + 1 = 2.
TEST(BenchGroupsTest, ATestCaseInTwoChildGroupsIsCountedTwiceByTheLabelCount)
{
    CTestBenchSPtr bench = CTestBench::parse(
        "groups: {id: root, children: [{id: g, children: [{id: c1}, {id: c2}]}]}\n"
        "testCases: {tests: [{id: t1, func: [f1]}]}\n");
    bench->assignTestCasesToGroups(catalogue());
    CTestGroupSPtr group = CTestGroup::cast(bench->getGroup(true)->getChildren(true)->get(0));
    EXPECT_EQ(1, group->getNoOfTestCasesInGroup());
    EXPECT_EQ(2u, group->countTestCases());
}

TEST(BenchGroupsTest, AssigningAgainRebuildsTheNodes)
{
    CTestBenchSPtr bench = CTestBench::parse(
        "groups: {id: root, children: [{id: g, filter: {includedFunctions: [f1]}}, {id: h}]}\n"
        "testCases: {tests: [{id: t1, func: [f1], tests: [{id: t11}]}, {id: t2, func: [f2]}]}\n");
    CTestFilterControllerSPtr controller = catalogue();
    bench->assignTestCasesToGroups(controller);
    CTestGroupSPtr root = bench->getGroup(true);
    const std::string first = placementText(root);
    // t11 names no function itself and is still taken by g's f1 filter along with t1, giving 2; h
    // has no filter and takes t2 as well, giving 3. The root counts t1, t11 and t2 once each
    // although two groups hold t1.
    EXPECT_EQ("root(3)[] g(2)[t1{t11}] h(3)[t1{t11},t2]", first);
    // Holding the pointer keeps the first node alive past the second assignment. A rebuilt node
    // can then not get the same address by chance, so comparing pointers shows whether it was made
    // anew.
    CTestGroupSPtr firstNode = CTestGroup::cast(root->getChildren(true)->get(0))->getTestOwnerGroup(0);

    bench->assignTestCasesToGroups(controller);
    EXPECT_EQ(first, placementText(root));
    EXPECT_NE(firstNode, CTestGroup::cast(root->getChildren(true)->get(0))->getTestOwnerGroup(0));

    // A changed filter moves the test cases; nothing of the earlier
    // placement stays.
    CTestGroupSPtr group = CTestGroup::cast(root->getChildren(true)->get(0));
    // The new filter replaces the whole former section and is not merged with it:
    // includedFunctions is then [f2] alone, so t1 and t11 leave g and t2 comes in. The counts of h
    // and root stay at 3.
    CTestFilterSPtr filter = std::make_shared<CTestFilter>(group);
    CYAMLUtil::parseTestBase("{includedFunctions: [f2]}", filter);
    group->setSectionValue(CTestGroup::E_SECTION_FILTER, filter);
    bench->assignTestCasesToGroups(controller);
    EXPECT_EQ("root(3)[] g(1)[t2] h(3)[t1{t11},t2]", placementText(root));

    // Without a controller nothing changes.
    bench->assignTestCasesToGroups(CTestFilterControllerSPtr());
    EXPECT_EQ("root(3)[] g(1)[t2] h(3)[t1{t11},t2]", placementText(root));
}

// ---- the target's symbols

const char APP_C[] = "int counter;\n"
                     "void tick(void)\n"
                     "{\n"
                     "    counter++;\n"
                     "}\n"
                     "int main(void)\n"
                     "{\n"
                     "    tick();\n"
                     "    return counter;\n"
                     "}\n";
const char UTIL_C[] = "int twice(int x)\n"
                      "{\n"
                      "    return 2 * x;\n"
                      "}\n";

// Groups by partition (download file); only the target's symbols tell the
// partition of an unqualified function.
const char PARTITION_BENCH[] = "groups:\n"
                            "  children:\n"
                            "  - {id: app, filter: {partitions: ['app\\.c']}}\n"
                            "  - {id: util, filter: {partitions: ['util\\.c']}}\n"
                            "testCases:\n"
                            "  tests:\n"
                            "  - {id: t1, func: [tick]}\n"
                            "  - {id: t2, func: ['twice,,util.c']}\n";

class BenchSymbolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string workspace = m_folder.path() + "/groups.xjrf";
        m_sim.createInstance(workspace.c_str(), "ide1");
        m_mgr = std::make_shared<CMulticoreConnectionMgr>();
        m_mgr->connectPrimaryCore(StrVector(), workspace, true, "ide1", "core0", m_sim.folder());
        CLoaderControllerSPtr loader = m_mgr->getCLoaderController("core0");
        loader->clearDownloadList(CLoaderController::DLIST_PRIMARY);
        loader->addToDownloadList(CLoaderController::DLIST_PRIMARY, m_folder.write("app.c", APP_C), false, "");
        loader->addToDownloadList(CLoaderController::DLIST_PRIMARY, m_folder.write("util.c", UTIL_C), false, "");
        // download gives 0 on success. A fatal failure here keeps the test body from running,
        // while TearDown still disconnects.
        ASSERT_EQ(0, loader->download());
        // The environment names core0 for the tests that hand refreshSymbolsAndGroupsIfEmpty a
        // null environment: the bench's own is used then.
        m_bench = CTestBench::parse(std::string(PARTITION_BENCH) + "env: {coreIds: [core0]}\n");
    }

    void TearDown() override { m_mgr->disconnectAll(); }

    std::string placement() { return placementText(m_bench->getGroup(true)); }

    // Members go in reverse order of declaration: bench and manager first, then the environment
    // guards and the simulator, and the folder with the sources last. A new member that uses the
    // simulator has to stand below it.
    test::TempFolder m_folder;
    test::SimControl m_sim;
    test::ScopedEnv m_noPid{"DUVALINK_SHAREDMEM_PID"};
    test::ScopedEnv m_noPort{"DUVALINK_TCP_PORT"};
    test::ScopedEnv m_noPath{"DUVALINK_PATH"};
    CMulticoreConnectionMgrSPtr m_mgr;
    CTestBenchSPtr m_bench;
};

TEST_F(BenchSymbolsTest, AnEmptyControllerReadsTheSymbolsAndPlacesTheTestCases)
{
    // The second case gives two contradicting environments, core "other" in the bench and core0 in
    // the argument; finding core0 in the controller shows that the argument wins.
    struct Case {
        const char *name;
        const char *benchEnv;
        const char *givenEnv;  // nullptr: none given
    } cases[] = {
        {"the bench's environment", "env: {coreIds: [core0]}\n", nullptr},
        // The bench's own names a core without symbols.
        {"a given environment", "env: {coreIds: [other]}\n", "env: {coreIds: [core0]}\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_bench = CTestBench::parse(std::string(PARTITION_BENCH) + c.benchEnv);
        CTestBenchSPtr givenBench = CTestBench::parse(c.givenEnv ? c.givenEnv : "");
        CTestEnvironmentConfigSPtr envConfig;
        if (c.givenEnv) {
            envConfig = givenBench->getTestEnvironmentConfig(false);
        }
        ASSERT_TRUE(m_bench->getFilterController()->isEmpty());
        m_bench->refreshSymbolsAndGroupsIfEmpty(m_mgr, envConfig);
        EXPECT_NE(std::string::npos, m_bench->getFilterController()->toString().find("  coreId: core0\n"));
        // The top group has no id in this bench, so its text starts with the count.
        EXPECT_EQ("(2)[] app(1)[t1] util(1)[t2]", placement());
    }
}

TEST_F(BenchSymbolsTest, AFilledControllerChangesNothing)
{
    CTestFilterControllerSPtr controller = m_bench->getFilterController();
    // One default partition is enough to count as filled, even though no function is known yet.
    // The call then neither reads symbols nor places test cases, so the groups stay at 0.
    controller->setDefaultPartition("core0", "kept.elf");
    const std::string before = controller->toString();
    // SetUp has connected and downloaded through the simulator, so the journal is emptied to hold
    // just what the refresh causes; an empty journal afterwards means the target was not asked.
    m_sim.clearJournal();
    m_bench->refreshSymbolsAndGroupsIfEmpty(m_mgr, CTestEnvironmentConfigSPtr());
    EXPECT_EQ(before, controller->toString());
    EXPECT_EQ("(0)[] app(0)[] util(0)[]", placement());
    EXPECT_EQ("", m_sim.journal());
}

TEST_F(BenchSymbolsTest, ATestJudgedBeforeTheSymbolsWereReadIsPlacedByThem)
{
    CTestFilterControllerSPtr controller = m_bench->getFilterController();
    CTestSpecificationSPtr tick = m_bench->getTestSpecification(true)->getDerivedTestSpec(0);
    CTestGroupSPtr app = CTestGroup::cast(m_bench->getGroup(true)->getChildren(true)->get(0));
    // Without symbols the partition is not known.
    EXPECT_FALSE(controller->filterTestSpec(tick, false, app->getFilter(true)));
    // The early question must leave the controller empty; were it to count as filled, the refresh
    // below would do nothing.
    EXPECT_TRUE(controller->isEmpty());

    m_bench->refreshSymbolsAndGroupsIfEmpty(m_mgr, CTestEnvironmentConfigSPtr());
    EXPECT_FALSE(controller->isEmpty());
    // An answer remembered from the first question would keep t1 out of app, which would show here
    // as app(0).
    EXPECT_EQ("(2)[] app(1)[t1] util(1)[t2]", placement());
}

TEST_F(BenchSymbolsTest, NoConnectionManagerIsRefused)
{
    IllegalArgumentException e = raised<IllegalArgumentException>(
        [&] { m_bench->refreshSymbolsAndGroupsIfEmpty(CMulticoreConnectionMgrSPtr(), CTestEnvironmentConfigSPtr()); });
    EXPECT_EQ("Parameter 'mccMgr' may not be null!", e.getDescription());
}

// ---- user information of the report

class BenchUserInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A stand-in svn that notes each call and answers a revision.
        const std::string svn = m_folder.write("bin/svn", "#!/bin/sh\necho \"$@\" >> '" + calls() +
                                                              "'\necho '<entry revision=\"4711\">'\n");
        // Without the execute bit the search through PATH would pass over the script, and a real
        // svn, where there is one, would answer.
        chmod(svn.c_str(), 0755);
        std::string path;
        platform::getEnv("PATH", path);
        m_path.reset(new test::ScopedEnv("PATH", m_folder.path() + "/bin:" + path));
    }

    std::string calls() const { return m_folder.path() + "/svn-calls.txt"; }
    std::string callsText() const
    {
        // The file does not exist until svn has been called. Opening it then fails, nothing is
        // copied and the text stays empty, which the tests use as proof that no call was made.
        std::ifstream in(calls());
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    CTestReportConfigSPtr reportConfig(const std::string &yaml)
    {
        CTestBenchSPtr bench = CTestBench::parse("reportConfig: " + yaml + "\n");
        // The configuration is a part of the bench, so the fixture holds the bench as long as the
        // test works with the configuration.
        m_bench = bench;
        return bench->getTestReportConfig(false);
    }

    test::TempFolder m_folder;
    std::unique_ptr<test::ScopedEnv> m_path;
    test::ScopedEnv m_tester{"VELM_GROUPS_TESTER", "Ana"};
    CTestBenchSPtr m_bench;
};

TEST_F(BenchUserInfoTest, VersionsFileWorkspaceAndExpandedValues)
{
    CTestReportConfigSPtr config = reportConfig(
        "{fileName: '${_cvWorkspaceFile}-${_defaultDownloadFile}.xml', testInfo: {tester: '${_env_VELM_GROUPS_TESTER}', "
        "cvWorkspacePath: old, dir: '${_defaultDownloadDir}', when: '${_date}'}}");
    // The workspace file and the download file give the base names "app.xjrf" and "app.elf" for
    // the file name, and the latter also the folder "/work/out" for dir. The workspace path goes
    // into cvWorkspacePath and replaces "old".
    CTestBench::addUserInfoToReportConfig(config, "/work/tests/file.yaml", "/work/ws", "/work/ws/app.xjrf",
                                          "/work/out/app.elf");
    EXPECT_EQ(getModuleVersion(), config->getProbantaVersion());
    EXPECT_EQ("/work/tests/file.yaml", config->getYspecFileName());
    EXPECT_EQ("app.xjrf-app.elf.xml", config->getFileName());

    StrStrMap info;
    config->getUserInfo(info);
    EXPECT_EQ("Ana", info["tester"]);
    EXPECT_EQ("/work/ws", info["cvWorkspacePath"]);
    EXPECT_EQ("/work/out", info["dir"]);
    CTestHostVars common;
    common.initCommonHostVars();
    EXPECT_EQ(common.getValue("${_date}"), info["when"]);
    // The keys keep their places.
    EXPECT_EQ((StrVector{"tester", "cvWorkspacePath", "dir", "when"}),
              config->getYAMLObj(CTestReportConfig::E_SECTION_TEST_INFO, true)->getMap().getKeys());
    // No value asked for the revision.
    EXPECT_EQ("", callsText());
}

TEST_F(BenchUserInfoTest, TheRevisionIsAskedForWhereItIsUsed)
{
    CTestReportConfigSPtr config =
        reportConfig("{testInfo: {software: 'r${_svnRevision}', tester: x, build: '${_svnRevision}-b'}}");
    CTestBench::addUserInfoToReportConfig(config, m_folder.path() + "/file.yaml", "ws", "ws.xjrf", "a.elf");
    StrStrMap info;
    config->getUserInfo(info);
    EXPECT_EQ("r4711", info["software"]);
    EXPECT_EQ("4711-b", info["build"]);
    EXPECT_EQ("x", info["tester"]);
    EXPECT_EQ("ws", info["cvWorkspacePath"]);
    // Once per value that uses it, for the test file.
    const std::string call = "info --xml " + m_folder.path() + "/file.yaml\n";
    EXPECT_EQ(call + call, callsText());
}

TEST_F(BenchUserInfoTest, AnUnknownVariableIsRefused)
{
    CTestReportConfigSPtr config = reportConfig("{testInfo: {tester: '${nobody}'}}");
    IllegalArgumentException e = raised<IllegalArgumentException>(
        [&] { CTestBench::addUserInfoToReportConfig(config, "f.yaml", "ws", "ws.xjrf", "a.elf"); });
    EXPECT_EQ(CTestHostVars::MSG_UNINITIALIZED, e.getDescription());
    EXPECT_EQ(raised<IllegalArgumentException>([] {
                  CTestBench::addUserInfoToReportConfig(CTestReportConfigSPtr(), "f", "w", "w", "a");
              }).getDescription(),
              "Parameter 'reportConfig' may not be null!");
}

// ---- scripts in a test

TEST(BenchScriptsTest, OneScriptFunctionOrOneStubScriptSuffices)
{
    // A test counts as having scripts when one of the four init, end and restore functions has a
    // func or a stub has a scriptFunc. An active stub without one, a test point's scriptFunc, and
    // an initFunc or endFunc without func do not count.
    struct Case {
        const char *yaml;
        bool isWithScripts;
    } cases[] = {
        {"{id: t, func: [f]}", false},
        {"{initTargetFunc: {func: it}}", true},
        {"{initFunc: {func: i}}", true},
        {"{endFunc: {func: e}}", true},
        {"{restoreTargetFunc: {func: r}}", true},
        {"{stubs: [{stubbedFunc: g}, {stubbedFunc: h, scriptFunc: hs}]}", true},
        {"{stubs: [{stubbedFunc: g, isActive: true}]}", false},
        {"{testPoints: [{tpId: p, scriptFunc: ps}]}", false},
        {"{initFunc: {}, endFunc: {params: [1]}}", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.yaml);
        EXPECT_EQ(c.isWithScripts, CTestBench::isTestWithScripts(CTestSpecification::parseTestSpec(c.yaml)));
    }
    EXPECT_THROW(CTestBench::isTestWithScripts(CTestSpecificationSPtr()), IllegalArgumentException);
}

// ---- coverage merge candidates

// root: a (a1, a2 (a21)), b, c (c1, c2 (c21), c3)
const char CANDIDATE_TREE[] = "tests:\n"
                              "- id: a\n"
                              "  tests: [{id: a1}, {id: a2, tests: [{id: a21}]}]\n"
                              "- id: b\n"
                              "- id: c\n"
                              "  tests: [{id: c1}, {id: c2, tests: [{id: c21}]}, {id: c3}]\n";

std::string candidatesText(const CTestSpecificationSPtr &candidates)
{
    std::string text;
    for (int idx = 0; idx < candidates->getNoOfDerivedSpecs(); ++idx) {
        // The root has no id and would leave just a blank in the text, so it is shown by a word of
        // its own.
        const std::string id = candidates->getDerivedTestSpec(idx)->getTestId();
        text += (text.empty() ? "" : " ") + (id.empty() ? std::string("<root>") : id);
    }
    return text;
}

// The walk starts at the parent of the given test, so the test's own siblings are not offered: for
// c21 it starts at c2 and finds c1, but not the later c3. siblingsAndParent adds c, and all goes
// on upwards with b, the tests below a, a itself and the root. For c the parent is the root, which
// has neither siblings nor a parent, so nothing is left.
TEST(BenchCandidatesTest, CandidatesByScopeFromTheGivenTestsParent)
{
    struct Case {
        const char *testId;  // "" for the root
        const char *scope;
        const char *candidates;
    } cases[] = {
        {"c2", "none", ""},
        {"c2", "siblingsOnly", "b a2 a21 a1 a"},
        {"c2", "siblingsAndParent", "b a2 a21 a1 a <root>"},
        {"c2", "all", "b a2 a21 a1 a <root>"},
        {"c21", "siblingsOnly", "c1"},
        {"c21", "siblingsAndParent", "c1 c"},
        {"c21", "all", "c1 c b a2 a21 a1 a <root>"},
        {"c", "siblingsOnly", ""},
        {"c", "siblingsAndParent", ""},
        {"c", "all", ""},
        {"", "all", ""},
        {"", "siblingsAndParent", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.testId) + " " + c.scope);
        // The merge scope is written into the test itself, which changes the parsed tree; hence
        // the tree is parsed anew for each case.
        CTestSpecificationSPtr root = CTestSpecification::parseTestSpec(CANDIDATE_TREE);
        CTestSpecificationSPtr test = *c.testId ? root->findDerivedTestSpec(c.testId, -1) : root;
        ASSERT_TRUE(test);
        CYAMLUtil::parseTestBase(std::string("{mergeScope: ") + c.scope + "}", test->getCoverage(false));
        CTestSpecificationSPtr candidates = CTestBench::getCvrgFilterCandidates(test);
        EXPECT_EQ(c.candidates, candidatesText(candidates));
        EXPECT_FALSE(candidates->getParentTestSpecification());
        // The container only lists them: each keeps its own parent.
        EXPECT_EQ(root->findDerivedTestSpec("a2", -1), root->findDerivedTestSpec("a21", -1)->getParentTestSpecification());
        EXPECT_EQ(root, root->findDerivedTestSpec("a", -1)->getParentTestSpecification());
    }
}

TEST(BenchCandidatesTest, AnUnknownScopeIsRefused)
{
    CTestSpecificationSPtr root = CTestSpecification::parseTestSpec(CANDIDATE_TREE);
    CTestSpecificationSPtr test = root->findDerivedTestSpec("c21", -1);
    // The table knows just the value 0, "none"; 7 lies outside it and plays a scope that the
    // function does not know.
    static const char *const scopes[] = {"none", nullptr};
    test->getCoverage(false)->setSectionValue(CTestAnalyzerCoverage::E_SECTION_MERGE_SCOPE,
                                              std::make_shared<CYAMLEnum>(7, scopes));
    IllegalArgumentException e =
        raised<IllegalArgumentException>([&] { CTestBench::getCvrgFilterCandidates(test); });
    EXPECT_EQ("Unknown values for 'mergeScope!", e.getDescription());
    EXPECT_EQ("7", dataItem(e, "mergeScope"));
    // The error names c2, the parent from which the walk starts, and not the given c21.
    EXPECT_EQ("c2", dataItem(e, "testId"));
    EXPECT_THROW(CTestBench::getCvrgFilterCandidates(CTestSpecificationSPtr()), IllegalArgumentException);
}

} // namespace ctestbench_groups_test
} // namespace velm
