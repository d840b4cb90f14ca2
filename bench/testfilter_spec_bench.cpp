// Judging test specifications with the filter controller: 5 000
// specifications (100 bases with 49 derived ones each, which inherit the
// function and the tags) against a filter with partition, module, function,
// test-id and tag conditions. Goal: one pass over all 5 000 with the merged
// filter information cached in the specifications under 0.5 s. Measured
// also: the first pass, which merges and caches; reference: the same
// verdicts from CTestFilter::filterAll given the cached values directly,
// the floor that the controller adds its look-ups to
// (BM_FilterTestSpec5000CachedVsFilterAll: CPU time of this thread, the two
// run in turns; the goal's seconds are of that CPU time).
#include "execution/ctestfiltercontroller.h"
#include "yaml/cyamlutil.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "cputime.h"
#include "shortrun.h"

using velm::CTestFilter;
using velm::CTestFilterController;
using velm::CTestFilterSPtr;
using velm::CTestSpecification;
using velm::CTestSpecificationSPtr;
using velm::StrStrMap;
using velm::StrVector;

namespace {

// A full run has 100 * (49 + 1) = 5000 specifications, a short one 4 * 50 = 200. SPEC_COUNT has to
// equal the size of SBench::m_specs, because report() counts the items of a pass by it.
const int BASE_COUNT = velmbench::fullOrShort(100, 4);
const int DERIVED_PER_BASE = 49;
const int SPEC_COUNT = BASE_COUNT * (DERIVED_PER_BASE + 1);
const int FUNCTION_COUNT = 200;

// Odd indexes read and even ones write: 7 gives readChannel7. The std::string in the middle is
// needed, as two character pointers can't be added.
std::string functionName(int index)
{
    return (index % 2 ? "read" : "write") + std::string("Channel") + std::to_string(index);
}

// Multiples of 3 land in src/app/ and the rest in src/drivers/: 9 gives src/app/mod9.c, 7 gives
// src/drivers/mod7.c. The module condition of the filter thus turns on the function's index.
std::string moduleOf(int index)
{
    return "src/" + std::string(index % 3 ? "drivers/" : "app/") + "mod" + std::to_string(index % 17) + ".c";
}

// Holds everything the benchmarks share: the parsed tree, a flat list of its specifications, the
// controller and the filter. The merged filter information is cached in the specifications, so one
// benchmark leaves its state to the next, and each has to bring the cache into the state it wants
// to measure.
struct SBench {
    CTestSpecificationSPtr m_root;
    std::vector<CTestSpecificationSPtr> m_specs;
    CTestFilterController m_controller;
    CTestFilterSPtr m_filter;

    SBench()
    {
        std::ostringstream yaml;
        yaml << "tests:\n";
        for (int base = 0; base < BASE_COUNT; ++base) {
            const int function = base % FUNCTION_COUNT;
            yaml << "- id: base" << base << "\n  func: [" << functionName(function) << "]\n"
                 << "  tags: [" << (base % 2 ? "fast" : "slow") << ", nightly]\n  tests:\n";
            // The inner dashes stand in the column of their "tests:" key, which YAML allows, and
            // two columns right of the outer dashes; that indentation is what makes these entries
            // children of the base. They carry only an id, so function and tags have to come from
            // the base.
            for (int derived = 0; derived < DERIVED_PER_BASE; ++derived) {
                yaml << "  - id: t" << base << "_" << derived << "\n";
            }
        }
        m_root = CTestSpecification::parseTestSpec(yaml.str());
        // Flattens the tree in order, each base followed by its derived specifications, and leaves
        // out the root. With 49 derived ones per base, t2_5 is at index 2 * 50 + 1 + 5 = 106. Only
        // these two levels are visited.
        for (int base = 0; base < m_root->getNoOfDerivedSpecs(); ++base) {
            CTestSpecificationSPtr baseSpec = m_root->getDerivedTestSpec(base);
            m_specs.push_back(baseSpec);
            for (int derived = 0; derived < baseSpec->getNoOfDerivedSpecs(); ++derived) {
                m_specs.push_back(baseSpec->getDerivedTestSpec(derived));
            }
        }

        // The specifications name no core, partition or module, so the defaults and the function
        // map have to supply them. This is set before the first filterAll(), which caches what it
        // merges.
        m_controller.setDefaultCoreId("core0");
        m_controller.setDefaultPartition("core0", "app.elf");
        StrStrMap functionToModule;
        for (int function = 0; function < FUNCTION_COUNT; ++function) {
            functionToModule[functionName(function)] = moduleOf(function);
        }
        m_controller.setFunctionToModuleMap("core0", functionToModule);

        m_filter = std::make_shared<CTestFilter>();
        // Partition and tags hold for all specifications, since every base is tagged nightly. The
        // other conditions leave the bases that are odd and not divisible by 3, 33 of 100, and
        // drop the ids ending in _40 to _49. If all conditions must hold, 33 * (1 + 39) = 1320 of
        // 5000 pass.
        velm::CYAMLUtil::parseTestBase("partitions: ['app\\.elf']\n"
                                       "modules: ['src/drivers/.*']\n"
                                       "includedFunctions: ['read.*']\n"
                                       "excludedIds: ['t.*_4.']\n"
                                       "mustHaveOneOfTags: [fast, nightly]\n",
                                       m_filter);
    }

    // One pass through the controller. Besides counting the passes it leaves the merged
    // information cached, which is why some callers run it once and ignore the result.
    int64_t filterAll()
    {
        int64_t passed = 0;
        for (const CTestSpecificationSPtr &spec : m_specs) {
            passed += m_controller.filterTestSpec(spec, false, m_filter) ? 1 : 0;
        }
        return passed;
    }
};

SBench &bench()
{
    static SBench instance;
    return instance;
}

// Expects the sum over all iterations and brings it back to one pass, so the passed counters of
// the benchmarks can be compared directly.
void report(benchmark::State &state, int64_t passed)
{
    state.SetItemsProcessed(state.iterations() * SPEC_COUNT);
    state.counters["passed"] =
        benchmark::Counter(static_cast<double>(passed) / static_cast<double>(state.iterations()));
}

void BM_FilterTestSpec5000Cached(benchmark::State &state)
{
    SBench &b = bench();
    // Fills the cache outside the timing, so that the first timed pass finds it like the later
    // ones.
    b.filterAll();
    int64_t passed = 0;
    for (auto _ : state) {
        passed += b.filterAll();
    }
    report(state, passed);
}
BENCHMARK(BM_FilterTestSpec5000Cached)->Unit(benchmark::kMillisecond);

void BM_FilterTestSpec5000FirstPass(benchmark::State &state)
{
    SBench &b = bench();
    int64_t passed = 0;
    for (auto _ : state) {
        // Every iteration needs an empty cache, or only the first would merge anything. Clearing
        // happens with the clock stopped, so just the merging pass is timed.
        state.PauseTiming();
        b.m_root->clearMergedFilterInfo(true);
        state.ResumeTiming();
        passed += b.filterAll();
    }
    report(state, passed);
}
BENCHMARK(BM_FilterTestSpec5000FirstPass)->Unit(benchmark::kMillisecond);

void BM_ReferenceFilterAllOnCachedValues5000(benchmark::State &state)
{
    SBench &b = bench();
    // Has to come before the values are read below, as this pass is what puts the merged
    // information into the specifications.
    b.filterAll();
    struct SValues {
        std::string coreId, partition, module, function, testId;
        StrVector tags;
    };
    std::vector<SValues> values(b.m_specs.size());
    for (size_t i = 0; i < b.m_specs.size(); ++i) {
        SValues &v = values[i];
        b.m_specs[i]->getMergedFilterInfo(v.coreId, v.partition, v.module, v.function, v.testId, v.tags);
    }
    int64_t passed = 0;
    for (auto _ : state) {
        // Calls the filter without the controller. The literal "core0" repeats the default core
        // that SBench gives the controller; if one changes, the other must follow, or the two
        // sides judge different input.
        for (const SValues &v : values) {
            passed += b.m_filter->filterAll(v.coreId, "core0", v.partition, v.module, v.function, v.testId, v.tags)
                          ? 1
                          : 0;
        }
    }
    report(state, passed);
}
BENCHMARK(BM_ReferenceFilterAllOnCachedValues5000)->Unit(benchmark::kMillisecond);

void BM_FilterTestSpec5000CachedVsFilterAll(benchmark::State &state)
{
    SBench &b = bench();
    // Without this pass the first round would measure merging as well, and the ratio would no
    // longer be that of cached look-ups.
    b.filterAll();
    struct SValues {
        std::string coreId, partition, module, function, testId;
        StrVector tags;
    };
    std::vector<SValues> values(b.m_specs.size());
    // Copied out before the rounds begin, so the reference side pays for the filter alone and not
    // for fetching its arguments.
    for (size_t i = 0; i < b.m_specs.size(); ++i) {
        SValues &v = values[i];
        b.m_specs[i]->getMergedFilterInfo(v.coreId, v.partition, v.module, v.function, v.testId, v.tags);
    }
    int64_t passed = 0;
    int64_t passedByFilterAll = 0;
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state, [&] { passed += b.filterAll(); },
        [&] {
            for (const SValues &v : values) {
                passedByFilterAll +=
                    b.m_filter->filterAll(v.coreId, "core0", v.partition, v.module, v.function, v.testId, v.tags)
                        ? 1
                        : 0;
            }
        });
    velmbench::reportRatio(state, sums, "filter_all");
    // With no rounds there is nothing to divide by, so the goal and the counters are skipped. Four
    // rounds with 1.2 s measured would give 0.3 s per pass, within the goal of 0.5. The two passed
    // counters should agree, as both sides judge the same values.
    if (sums.rounds > 0) {
        velmbench::reportGoal(state, "seconds", sums.measured / sums.rounds, 0.5);
        state.counters["passed"] = static_cast<double>(passed) / sums.rounds;
        state.counters["passed_by_filter_all"] = static_cast<double>(passedByFilterAll) / sums.rounds;
    }
}
BENCHMARK(BM_FilterTestSpec5000CachedVsFilterAll)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
