// Ctrl-C at any moment of a run: SIGINT comes at the start of each of the
// library calls that one run makes, in turn. Whenever it came before the
// run's end, runTest raises the interruption and the result is the run's
// exception result "Interrupted by the user.", also when the target's part
// was over and only the evaluation or the clean-up was left; a SIGINT after
// the run leaves it passed.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <sstream>
#include <string>

#include "ctestcase_runfixture.h"
#include "core/cinterruptcheck.h"

namespace velm {
namespace test {
namespace {

std::atomic<bool> sigintCame{false};

void onSigint(int)
{
    sigintCame.store(true);
}

// As a script's check: a SIGINT that came is felt once; the checks of the
// clean-up after it answer no.
bool sigintCheck()
{
    return sigintCame.exchange(false);
}

class InterruptedRunTest : public RunnerFixture {
protected:
    void SetUp() override
    {
        RunnerFixture::SetUp();
        struct sigaction own = {};
        own.sa_handler = onSigint;
        sigemptyset(&own.sa_mask);
        sigaction(SIGINT, &own, &m_savedAction);
        CInterruptCheck::watchSigint();
        CInterruptCheck::install(&sigintCheck);
        sigintCame.store(false);
    }
    void TearDown() override
    {
        m_sim.interruptAtCall(0);
        CInterruptCheck::install(nullptr);
        sigaction(SIGINT, &m_savedAction, nullptr);
        RunnerFixture::TearDown();
    }

    int journalLines()
    {
        std::istringstream lines(m_sim.journal());
        int count = 0;
        for (std::string line; std::getline(lines, line);) {
            ++count;
        }
        return count;
    }

    struct sigaction m_savedAction = {};
};

TEST_F(InterruptedRunTest, a_sigint_at_any_call_of_the_run_ends_it_as_interrupted)
{
    const std::string yaml =
        "id: sweep\nfunc: [useHelper, [2, 3], rv]\n"
        "stubs:\n- stubbedFunc: helper\n  retValName: h\n  assignSteps:\n  - assign: {h: 7}\n"
        "log: {before: [total], after: [total, scale]}\n"
        "assert:\n  expressions: [rv == 10, h == 7]";
    m_sim.clearJournal();
    CTestResultSPtr passed = run(yaml);
    ASSERT_FALSE(passed->isError()) << passed->toString();
    const int calls = journalLines();
    ASSERT_GT(calls, 20);

    for (int call = 1; call <= calls; ++call) {
        SCOPED_TRACE("SIGINT at the run's call " + std::to_string(call) + " of " + std::to_string(calls));
        m_sim.clearJournal();
        m_sim.interruptAtCall(call);
        CTestSpecificationSPtr testSpec = spec(yaml);
        StrVector results;
        EXPECT_THROW(m_runner->runTest(testSpec, results), InterruptedException);
        CTestResultSPtr result = m_runner->getTestResults();
        EXPECT_TRUE(testSpec->equalsData(result->getTestSpecification()));
        EXPECT_TRUE(result->isException());
        EXPECT_TRUE(result->isError());
        EXPECT_EQ(0u, result->getExceptionString().find(CInterruptCheck::MSG_INTERRUPTED))
            << result->getExceptionString();
        EXPECT_FALSE(sigintCame.load()) << "the SIGINT was not felt";
        sigintCame.store(false);
        EXPECT_TRUE(m_runner->getDebugFacade()->getCPUStatus().isStopped());
    }

    // A SIGINT that comes after the run leaves it as it ended.
    m_sim.clearJournal();
    m_sim.interruptAtCall(calls + 1);
    CTestResultSPtr after = run(yaml);
    EXPECT_FALSE(after->isError()) << after->toString();
    EXPECT_FALSE(sigintCame.load());
    EXPECT_EQ(calls, journalLines());
}

}  // namespace
}  // namespace test
}  // namespace velm
