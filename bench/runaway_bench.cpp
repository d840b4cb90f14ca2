// How soon a run that does not end by itself ends after Ctrl-C and after its
// test time-out, through CTestCase::runTest on the simulated target: a
// function that calls a stubbed function without end, one that passes a test
// point without end (the target stops again at once after every hit, and the
// host serves one hit after another), and a system test whose end condition
// never comes. Ctrl-C is the interrupt check that the Python binding installs,
// here one that answers yes from a given moment on: BM_CtrlC measures from
// that moment to the InterruptedException out of runTest, the run cleaned up
// (goal: at most 100 ms each time). BM_TimeoutOvershoot measures from the
// test's time-out of 300 ms to its TimeoutException, cleaned up as well
// (goal: at most 100 ms each time, 200 ms for the system test, whose run
// goes in slices of 100 ms between which the runner looks at the clock).
// Both are wall-clock times, what a user waits for; the counters are the
// mean and the largest of the iterations after one run that is not counted,
// the goal judges the largest. The reference is no second piece of work but
// the moment the run should end. bench/interrupt_bench.py measures the same
// from SIGINT in a script and in the runner script.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>

#include "controllers/cloadercontroller.h"
#include "core/cinterruptcheck.h"
#include "core/iexception.h"
#include "cputime.h"
#include "execution/ctestcase.h"
#include "simconnection.h"
#include "testspec/ctestspecification.h"
#include "shortrun.h"

namespace {

using Clock = std::chrono::steady_clock;

const char PROGRAM[] =
    "int passes;\n"                     //  1
    "int limit;\n"                      //  2
    "int stubbed(int x)\n"              //  3
    "{\n"                               //  4
    "    return x;\n"                   //  5
    "}\n"                               //  6
    "int callStubbed(int n)\n"          //  7
    "{\n"                               //  8
    "    int i;\n"                      //  9
    "    int s = 0;\n"                  // 10
    "    for (i = 0; i < n; i++) {\n"   // 11
    "        s = s + stubbed(i);\n"     // 12
    "    }\n"                           // 13
    "    return s;\n"                   // 14
    "}\n"                               // 15
    "int countPasses(int n)\n"          // 16
    "{\n"                               // 17
    "    int i;\n"                      // 18
    "    for (i = 0; i < n; i++) {\n"   // 19
    "        passes = passes + 1;\n"    // 20
    "    }\n"                           // 21
    "    return passes;\n"              // 22
    "}\n"                               // 23
    "int main(void)\n"                  // 24
    "{\n"                               // 25
    "    while (limit == 0) {\n"        // 26
    "        passes = passes + 1;\n"    // 27
    "    }\n"                           // 28
    "    return passes;\n"              // 29
    "}\n";                              // 30

// More hits than any run here takes; a file location counts lines from 0.
const char *const LOOPS[] = {
    "id: stub-loop\nfunc: [callStubbed, [2000000000], rv]\n"
    "stubs: [{stubbedFunc: stubbed, params: [x], retValName: r}]\n",
    "id: point-loop\nfunc: [countPasses, [2000000000], rv]\n"
    "testPoints: [{tpId: pass, location: {resourceType: file, resourceName: bench.c, line: 19}}]\n",
    "id: never-ends\ntestScope: systemTest\n"
    "endStopCondition: {stopType: rtExpression, rtExpression: limit == 1}\n",
};
const char *const LOOP_NAMES[] = {"stub", "test_point", "system_test"};

const int CTRL_C_AFTER_MS = 100;
const double CTRL_C_GOAL_MS = 100;
const int TEST_TIMEOUT_MS = 300;
const double OVERSHOOT_GOAL_MS[] = {100, 100, 200};
// A run still going this long after it should have ended is stopped, so
// that a fault ends the benchmark with an error instead of hanging it.
const int GIVE_UP_AFTER_MS = 30000;

struct Connection : velm_bench::SimConnection {
    Connection() : SimConnection("runaway_bench.xjrf", PROGRAM)
    {
        // The test point's location names the download file.
        velm::CLoaderController(manager).addToDownloadList(velm::CLoaderController::DLIST_PRIMARY, "bench.c", false,
                                                           "");
    }
};

Connection &connection()
{
    static Connection shared;
    return shared;
}

// The check answers yes once, from its moment on, as a Ctrl-C would.
std::atomic<Clock::rep> ctrlCAt{0};
std::atomic<bool> isCtrlCFelt{false};

bool ctrlCCheck()
{
    if (isCtrlCFelt || Clock::now().time_since_epoch().count() < ctrlCAt) {
        return false;
    }
    isCtrlCFelt = true;
    return true;
}

void arm(Clock::time_point at)
{
    ctrlCAt = at.time_since_epoch().count();
    isCtrlCFelt = false;
}

double millisecondsSince(Clock::time_point moment)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - moment).count();
}

struct SLatencies {
    double sum = 0;
    double largest = 0;
    int count = 0;

    void add(double ms)
    {
        sum += ms;
        largest = std::max(largest, ms);
        ++count;
    }
    void report(benchmark::State &state, const std::string &name, double goal) const
    {
        if (count == 0) {
            return;
        }
        state.counters[name + "_mean"] = sum / count;
        velmbench::reportGoal(state, name, largest, goal);
    }
};

// One run, interrupted at once, that the figures leave out: the first run
// of a runner pays for what later ones find made.
void warmUp(velm::CTestCase &runner, velm::CTestSpecificationSPtr &spec)
{
    velm::StrVector results;
    arm(Clock::now());
    try {
        runner.runTest(spec, results, GIVE_UP_AFTER_MS, false, velm::CTestFilterSPtr());
    } catch (const velm::IException &) {
    }
}

// Runs the row's loop once per iteration, with the given time-out and a
// Ctrl-C due after ctrlCAfterMs, and adds figure(start of the run) for each
// run that ends by Ending; reports them under name against the row's goal.
template <class Ending, class Figure>
void measureRuns(benchmark::State &state, int timeoutMs, int ctrlCAfterMs, Figure figure, const std::string &name,
                 double goal)
{
    Connection &c = connection();
    velm::CTestCase runner(c.manager);
    velm::CTestSpecificationSPtr spec = velm::CTestSpecification::parseTestSpec(LOOPS[state.range(0)]);
    velm::StrVector results;
    velm::CInterruptCheck::install(&ctrlCCheck);
    warmUp(runner, spec);
    SLatencies figures;
    std::string failure;
    for (auto _ : state) {
        const Clock::time_point began = Clock::now();
        arm(began + std::chrono::milliseconds(ctrlCAfterMs));
        try {
            runner.runTest(spec, results, timeoutMs, false, velm::CTestFilterSPtr());
            failure = "the run ended by itself";
        } catch (const Ending &) {
            figures.add(figure(began));
        } catch (const velm::IException &e) {
            failure = "the run ended by: " + e.getDescription();
        }
        if (!failure.empty()) {
            break;
        }
    }
    velm::CInterruptCheck::install(nullptr);
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    state.SetLabel(LOOP_NAMES[state.range(0)]);
    figures.report(state, name, goal);
}

void BM_CtrlC(benchmark::State &state)
{
    measureRuns<velm::InterruptedException>(
        state, GIVE_UP_AFTER_MS, CTRL_C_AFTER_MS,
        [](Clock::time_point began) {
            return millisecondsSince(began + std::chrono::milliseconds(CTRL_C_AFTER_MS));
        },
        "latency_ms", CTRL_C_GOAL_MS);
}
BENCHMARK(BM_CtrlC)->DenseRange(0, 2)->Iterations(velmbench::rounds(10))->Unit(benchmark::kMillisecond)->UseRealTime();

// Only a run that misses its time-out meets the Ctrl-C.
void BM_TimeoutOvershoot(benchmark::State &state)
{
    measureRuns<velm::TimeoutException>(
        state, TEST_TIMEOUT_MS, GIVE_UP_AFTER_MS,
        [](Clock::time_point began) { return millisecondsSince(began) - TEST_TIMEOUT_MS; }, "overshoot_ms",
        OVERSHOOT_GOAL_MS[state.range(0)]);
}
BENCHMARK(BM_TimeoutOvershoot)->DenseRange(0, 2)->Iterations(velmbench::rounds(5))->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
