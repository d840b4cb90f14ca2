// Group results over a large catalogue: 5 000 test results of functions of a
// 20 000-function catalogue (4 partitions, 200 modules) added to the result
// of a group whose filter selects every function, then the statistics
// computed (one function statistic per catalogue function). Goal: under 1 s
// per group result. Reference: the filter controller listing the same
// group's functions alone, the one service the computation cannot avoid
// (BM_GroupResultVsFilterFunctions: CPU time of this thread, the two run in
// turns, the release of the result included; the goal's seconds are of
// that CPU time).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "cputime.h"
#include "execution/ctestfiltercontroller.h"
#include "execution/ctestglobalscontainer.h"
#include "results/ctestgroupresult.h"
#include "shortrun.h"
#include "yaml/cyamlutil.h"

using namespace velm;

namespace {

// Builds one in-memory world of catalogue, controller, group, test specifications and results, and
// measures group results computed from it. The world is made on first use and shared by all
// benchmarks; each iteration creates its own group result, feeds it the stored pairs of
// specification and result, finalizes it and reads the function statistics. The reference asks the
// same controller for the items of the same group.
const int FUNCTION_COUNT = velmbench::fullOrShort(20000, 800);
const int PARTITION_COUNT = 4;
const int MODULES_PER_PARTITION = 50;
// Must not exceed FUNCTION_COUNT, since world() uses test numbers rounded down to a multiple of
// four as function numbers; both the full and the short sizes keep to this.
const int TEST_COUNT = velmbench::fullOrShort(5000, 200);

std::string functionName(int i)
{
    return "handler" + std::to_string(i);
}

std::string partitionName(int partition)
{
    return "image" + std::to_string(partition) + ".elf";
}

std::string modulePath(int module)
{
    return "src/unit" + std::to_string(module) + ".c";
}

// specs and results run in parallel: the result at index t belongs to the specification at index
// t.
struct SBenchWorld {
    CTestFilterControllerSPtr controller;
    CTestGroupSPtr group;
    std::vector<CTestSpecificationSPtr> specs;
    std::vector<CTestResultSPtr> results;
};

// The static local is built once, even though the library may call a benchmark function several
// times to settle its iteration count. The const covers the pointers and vectors only; the objects
// behind them stay modifiable and are shared by every benchmark, so a change made in one is seen
// by the next.
const SBenchWorld &world()
{
    static const SBenchWorld built = [] {
        SBenchWorld w;
        auto globals = std::make_shared<CTestGlobalsContainer>();
        CTestGlobalsContainer::SCoreData &data = globals->getCoreData("");
        data.m_defaultDownloadFile = partitionName(0);
        // Sized up front because the loops below index the partitions directly. Paths, names and
        // partitions share the same order.
        data.m_partitions.resize(PARTITION_COUNT);
        for (int p = 0; p < PARTITION_COUNT; ++p) {
            data.m_partitionPaths.push_back("/out/" + partitionName(p));
            data.m_partitionNames.push_back(partitionName(p));
            for (int m = 0; m < MODULES_PER_PARTITION; ++m) {
                const std::string path = modulePath(p * MODULES_PER_PARTITION + m);
                // The second argument drops the four characters of "src/": src/unit57.c gives
                // unit57.c.
                data.m_partitions[p].m_modules.push_back(CModule(path, path.substr(4)));
            }
        }
        for (int i = 0; i < FUNCTION_COUNT; ++i) {
            // Module numbers run over all partitions, 0 to 199, while a function stores the index
            // within its own partition. Function 257 has module 57, so it goes to partition 1 with
            // local index 7, the entry for src/unit57.c.
            const int module = i % (PARTITION_COUNT * MODULES_PER_PARTITION);
            data.m_partitions[module / MODULES_PER_PARTITION].m_functions.push_back(
                CFunction(functionName(i), functionName(i), "", "int", module % MODULES_PER_PARTITION, {}, {}, {}, {}));
        }
        w.controller = std::make_shared<CTestFilterController>();
        // Comes after the filling, so that the container is complete when the controller reads it.
        w.controller->refreshSymbols(std::make_shared<CTestEnvironmentConfig>(CTestBaseSPtr()), globals);

        w.group = std::make_shared<CTestGroup>();
        CYAMLUtil::parseTestBase("id: all\nfilter: {partitions: ['image.*']}\n", w.group);
        for (int t = 0; t < TEST_COUNT; ++t) {
            // Four tests per function on a quarter of the functions.
            const int i = (t / 4) * 4;
            const int module = i % (PARTITION_COUNT * MODULES_PER_PARTITION);
            auto spec = std::make_shared<CTestSpecification>();
            spec->setTestId("t" + std::to_string(t));
            // Set by hand with the same arithmetic as the catalogue above, so that partition,
            // module and function agree with it: function 260 is in module 60, hence image1.elf
            // and src/unit60.c.
            spec->setMergedFilterInfo("", partitionName(module / MODULES_PER_PARTITION), modulePath(module),
                                      functionName(i), spec->getTestId(), StrVector());
            // The group is filled directly, with an owner group per test, instead of through a
            // placement of test cases.
            auto owner = std::make_shared<CTestGroup>(w.group, spec);
            owner->setBelongsToFilterGroup(true);
            w.group->addTestOwnerGroup(owner);
            w.group->addTestCase(spec);
            w.specs.push_back(spec);
            // Every tenth result carries a text, 500 of the 5000 in the full run; the others get
            // an empty one.
            w.results.push_back(std::make_shared<CTestResult>(spec, t % 10 == 0 ? "lost target" : ""));
        }
        return w;
    }();
    return built;
}

void BM_GroupResult20000Functions(benchmark::State &state)
{
    const SBenchWorld &w = world();
    auto hostVars = std::make_shared<CTestHostVars>();
    int64_t statistics = 0;
    for (auto _ : state) {
        // A new result each time, since adding to an old one would pile up tests from earlier
        // iterations. Its release at the end of the body is timed too.
        auto result = std::make_shared<CTestGroupResult>(w.group);
        for (size_t t = 0; t < w.specs.size(); ++t)
            result->addTestResult(w.specs[t], w.results[t]);
        // The coverage controller pointer is empty, so no coverage data is supplied to the
        // computation.
        result->finalizeResults(w.controller, w.group, hostVars, CCoverageController2SPtr(), std::string());
        statistics = result->getFunctionStatList(true)->size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["functionStats"] = benchmark::Counter(static_cast<double>(statistics));
}

void BM_ReferenceFunctionsOfTheFilter(benchmark::State &state)
{
    const SBenchWorld &w = world();
    for (auto _ : state) {
        // Declared inside the loop so that each listing starts with empty vectors and pays for
        // their allocation and release, as a single call would.
        StrVector partitions, modules, functions;
        w.controller->getTestItemsForFilter(w.group, partitions, modules, functions);
        benchmark::DoNotOptimize(functions.data());
    }
}

void BM_GroupResultVsFilterFunctions(benchmark::State &state)
{
    const SBenchWorld &w = world();
    auto hostVars = std::make_shared<CTestHostVars>();
    int64_t statistics = 0;
    // The first lambda is the measured side, the second the reference. Both create and release
    // their objects within the lambda, so neither carries data over to its next turn.
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state,
        [&] {
            auto result = std::make_shared<CTestGroupResult>(w.group);
            for (size_t t = 0; t < w.specs.size(); ++t)
                result->addTestResult(w.specs[t], w.results[t]);
            result->finalizeResults(w.controller, w.group, hostVars, CCoverageController2SPtr(), std::string());
            statistics = result->getFunctionStatList(true)->size();
        },
        [&] {
            StrVector partitions, modules, functions;
            w.controller->getTestItemsForFilter(w.group, partitions, modules, functions);
            benchmark::DoNotOptimize(functions.data());
        });
    state.counters["functionStats"] = benchmark::Counter(static_cast<double>(statistics));
    velmbench::reportRatio(state, sums, "filter_functions");
    // The goal needs at least one finished round to divide by; the figure is CPU seconds per group
    // result, against a limit of 1.0.
    if (sums.rounds > 0) {
        velmbench::reportGoal(state, "group_result_s", sums.measured / sums.rounds, 1.0);
    }
}

} // namespace

BENCHMARK(BM_GroupResult20000Functions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupResultVsFilterFunctions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceFunctionsOfTheFilter)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
