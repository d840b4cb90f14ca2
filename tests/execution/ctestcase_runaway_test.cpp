// Runs that do not end by themselves: a function that loops through a stub
// or a test point, where the target stops again at once after each hit and
// its own time barely moves, a system test whose end never comes, and a
// recording whose data the IDE never finishes loading. The test's time-out
// ends the first ones as errors; the last, whose function has returned,
// ends by Ctrl-C. Ctrl-C is felt between the hits, what their results keep
// stays bounded, and breakpoints that a failed run in debug mode kept do not
// outlive the next run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ctestcase_analyzeraccess.h"
#include "ctestcase_runfixture.h"
#include "../support/exceptioncheck.h"
#include "analyzers/canalyzerdoccontroller.h"
#include "analyzers/documentwait.h"
#include "controllers/cloadercontroller.h"
#include "core/cinterruptcheck.h"
#include "execution/ctestcase.h"
#include "results/ctestpointresult.h"
#include "results/ctestresult.h"
#include "testspec/ctestanalyzer.h"
#include "testspec/ctestspecification.h"

namespace velm {
namespace test {
namespace {

// Lines counted from 1; a file location names its line counted from 0.
const char RUNAWAY_PROGRAM[] =
    "int passes;\n"                     //  1
    "int limit;\n"                      //  2
    "\n"                                //  3
    "int stubbed(int x)\n"              //  4
    "{\n"                               //  5
    "    return x;\n"                   //  6
    "}\n"                               //  7
    "\n"                                //  8
    "int callStubbed(int n)\n"          //  9
    "{\n"                               // 10
    "    int i;\n"                      // 11
    "    int s = 0;\n"                  // 12
    "    for (i = 0; i < n; i++) {\n"   // 13
    "        s = s + stubbed(i);\n"     // 14
    "    }\n"                           // 15
    "    return s;\n"                   // 16
    "}\n"                               // 17
    "\n"                                // 18
    "int countPasses(int n)\n"          // 19
    "{\n"                               // 20
    "    int i;\n"                      // 21
    "    for (i = 0; i < n; i++) {\n"   // 22
    "        passes = passes + 1;\n"    // 23
    "    }\n"                           // 24
    "    return passes;\n"              // 25
    "}\n"                               // 26
    "\n"                                // 27
    "int main(void)\n"                  // 28
    "{\n"                               // 29
    "    while (limit == 0) {\n"        // 30
    "        passes = passes + 1;\n"    // 31
    "    }\n"                           // 32
    "    return passes;\n"              // 33
    "}\n";                              // 34

const int PASSES_LINE = 23;
const int NEVER_REACHED_LINE = 33;

// More hits than any run here may take: each loop ends by a time-out or an
// interrupt long before, and, should that fail, still ends by itself.
const int ENDLESS_HITS = 200000;

// Stands in for Ctrl-C: the installed check answers yes once, at its given
// call, or once its wall-clock time has passed; as in a script, the check
// is not asked again while the clean-up after the interrupt waits.
class InterruptAt {
public:
    InterruptAt(int call, int afterMs)
    {
        s_callsLeft = call;
        s_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(afterMs);
        s_isRaised = false;
        CInterruptCheck::install(&check);
    }
    ~InterruptAt() { CInterruptCheck::install(nullptr); }

private:
    static bool check()
    {
        if (s_isRaised) {
            return false;
        }
        s_isRaised = --s_callsLeft == 0 || std::chrono::steady_clock::now() >= s_deadline;
        return s_isRaised;
    }

    static std::atomic<int> s_callsLeft;
    static std::chrono::steady_clock::time_point s_deadline;
    static std::atomic<bool> s_isRaised;
};

std::atomic<int> InterruptAt::s_callsLeft{0};
std::chrono::steady_clock::time_point InterruptAt::s_deadline;
std::atomic<bool> InterruptAt::s_isRaised{false};

// The safety net of the tests that wait for a time-out: a run that does not
// end in this time fails by the interrupt instead of hanging.
const int RUNAWAY_SAFETY_MS = 30000;

class RunawayRunTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        m_programPath = m_folder.write("runaway.c", RUNAWAY_PROGRAM);
        m_sim.loadProgram(m_ide.processId, m_programPath, RUNAWAY_PROGRAM);
        CLoaderController loader(m_connection);
        loader.addToDownloadList(CLoaderController::DLIST_PRIMARY, m_programPath, false, "");
        m_runner = std::make_shared<CTestCase>(m_connection);
    }

public:
    std::string location(int line)
    {
        return "{resourceType: file, resourceName: '" + m_programPath + "', line: " + std::to_string(line - 1) + "}";
    }

    std::string stubLoop(int calls, const std::string &stubMore = "")
    {
        return "id: stub-loop\nfunc: [callStubbed, [" + std::to_string(calls) +
               "], rv]\nstubs:\n- stubbedFunc: stubbed\n  params: [x]\n  retValName: r\n" + stubMore;
    }

    std::string testPointLoop(int calls, const std::string &pointMore = "")
    {
        return "id: point-loop\nfunc: [countPasses, [" + std::to_string(calls) +
               "], rv]\ntestPoints:\n- tpId: pass\n  location: " + location(PASSES_LINE) + "\n" + pointMore;
    }

    std::string systemTest(const std::string &end)
    {
        return "id: never-ends\ntestScope: systemTest\nendStopCondition: " + end;
    }

    // Runs the specification; answers the milliseconds it took.
    long long timedRun(const std::string &yaml, int testTimeout, bool isDebugMode = false)
    {
        CTestSpecificationSPtr testSpec = CTestSpecification::parseTestSpec(yaml);
        StrVector results;
        const auto start = std::chrono::steady_clock::now();
        try {
            m_runner->runTest(testSpec, results, testTimeout, isDebugMode, CTestFilterSPtr());
        } catch (...) {
            m_elapsedMs = elapsedSince(start);
            throw;
        }
        m_elapsedMs = elapsedSince(start);
        return m_elapsedMs;
    }

    static long long elapsedSince(std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    }

    std::vector<CTestPointResultSPtr> kept(const CTestBaseListSPtr &results)
    {
        std::vector<CTestPointResultSPtr> found;
        for (int i = 0; i < results->size(); i++) {
            found.push_back(CTestPointResult::cast(results->get(i)));
        }
        return found;
    }

    // After a run that failed: the CPU stopped and a test that passes still
    // passes.
    void expectTheNextTestPasses()
    {
        EXPECT_TRUE(m_runner->getDebugFacade()->getCPUStatus().isStopped());
        CTestSpecificationSPtr next =
            CTestSpecification::parseTestSpec("func: [callStubbed, [4], rv]\nassert:\n  expressions: [rv == 6]");
        StrVector results;
        m_runner->runTest(next, results);
        EXPECT_FALSE(m_runner->getTestResults()->isError()) << m_runner->getTestResults()->toString();
    }

    std::string m_programPath;
    CTestCaseSPtr m_runner;
    long long m_elapsedMs = 0;
};

// The test's time-out counts the time of the run on the wall clock: a loop
// whose time passes in the host serving one hit after another, and a system
// test whose end condition never comes, end with the time-out's error, and
// the next test runs as usual. How soon after the time-out they end is
// bench_runaway_bench's to measure; the safety net only catches a run that
// never ends.
TEST_F(RunawayRunTest, TheTestTimeoutEndsARunWhoseTimePassesInTheHost)
{
    const int timeoutMs = 300;
    struct Case {
        const char *name;
        std::string yaml;
        const char *status;
    };
    // The state in which the time-out found the test.
    const Case cases[] = {
        {"a loop through a stub", stubLoop(ENDLESS_HITS), "stateStub"},
        {"a loop through a test point", testPointLoop(ENDLESS_HITS), "stateUnexpectedStop"},
        {"a system test whose expression never holds",
         systemTest("{stopType: rtExpression, rtExpression: limit == 1}"), "stateRunning"},
        {"a system test whose end breakpoint is never reached",
         systemTest("{stopType: breakpoint, bpLocation: " + location(NEVER_REACHED_LINE) + "}"), "stateRunning"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        m_sim.loadProgram(m_ide.processId, m_programPath, RUNAWAY_PROGRAM);
        InterruptAt safetyNet(-1, RUNAWAY_SAFETY_MS);
        TimeoutException e = testsupport::raised<TimeoutException>([&] { timedRun(each.yaml, timeoutMs); });
        EXPECT_EQ(CTestCase::MSG_TEST_TIMED_OUT, e.getDescription());
        EXPECT_EQ("300 ms", dataItem(e, "testTimeout"));
        EXPECT_EQ(each.status, dataItem(e, "testStatus"));
        EXPECT_GE(m_elapsedMs, timeoutMs);
        CTestResultSPtr result = m_runner->getTestResults();
        EXPECT_TRUE(result->isException());
        EXPECT_NE(std::string::npos, result->getExceptionString().find(CTestCase::MSG_TEST_TIMED_OUT));
        EXPECT_LE(result->getStubResults(true)->size(), 1001);
        EXPECT_LE(result->getTestPointResults(true)->size(), 1001);
        expectTheNextTestPasses();
    }
}

// The example's test of factorial(5), of examples/target/example_tests.yaml,
// with only the named analyzer active.
CTestSpecificationSPtr exampleFactorialTest(const std::string &analyzerName)
{
    std::ifstream file(std::string(VELM_SOURCE_DIR) + "/examples/target/example_tests.yaml");
    std::stringstream yaml;
    yaml << file.rdbuf();
    CTestSpecificationSPtr tests = CTestSpecification::parseTestSpec(yaml.str());
    for (int i = 0; i < tests->getNoOfDerivedSpecs(); i++) {
        CTestSpecificationSPtr test = tests->getDerivedTestSpec(i);
        if (test->getTestId() == "factorial-5") {
            CTestAnalyzerSPtr analyzer = test->getAnalyzer(false);
            analyzer->getCoverage(false)->setActive(analyzerName == "coverage" ? E_TRUE : E_FALSE);
            analyzer->getProfiler(false)->setActive(analyzerName == "profiler" ? E_TRUE : E_FALSE);
            analyzer->getTrace(false)->setActive(analyzerName == "trace" ? E_TRUE : E_FALSE);
            return test;
        }
    }
    ADD_FAILURE() << "the example's tests have no factorial-5";
    return CTestSpecificationSPtr();
}

// A test with an analyzer waits after the function returned until the IDE
// has loaded the recording. The time-out bounds the function's run, not that
// upload: a document busy for longer than the time-out lets the test pass,
// be the time-out the test's own or the caller's; one that never loads is
// waited for until Ctrl-C, which ends the run cleaned up as usual, and the
// next test runs as usual.
TEST_F(RunawayRunTest, TheWaitForTheAnalyzerDataEndsByItsLoadOrCtrlCNotByTheTimeout)
{
    const int timeoutMs = 300;
    // Status queries that the document answers busy once the recording
    // stopped: about 2 s at the runner's polling of 100 ms.
    const DWORD busyQueries = 20;
    const int ctrlCAfterMs = 1500;
    CLoaderController loader(m_connection);
    loader.clearDownloadList(CLoaderController::DLIST_PRIMARY);
    loader.addToDownloadList(CLoaderController::DLIST_PRIMARY,
                             std::string(VELM_SOURCE_DIR) + "/examples/target/app.lst", false, "");
    ASSERT_EQ(0, loader.download());
    for (const char *analyzer : {"coverage", "profiler", "trace"}) {
        for (bool isTestsOwn : {true, false}) {
            SCOPED_TRACE(std::string(analyzer) + (isTestsOwn ? ", the test's time-out" : ", the caller's time-out"));
            const int givenTimeout = isTestsOwn ? 0 : timeoutMs;
            StrVector results;
            {
                CTestSpecificationSPtr testSpec = exampleFactorialTest(analyzer);
                ASSERT_TRUE(testSpec);
                if (isTestsOwn) {
                    testSpec->setTestTimeout(timeoutMs);
                }
                m_sim.setDocumentBusy(m_ide.processId, busyQueries);
                InterruptAt safetyNet(-1, RUNAWAY_SAFETY_MS);
                const auto start = std::chrono::steady_clock::now();
                m_runner->runTest(testSpec, results, givenTimeout, false, CTestFilterSPtr());
                EXPECT_GE(elapsedSince(start), timeoutMs);
                EXPECT_FALSE(m_runner->getTestResults()->isError()) << m_runner->getTestResults()->toString();
            }

            CTestSpecificationSPtr testSpec = exampleFactorialTest(analyzer);
            ASSERT_TRUE(testSpec);
            if (isTestsOwn) {
                testSpec->setTestTimeout(timeoutMs);
            }
            m_sim.setDocumentBusy(m_ide.processId, 0xFFFFFFFF);
            const auto start = std::chrono::steady_clock::now();
            InterruptedException e = testsupport::raised<InterruptedException>([&] {
                InterruptAt ctrlC(-1, ctrlCAfterMs);
                m_runner->runTest(testSpec, results, givenTimeout, false, CTestFilterSPtr());
            });
            EXPECT_GE(elapsedSince(start), ctrlCAfterMs);
            EXPECT_EQ(CInterruptCheck::MSG_INTERRUPTED, e.getDescription());
            EXPECT_NE(std::string::npos,
                      m_runner->getTestResults()->getExceptionString().find(CInterruptCheck::MSG_INTERRUPTED));
            EXPECT_TRUE(m_runner->getDebugFacade()->getCPUStatus().isStopped());

            m_sim.setDocumentBusy(m_ide.processId, 0);
            CTestSpecificationSPtr next = exampleFactorialTest(analyzer);
            m_runner->runTest(next, results);
            EXPECT_FALSE(m_runner->getTestResults()->isError()) << m_runner->getTestResults()->toString();
        }
    }
}

// Where the IDE stops the recording with the CPU, the runner waits after the
// stop until the document has loaded; that wait too ends by the load or by
// Ctrl-C, never by the time-out, once the function returned. The recording
// is stopped here by hand between the steps, as the simulator goes on
// recording across stops.
TEST_F(RunawayRunTest, TheWaitAfterTheStopEndsByItsLoadOrCtrlCNotByTheTimeout)
{
    const int timeoutMs = 300;
    CLoaderController loader(m_connection);
    loader.clearDownloadList(CLoaderController::DLIST_PRIMARY);
    loader.addToDownloadList(CLoaderController::DLIST_PRIMARY,
                             std::string(VELM_SOURCE_DIR) + "/examples/target/app.lst", false, "");
    ASSERT_EQ(0, loader.download());
    struct Case {
        const char *name;
        DWORD busyQueries;
        bool isInterrupted;
    };
    const Case cases[] = {{"loaded after 20 status queries", 20, false}, {"never loaded", 0xFFFFFFFF, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CTestSpecificationSPtr testSpec = exampleFactorialTest("coverage");
        ASSERT_TRUE(testSpec);
        m_runner->runTest_init_target(testSpec, false, false);
        m_runner->runTest_init_test(true, false, timeoutMs);
        m_runner->runTest_exec_begin();
        m_runner->runTest_exec_loopStart(testSpec, false, false);
        while (!m_runner->runTest_exec_waitForStop(testSpec, 0)) {
        }
        m_sim.setDocumentBusy(m_ide.processId, c.busyQueries);
        CAnalyzerDocController document(m_connection, CAnalyzerDocController::ANALYZER,
                                        testSpec->getAnalyzer(true)->getDocumentFileName(), "u", false);
        document.stopSampling();
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * timeoutMs));
        if (c.isInterrupted) {
            InterruptedException e = testsupport::raised<InterruptedException>([&] {
                InterruptAt ctrlC(-1, 1000);
                m_runner->runTest_exec_langSpecific();
            });
            EXPECT_EQ(CInterruptCheck::MSG_INTERRUPTED, e.getDescription());
            m_sim.setDocumentBusy(m_ide.processId, 0);
            m_runner->handleException();
            m_runner->clearTest();
            continue;
        }
        {
            InterruptAt safetyNet(-1, RUNAWAY_SAFETY_MS);
            EXPECT_FALSE(m_runner->runTest_exec_langSpecific());
        }
        EXPECT_TRUE(isDocumentLoaded(document.getStatus()));
        m_runner->runTest_exec_end();
        StrVector results;
        StrVector mergeList;
        m_runner->runTest_finalize(results, false, mergeList);
        EXPECT_FALSE(m_runner->getTestResults()->isError()) << m_runner->getTestResults()->toString();
        m_runner->clearTest();
    }
}

// Given to runTest, a negative time-out is none: the specification's holds.
TEST_F(RunawayRunTest, ANegativeTimeoutGivenToRunTestLeavesTheSpecificationsOwn)
{
    InterruptAt safetyNet(-1, RUNAWAY_SAFETY_MS);
    TimeoutException e = testsupport::raised<TimeoutException>(
        [&] { timedRun(stubLoop(ENDLESS_HITS) + "testTimeout: 200\n", -1); });
    EXPECT_EQ("200 ms", dataItem(e, "testTimeout"));
    EXPECT_EQ(std::vector<std::string>{"200"}, calls("DuvalinkTest::SetTestCaseTimeOut"));

    // The steps take a negative time-out for none.
    m_sim.clearJournal();
    CTestSpecificationSPtr testSpec = CTestSpecification::parseTestSpec("func: [callStubbed, [3], rv]");
    m_runner->runTest_init_target(testSpec, false, false);
    m_runner->runTest_init_test(true, false, -1);
    EXPECT_EQ(std::vector<std::string>{"0"}, calls("DuvalinkTest::SetTestCaseTimeOut"));
    m_runner->clearTest();
}

// Ctrl-C between two hits ends the run, cleaned up as after any failure; the
// run needs no time-out for it.
TEST_F(RunawayRunTest, CtrlCIsFeltBetweenTheHitsOfAStubOrATestPoint)
{
    const std::string loops[] = {stubLoop(ENDLESS_HITS), testPointLoop(ENDLESS_HITS)};
    for (const std::string &yaml : loops) {
        SCOPED_TRACE(yaml);
        m_sim.loadProgram(m_ide.processId, m_programPath, RUNAWAY_PROGRAM);
        InterruptedException e = testsupport::raised<InterruptedException>([&] {
            InterruptAt ctrlC(200, RUNAWAY_SAFETY_MS);
            timedRun(yaml, 0);
        });
        EXPECT_EQ(CInterruptCheck::MSG_INTERRUPTED, e.getDescription());
        CTestResultSPtr result = m_runner->getTestResults();
        EXPECT_NE(std::string::npos, result->getExceptionString().find(CInterruptCheck::MSG_INTERRUPTED));
        // Interrupted after about 200 hits, not at the loop's end.
        EXPECT_LT(result->getStubResults(true)->size() + result->getTestPointResults(true)->size(), 1000);
        expectTheNextTestPasses();
    }
}

// A stub or test point hit without end would fill the memory and the
// report: the result keeps the first 1000 hits, up to 1000 failed ones after
// them and the last one, and its comment tells how many it did not keep.
TEST_F(RunawayRunTest, TheResultsKeepTheFirstHitsTheFailedOnesAndTheLast)
{
    struct Case {
        const char *name;
        std::string yaml;
        bool isStub;
        // The hit numbers kept after the first 1000 (0 to 999).
        std::vector<int> laterHits;
        const char *notKept;
    };
    // The stub's parameter is the loop's index, so the hit number.
    const std::string failingFrom1200To1204 = "  assignSteps:\n  - expect: [x < 1200 || x > 1204]\n";
    std::vector<int> failedAfterTheFirst;
    for (int hit = 1000; hit < 2000; hit++) {
        failedAfterTheFirst.push_back(hit);
    }
    failedAfterTheFirst.push_back(2499);
    const Case cases[] = {
        {"a stub", stubLoop(2500), true, {2499}, "stub 'stubbed' 1499"},
        {"a stub failing five times", stubLoop(2500, failingFrom1200To1204), true, {1200, 1201, 1202, 1203, 1204, 2499},
         "stub 'stubbed' 1494"},
        {"a stub failing at every hit", stubLoop(2500, "  assignSteps:\n  - expect: [x < 0]\n"), true,
         failedAfterTheFirst, "stub 'stubbed' 499"},
        {"a test point", testPointLoop(2500), false, {2499}, "test point 'pass' 1499"},
        {"a stub hit as often as kept", stubLoop(1001), true, {1000}, nullptr},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        timedRun(each.yaml, 0);
        CTestResultSPtr result = m_runner->getTestResults();
        std::vector<CTestPointResultSPtr> results =
            kept(each.isStub ? result->getStubResults(true) : result->getTestPointResults(true));
        ASSERT_EQ(1000 + each.laterHits.size(), results.size());
        for (int hit = 0; hit < 1000; hit++) {
            ASSERT_EQ(hit, results[hit]->getHitNo());
        }
        std::vector<int> laterHits;
        for (size_t i = 1000; i < results.size(); i++) {
            laterHits.push_back(results[i]->getHitNo());
        }
        EXPECT_EQ(each.laterHits, laterHits);
        const bool isFailing = each.yaml.find("expect") != std::string::npos;
        EXPECT_EQ(isFailing, result->isError());
        if (each.notKept == nullptr) {
            EXPECT_EQ("", result->getResultComment());
        } else {
            EXPECT_EQ(std::string("Hits whose results were not kept: ") + each.notKept +
                          ". A stub or test point keeps the results of its first 1000 hits, of its last hit, and of "
                          "up to 1000 failed hits between them.",
                      result->getResultComment());
        }
    }
}

// Hit limits count every hit; a violation lands on the last hit, which is
// always kept.
TEST_F(RunawayRunTest, HitLimitsCountTheHitsThatWereNotKept)
{
    timedRun(stubLoop(2500, "  hitLimits: {min: 1, max: 2000}\n"), 0);
    CTestResultSPtr result = m_runner->getTestResults();
    EXPECT_TRUE(result->isStubError());
    std::vector<CTestPointResultSPtr> results = kept(result->getStubResults(true));
    ASSERT_EQ(1001u, results.size());
    EXPECT_EQ(2499, results.back()->getHitNo());
    StrVector expressions;
    StrVector errors;
    results.back()->getExpressionErrors(expressions, errors);
    EXPECT_EQ(StrVector{"Hits expr.: 1 <= hits <= 2000"}, expressions);
    EXPECT_EQ(StrVector{"hits = 2500"}, errors);
}

// A comment that the run's result holds before the hits come stays: the
// note on the hits not kept follows its text. (A script reaches the result
// only once the run has ended.)
TEST_F(RunawayRunTest, TheNoteOnHitsNotKeptFollowsTheCommentAScriptWrote)
{
    CTestSpecificationSPtr testSpec = CTestSpecification::parseTestSpec(stubLoop(2500));
    m_runner->runTest_init_target(testSpec, false, false);
    m_runner->runTest_init_test(true, false, 0);
    CTestCaseAnalyzerAccess::testResult(*m_runner)->setResultComment("written by the script");
    m_runner->runTest_exec_begin();
    runTargetLoop(*m_runner, testSpec);
    m_runner->runTest_exec_end();
    StrVector results;
    StrVector mergeList;
    m_runner->runTest_finalize(results, false, mergeList);
    EXPECT_EQ("written by the script\nHits whose results were not kept: stub 'stubbed' 1499. A stub or test point "
              "keeps the results of its first 1000 hits, of its last hit, and of up to 1000 failed hits between "
              "them.",
              m_runner->getTestResults()->getResultComment());
    m_runner->clearTest();
}

// A run in debug mode that fails keeps its breakpoints for inspection; the
// next run deletes them, so that they stop no later test, on this runner or
// another one of the connection.
TEST_F(RunawayRunTest, BreakpointsThatAFailedDebugRunKeptAreDeletedByTheNextRun)
{
    struct Case {
        const char *name;
        // Fails in debug mode after setting a breakpoint on the way of the
        // test below.
        std::function<void(RunawayRunTest &)> failInDebugMode;
        std::string laterTest;
    };
    const Case cases[] = {
        {"a test point whose step fails after the hit",
         [](RunawayRunTest &t) {
             EXPECT_THROW(t.timedRun(t.testPointLoop(3, "  steps:\n  - assign: {noSuchVariable: 1}\n"), 0, true),
                          IException);
         },
         "func: [countPasses, [3], rv]\nassert:\n  expressions: [rv == passes]"},
        {"a stub enabled by a script",
         [](RunawayRunTest &t) {
             CTestSpecificationSPtr testSpec =
                 CTestSpecification::parseTestSpec(t.stubLoop(3, "  isCustomActivation: true\n"));
             t.m_runner->runTest_init_target(testSpec, true, false);
             t.m_runner->runTest_init_test(true, false, 0);
             t.m_runner->setEnableStub(testSpec, "stubbed", true);
             t.m_runner->handleException();
         },
         "func: [callStubbed, [4], rv]\nassert:\n  expressions: [rv == 6]"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        m_sim.loadProgram(m_ide.processId, m_programPath, RUNAWAY_PROGRAM);
        each.failInDebugMode(*this);
        // Any run, here one that does not pass the breakpoint.
        timedRun("func: [stubbed, [1], rv]", 0);
        EXPECT_FALSE(m_runner->getTestResults()->isError());

        for (bool isOtherRunner : {false, true}) {
            SCOPED_TRACE(isOtherRunner ? "another runner" : "the same runner");
            CTestCase other(m_connection);
            CTestCase &runner = isOtherRunner ? other : *m_runner;
            CTestSpecificationSPtr later = CTestSpecification::parseTestSpec(each.laterTest);
            StrVector results;
            runner.runTest(later, results);
            EXPECT_FALSE(runner.getTestResults()->isError()) << runner.getTestResults()->toString();
        }
    }
}

}  // namespace
}  // namespace test
}  // namespace velm
