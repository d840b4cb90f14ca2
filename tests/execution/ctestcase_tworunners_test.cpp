// Two runners at once, each on its own connection to its own IDE (the
// multi-core case) and each on its own thread: every run gets the verdict
// of its own target. The threads read their tests themselves, so that in a
// process of this suite alone the first records of every class are made on
// both threads at once; scripts/tsan-check.sh runs this suite under
// ThreadSanitizer, where the class tables and the connection library's
// state must show no race.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "../controllers/targetfixture.h"
#include "controllers/cloadercontroller.h"
#include "execution/ctestcase.h"
#include "results/ctestpointresult.h"
#include "results/ctestresult.h"
#include "testspec/ctestspecification.h"

namespace velm {
namespace test {
namespace {

// The function on each target adds its factor n times; the test point is
// on the loop's line (line 6 of scale, line 7 of the file).
std::string scaleProgram(int factor)
{
    return "int hits;\n"
           "int scale(int n)\n"
           "{\n"
           "    int i;\n"
           "    int sum;\n"
           "    sum = 0;\n"
           "    for (i = 0; i < n; i++) {\n"
           "        sum = sum + " +
           std::to_string(factor) +
           ";\n"
           "        hits = hits + 1;\n"
           "    }\n"
           "    return sum;\n"
           "}\n"
           "int main(void)\n"
           "{\n"
           "    return 0;\n"
           "}\n";
}

const int FIRST_FACTOR = 2;
const int SECOND_FACTOR = 3;
const int CALLS = 7;

// A test that passes on the target whose factor it expects.
std::string scaleTest(int round, int expectedFactor)
{
    const std::string calls = std::to_string(CALLS);
    return "id: scale_" + std::to_string(round) + "_by_" + std::to_string(expectedFactor) +
           "\n"
           "func: [scale, [" +
           calls +
           "], rv]\n"
           "testPoints:\n"
           "- tpId: loop\n"
           "  location: {resourceType: function, resourceName: scale, line: 6}\n"
           "  hitLimits: {min: " +
           calls + ", max: " + calls +
           "}\n"
           "assert:\n"
           "  expressions: [rv == " +
           std::to_string(expectedFactor * CALLS) + "]\n";
}

class TwoRunnersTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        m_second = m_sim.createInstance((m_folder.path() + "/second.xjrf").c_str(), "ide2");
        m_secondConnection = std::make_shared<ConnectionMgr>(m_sim.folder());
        m_secondConnection->connect(m_second.processId);
        struct Target {
            ConnectionMgrSPtr connection;
            DWORD processId;
            const char *name;
            int factor;
        };
        const Target targets[] = {
            {m_connection, m_ide.processId, "first.c", FIRST_FACTOR},
            {m_secondConnection, m_second.processId, "second.c", SECOND_FACTOR},
        };
        for (const Target &target : targets) {
            loadListed(target.name, scaleProgram(target.factor), target.connection, target.processId);
        }
    }
    void TearDown() override { m_secondConnection->disconnect(); }

    SimControl::InstanceIds m_second = {0, 0};
    ConnectionMgrSPtr m_secondConnection;
};

// What went wrong in the rounds of one runner, one line each.
struct RunnerLog {
    std::vector<std::string> faults;
    int runs = 0;
};

// Each round runs a test that must pass on this runner's target and one
// that must fail there (it expects the other target's factor).
void runRounds(ConnectionMgrSPtr connection, int ownFactor, int otherFactor, int rounds, RunnerLog &log)
{
    try {
        CTestCase runner(connection);
        for (int round = 0; round < rounds; ++round) {
            const struct {
                int expectedFactor;
                bool isError;
            } cases[] = {{ownFactor, false}, {otherFactor, true}};
            for (const auto &c : cases) {
                CTestSpecificationSPtr testSpec = CTestSpecification::parseTestSpec(scaleTest(round, c.expectedFactor));
                StrVector results;
                runner.runTest(testSpec, results);
                ++log.runs;
                CTestResultSPtr result = runner.getTestResults();
                const std::string where = testSpec->getTestId() + ": ";
                if (!result) {
                    log.faults.push_back(where + "no result");
                    continue;
                }
                if (result->isError() != c.isError || result->isException()) {
                    log.faults.push_back(where + "wrong verdict: " + result->toString());
                }
                const CTestBaseListSPtr hits = result->getTestPointResults(true);
                if (hits->size() != CALLS) {
                    log.faults.push_back(where + std::to_string(hits->size()) + " test point hits");
                }
            }
        }
    } catch (const std::exception &e) {
        log.faults.push_back(std::string("thrown: ") + e.what());
    }
}

TEST_F(TwoRunnersTest, two_runners_on_two_threads_each_get_their_own_targets_verdicts)
{
    const int rounds = 3;
    RunnerLog first;
    RunnerLog second;
    std::thread firstThread(
        [&] { runRounds(m_connection, FIRST_FACTOR, SECOND_FACTOR, rounds, first); });
    std::thread secondThread(
        [&] { runRounds(m_secondConnection, SECOND_FACTOR, FIRST_FACTOR, rounds, second); });
    firstThread.join();
    secondThread.join();
    EXPECT_EQ(std::vector<std::string>(), first.faults);
    EXPECT_EQ(std::vector<std::string>(), second.faults);
    EXPECT_EQ(2 * rounds, first.runs);
    EXPECT_EQ(2 * rounds, second.runs);
    // Each target ran its own runner's tests only: its hits count those.
    EXPECT_EQ(static_cast<DWORD>(2 * rounds * CALLS), m_sim.readWord(m_ide.processId, addressOf("hits")));
}

}  // namespace
}  // namespace test
}  // namespace velm
