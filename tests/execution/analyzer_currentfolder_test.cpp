// Two runners on two threads, each on its own connection to its own IDE
// whose workspace lies in a folder of its own (the multi-core case), run
// tests with coverage and profiler sections. Each run reads its own IDE's
// exports, which have the same relative names in both workspace folders,
// so every verdict and every measured value is its own target's; and the
// process's current folder, which a third thread reads all along, never
// changes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../controllers/targetfixture.h"
#include "../support/deadline.h"
#include "controllers/cloadercontroller.h"
#include "execution/ctestcase.h"
#include "results/cprofilertestresult.h"
#include "results/ctestcoverageresult.h"
#include "results/ctestresult.h"
#include "testspec/ctestspecification.h"

namespace velm {
namespace test {
namespace analyzer_currentfolder_test {
namespace {

// What a target measures: how often work calls tick, and which of left and
// right it covers whole (the other one it leaves unexecuted).
struct STarget {
    int ticks;
    const char *covered;
};

const STarget FIRST = {2, "left"};
const STarget SECOND = {3, "right"};

const char *const SIDES[] = {"left", "right"};

std::string program(const STarget &target)
{
    std::string text = "int tick(int x)\n{\n    return x + 1;\n}\n";
    for (const char *side : SIDES) {
        text += std::string("int ") + side + "(int x)\n{\n    if (x > 0) {\n        return x;\n    }\n    return -x;\n}\n";
    }
    return text +
           "int work(void)\n"
           "{\n"
           "    int i;\n"
           "    int sum = 0;\n"
           "    for (i = 0; i < " +
           std::to_string(target.ticks) +
           "; i++) {\n"
           "        sum = tick(sum);\n"
           "    }\n" +
           "    " + target.covered + "(1);\n    " + target.covered + "(-1);\n" +
           "    return sum;\n"
           "}\n"
           "int main(void)\n"
           "{\n"
           "    return work();\n"
           "}\n";
}

// A test of work whose coverage expectation is that of one target and
// whose profiler expectation is that of another (or the same).
std::string analyzerTest(const STarget &own, const STarget &coverageOf, const STarget &profileOf)
{
    const std::string hits = std::to_string(profileOf.ticks);
    return "func: [work, [], rv]\n"
           "assert: {expressions: [rv == " +
           std::to_string(own.ticks) +
           "]}\n"
           "analyzer:\n"
           "  runMode: start\n"
           "  document: run.trd\n"
           "  openMode: w\n"
           "  coverage:\n"
           "    isActive: true\n"
           "    statistics:\n"
           "    - {func: " +
           coverageOf.covered +
           ", code: 100}\n"
           "  profiler:\n"
           "    isActive: true\n"
           "    codeAreas:\n"
           "    - {name: tick, hits: [" +
           hits + ", " + hits + "]}\n";
}

struct SRunnerLog {
    std::vector<std::string> faults;
    int runs = 0;
};

// Each round runs a test that must pass on the runner's own target and one
// that must fail there, in turn by its coverage and by its profile (each
// expects the other target's value): a run that read the other IDE's
// export of that part would pass it.
void runRounds(ConnectionMgrSPtr connection, const STarget &own, const STarget &other, int rounds,
               SRunnerLog &log)
{
    try {
        CTestCase runner(connection);
        for (int round = 0; round < rounds; ++round) {
            const bool isCoverageWrong = round % 2 == 0;
            const struct {
                const char *name;
                const STarget &coverageOf;
                const STarget &profileOf;
            } cases[] = {
                {"must pass", own, own},
                {isCoverageWrong ? "must fail by its coverage" : "must fail by its profile",
                 isCoverageWrong ? other : own, isCoverageWrong ? own : other},
            };
            for (const auto &c : cases) {
                CTestSpecificationSPtr spec =
                    CTestSpecification::parseTestSpec(analyzerTest(own, c.coverageOf, c.profileOf));
                StrVector results;
                runner.runTest(spec, results);
                ++log.runs;
                const std::string where = "round " + std::to_string(round) + ", " + c.name + ": ";
                const CTestResultSPtr result = runner.getTestResults();
                if (!result) {
                    log.faults.push_back(where + "no result");
                    continue;
                }
                const bool isCoverageError = &c.coverageOf != &own;
                const bool isProfilerError = &c.profileOf != &own;
                if (result->isException() || result->isError() != (isCoverageError || isProfilerError) ||
                    result->isCodeCoverageError() != isCoverageError ||
                    result->isProfilerCodeError() != isProfilerError) {
                    log.faults.push_back(where + "wrong verdict: error " + std::to_string(result->isError()) +
                                         ", coverage error " + std::to_string(result->isCodeCoverageError()) +
                                         ", profiler error " + std::to_string(result->isProfilerCodeError()) +
                                         ", exception '" + result->getExceptionString() + "'");
                }
                StrCoverageTestResultsMap coverage;
                result->getCoverageResults(coverage);
                const std::string function = c.coverageOf.covered;
                const int measuredCoverage =
                    coverage[function] ? coverage[function]->getMeasuredCoverage(true)->getBytesExecuted() : -1;
                if (measuredCoverage != (function == own.covered ? 100 : 0)) {
                    log.faults.push_back(where + function + " measured " + std::to_string(measuredCoverage) +
                                         "% covered");
                }
                // The one code area, named as the run qualifies it.
                StrProfilerTestResultsMap areas;
                result->getProfilerCodeResults(areas);
                const std::string measuredHits = areas.size() == 1 && areas.begin()->second
                                                     ? areas.begin()->second->getMeasuredHits()
                                                     : std::to_string(areas.size()) + " areas, ";
                if (measuredHits != std::to_string(own.ticks)) {
                    log.faults.push_back(where + "tick measured " + measuredHits + " hits");
                }
            }
        }
    } catch (const std::exception &e) {
        log.faults.push_back(std::string("thrown: ") + e.what());
    }
}

std::string currentFolder()
{
    char buffer[4096];
    const char *folder = ::getcwd(buffer, sizeof buffer);
    return folder != nullptr ? std::string(folder) : std::string("(none)");
}

class AnalyzerCurrentFolderTest : public TargetFixture {
protected:
    void SetUp() override
    {
        // Each IDE's workspace in a folder of its own; the fixture's IDE is
        // left alone.
        TargetFixture::SetUp();
        const char *const names[] = {"first", "second"};
        for (int k = 0; k < 2; ++k) {
            const std::string workspace = m_folder.write(std::string(names[k]) + "/ws.xjrf", "");
            m_ides[k] = m_sim.createInstance(workspace.c_str(), names[k]);
            m_connections[k] = std::make_shared<ConnectionMgr>(m_sim.folder());
            m_connections[k]->connect(m_ides[k].processId);
            loadListed(std::string(names[k]) + "/work.c", program(k == 0 ? FIRST : SECOND), m_connections[k],
                       m_ides[k].processId);
        }
    }
    void TearDown() override
    {
        for (ConnectionMgrSPtr &connection : m_connections) {
            connection->disconnect();
        }
    }

    SimControl::InstanceIds m_ides[2] = {{0, 0}, {0, 0}};
    ConnectionMgrSPtr m_connections[2];
};

TEST_F(AnalyzerCurrentFolderTest, EachRunReadsItsOwnIDEsExportsAndTheCurrentFolderStays)
{
    testsupport::CDeadline deadline("the two runners", std::chrono::seconds(600));
    const int rounds = 200;
    const std::string before = currentFolder();
    std::atomic<bool> isDone(false);
    std::vector<std::string> otherFolders;
    std::thread watcher([&] {
        do {
            const std::string now = currentFolder();
            if (now != before && otherFolders.size() < 8) {
                otherFolders.push_back(now);
            }
            // The runners get the processor on a machine of two.
            std::this_thread::yield();
        } while (!isDone.load());
    });
    SRunnerLog first;
    SRunnerLog second;
    std::thread firstThread([&] { runRounds(m_connections[0], FIRST, SECOND, rounds, first); });
    std::thread secondThread([&] { runRounds(m_connections[1], SECOND, FIRST, rounds, second); });
    firstThread.join();
    secondThread.join();
    isDone = true;
    watcher.join();
    EXPECT_EQ(std::vector<std::string>(), first.faults);
    EXPECT_EQ(std::vector<std::string>(), second.faults);
    EXPECT_EQ(2 * rounds, first.runs);
    EXPECT_EQ(2 * rounds, second.runs);
    EXPECT_EQ(std::vector<std::string>(), otherFolders);
    EXPECT_EQ(before, currentFolder());
}

}  // namespace
}  // namespace analyzer_currentfolder_test
}  // namespace test
}  // namespace velm
