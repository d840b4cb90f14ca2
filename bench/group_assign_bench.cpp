// Placing test cases in groups: 5 000 test cases (1 000 top-level ones with
// four derived each, the derived ones inheriting the tested function) into
// 50 groups four levels deep whose filters select modules. Goal: under 1 s
// for a placement that judges every test case afresh (as after reading the
// symbols). Reference: the filter checks alone, every test case judged once
// against every group's filter with filterTestSpec (BM_AssignFreshVsFilterChecks:
// CPU time of this thread, the two run in turns; the goal's seconds are of
// that CPU time).
#include "results/ctestbench.h"

#include <benchmark/benchmark.h>

#include "cputime.h"
#include "shortrun.h"

#include <string>
#include <vector>

using velm::CTestBench;
using velm::CTestBenchSPtr;
using velm::CTestFilterController;
using velm::CTestFilterControllerSPtr;
using velm::CTestGroup;
using velm::CTestGroupSPtr;
using velm::CTestSpecificationSPtr;

namespace {

// Generates one YAML text with a group tree and a tree of test cases, parses it into a bench and
// pairs it with a function-to-module map built in memory. Each benchmark repeats this setup before
// its timed part, then either lets the bench place the tests or runs flattened lists of tests and
// filters through the controller. Tests and groups meet only through the module: a test names a
// function, the map gives its module, and the group filters list modules.
const int MODULE_COUNT = 50;
const int FUNCTION_COUNT = 1000;
// The short run has 40 bases, so 200 test cases on f0 to f39; modules 40 to 49 then have no test.
const int BASE_TEST_COUNT = velmbench::fullOrShort(1000, 40);
const int DERIVED_PER_BASE = 4;
// Children per group on the way down: 2 top-level groups, 6, 18, and 24 on
// the fourth level (the first six groups of the third level have two).
const int GROUP_COUNT = 50;

// Used for both the group filters and the catalogue, so the two spell a module the same way; a
// difference would leave filters naming modules that no function has.
std::string moduleName(int index)
{
    return "src/m" + std::to_string(index) + ".c";
}

// A group selecting the modules first .. last - 1, with its children.
std::string groupYaml(const std::string &id, int first, int last, int level, int &thirdLevelSeen,
                      const std::string &indent)
{
    // The dash stands in the same column as the parent's "children:" key, which YAML allows for a
    // sequence; the keys of the entry follow two columns further in.
    std::string yaml = indent + "- id: " + id + "\n" + indent + "  filter:\n" + indent + "    modules: [";
    for (int module = first; module < last; ++module) {
        yaml += (module == first ? "'" : ", '") + moduleName(module) + "'";
    }
    yaml += "]\n";
    int children = 0;
    if (level <= 2) {
        children = 3;
    } else if (level == 3) {
        // The counter runs through the whole tree in depth-first order, so the six groups with two
        // children are those below g0.0 and g0.1. The other twelve get one: 6 * 2 + 12 = 24. Level
        // 4 keeps zero children, which ends the recursion.
        children = thirdLevelSeen++ < 6 ? 2 : 1;
    }
    if (children == 0) {
        return yaml;
    }
    yaml += indent + "  children:\n";
    const int span = last - first;
    for (int child = 0; child < children; ++child) {
        // Neighbours share a bound, so the integer division leaves no gap and no overlap: 0 .. 25
        // splits into 0 .. 8, 8 .. 16 and 16 .. 25. The narrowest third-level range has two
        // modules and splits into one each, so no filter list is empty. A single child repeats its
        // parent's range.
        const int childFirst = first + span * child / children;
        const int childLast = first + span * (child + 1) / children;
        yaml += groupYaml(id + "." + std::to_string(child), childFirst, childLast, level + 1, thirdLevelSeen,
                          indent + "  ");
    }
    return yaml;
}

std::string benchYaml()
{
    std::string yaml = "groups:\n  id: root\n  children:\n";
    // Shared by both calls below; starting again at zero for g1 would give 30 groups on the fourth
    // level instead of 24.
    int thirdLevelSeen = 0;
    yaml += groupYaml("g0", 0, MODULE_COUNT / 2, 1, thirdLevelSeen, "  ");
    yaml += groupYaml("g1", MODULE_COUNT / 2, MODULE_COUNT, 1, thirdLevelSeen, "  ");
    yaml += "testCases:\n  tests:\n";
    for (int base = 0; base < BASE_TEST_COUNT; ++base) {
        yaml += "  - id: t" + std::to_string(base) + "\n    func: [f" + std::to_string(base % FUNCTION_COUNT) +
                "]\n    tests:\n";
        for (int derived = 0; derived < DERIVED_PER_BASE; ++derived) {
            // Only an id: the tested function has to come from the base, so judging a derived test
            // includes resolving what it inherits.
            yaml += "    - id: t" + std::to_string(base) + "_" + std::to_string(derived) + "\n";
        }
    }
    return yaml;
}

// Deals the functions out to the modules in turn: f57 goes to 57 % 50 = 7, src/m7.c. Each module
// gets 20 of the 1000 functions.
CTestFilterControllerSPtr catalogue()
{
    CTestFilterControllerSPtr controller = std::make_shared<CTestFilterController>();
    controller->setDefaultPartition("", "app.elf");
    velm::StrStrMap functionToModule;
    for (int function = 0; function < FUNCTION_COUNT; ++function) {
        functionToModule["f" + std::to_string(function)] = moduleName(function % MODULE_COUNT);
    }
    controller->setFunctionToModuleMap("", functionToModule);
    return controller;
}

// By value: the vector the argument lies in grows.
void collectGroups(CTestGroupSPtr group, std::vector<CTestGroupSPtr> &groups)
{
    // Parents come before their children, and the group passed in is not added itself. Called with
    // the root, this yields the 50 generated groups without the root.
    velm::CTestBaseListSPtr children = group->getChildren(true);
    for (const velm::CTestBaseSPtr &child : children->getElements()) {
        groups.push_back(CTestGroup::cast(child));
        collectGroups(groups.back(), groups);
    }
}

// Takes the specification by value for the same reason as collectGroups: push_back in the
// recursion may move the vector's elements while the argument is still in use. The root
// specification itself is not added.
void collectTests(CTestSpecificationSPtr spec, std::vector<CTestSpecificationSPtr> &tests)
{
    for (int idx = 0; idx < spec->getNoOfDerivedSpecs(); ++idx) {
        tests.push_back(spec->getDerivedTestSpec(idx));
        collectTests(tests.back(), tests);
    }
}

// Argument 1 clears the merged filter information before each placement; argument 0 keeps what
// earlier iterations left, and only its first iteration starts from a newly parsed bench.
void BM_Assign5000TestsTo50Groups(benchmark::State &state)
{
    CTestBenchSPtr bench = CTestBench::parse(benchYaml());
    CTestFilterControllerSPtr controller = catalogue();
    std::vector<CTestGroupSPtr> groups;
    collectGroups(bench->getGroup(true), groups);
    // Guards the child counts worked out in groupYaml: a changed tree would otherwise be timed
    // under a name that promises 50 groups.
    if (groups.size() != GROUP_COUNT) {
        state.SkipWithError("the group tree does not have 50 groups");
        return;
    }
    const bool isFresh = state.range(0) != 0;
    for (auto _ : state) {
        if (isFresh) {
            // Inside the timed loop, so the fresh figure includes the cost of clearing.
            bench->getTestSpecification(true)->clearMergedFilterInfo(true);
        }
        bench->assignTestCasesToGroups(controller);
    }
    state.counters["inRoot"] = bench->getGroup(true)->getNoOfTestCasesInGroup();
    state.SetItemsProcessed(state.iterations() * BASE_TEST_COUNT * (1 + DERIVED_PER_BASE));
}
BENCHMARK(BM_Assign5000TestsTo50Groups)->ArgName("fresh")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Flattens tests and filters before the timing, so the loop holds just the clearing and 5000 * 50
// = 250 000 filter checks per pass in the full run.
void BM_ReferenceFilterEachTestAgainstEachGroup(benchmark::State &state)
{
    CTestBenchSPtr bench = CTestBench::parse(benchYaml());
    CTestFilterControllerSPtr controller = catalogue();
    std::vector<CTestGroupSPtr> groups;
    collectGroups(bench->getGroup(true), groups);
    std::vector<CTestSpecificationSPtr> tests;
    collectTests(bench->getTestSpecification(true), tests);
    std::vector<velm::CTestFilterSPtr> filters;
    for (const CTestGroupSPtr &group : groups) {
        filters.push_back(group->getFilter(true));
    }
    int64_t selected = 0;
    for (auto _ : state) {
        bench->getTestSpecification(true)->clearMergedFilterInfo(true);
        for (const CTestSpecificationSPtr &test : tests) {
            for (const velm::CTestFilterSPtr &filter : filters) {
                selected += controller->filterTestSpec(test, false, filter) ? 1 : 0;
            }
        }
    }
    // The sum grows over all iterations; dividing gives the selections of one pass, which do not
    // depend on how many iterations ran.
    state.counters["selected"] =
        benchmark::Counter(static_cast<double>(selected) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tests.size()));
}
BENCHMARK(BM_ReferenceFilterEachTestAgainstEachGroup)->Unit(benchmark::kMillisecond);

void BM_AssignFreshVsFilterChecks(benchmark::State &state)
{
    CTestBenchSPtr assigned = CTestBench::parse(benchYaml());
    CTestFilterControllerSPtr controller = catalogue();
    // A second bench from the same text: each side clears and refills the state of its own
    // specifications, so neither finds results the other left behind. Only the controller is
    // shared.
    CTestBenchSPtr filtered = CTestBench::parse(benchYaml());
    std::vector<CTestGroupSPtr> groups;
    collectGroups(filtered->getGroup(true), groups);
    std::vector<CTestSpecificationSPtr> tests;
    collectTests(filtered->getTestSpecification(true), tests);
    std::vector<velm::CTestFilterSPtr> filters;
    for (const CTestGroupSPtr &group : groups) {
        filters.push_back(group->getFilter(true));
    }
    int64_t selected = 0;
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state,
        [&] {
            // Both sides clear first, so the ratio compares two passes that each start without
            // merged filter information.
            assigned->getTestSpecification(true)->clearMergedFilterInfo(true);
            assigned->assignTestCasesToGroups(controller);
        },
        [&] {
            filtered->getTestSpecification(true)->clearMergedFilterInfo(true);
            for (const CTestSpecificationSPtr &test : tests) {
                for (const velm::CTestFilterSPtr &filter : filters) {
                    selected += controller->filterTestSpec(test, false, filter) ? 1 : 0;
                }
            }
        });
    // Keeps the sum observable, so the compiler cannot drop the reference loop's counting.
    benchmark::DoNotOptimize(selected);
    velmbench::reportRatio(state, sums, "filter_checks");
    // Without a finished round the division would be by zero. Otherwise the total CPU seconds
    // become seconds per placement, held against the limit of 1.0.
    if (sums.rounds > 0) {
        velmbench::reportGoal(state, "assign_s", sums.measured / sums.rounds, 1.0);
    }
}
BENCHMARK(BM_AssignFreshVsFilterChecks)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(4));

} // namespace

BENCHMARK_MAIN();
