// Code that the installed interrupt check runs inside the runner's own wait
// (a script's signal handler) and that calls the runner again: a call that
// would start, step, re-initialise or end a run is refused before it touches
// the run, which goes on until the interrupt ends it; a reading call answers;
// the runner's own calls within its run and the next run are not refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ctestcase_runfixture.h"
#include "core/cinterruptcheck.h"

namespace velm {
namespace test {
namespace {

// At its first call the check runs the nested call and lets the wait go on;
// at its second it answers yes (Ctrl-C); after that, no, as in a script,
// while the clean-up waits.
class NestedCallCheck {
public:
    explicit NestedCallCheck(std::function<void()> nestedCall)
    {
        s_nestedCall = std::move(nestedCall);
        s_calls = 0;
        CInterruptCheck::install(&check);
    }
    ~NestedCallCheck()
    {
        CInterruptCheck::install(nullptr);
        s_nestedCall = nullptr;
    }
    NestedCallCheck(const NestedCallCheck &) = delete;
    NestedCallCheck &operator=(const NestedCallCheck &) = delete;

    static int calls() { return s_calls; }

private:
    static bool check()
    {
        ++s_calls;
        if (s_calls == 1) {
            s_nestedCall();
        }
        return s_calls == 2;
    }

    static std::function<void()> s_nestedCall;
    static int s_calls;
};

std::function<void()> NestedCallCheck::s_nestedCall;
int NestedCallCheck::s_calls = 0;

class NestedCallTest : public RunnerFixture {};

TEST_F(NestedCallTest, a_call_that_changes_the_run_is_refused_and_the_run_goes_on_until_interrupted)
{
    CTestSpecificationSPtr other = spec("func: [addOne, [1], rv]");
    struct Case {
        const char *method;
        std::function<void(CTestCase &)> call;
    };
    const std::vector<Case> cases = {
        {"velm::CTestCase::runTest_init_target",
         [&](CTestCase &runner) { runner.runTest_init_target(other, false, false); }},
        {"velm::CTestCase::runTest",
         [&](CTestCase &runner) {
             StrVector results;
             runner.runTest(other, results);
         }},
        {"velm::CTestCase::handleException", [](CTestCase &runner) { runner.handleException(); }},
        {"velm::CTestCase::runTest_exec_waitForStop",
         [&](CTestCase &runner) { runner.runTest_exec_waitForStop(other, 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        std::string refusal;
        std::string runningCall;
        std::string runningTest;
        // Parsed before the check is installed: the reader asks it as well.
        CTestSpecificationSPtr endless = spec("id: endless\nfunc: [spin]");
        {
            NestedCallCheck nested([&] {
                try {
                    c.call(*m_runner);
                } catch (const IllegalStateException &e) {
                    refusal = e.getDescription();
                    runningCall = testsupport::dataItem(e, "runningCall");
                    runningTest = m_runner->getTestResults()->getTestSpecification()->getTestId();
                }
            });
            StrVector results;
            EXPECT_THROW(m_runner->runTest(endless, results), InterruptedException);
            EXPECT_GE(NestedCallCheck::calls(), 2);
        }
        EXPECT_EQ(CTestCase::MSG_RUN_IN_PROGRESS, refusal);
        EXPECT_EQ("velm::CTestCase::runTest", runningCall);
        EXPECT_EQ("endless", runningTest);

        EXPECT_TRUE(m_runner->getDebugFacade()->getCPUStatus().isStopped());
        CTestResultSPtr next = run("func: [addOne, [41], rv]\nassert:\n  expressions: [rv == 42]");
        EXPECT_FALSE(next->isError()) << next->toString();
    }
}

}  // namespace
}  // namespace test
}  // namespace velm
