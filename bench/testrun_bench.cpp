// End-to-end test cases per second on the simulated target through
// CTestCase::runTest, recorder off: 1 000 test cases of small functions, a
// third plain, a third with a stub hit and a third with a test-point hit,
// each with one assertion, from runTest to the result (specifications parsed
// beforehand). The reference is the bare target-side test case of
// testcase_bench (create, init, run, status, evaluate, destroy through
// CTestCaseController), run here on the same program, so that the runner's
// own share of the time is the difference of the two; BM_RunTestVsTargetSide
// sets them against each other by CPU time of this thread, the two run in
// turns (the simulator starts no threads). BM_HitsPastTheKeptBound takes
// the hits that a result counts but does not keep (see there).
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "controllers/cloadercontroller.h"
#include "controllers/ctestcasecontroller.h"
#include "cputime.h"
#include "duvalinksim.h"
#include "execution/ctestcase.h"
#include "simconnection.h"
#include "testspec/ctestspecification.h"
#include "shortrun.h"

namespace {

const char PROGRAM[] =
    "int scale = 3;\n"                  // 1
    "int helper(int x)\n"               // 2
    "{\n"                               // 3
    "    return x * scale;\n"           // 4
    "}\n"                               // 5
    "int square(int x)\n"               // 6
    "{\n"                               // 7
    "    return x * x;\n"               // 8
    "}\n"                               // 9
    "int useHelper(int x)\n"            // 10
    "{\n"                               // 11
    "    int y;\n"                      // 12
    "    y = helper(x);\n"              // 13
    "    return y + 1;\n"               // 14
    "}\n"                               // 15
    "int main(void)\n"                  // 16
    "{\n"                               // 17
    "    return square(3);\n"           // 18
    "}\n"                               // 19
    "int callHelper(int n)\n"           // 20
    "{\n"                               // 21
    "    int i;\n"                      // 22
    "    int s = 0;\n"                  // 23
    "    for (i = 0; i < n; i++) {\n"   // 24
    "        s = s + helper(i);\n"      // 25
    "    }\n"                           // 26
    "    return s;\n"                   // 27
    "}\n";                              // 28

const char PLAIN[] = "func: [square, [7], rv]\nassert: {expressions: [rv == 49]}";
const char WITH_STUB[] =
    "func: [useHelper, [7], rv]\n"
    "stubs: [{stubbedFunc: helper, retValName: r, assignSteps: [{assign: {r: 5}}]}]\n"
    "assert: {expressions: [rv == 6]}";
const char WITH_TEST_POINT[] =
    "func: [useHelper, [7], rv]\n"
    "testPoints: [{tpId: tp, location: {resourceType: file, resourceName: bench.c, line: 13}, "
    "log: {before: [y]}}]\n"
    "assert: {expressions: [rv == 22]}";

const int TEST_CASES = 1000;

// A result keeps the first 1 000 hits of a stub or test point in full; the
// later ones are counted, and the result's comment tells how many.
const int KEPT_HITS = 1000;
const int HITS_PAST_THE_BOUND = 3 * KEPT_HITS;

// callHelper(n) calls the stubbed helper, or passes the test point on the
// loop's body (line 25, counted from 0 as 24), n times.
std::string stubLoop(int hits)
{
    return "func: [callHelper, [" + std::to_string(hits) + "], rv]\n"
           "stubs: [{stubbedFunc: helper, retValName: r}]";
}

std::string testPointLoop(int hits)
{
    return "func: [callHelper, [" + std::to_string(hits) + "], rv]\n"
           "testPoints: [{tpId: tp, location: {resourceType: file, resourceName: bench.c, line: 24}}]";
}

struct Connection : velm_bench::SimConnection {
    Connection() : SimConnection("testrun_bench.xjrf", PROGRAM)
    {
        // Every configured run reads the IDE's download file with symbols.
        velm::CLoaderController(manager).addToDownloadList(velm::CLoaderController::DLIST_PRIMARY, "bench.c", false,
                                                           "");
    }
};

Connection &connection()
{
    static Connection shared;
    return shared;
}

std::vector<velm::CTestSpecificationSPtr> specifications()
{
    return {velm::CTestSpecification::parseTestSpec(PLAIN), velm::CTestSpecification::parseTestSpec(WITH_STUB),
            velm::CTestSpecification::parseTestSpec(WITH_TEST_POINT)};
}

// Library calls of one test case of each kind, read from the simulator's
// journal (one line per call).
double libraryCallsPerTest(velm::CTestCase &runner, std::vector<velm::CTestSpecificationSPtr> &specs)
{
    Connection &c = connection();
    velm_bench::exported<PFN_DuvalinkSim_ClearJournal>(c.library, "DuvalinkSim_ClearJournal")();
    velm::StrVector results;
    for (velm::CTestSpecificationSPtr &spec : specs) {
        runner.runTest(spec, results);
    }
    std::istringstream journal(velm_bench::exported<PFN_DuvalinkSim_Journal>(c.library, "DuvalinkSim_Journal")());
    std::string line;
    int lines = 0;
    while (std::getline(journal, line)) {
        lines++;
    }
    return static_cast<double>(lines) / static_cast<double>(specs.size());
}

void BM_RunTest(benchmark::State &state)
{
    Connection &c = connection();
    velm::CTestCase runner(c.manager);
    std::vector<velm::CTestSpecificationSPtr> specs = specifications();
    const double callsPerTest = libraryCallsPerTest(runner, specs);
    velm::StrVector results;
    size_t next = 0;
    for (auto _ : state) {
        runner.runTest(specs[next], results);
        if (runner.getTestResults()->isError()) {
            state.SkipWithError("a test case failed");
            break;
        }
        next = (next + 1) % specs.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["calls_per_item"] = callsPerTest;
}
BENCHMARK(BM_RunTest)->Iterations(velmbench::rounds(TEST_CASES));

// One bare target-side test case; false when it did not end.
bool runTargetSideTestCase(Connection &c)
{
    velm::CTestCaseController test(c.manager, "square", "ret");
    test.createParameter(0, "x", "");
    test.init();
    test.modify("x", "7");
    test.run();
    if (test.getStatus() != DuvalinkTest::stateEnded) {
        return false;
    }
    benchmark::DoNotOptimize(test.evaluate("ret"));
    test.destroy();
    return true;
}

void BM_TargetSideTestCase(benchmark::State &state)
{
    Connection &c = connection();
    for (auto _ : state) {
        if (!runTargetSideTestCase(c)) {
            state.SkipWithError("the test case did not end");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TargetSideTestCase)->Iterations(velmbench::rounds(TEST_CASES));

// Each round: one test case of each kind through runTest, and as many bare
// target-side test cases.
void BM_RunTestVsTargetSide(benchmark::State &state)
{
    Connection &c = connection();
    velm::CTestCase runner(c.manager);
    std::vector<velm::CTestSpecificationSPtr> specs = specifications();
    velm::StrVector results;
    bool isPassed = true;
    bool isEnded = true;
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state,
        [&] {
            for (velm::CTestSpecificationSPtr &spec : specs) {
                runner.runTest(spec, results);
                isPassed = isPassed && !runner.getTestResults()->isError();
            }
        },
        [&] {
            for (size_t i = 0; i < specs.size(); ++i)
                isEnded = runTargetSideTestCase(c) && isEnded;
        });
    if (!isPassed || !isEnded) {
        state.SkipWithError(isPassed ? "the test case did not end" : "a test case failed");
        return;
    }
    velmbench::reportRatio(state, sums, "target_side");
}
BENCHMARK(BM_RunTestVsTargetSide)->Iterations(velmbench::rounds(TEST_CASES / 3));

// Each round: a stub and a test point hit 3 000 times each, in one test case
// apiece, so that 2 000 hits of each are past the bound of kept results;
// the reference takes the same hits in test cases of 1 000 hits, all kept.
// vs_kept_hits is what the hits past the bound cost against kept ones,
// us_per_hit the measured side's CPU time per hit.
void BM_HitsPastTheKeptBound(benchmark::State &state)
{
    Connection &c = connection();
    velm::CTestCase runner(c.manager);
    std::vector<velm::CTestSpecificationSPtr> pastTheBound = {
        velm::CTestSpecification::parseTestSpec(stubLoop(HITS_PAST_THE_BOUND)),
        velm::CTestSpecification::parseTestSpec(testPointLoop(HITS_PAST_THE_BOUND))};
    std::vector<velm::CTestSpecificationSPtr> allKept = {
        velm::CTestSpecification::parseTestSpec(stubLoop(KEPT_HITS)),
        velm::CTestSpecification::parseTestSpec(testPointLoop(KEPT_HITS))};
    velm::StrVector results;
    bool isAsExpected = true;
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state,
        [&] {
            for (velm::CTestSpecificationSPtr &spec : pastTheBound) {
                runner.runTest(spec, results);
                isAsExpected = isAsExpected && !runner.getTestResults()->isError() &&
                               !runner.getTestResults()->getResultComment().empty();
            }
        },
        [&] {
            for (int i = 0; i < HITS_PAST_THE_BOUND / KEPT_HITS; ++i) {
                for (velm::CTestSpecificationSPtr &spec : allKept) {
                    runner.runTest(spec, results);
                    isAsExpected = isAsExpected && !runner.getTestResults()->isError() &&
                                   runner.getTestResults()->getResultComment().empty();
                }
            }
        });
    if (!isAsExpected) {
        state.SkipWithError("a test case failed, or its note on the hits not kept is not as it should be");
        return;
    }
    velmbench::reportRatio(state, sums, "kept_hits");
    if (sums.rounds > 0) {
        state.counters["us_per_hit"] = sums.measured * 1e6 / (sums.rounds * 2.0 * HITS_PAST_THE_BOUND);
    }
}
BENCHMARK(BM_HitsPastTheKeptBound)->Iterations(velmbench::rounds(20));

}  // namespace
BENCHMARK_MAIN();
