// A run works on its own copy of the test as it stood when the run began:
// what it learns of its target (where a test point stands, its hits, the
// location it records) stays in the run, so that one specification object
// run at once on two targets whose programs place the test point elsewhere
// gives each run its own right verdict; and an edit of the specification
// during its run (a script's signal handler or another thread) changes the
// object for the next run only, while the result holds the test that ran.
// What a run still writes is not handed out: until it ends, getTestResults
// gives a result that says so, and the run's copy is out of every reader's
// reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../controllers/targetfixture.h"
#include "controllers/cloadercontroller.h"
#include "core/cinterruptcheck.h"
#include "execution/ctestcase.h"
#include "results/ctestexprresult.h"
#include "results/ctestpointresult.h"
#include "results/ctestresult.h"
#include "testspec/ctestassert.h"
#include "testspec/ctestspecification.h"

namespace velm {
namespace test {
namespace {

// The same function on both targets; the second program has another
// function before it, so that the test point's line (line 4 of repeat) has
// another line and address there.
const char FIRST_PROGRAM[] =
    "int hits;\n"                      // 1
    "int repeat(int n)\n"              // 2
    "{\n"                              // 3
    "    int i;\n"                     // 4
    "    for (i = 0; i < n; i++) {\n"  // 5
    "        hits = hits + 1;\n"       // 6
    "    }\n"                          // 7
    "    return hits;\n"               // 8
    "}\n"                              // 9
    "int main(void)\n"                 // 10
    "{\n"                              // 11
    "    return 0;\n"                  // 12
    "}\n";                             // 13
const char SECOND_PROGRAM[] =
    "int hits;\n"                      // 1
    "int pad(int x)\n"                 // 2
    "{\n"                              // 3
    "    int y;\n"                     // 4
    "    y = x * 3;\n"                 // 5
    "    return y + x;\n"              // 6
    "}\n"                              // 7
    "int repeat(int n)\n"              // 8
    "{\n"                              // 9
    "    int i;\n"                     // 10
    "    for (i = 0; i < n; i++) {\n"  // 11
    "        hits = hits + 1;\n"       // 12
    "    }\n"                          // 13
    "    return hits;\n"               // 14
    "}\n"                              // 15
    "int main(void)\n"                 // 16
    "{\n"                              // 17
    "    return 0;\n"                  // 18
    "}\n";                             // 19
const int FIRST_LINE = 6;
const int SECOND_LINE = 12;

// A test point on the loop's line of repeat.
std::string repeatTest(const std::string &id, int calls, const std::string &testPointMore,
                       const std::string &more = "")
{
    return "id: " + id + "\nfunc: [repeat, [" + std::to_string(calls) +
           "], rv]\n"
           "testPoints:\n"
           "- tpId: loop\n"
           "  location: {resourceType: function, resourceName: repeat, line: 4}\n" +
           testPointMore + more;
}

// Installed as the check for Ctrl-C while a run waits: on the run's thread,
// once isTime answers yes, it does action once, there (as a script's
// signal handler would) or on a thread that it joins (as a script's other
// thread would run while the run waits), and answers no.
class CMidRunAction {
public:
    CMidRunAction(std::function<bool()> isTime, std::function<void()> action)
    {
        s_isTime = std::move(isTime);
        s_action = std::move(action);
        s_runThread = std::this_thread::get_id();
        s_hasActed = false;
        CInterruptCheck::install(&check);
    }
    ~CMidRunAction()
    {
        CInterruptCheck::install(nullptr);
        s_isTime = nullptr;
        s_action = nullptr;
    }
    CMidRunAction(const CMidRunAction &) = delete;
    CMidRunAction &operator=(const CMidRunAction &) = delete;

    static bool hasActed() { return s_hasActed; }

private:
    static bool check()
    {
        if (s_hasActed || std::this_thread::get_id() != s_runThread || !s_isTime()) {
            return false;
        }
        s_hasActed = true;
        s_action();
        return false;
    }

    static std::function<bool()> s_isTime;
    static std::function<void()> s_action;
    static std::thread::id s_runThread;
    static bool s_hasActed;
};

std::function<bool()> CMidRunAction::s_isTime;
std::function<void()> CMidRunAction::s_action;
std::thread::id CMidRunAction::s_runThread;
bool CMidRunAction::s_hasActed = false;

class RunCopyTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        m_second = m_sim.createInstance((m_folder.path() + "/second.xjrf").c_str(), "ide2");
        m_secondConnection = std::make_shared<ConnectionMgr>(m_sim.folder());
        m_secondConnection->connect(m_second.processId);
        m_firstPath = m_folder.write("a.c", FIRST_PROGRAM);
        m_secondPath = m_folder.write("b.c", SECOND_PROGRAM);
        m_runner = std::make_shared<CTestCase>(m_connection);
        m_secondRunner = std::make_shared<CTestCase>(m_secondConnection);
    }
    void TearDown() override
    {
        m_secondRunner.reset();
        m_secondConnection->disconnect();
    }

    // Both programs loaded afresh, the hits at 0.
    void loadPrograms()
    {
        struct Target {
            ConnectionMgrSPtr connection;
            DWORD processId;
            std::string path;
            const char *source;
        };
        const Target targets[] = {
            {m_connection, m_ide.processId, m_firstPath, FIRST_PROGRAM},
            {m_secondConnection, m_second.processId, m_secondPath, SECOND_PROGRAM},
        };
        for (const Target &target : targets) {
            m_sim.loadProgram(target.processId, target.path, target.source);
            CLoaderController loader(target.connection);
            loader.clearDownloadList(CLoaderController::DLIST_PRIMARY);
            loader.addToDownloadList(CLoaderController::DLIST_PRIMARY, target.path, false, "");
        }
        m_hitsAddress = addressOf("hits");
    }
    DWORD firstHits() { return m_sim.readWord(m_ide.processId, m_hitsAddress); }

    static std::vector<CTestPointResultSPtr> testPointResults(const CTestResultSPtr &result)
    {
        std::vector<CTestPointResultSPtr> found;
        const CTestBaseListSPtr hits = result->getTestPointResults(true);
        for (const CTestBaseSPtr &element : hits->getElements()) {
            found.push_back(CTestPointResult::cast(element));
        }
        return found;
    }
    // "expression -> error" of every expression error of the test points.
    static std::vector<std::string> hitErrors(const CTestResultSPtr &result)
    {
        std::vector<std::string> found;
        for (const CTestPointResultSPtr &hit : testPointResults(result)) {
            StrVector expressions;
            StrVector errors;
            hit->getExpressionErrors(expressions, errors);
            for (size_t i = 0; i < expressions.size(); ++i) {
                found.push_back(expressions[i] + " -> " + (i < errors.size() ? errors[i] : "?"));
            }
        }
        return found;
    }
    static StrVector assertExpressions(const CTestResultSPtr &result)
    {
        StrVector expressions;
        const CTestBaseListSPtr asserts = result->getAssertResults(true);
        for (const CTestBaseSPtr &element : asserts->getElements()) {
            expressions.push_back(CTestExprResult::cast(element)->getExpression());
        }
        return expressions;
    }
    static ADDRESS_64 lineAddressOn(const CTestCaseSPtr &runner, const std::string &file, int line)
    {
        AddressVector addresses = runner->getDebugFacade()->getAddressOfSourceLine(file, line);
        return addresses.empty() ? 0 : addresses[0];
    }

    SimControl::InstanceIds m_second = {0, 0};
    ConnectionMgrSPtr m_secondConnection;
    std::string m_firstPath;
    std::string m_secondPath;
    CTestCaseSPtr m_runner;
    CTestCaseSPtr m_secondRunner;
    ADDRESS_64 m_hitsAddress = 0;
};

TEST_F(RunCopyTest, one_specification_run_on_two_targets_at_once_gives_each_run_its_own_verdict)
{
    struct Case {
        const char *limits;
        bool isError;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"{min: 200, max: 200}", false, {}},
        {"{min: 0, max: 190}", true, {"Hits expr.: 0 <= hits <= 190 -> hits = 200"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limits);
        loadPrograms();
        const std::string yaml =
            repeatTest("repeated", 200, std::string("  hitLimits: ") + c.limits + "\n",
                       "assert: {expressions: [rv == 200]}\n");
        CTestSpecificationSPtr testSpec = CTestSpecification::parseTestSpec(yaml);
        DWORD hitsWhenSecondRan = 0;
        std::string secondFailure;
        {
            // Half way through the first run, the whole test runs on the
            // second target: its test point stands at another address.
            CMidRunAction secondRun([&] { return firstHits() >= 100; },
                                    [&] {
                                        hitsWhenSecondRan = firstHits();
                                        std::thread([&] {
                                            try {
                                                StrVector results;
                                                m_secondRunner->runTest(testSpec, results);
                                            } catch (const std::exception &e) {
                                                secondFailure = e.what();
                                            }
                                        }).join();
                                    });
            StrVector results;
            m_runner->runTest(testSpec, results);
            ASSERT_TRUE(CMidRunAction::hasActed());
        }
        EXPECT_EQ("", secondFailure);
        EXPECT_LT(hitsWhenSecondRan, 200u);

        struct Run {
            const char *name;
            CTestCaseSPtr runner;
            std::string location;
            ADDRESS_64 address;
        };
        const Run runs[] = {
            {"first target", m_runner, "repeat(), a.c: " + std::to_string(FIRST_LINE),
             lineAddressOn(m_runner, m_firstPath, FIRST_LINE)},
            {"second target", m_secondRunner, "repeat(), b.c: " + std::to_string(SECOND_LINE),
             lineAddressOn(m_secondRunner, m_secondPath, SECOND_LINE)},
        };
        ASSERT_NE(runs[0].address, runs[1].address);
        for (const Run &run : runs) {
            SCOPED_TRACE(run.name);
            CTestResultSPtr result = run.runner->getTestResults();
            EXPECT_EQ(c.isError, result->isError()) << result->toString();
            EXPECT_EQ(c.errors, hitErrors(result));
            const std::vector<CTestPointResultSPtr> hits = testPointResults(result);
            ASSERT_EQ(200u, hits.size());
            EXPECT_EQ(run.location, hits.back()->getLocation());
            EXPECT_EQ(199, hits.back()->getHitNo());
            // The test that ran, with where its test point stood.
            CTestSpecificationSPtr ran = result->getTestSpecification();
            ASSERT_TRUE(ran);
            EXPECT_NE(testSpec.get(), ran.get());
            EXPECT_EQ(run.address, ran->getTestPoint("loop")->getRuntimeAddress());
            EXPECT_EQ(run.location.substr(std::string("repeat(), ").size()),
                      ran->getTestPoint("loop")->getLocation(true)->getRuntimeLocation());
        }
        EXPECT_NE(m_runner->getTestResults()->getTestSpecification().get(),
                  m_secondRunner->getTestResults()->getTestSpecification().get());
        // The script's object is as it was read.
        EXPECT_TRUE(testSpec->equalsData(CTestSpecification::parseTestSpec(yaml)));
        EXPECT_EQ(0u, testSpec->getTestPoint("loop")->getRuntimeAddress());
        EXPECT_EQ("", testSpec->getTestPoint("loop")->getLocation(true)->getRuntimeLocation());
    }
}

TEST_F(RunCopyTest, an_edit_of_the_running_specification_reaches_the_next_run_only)
{
    struct Row {
        const char *name;
        std::string yaml;
        std::function<void(CTestSpecificationSPtr &)> edit;
        bool isError;
        // The ran test's id and assertions, as the result holds them.
        std::string ranId;
        StrVector ranAsserts;
        std::vector<std::string> hitErrors;
        // What the script's object holds after the run.
        std::function<bool(CTestSpecificationSPtr &)> isEdited;
    };
    const CTestSpecificationSPtr second =
        CTestSpecification::parseTestSpec(repeatTest("second", 3, "", "assert: {expressions: [rv == 4]}\n"));
    const std::vector<Row> rows = {
        {"another test assigned", repeatTest("first", 3, "", "assert: {expressions: [rv == 3]}\n"),
         [&](CTestSpecificationSPtr &s) { s->assign(second); }, false, "first",
         {"rv == 3"}, {}, [](CTestSpecificationSPtr &s) { return s->getTestId() == "second"; }},
        {"its assertion cleared", repeatTest("failing", 3, "", "assert: {expressions: [rv == 4]}\n"),
         [](CTestSpecificationSPtr &s) { s->getAssert(false)->setExpressions(StrVector()); }, true, "failing",
         {"rv == 4"}, {},
         [](CTestSpecificationSPtr &s) {
             StrVector expressions;
             s->getAssert(true)->getExpressions(expressions);
             return expressions.empty();
         }},
        {"its test point removed", repeatTest("limited", 3, "  hitLimits: {min: 5}\n"),
         [](CTestSpecificationSPtr &s) { s->getTestPoints(false)->remove(0); }, true, "limited", {},
         {"Hits expr.: 5 <= hits <= 2147483647 -> hits = 3"},
         [](CTestSpecificationSPtr &s) { return s->getTestPoints(true)->size() == 0; }},
    };
    struct Place {
        const char *name;
        std::function<void(const std::function<void()> &)> call;
    };
    const std::vector<Place> places = {
        {"in the run's wait", [](const std::function<void()> &edit) { edit(); }},
        {"on a thread", [](const std::function<void()> &edit) { std::thread(edit).join(); }},
    };
    for (const Place &place : places) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", " + place.name);
            loadPrograms();
            CTestSpecificationSPtr testSpec = CTestSpecification::parseTestSpec(row.yaml);
            {
                // Once the function under test has begun its loop.
                CMidRunAction edit([&] { return firstHits() >= 1; }, [&] { place.call([&] { row.edit(testSpec); }); });
                StrVector results;
                m_runner->runTest(testSpec, results);
                ASSERT_TRUE(CMidRunAction::hasActed());
            }
            CTestResultSPtr result = m_runner->getTestResults();
            EXPECT_EQ(row.isError, result->isError()) << result->toString();
            EXPECT_EQ(row.ranId, result->getTestSpecification()->getTestId());
            EXPECT_EQ(row.ranAsserts, assertExpressions(result));
            EXPECT_EQ(row.hitErrors, hitErrors(result));
            EXPECT_TRUE(result->getTestSpecification()->equalsData(CTestSpecification::parseTestSpec(row.yaml)));
            EXPECT_TRUE(row.isEdited(testSpec));
        }
    }
}

// Tests that must fail, each with an edit through the specification of the
// result that a reader gets during the run which would make it pass. The
// reader gets a result of its own that says the run has not ended; the run
// gives its own verdict.
TEST_F(RunCopyTest, what_the_run_still_writes_is_not_handed_out)
{
    struct Row {
        const char *name;
        std::string yaml;
        std::function<void(const CTestSpecificationSPtr &)> edit;
        StrVector ranAsserts;
        std::vector<std::string> hitErrors;
    };
    const std::vector<Row> rows = {
        {"its assertion replaced", repeatTest("asserted", 3, "", "assert: {expressions: [rv == 4]}\n"),
         [](const CTestSpecificationSPtr &s) { s->getAssert(false)->setExpressions(StrVector{"rv == rv"}); },
         {"rv == 4"}, {}},
        {"its test point removed", repeatTest("limited", 3, "  hitLimits: {min: 0, max: 0}\n"),
         [](const CTestSpecificationSPtr &s) { s->getTestPoints(false)->remove(0); }, {},
         {"Hits expr.: 0 <= hits <= 0 -> hits = 3"}},
        {"another test assigned", repeatTest("assigned", 3, "", "assert: {expressions: [rv == 4]}\n"),
         [](const CTestSpecificationSPtr &s) {
             s->assign(CTestSpecification::parseTestSpec(
                 repeatTest("other", 3, "", "assert: {expressions: [rv == 3]}\n")));
         },
         {"rv == 4"}, {}},
    };
    struct Place {
        const char *name;
        std::function<void(const std::function<void()> &)> call;
    };
    const std::vector<Place> places = {
        {"in the run's wait", [](const std::function<void()> &read) { read(); }},
        {"on a thread", [](const std::function<void()> &read) { std::thread(read).join(); }},
    };
    for (const Place &place : places) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", " + place.name);
            loadPrograms();
            // A passed run before (of no loop): its result is not what a
            // reader gets either.
            CTestSpecificationSPtr before = CTestSpecification::parseTestSpec("id: before\nfunc: [repeat, [0], rv]\n");
            StrVector results;
            m_runner->runTest(before, results);
            ASSERT_FALSE(m_runner->getTestResults()->isError());
            CTestSpecificationSPtr testSpec = CTestSpecification::parseTestSpec(row.yaml);
            CTestResultSPtr running;
            {
                CMidRunAction read([&] { return firstHits() >= 1; }, [&] {
                    place.call([&] {
                        running = m_runner->getTestResults();
                        // The reader's test may lack what the edit changes
                        // (a test point to remove): the run is untouched
                        // either way.
                        try {
                            row.edit(running->getTestSpecification());
                        } catch (const IException &) {
                        }
                    });
                });
                m_runner->runTest(testSpec, results);
                ASSERT_TRUE(CMidRunAction::hasActed());
            }
            ASSERT_TRUE(running);
            EXPECT_TRUE(running->isError());
            EXPECT_EQ(CTestCase::MSG_RUN_NOT_ENDED, running->getExceptionString());
            CTestResultSPtr result = m_runner->getTestResults();
            EXPECT_NE(running, result);
            EXPECT_TRUE(result->isError()) << result->toString();
            EXPECT_FALSE(result->isException()) << result->toString();
            EXPECT_EQ(row.ranAsserts, assertExpressions(result));
            EXPECT_EQ(row.hitErrors, hitErrors(result));
            EXPECT_TRUE(result->getTestSpecification()->equalsData(CTestSpecification::parseTestSpec(row.yaml)));
        }
    }
}

// A thread that reads the runner's result all along a run that fails gets
// the last ended run's result, then ones that say the run has not ended and
// name its test, then the run's own: never the running test as passed.
TEST_F(RunCopyTest, a_reader_during_a_run_never_sees_it_passed)
{
    loadPrograms();
    CTestSpecificationSPtr before = CTestSpecification::parseTestSpec("id: before\nfunc: [repeat, [0], rv]\n");
    StrVector results;
    m_runner->runTest(before, results);
    const CTestResultSPtr ended = m_runner->getTestResults();
    CTestSpecificationSPtr testSpec =
        CTestSpecification::parseTestSpec(repeatTest("failing", 50, "", "assert: {expressions: [rv == 1]}\n"));
    std::atomic<bool> isRunOver(false);
    std::atomic<bool> isNotEndedSeen(false);
    std::vector<std::string> seen;
    const std::string notEnded = std::string("failing: ") + CTestCase::MSG_RUN_NOT_ENDED;
    std::thread reader([&] {
        // A last read once the run is over.
        for (bool isOver = false; !isOver;) {
            isOver = isRunOver;
            const CTestResultSPtr result = m_runner->getTestResults();
            std::string what = result == ended ? "ended before" : result->getTestSpecification()->getTestId();
            if (result != ended) {
                what += result->isException() ? ": " + result->getExceptionString()
                                               : (result->isError() ? ": failed" : ": passed");
            }
            if (seen.empty() || seen.back() != what) {
                seen.push_back(what);
            }
            isNotEndedSeen = isNotEndedSeen || what == notEnded;
            std::this_thread::yield();
        }
    });
    {
        // The run goes on once the reader has read during it; bounded only
        // against a reader that never gets there.
        CMidRunAction waitForReader([&] { return firstHits() >= 1; }, [&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!isNotEndedSeen && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        m_runner->runTest(testSpec, results);
    }
    isRunOver = true;
    reader.join();
    ASSERT_FALSE(seen.empty());
    for (const std::string &what : seen) {
        EXPECT_TRUE(what == "ended before" || what == notEnded || what == "failing: failed") << what;
    }
    EXPECT_EQ("failing: failed", seen.back());
    EXPECT_NE(seen.end(), std::find(seen.begin(), seen.end(), notEnded));
}

// A script that performs the steps itself hands its specification to them
// again: they work on the run's copy, also once the script's object has
// changed (here it holds another test without the test point).
TEST_F(RunCopyTest, the_steps_given_the_specification_again_work_on_the_runs_copy)
{
    loadPrograms();
    CTestSpecificationSPtr testSpec = CTestSpecification::parseTestSpec(repeatTest("stepped", 3, ""));
    m_runner->runTest_init_target(testSpec, false, false);
    m_runner->runTest_init_test(false, false, 0);
    testSpec->assign(CTestSpecification::parseTestSpec("id: other\nfunc: [repeat, [5], rv]\n"));
    m_runner->setEnableTestPoint(testSpec, "loop", false);
    m_runner->runTest_exec_begin();
    int stops = 0;
    bool isContinue = false;
    do {
        m_runner->runTest_exec_loopStart(testSpec, false, isContinue);
        while (!m_runner->runTest_exec_waitForStop(testSpec, 0)) {
        }
        isContinue = m_runner->runTest_exec_langSpecific();
        stops += isContinue ? 1 : 0;
    } while (isContinue);
    m_runner->runTest_exec_end();
    StrVector results;
    StrVector merge;
    m_runner->runTest_finalize(results, false, merge);
    // The test point disabled before the run started: no stop at it.
    EXPECT_EQ(0, stops);
    CTestResultSPtr result = m_runner->getTestResults();
    EXPECT_FALSE(result->isError()) << result->toString();
    EXPECT_TRUE(testPointResults(result).empty());
    EXPECT_EQ("stepped", result->getTestSpecification()->getTestId());
    EXPECT_EQ("3", m_runner->getHostVars()->getValue("${_rv}"));
}

}  // namespace
}  // namespace test
}  // namespace velm
