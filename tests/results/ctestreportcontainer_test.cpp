// The report container: the order of its two parts, replacement, iteration,
// clearing, assignment and its text; results of the other class kept empty
// and skipped; the statistics of a report; and the group results it builds
// over a group tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "results/ctestbench.h"
#include "results/ctestreportcontainer.h"
#include "resultsupport.h"

using namespace velm;
using namespace velm::resulttest;

namespace reportcontainer_test {
namespace {

typedef CTestResult R;
typedef CTestGroupResult GR;

// The id and function are stored twice, in the specification and in the cached filter info. A test
// case without the cached part can't be used in a group: the test with the "bare" test case leaves
// it out and gets an exception recorded in the group result.
CTestSpecificationSPtr testSpec(const std::string &id, const std::string &function = "f")
{
    CTestSpecificationSPtr spec = std::make_shared<CTestSpecification>();
    spec->setTestId(id);
    // What filtering caches on a test case, which the group results read.
    spec->setMergedFilterInfo("", "app", "\"app.c\"", function, id, StrVector());
    return spec;
}

// The error flag is set by hand and nothing is evaluated, so the expression text has no influence
// on the outcome.
CTestExprResultSPtr failingExpression()
{
    auto expr = std::make_shared<CTestExprResult>();
    expr->setExpression("rv == 1");
    expr->setError(true);
    return expr;
}

// The non-empty script return value is the sign of failure here. The statistics tests count such a
// hit as a stub error or a test point error, depending on the list it is added to.
CTestPointResultSPtr failingHit(const std::string &id)
{
    auto hit = std::make_shared<CTestPointResult>();
    hit->setId(id);
    hit->setScriptRetVal("bad");
    return hit;
}

// A result to which nothing was added counts as passed, both in the statistics and in the group
// counters.
CTestResultSPtr passed(const CTestSpecificationSPtr &spec) { return std::make_shared<R>(spec); }

// One failing assert expression makes the result a failure, not an error: the statistics raise
// getFailures() and leave getErrors() alone.
CTestResultSPtr failed(const CTestSpecificationSPtr &spec)
{
    CTestResultSPtr result = std::make_shared<R>(spec);
    result->addExprResult(R::E_SECTION_ASSERT, failingExpression());
    return result;
}

// The second constructor argument is the exception text. Such a result is counted under errors and
// not under failures.
CTestResultSPtr exception(const CTestSpecificationSPtr &spec) { return std::make_shared<R>(spec, "crashed"); }

// The cursor lives in the container, so the container is taken by non-const reference and its
// cursor is left at the end. Resetting first makes the outcome independent of earlier iteration.
// An empty entry is gathered as an empty pointer.
std::vector<CTestResultSPtr> iterateTests(CTestReportContainer &container)
{
    std::vector<CTestResultSPtr> results;
    container.resetTestResultIterator();
    while (container.hasNextTestResult())
        results.push_back(container.nextTestResult());
    return results;
}

// The id is read through the parent link of the result, so the group must still be alive. An entry
// without a result has no parent to ask and is listed as "<empty>", which keeps its place in the
// order visible.
std::vector<std::string> groupIds(CTestReportContainer &container)
{
    std::vector<std::string> ids;
    container.resetGroupResultIterator();
    while (container.hasNextGroupResult()) {
        CTestGroupResultSPtr result = container.nextGroupResult();
        ids.push_back(result ? CTestGroup::cast(result->getParent())->getId() : "<empty>");
    }
    return ids;
}

std::string statisticYaml(const CTestReportStatistic &statistic)
{
    return yamlOf([&](const IEmitterSPtr &emitter) { statistic.serialize(emitter); });
}

} // namespace

TEST(ReportContainerTest, APutAgainReplacesItsResultAndMovesToTheEnd)
{
    CTestReportContainer container;
    CTestSpecificationSPtr a = testSpec("a"), b = testSpec("b"), unknown = testSpec("u");
    CTestResultSPtr firstA = passed(a), secondA = failed(a), resultB = passed(b);
    container.putTestResult(a, firstA);
    container.putTestResult(b, resultB);
    // The key a exists already, so the count stays at 2. The old entry gives up its place at the
    // front, and the order a, b becomes b, a.
    container.putTestResult(a, secondA);

    EXPECT_EQ(2, container.getNoOfTestResults());
    EXPECT_EQ(0, container.getNoOfTestGroupResults());
    EXPECT_EQ(std::vector<CTestResultSPtr>({resultB, secondA}), iterateTests(container));
    EXPECT_EQ(secondA, container.getTestResult(a));
    // Looking up an unknown node, or an empty one, gives an empty result and no exception. Storing
    // under an empty node is refused, as ANodeIsRequired checks.
    EXPECT_FALSE(container.getTestResult(unknown));
    EXPECT_FALSE(container.getTestResult(CTestTreeNodeSPtr()));
    // The two parts are looked up separately: a test case node finds nothing in the group part,
    // even though a result is stored for it.
    EXPECT_FALSE(container.getGroupResult(a));
    // Iterating twice gives the same order.
    EXPECT_EQ(std::vector<CTestResultSPtr>({resultB, secondA}), iterateTests(container));
}

TEST(ReportContainerTest, ANodeLetGoKeepsItsIdentityWhileItsResultIsKept)
{
    // A group result links its group weakly: only the container keeps the
    // node, so no new node can be made at its address and find its result.
    CTestReportContainer container;
    auto group = std::make_shared<CTestGroup>();
    group->setTagValue(CTestGroup::E_SECTION_GROUP_ID, "g");
    container.putTestResult(group, std::make_shared<GR>(group));
    std::weak_ptr<CTestGroup> watched = group;
    // Drops the last reference held by the test itself. The key in the container is now what keeps
    // the group alive, because the result's own link is weak.
    group.reset();
    EXPECT_FALSE(watched.expired());
    // The id is read through the weak parent link, so this also shows that the link can still be
    // resolved after the local pointer is gone.
    EXPECT_EQ(std::vector<std::string>({"g"}), groupIds(container));

    // Clearing has to release the keys as well as the results. If a key stayed behind, for example
    // in a list kept for the order, the group would not expire.
    container.clearResults();
    EXPECT_TRUE(watched.expired());
}

// The key decides the part: results stored under group nodes raise the group count and leave the
// test count at 0. Replacement follows the same rule as for test cases, so putting g1, g2, g1
// leaves g2, g1.
TEST(ReportContainerTest, GroupNodesSelectTheGroupPart)
{
    CTestReportContainer container;
    auto g1 = std::make_shared<CTestGroup>(), g2 = std::make_shared<CTestGroup>();
    g1->setTagValue(CTestGroup::E_SECTION_GROUP_ID, "g1");
    g2->setTagValue(CTestGroup::E_SECTION_GROUP_ID, "g2");
    auto r1 = std::make_shared<GR>(g1), r2 = std::make_shared<GR>(g2), r1b = std::make_shared<GR>(g1);
    container.putTestResult(g1, r1);
    container.putTestResult(g2, r2);
    container.putTestResult(g1, r1b);

    EXPECT_EQ(0, container.getNoOfTestResults());
    EXPECT_EQ(2, container.getNoOfTestGroupResults());
    EXPECT_EQ(r1b, container.getGroupResult(g1));
    EXPECT_FALSE(container.getTestResult(g1));
    EXPECT_EQ(std::vector<std::string>({"g2", "g1"}), groupIds(container));
    // No reset was made before this call. The test part is empty, so its cursor has nothing to
    // offer, whatever the group part holds.
    EXPECT_FALSE(container.hasNextTestResult());
}

TEST(ReportContainerTest, AResultOfTheOtherClassIsKeptEmptyAndSkipped)
{
    CTestReportContainer container;
    CTestSpecificationSPtr a = testSpec("a"), b = testSpec("b");
    auto group = std::make_shared<CTestGroup>();
    CTestResultSPtr resultB = failed(b);
    // The node is a test case, so the entry goes into the test part. The value is a group result,
    // which doesn't fit there, and the entry is kept with an empty result.
    container.putTestResult(a, std::make_shared<GR>(group));
    // The opposite mismatch: a group node with a test case result gives an empty entry in the
    // group part.
    container.putTestResult(group, passed(a));
    container.putTestResult(b, resultB);

    // The counters count entries, not usable results: a (empty) and b give 2, and the one empty
    // group entry gives 1.
    EXPECT_EQ(2, container.getNoOfTestResults());
    EXPECT_EQ(1, container.getNoOfTestGroupResults());
    EXPECT_FALSE(container.getTestResult(a));
    EXPECT_FALSE(container.getGroupResult(group));
    EXPECT_EQ(std::vector<CTestResultSPtr>({CTestResultSPtr(), resultB}), iterateTests(container));
    EXPECT_EQ(std::vector<std::string>({"<empty>"}), groupIds(container));

    // The text and the statistics pass over the empty entries.
    EXPECT_EQ("CTestReportContainer:\n  CTestGroupResult:\n  CTestCaseResult:\n" + resultB->toString(),
              container.toString());
    // The loop hands the empty result of a to the statistic as well. It is passed over there, so
    // of the two entries one is counted, the failing b.
    CTestReportStatistic statistic;
    container.resetTestResultIterator();
    while (container.hasNextTestResult())
        statistic.analyzeResult(container.nextTestResult());
    EXPECT_EQ(1u, statistic.getNoOfTests());
    EXPECT_EQ(1u, statistic.getFailures());
}

TEST(ReportContainerTest, ANodeIsRequired)
{
    CTestReportContainer container;
    try {
        // The refusal must come before anything is stored, which the count of 0 after the catch
        // block confirms.
        container.putTestResult(CTestTreeNodeSPtr(), passed(testSpec("a")));
        FAIL() << "no exception";
    } catch (IllegalArgumentException &exc) {
        EXPECT_EQ("A test result can not be stored without its test tree node!", exc.getDescription());
    }
    EXPECT_EQ(0, container.getNoOfTestResults());
}

TEST(ReportContainerTest, ClearResultsEndsAnIteration)
{
    CTestReportContainer container;
    CTestSpecificationSPtr a = testSpec("a"), b = testSpec("b");
    auto group = std::make_shared<CTestGroup>();
    container.putTestResult(a, passed(a));
    container.putTestResult(b, passed(b));
    container.putTestResult(group, std::make_shared<GR>(group));
    container.resetTestResultIterator();
    // Moves the cursor past a, so b is still pending in the test part and the group result in the
    // group part when the container is cleared. Both cursors would otherwise have had something
    // left to return.
    container.nextTestResult();
    container.resetGroupResultIterator();

    container.clearResults();
    EXPECT_FALSE(container.hasNextTestResult());
    EXPECT_FALSE(container.hasNextGroupResult());
    EXPECT_EQ(0, container.getNoOfTestResults());
    EXPECT_EQ(0, container.getNoOfTestGroupResults());
    EXPECT_FALSE(container.getTestResult(a));
    EXPECT_EQ("CTestReportContainer:\n  CTestGroupResult:\n  CTestCaseResult:\n", container.toString());

    // A result put afterwards is the first one iterated.
    CTestResultSPtr later = passed(b);
    container.putTestResult(b, later);
    // The iteration is started anew after the put. The single entry is then returned and the
    // cursor is at the end, so nothing of the cleared entries is left in the order.
    container.resetTestResultIterator();
    EXPECT_EQ(later, container.nextTestResult());
    EXPECT_FALSE(container.hasNextTestResult());
}

// Holds for a container that was never filled and whose iterators were never reset. A caller has
// to ask hasNext first, as an empty result is a valid return value for an empty entry and can't
// signal the end.
TEST(ReportContainerTest, NextPastTheEndIsRefused)
{
    CTestReportContainer container;
    EXPECT_THROW(container.nextTestResult(), IllegalStateException);
    EXPECT_THROW(container.nextGroupResult(), IllegalStateException);
}

TEST(ReportContainerTest, AssignSharesTheResultsAndKeepsTheCursors)
{
    CTestSpecificationSPtr a = testSpec("a"), b = testSpec("b"), c = testSpec("c");
    auto group = std::make_shared<CTestGroup>();
    auto source = std::make_shared<CTestReportContainer>();
    CTestResultSPtr resultA = passed(a), resultB = failed(b), resultC = passed(c);
    auto groupResult = std::make_shared<GR>(group);
    source->putTestResult(a, resultA);
    source->putTestResult(b, resultB);
    source->putTestResult(c, resultC);
    source->putTestResult(group, groupResult);
    // Puts the cursor of the source at its first entry, a. The cursor of the target will stand
    // elsewhere, so that a copied cursor would show.
    source->resetTestResultIterator();

    CTestReportContainer target;
    CTestSpecificationSPtr old = testSpec("old");
    target.putTestResult(old, passed(old));
    // The target has a result of its own for b, so the assignment has to replace the value of a
    // shared key and not just add the missing ones.
    target.putTestResult(b, passed(b));
    target.resetTestResultIterator();
    // Moves the target's cursor past "old" to the second position, which after the assignment
    // belongs to b in the order a, b, c.
    target.nextTestResult();

    // The whole content is replaced, not merged: "old" disappears and the count is 3, not 4. The
    // result objects themselves are shared, which the pointer comparisons below check.
    target.assign(source);
    EXPECT_EQ(3, target.getNoOfTestResults());
    EXPECT_EQ(1, target.getNoOfTestGroupResults());
    EXPECT_FALSE(target.getTestResult(old));
    EXPECT_EQ(resultB, target.getTestResult(b));
    EXPECT_EQ(groupResult, target.getGroupResult(group));
    // The cursor was not copied: it still stands at the second entry.
    ASSERT_TRUE(target.hasNextTestResult());
    EXPECT_EQ(resultB, target.nextTestResult());
    EXPECT_EQ(std::vector<CTestResultSPtr>({resultA, resultB, resultC}), iterateTests(target));

    // The two containers change apart from each other.
    target.putTestResult(a, failed(a));
    // The put above changed the entry of a in the target. The source still has its own entry and
    // its own order, since the assignment copied the entries and shared just the objects behind
    // them.
    EXPECT_EQ(resultA, source->getTestResult(a));
    EXPECT_EQ(std::vector<CTestResultSPtr>({resultA, resultB, resultC}), iterateTests(*source));

    // An empty source is refused before the target is touched, so its three entries are still
    // there afterwards.
    EXPECT_THROW(target.assign(CTestReportContainerSPtr()), IllegalArgumentException);
    EXPECT_EQ(3, target.getNoOfTestResults());
}

TEST(ReportContainerTest, TheTextFollowsTheKeysNotThePutOrder)
{
    CTestReportContainer container;
    std::vector<CTestSpecificationSPtr> specs = {testSpec("a"), testSpec("b"), testSpec("c")};
    // A map with shared pointers as keys sorts by the address of the pointed-to objects. That
    // order differs between runs, so the expected text is built from this map and not written down
    // as a, b, c.
    std::map<CTestSpecificationSPtr, CTestResultSPtr> results;
    for (const CTestSpecificationSPtr &spec : specs)
        results[spec] = spec->getTestId() == "b" ? failed(spec) : passed(spec);
    // Put in the reverse of the key order.
    for (auto it = results.rbegin(); it != results.rend(); ++it)
        container.putTestResult(it->first, it->second);
    auto group = std::make_shared<CTestGroup>();
    auto groupResult = std::make_shared<GR>(group);
    container.putTestResult(group, groupResult);

    // The group part is written before the test part, although the group result was put last.
    std::string expected = "CTestReportContainer:\n  CTestGroupResult:\n" + groupResult->toString() +
                           "  CTestCaseResult:\n";
    for (const auto &entry : results)
        expected += entry.second->toString();
    EXPECT_EQ(expected, container.toString());
}

TEST(ReportStatisticTest, TheThreeResultCase)
{
    CTestReportStatistic statistic;
    statistic.analyzeResult(passed(testSpec("a")));
    statistic.analyzeResult(failed(testSpec("b")));
    statistic.analyzeResult(exception(testSpec("c")));
    // The exception (c) counts as an error and the failing assert (b) as a failure. In the YAML,
    // allErrors is the sum of both, 1 + 1 = 2, while the passed result raises just the number of
    // tests.
    EXPECT_EQ(3u, statistic.getNoOfTests());
    EXPECT_EQ(1u, statistic.getErrors());
    EXPECT_EQ(1u, statistic.getFailures());
    EXPECT_EQ("reportStatistic:\n"
              "  noOfTests: 3\n"
              "  allErrors: 2\n"
              "  exceptionErrors: 1\n"
              "  failures: 1\n"
              "  expressionErrors: 1\n"
              "  coverageErrors: 0\n"
              "  codeProfilerErrors: 0\n"
              "  dataProfilerErrors: 0\n"
              "  scriptErrors: 0\n"
              "  stubErrors: 0\n"
              "  testPointErrors: 0\n"
              "  stackUsageErrors: 0\n",
              statisticYaml(statistic));
}

// allErrors, exceptionErrors and failures count results; the lines below them count kinds of
// error. One result with an expression error and a stub error therefore gives allErrors 1 and
// failures 1, but raises both expressionErrors and stubErrors.
TEST(ReportStatisticTest, AResultCountsInEveryCounterWhosePredicateHolds)
{
    auto coverage = std::make_shared<CTestCoverageResult>();
    // 50 is expected and 40 is measured, so the coverage falls short and the result has a coverage
    // error.
    coverage->getExpectedCoverage(false)->setCodeExecuted("50");
    coverage->getMeasuredCoverage(false)->setCodeExecuted("40");
    // Builds a failing profiler area: 5 or 7 hits are expected, depending on the caller, and 2 are
    // measured.
    auto area = [](const char *hits) {
        auto expected = std::make_shared<CTestProfilerStatistics>();
        expected->setHits(hits, 0);
        CProfilerStatistics2 measured;
        measured.setNumHits(2);
        return std::make_shared<CProfilerTestResult>(expected, measured, true);
    };
    const struct {
        const char *name;
        // Takes the pointer by reference, so that a case can add to the prepared result, put
        // another one in its place or empty it.
        std::function<void(CTestResultSPtr &)> make;
        const char *counts;
    } cases[] = {
        {"expression and stub",
         [](CTestResultSPtr &r) {
             r->addExprResult(R::E_SECTION_ASSERT, failingExpression());
             r->addStubResult(failingHit("s"));
         },
         "  noOfTests: 1\n  allErrors: 1\n  exceptionErrors: 0\n  failures: 1\n  expressionErrors: 1\n"
         "  coverageErrors: 0\n  codeProfilerErrors: 0\n  dataProfilerErrors: 0\n  scriptErrors: 0\n"
         "  stubErrors: 1\n  testPointErrors: 0\n  stackUsageErrors: 0\n"},
        {"exception with a test point error",
         [](CTestResultSPtr &r) {
             // The exception text is given in the constructor, so the prepared result is replaced
             // by a new one for the same test case. The exception takes precedence: failures stays
             // 0, though the test point error is still counted on its own line.
             r = std::make_shared<R>(r->getTestSpecification(), "crashed");
             r->addTestPointResult(failingHit("tp"));
         },
         "  noOfTests: 1\n  allErrors: 1\n  exceptionErrors: 1\n  failures: 0\n  expressionErrors: 0\n"
         "  coverageErrors: 0\n  codeProfilerErrors: 0\n  dataProfilerErrors: 0\n  scriptErrors: 0\n"
         "  stubErrors: 0\n  testPointErrors: 1\n  stackUsageErrors: 0\n"},
        {"analyzers, script and stack usage",
         [&](CTestResultSPtr &r) {
             r->setAnalyzerResults("", "", "", "", {{"f", coverage}}, {{"f", area("5")}}, {{"v", area("7")}});
             r->appendScriptError(R::SE_END_FUNC, "bad");
             auto usage = std::make_shared<CStackUsageResult>();
             // The second value is the limit and the last one the measured usage: 11 exceeds 10
             // and gives a stack usage error.
             usage->setValues(0, 10, 0, 0, 11);
             r->setStackUsageResult(usage);
         },
         "  noOfTests: 1\n  allErrors: 1\n  exceptionErrors: 0\n  failures: 1\n  expressionErrors: 0\n"
         "  coverageErrors: 1\n  codeProfilerErrors: 1\n  dataProfilerErrors: 1\n  scriptErrors: 1\n"
         "  stubErrors: 0\n  testPointErrors: 0\n  stackUsageErrors: 1\n"},
        {"an empty result is not counted", [](CTestResultSPtr &r) { r.reset(); },
         "  noOfTests: 0\n  allErrors: 0\n  exceptionErrors: 0\n  failures: 0\n  expressionErrors: 0\n"
         "  coverageErrors: 0\n  codeProfilerErrors: 0\n  dataProfilerErrors: 0\n  scriptErrors: 0\n"
         "  stubErrors: 0\n  testPointErrors: 0\n  stackUsageErrors: 0\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new passed result and a new statistic, so no counts carry over
        // from one case to the next.
        CTestResultSPtr result = passed(testSpec("t"));
        c.make(result);
        CTestReportStatistic statistic;
        statistic.analyzeResult(result);
        EXPECT_EQ(std::string("reportStatistic:\n") + c.counts, statisticYaml(statistic));
    }
}

TEST(ReportStatisticTest, ANewStatisticIsZero)
{
    CTestReportStatistic statistic;
    EXPECT_EQ(0u, statistic.getNoOfTests());
    EXPECT_EQ(0u, statistic.getErrors());
    EXPECT_EQ(0u, statistic.getFailures());
}

namespace {

// A group tree read from YAML, kept with its bench, with test cases placed
// in its groups the way the bench places them.
class GroupTree {
public:
    // The text becomes the value of "groups", so it must be indented by at least two spaces, as in
    // the tests below.
    explicit GroupTree(const std::string &yaml) : m_bench(CTestBench::parse("groups:\n" + yaml)) {}

    CTestGroupSPtr root() { return m_bench->getGroup(true); }

    // Gives an empty pointer when no group has the id.
    CTestGroupSPtr find(const std::string &id) { return find(root(), id); }

    // Places the test case in the group under a new owner group.
    CTestGroupSPtr place(const std::string &groupId, const CTestSpecificationSPtr &spec, bool isBelongs = true)
    {
        // The id must exist in the tree, because the group found is used without a check.
        return place(find(groupId), spec, isBelongs);
    }

    // Takes the group itself, so a test case can also be placed under an owner group returned by
    // an earlier call. That is how a derived test is put below its base test.
    static CTestGroupSPtr place(const CTestGroupSPtr &group, const CTestSpecificationSPtr &spec, bool isBelongs)
    {
        auto owner = std::make_shared<CTestGroup>(group, spec);
        owner->setBelongsToFilterGroup(isBelongs);
        group->addTestOwnerGroup(owner);
        // The owner group is added in both cases, but the test case joins the group's own list
        // just when it belongs to the filter group.
        if (isBelongs)
            group->addTestCase(spec);
        return owner;
    }

private:
    static CTestGroupSPtr find(const CTestGroupSPtr &group, const std::string &id)
    {
        // The search goes depth first and looks at a group before its children, so with duplicate
        // ids the first one in that order is found.
        if (group->getId() == id)
            return group;
        CTestBaseListSPtr children = group->getChildren(true);
        for (const CTestBaseSPtr &child : children->getElements()) {
            CTestGroupSPtr found = find(CTestGroup::cast(child), id);
            if (found)
                return found;
        }
        return CTestGroupSPtr();
    }

    // Keeps the parsed tree alive while a test looks up groups in it.
    CTestBenchSPtr m_bench;
};

CTestFilterControllerSPtr filterController()
{
    auto controller = std::make_shared<CTestFilterController>();
    // The same pair of values as the first two that testSpec() caches on a test case, so the group
    // results can match the test cases to the partition.
    controller->setDefaultPartition("", "app");
    return controller;
}

struct SCounts {
    int passed, failed, error;
};

// The three counters exclude each other: a test with an exception is counted under error and not
// under failed as well, as the row for C1 shows.
SCounts countsOf(const CTestGroupResultSPtr &result)
{
    return {result->getIntValue(GR::E_PASSED_TCS), result->getIntValue(GR::E_FAILED_TCS),
            result->getIntValue(GR::E_ERROR_TCS)};
}

} // namespace

TEST(ReportContainerGroupsTest, AGroupResultGathersTheTestsOfItsSubgroups)
{
    GroupTree tree("  id: root\n"
                   "  children:\n"
                   "  - id: A\n"
                   "    children: [{id: A1}]\n"
                   "  - id: B\n"
                   "  - id: C\n"
                   "    children: [{id: C1}]\n");
    CTestSpecificationSPtr t1 = testSpec("t1"), t2 = testSpec("t2"), t3 = testSpec("t3");
    CTestSpecificationSPtr t4 = testSpec("t4"), t5 = testSpec("t5"), t6 = testSpec("t6");
    tree.place("A1", t1);
    tree.place("A", t2);
    tree.place("C1", t3);
    // An owner outside the filter group: its test does not count, a derived
    // test that belongs does.
    CTestGroupSPtr outside = tree.place("C", t4, false);
    // Placed under the owner of t4, not directly in C. The gathering therefore has to go on below
    // an owner that doesn't belong to the filter group itself.
    GroupTree::place(outside, t5, true);
    // A test without a result adds nothing.
    tree.place("C", t6);

    CTestReportContainer container;
    container.putTestResult(t1, passed(t1));
    container.putTestResult(t2, failed(t2));
    container.putTestResult(t3, exception(t3));
    container.putTestResult(t4, failed(t4));
    container.putTestResult(t5, passed(t5));
    container.createGroupResults(CMulticoreConnectionMgrSPtr(), filterController(), std::make_shared<CTestHostVars>(),
                                 tree.root());

    // In the order the results were completed; B has nothing to report.
    EXPECT_EQ(std::vector<std::string>({"A1", "A", "C1", "C", "root"}), groupIds(container));
    EXPECT_FALSE(container.getGroupResult(tree.find("B")));
    // The counts add up from the leaves: A has its own failed t2 and the passed t1 of A1. The root
    // gets t1 and t5 as passed, t2 as failed and t3 as error, which gives 2, 1, 1.
    const struct {
        const char *id;
        SCounts counts;
    } cases[] = {
        {"A1", {1, 0, 0}}, {"A", {1, 1, 0}}, {"C1", {0, 0, 1}}, {"C", {1, 0, 1}}, {"root", {2, 1, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        CTestGroupResultSPtr result = container.getGroupResult(tree.find(c.id));
        ASSERT_TRUE(result);
        const SCounts counts = countsOf(result);
        EXPECT_EQ(c.counts.passed, counts.passed);
        EXPECT_EQ(c.counts.failed, counts.failed);
        EXPECT_EQ(c.counts.error, counts.error);
        EXPECT_FALSE(result->isException()) << result->getExceptionString();
        EXPECT_FALSE(result->isChildGroupError());
        EXPECT_EQ(tree.find(c.id), result->getParent());
    }

    // Built again, every result is replaced and moves to the end.
    CTestGroupResultSPtr firstA = container.getGroupResult(tree.find("A"));
    // Starting at A touches A1 and A alone. The entries of C1, C and root keep their order and
    // move to the front, and the two new ones follow, with the subgroup first again.
    container.createGroupResults(CMulticoreConnectionMgrSPtr(), filterController(), std::make_shared<CTestHostVars>(),
                                 tree.find("A"));
    EXPECT_EQ(std::vector<std::string>({"C1", "C", "root", "A1", "A"}), groupIds(container));
    EXPECT_NE(firstA, container.getGroupResult(tree.find("A")));
    // Still 1 and not 2: the new result is counted from the beginning and doesn't add to the
    // replaced one.
    EXPECT_EQ(1, container.getGroupResult(tree.find("A"))->getIntValue(GR::E_PASSED_TCS));
}

TEST(ReportContainerGroupsTest, AFailingGroupIsRecordedAndTheOthersAreBuilt)
{
    GroupTree tree("  id: root\n"
                   "  children:\n"
                   "  - id: A\n"
                   "    children:\n"
                   "    - id: A1\n"
                   "      filter: {coreId: core9}\n"
                   "      mergedAnalyzerFile: group.trd\n"
                   "      coverageExport: {isActive: true}\n"
                   "  - id: B\n");
    CTestSpecificationSPtr t1 = testSpec("t1"), t2 = testSpec("t2"), t3 = testSpec("t3");
    tree.place("A1", t1);
    tree.place("A", t2);
    tree.place("B", t3);
    CTestReportContainer container;
    container.putTestResult(t1, passed(t1));
    container.putTestResult(t2, passed(t2));
    container.putTestResult(t3, failed(t3));
    // No core is connected: the group with coverage can not reach its core.
    container.createGroupResults(std::make_shared<CMulticoreConnectionMgr>(), filterController(),
                                 std::make_shared<CTestHostVars>(), tree.root());

    // All four groups have an entry. The exception in A1 is caught and stored there, so it ends
    // neither the work on A nor that on B.
    EXPECT_EQ(std::vector<std::string>({"A1", "A", "B", "root"}), groupIds(container));
    CTestGroupResultSPtr a1 = container.getGroupResult(tree.find("A1"));
    ASSERT_TRUE(a1);
    EXPECT_EQ(std::string(CMulticoreConnectionMgr::MSG_NO_SUCH_CORE) +
                  "\n  __data__:\n    __coreId__: core9\n    __effectiveCoreId__: core9\n",
              a1->getExceptionString());
    EXPECT_TRUE(a1->isError());
    // The failure came before its test was gathered, in A1 and above it.
    EXPECT_EQ(0, a1->getIntValue(GR::E_PASSED_TCS));

    // A learns of the failure through the child group flag and has no exception of its own. It
    // counts just its own t2, as t1 was not gathered.
    CTestGroupResultSPtr a = container.getGroupResult(tree.find("A"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->isChildGroupError());
    EXPECT_FALSE(a->isException());
    EXPECT_EQ(1, a->getIntValue(GR::E_PASSED_TCS));

    CTestGroupResultSPtr root = container.getGroupResult(tree.root());
    ASSERT_TRUE(root);
    // A itself is not in error.
    EXPECT_FALSE(root->isChildGroupError());
    // t2 comes from A and t3 from B, giving one passed and one failed. The passed t1 is missing
    // here too.
    EXPECT_EQ(1, root->getIntValue(GR::E_PASSED_TCS));
    EXPECT_EQ(1, root->getIntValue(GR::E_FAILED_TCS));
    EXPECT_EQ(1, container.getGroupResult(tree.find("B"))->getIntValue(GR::E_FAILED_TCS));
}

TEST(ReportContainerGroupsTest, AFailureWhileComputingIsRecordedInThatGroup)
{
    GroupTree tree("  id: root\n  children: [{id: A}, {id: B}]\n");
    // Nothing is cached on this test case, which the group's statistics need.
    auto bare = std::make_shared<CTestSpecification>();
    bare->setTestId("bare");
    CTestSpecificationSPtr t2 = testSpec("t2");
    tree.place("A", bare);
    tree.place("B", t2);
    CTestReportContainer container;
    container.putTestResult(bare, passed(bare));
    container.putTestResult(t2, passed(t2));
    container.createGroupResults(CMulticoreConnectionMgrSPtr(), filterController(), std::make_shared<CTestHostVars>(),
                                 tree.root());

    CTestGroupResultSPtr a = container.getGroupResult(tree.find("A"));
    ASSERT_TRUE(a);
    // The recorded text names the test case and the group in which the computation failed. The
    // function name is empty, as none was set on the test case.
    EXPECT_EQ(std::string(CTestFilterController::MSG_FUNC_STORAGE_EMPTY) +
                  "\n  __data__:\n    __testId__: bare\n    __groupId__: A\n    __funcName__: \n",
              a->getExceptionString());
    CTestGroupResultSPtr b = container.getGroupResult(tree.find("B"));
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->isException());
    EXPECT_EQ(1, b->getIntValue(GR::E_PASSED_TCS));
    // The root gathers the tests of all its subgroups, including the bare one from A, so the same
    // lack of cached data fails it too. B doesn't contain that test and is computed normally.
    EXPECT_TRUE(container.getGroupResult(tree.root())->isException());
}

TEST(ReportContainerGroupsTest, AnEmptyEntryIsNotGathered)
{
    GroupTree tree("  id: root\n  children: [{id: A}]\n");
    CTestSpecificationSPtr t1 = testSpec("t1");
    tree.place("A", t1);
    CTestReportContainer container;
    // A group result under a test case node is stored as an empty entry. The test case therefore
    // has an entry in the container but no result to count.
    container.putTestResult(t1, std::make_shared<GR>(tree.find("A")));
    container.createGroupResults(CMulticoreConnectionMgrSPtr(), filterController(), std::make_shared<CTestHostVars>(),
                                 tree.root());
    // Neither A nor the root gets a group result, because a group without any gathered result is
    // left out.
    EXPECT_EQ(0, container.getNoOfTestGroupResults());
}

TEST(ReportContainerGroupsTest, AGroupIsRequired)
{
    CTestReportContainer container;
    EXPECT_THROW(container.createGroupResults(CMulticoreConnectionMgrSPtr(), filterController(),
                                              std::make_shared<CTestHostVars>(), CTestGroupSPtr()),
                 IllegalArgumentException);
}

} // namespace reportcontainer_test
