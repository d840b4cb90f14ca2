// Target-side test cases per second on the simulated target through
// CTestCaseController, recorder off: create (return value and one
// parameter), init, modify of the parameter, run, getStatus, evaluate of the
// return value and destroy of a small function; beside it
// CExecutionController::call of the same function, and the library calls of
// one test case as the reference for the per-call cost.
// BM_TestCaseVsCall sets a test case against the call by CPU time of this
// thread, the two run in turns (the simulator starts no threads).
// BM_CallVs3ebd7ad sets the call against the call of 3ebd7ad (see there),
// BM_CallVs3ebd7adJournalGrown the same once the simulated library's
// journal has grown to its limit, each build with its own simulator.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "controllers/cexecutioncontroller.h"
#include "controllers/ctestcasecontroller.h"
#include "core/connectionmgr.h"
#include "cputime.h"
#include "duvalinksim.h"
#include "simconnection.h"
#include "shortrun.h"

namespace {

const char PROGRAM[] =
    "int square(int x)\n"
    "{\n"
    "    return x * x;\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    return square(3);\n"
    "}\n";

// CreateTestCase, CreateReturnValue, CreateParameter, Control (init),
// ModifyExpression, Control (run), GetStatus, EvaluateExpression,
// DestroyTestCase.
const int LIBRARY_CALLS_PER_TEST_CASE = 9;

struct Connection : velm_bench::SimConnection {
    Connection() : SimConnection("testcase_bench.xjrf", PROGRAM) {}
};

Connection &connection()
{
    static Connection shared;
    return shared;
}

// One test case; false when it did not end.
bool runTestCase(Connection &c)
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

void BM_TestCase(benchmark::State &state)
{
    Connection &c = connection();
    for (auto _ : state) {
        if (!runTestCase(c)) {
            state.SkipWithError("the test case did not end");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["calls_per_item"] = LIBRARY_CALLS_PER_TEST_CASE;
}
BENCHMARK(BM_TestCase);

void BM_Call(benchmark::State &state)
{
    Connection &c = connection();
    velm::CExecutionController execution(c.manager);
    for (auto _ : state) {
        benchmark::DoNotOptimize(execution.call("square", "7"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Call);

const int BATCH = 100;

void BM_TestCaseVsCall(benchmark::State &state)
{
    Connection &c = connection();
    velm::CExecutionController execution(c.manager);
    bool isEnded = true;
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state,
        [&] {
            for (int i = 0; i < BATCH; ++i)
                isEnded = runTestCase(c) && isEnded;
        },
        [&] {
            for (int i = 0; i < BATCH; ++i)
                benchmark::DoNotOptimize(execution.call("square", "7"));
        });
    if (!isEnded) {
        state.SkipWithError("the test case did not end");
        return;
    }
    velmbench::reportRatio(state, sums, "call");
    state.counters["test_cases_per_round"] = BATCH;
}
BENCHMARK(BM_TestCaseVsCall)->Unit(benchmark::kMillisecond);

// A process that runs BM_Call alone: started by start, its report read by
// finish. The CPU time per call is the process's own over the benchmark's
// loop (the kernel's share for page faults included).
struct SCallProcess {
    pid_t pid = 0;
    std::string reportFile;
    double iterations = 0;
    double cpuNs = 0;
    long pageFaults = 0;
};

const char BASELINE_VARIABLE[] = "VELM_BENCH_BASELINE";
const char BASELINE_PROGRAM[] = "/bin/bench_testcase_bench";
const char GOAL_NAME[] = "vs_3ebd7ad";
const double GOAL_MAX_RATIO = 1.05;
// A short run's processes make one call each.
const char *const CALL_SECONDS = velmbench::fullOrShort("0.5", "0");
// Long enough that the simulated library's journal of calls (about 550
// bytes a call) reaches its limit early and stays there, as after a long
// script: from then on every call also pays for what the journal drops.
const char *const GROWN_JOURNAL_CALL_SECONDS = velmbench::fullOrShort("4", "0");

// The number after "key": in the JSON report of BM_Call.
double jsonNumber(const std::string &report, const std::string &key)
{
    const size_t entry = report.find("\"name\": \"BM_Call\"");
    const size_t at = entry == std::string::npos ? entry : report.find("\"" + key + "\": ", entry);
    if (at == std::string::npos)
        throw std::runtime_error("no " + key + " of BM_Call in the report");
    return std::stod(report.substr(at + key.size() + 4));
}

// Starts program's BM_Call for minSeconds ("0": one call), its report into
// reportFile.
SCallProcess startCalls(const std::string &program, const std::string &reportFile, const char *minSeconds)
{
    const std::string filter = "--benchmark_filter=^BM_Call$";
    const std::string minTime = std::string("--benchmark_min_time=") + minSeconds;
    const std::string format = "--benchmark_format=json";
    char *const argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>(filter.c_str()),
                          const_cast<char *>(minTime.c_str()), const_cast<char *>(format.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, reportFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    SCallProcess process;
    process.reportFile = reportFile;
    const int spawned = posix_spawn(&process.pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("can not start " + program);
    return process;
}

void finishCalls(SCallProcess &process)
{
    int status = 0;
    rusage usage{};
    if (wait4(process.pid, &status, 0, &usage) != process.pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("a process of BM_Call failed");
    std::ifstream file(process.reportFile);
    std::stringstream report;
    report << file.rdbuf();
    process.iterations = jsonNumber(report.str(), "iterations");
    process.cpuNs = jsonNumber(report.str(), "cpu_time");
    process.pageFaults = usage.ru_minflt;
}

// Starts the processes on one processor of the machine, the one this thread
// runs on: the children keep it, this thread gets its own set back.
std::vector<SCallProcess> startOnOneProcessor(const std::vector<std::pair<std::string, std::string>> &runs,
                                              const char *seconds)
{
    cpu_set_t own;
    cpu_set_t one;
    CPU_ZERO(&one);
    const int processor = sched_getcpu();
    const bool isPinned = processor >= 0 && sched_getaffinity(0, sizeof(own), &own) == 0;
    if (isPinned) {
        CPU_SET(processor, &one);
        sched_setaffinity(0, sizeof(one), &one);
    }
    std::vector<SCallProcess> processes;
    try {
        for (const auto &run : runs)
            processes.push_back(startCalls(run.first, run.second, seconds));
    } catch (...) {
        if (isPinned)
            sched_setaffinity(0, sizeof(own), &own);
        for (SCallProcess &process : processes)
            waitpid(process.pid, nullptr, 0);
        throw;
    }
    if (isPinned)
        sched_setaffinity(0, sizeof(own), &own);
    return processes;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// CExecutionController::call of this build against 3ebd7ad's: a process of
// this program and one of 3ebd7ad's (its release tree named by
// VELM_BENCH_BASELINE) run BM_Call alone, at the same time on one processor;
// 3ebd7ad's program is copied beside this build's simulator, so that both
// drive the same simulated target and only the SDK differs, or, with
// isOwnSimulator, runs in its own tree beside its own simulator, so that
// the simulator's own cost is in the figure too. Sharing the
// processor in turns, the two see the same machine: on a loaded one, each
// process's CPU time per call depends on what the rest of the core runs,
// by up to twice, for either build alike. A round's ratio is this build's
// CPU time per call over 3ebd7ad's; vs_3ebd7ad is the median of the
// rounds' (goal: at most 1.05). Beside it each build's CPU time per call
// (cpu_us, 3ebd7ad_cpu_us) and page faults per call (page_faults,
// 3ebd7ad_page_faults: the minor faults of a process beyond those of a
// process that makes one call, per call), medians of the rounds. Without
// VELM_BENCH_BASELINE only this build's figures are shown.
void callVs3ebd7ad(benchmark::State &state, const char *seconds, bool isOwnSimulator)
{
    const char *baseline = std::getenv(BASELINE_VARIABLE);
    const bool isCompared = baseline != nullptr && *baseline != '\0';
    velm::testsupport::CScratchFolder folder("velm_bench_");
    std::vector<std::string> programs = {velm_bench::binFolder() + "/bench_testcase_bench"};
    std::vector<std::vector<double>> cpuNs;
    std::vector<std::vector<double>> pageFaults;
    std::vector<double> ratios;
    try {
        if (isCompared && isOwnSimulator) {
            programs.push_back(std::string(baseline) + BASELINE_PROGRAM);
        } else if (isCompared) {
            programs.push_back(folder.file("bench_testcase_bench"));
            std::filesystem::copy_file(std::string(baseline) + BASELINE_PROGRAM, programs[1]);
            std::filesystem::copy_file(velm_bench::binFolder() + "/" + DUVALINK_DLL_NAME,
                                       folder.file(DUVALINK_DLL_NAME));
        }
        cpuNs.resize(programs.size());
        pageFaults.resize(programs.size());
        for (auto _ : state) {
            std::vector<std::pair<std::string, std::string>> runs;
            for (size_t build = 0; build < programs.size(); ++build)
                runs.emplace_back(programs[build], folder.file("calls" + std::to_string(build) + ".json"));
            std::vector<SCallProcess> calls = startOnOneProcessor(runs, seconds);
            for (SCallProcess &process : calls)
                finishCalls(process);
            for (size_t build = 0; build < programs.size(); ++build) {
                SCallProcess once = startCalls(programs[build], folder.file("once.json"), "0");
                finishCalls(once);
                cpuNs[build].push_back(calls[build].cpuNs);
                pageFaults[build].push_back(static_cast<double>(calls[build].pageFaults - once.pageFaults) /
                                            std::max(calls[build].iterations - 1, 1.0));
            }
            if (isCompared)
                ratios.push_back(calls[0].cpuNs / calls[1].cpuNs);
        }
        state.counters["cpu_us"] = median(cpuNs[0]) / 1e3;
        state.counters["page_faults"] = median(pageFaults[0]);
        if (isCompared) {
            state.counters["3ebd7ad_cpu_us"] = median(cpuNs[1]) / 1e3;
            state.counters["3ebd7ad_page_faults"] = median(pageFaults[1]);
            velmbench::reportGoal(state, GOAL_NAME, median(ratios), GOAL_MAX_RATIO);
        } else {
            state.SetLabel(std::string(BASELINE_VARIABLE) + " names no release tree of 3ebd7ad: no comparison");
        }
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}
void BM_CallVs3ebd7ad(benchmark::State &state)
{
    callVs3ebd7ad(state, CALL_SECONDS, false);
}
BENCHMARK(BM_CallVs3ebd7ad)->Iterations(velmbench::rounds(5))->Unit(benchmark::kMillisecond);

// The same with BM_Call running GROWN_JOURNAL_CALL_SECONDS: the calls of a
// script that has run long.
void BM_CallVs3ebd7adJournalGrown(benchmark::State &state)
{
    callVs3ebd7ad(state, GROWN_JOURNAL_CALL_SECONDS, true);
}
BENCHMARK(BM_CallVs3ebd7adJournalGrown)->Iterations(velmbench::rounds(5))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
