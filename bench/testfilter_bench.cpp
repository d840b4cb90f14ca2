// Selecting functions with a test filter: 20 000 qualified function names,
// each with its partition and module, checked by filterFunction against a
// filter with five patterns in each of the partition, module, included and
// excluded function lists. Goal: 100 000 checks per second. Reference: the
// same checks written directly with std::regex, compiling every pattern
// anew for each check (BM_FilterFunctionVsRegexAnew: CPU time of this
// thread, the two run in turns; the goal's rate is of that CPU time).
#include "testspec/ctestfilter.h"
#include "yaml/cyamlutil.h"

#include <benchmark/benchmark.h>

// GCC 12 reports false maybe-uninitialized warnings inside <regex>.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

#include <string>
#include <vector>

#include "cputime.h"
#include "shortrun.h"

using velm::CTestFilter;
using velm::StrVector;

namespace {

// Drives the length of functions() and the rates computed from it, so every rate below assumes
// that one pass checks exactly this many names. A short run takes 1000, though the benchmark names
// still say 20000.
const int NAME_COUNT = velmbench::fullOrShort(20000, 1000);

struct SFunction {
    std::string partition;
    std::string module;
    std::string name;
};

// Builds the list on the first call and returns the same one afterwards, so both sides of a
// comparison check identical names.
const std::vector<SFunction> &functions()
{
    static const std::vector<SFunction> list = [] {
        const char *const partitions[] = {"app.elf", "boot.elf", "lib/dsp.elf", "test.elf"};
        const char *const folders[] = {"src/drivers/", "src/app/", "src/util/", "lib/"};
        std::vector<SFunction> result;
        result.reserve(NAME_COUNT);
        // Partition and folder share the index i % 4, so they occur in four fixed pairs: app.elf
        // goes with src/drivers/, and test.elf with lib/. Index 15, for example, gives test.elf,
        // lib/mod15.c and the name "lib/mod15.c#"readChannel15,,app.elf: quoted module because 15
        // divides by 3, read because it is odd, partition suffix because it divides by 5.
        for (int i = 0; i < NAME_COUNT; ++i) {
            std::string module = std::string(folders[i % 4]) + "mod" + std::to_string(i % 97) + ".c";
            std::string name = (i % 3 == 0 ? "\"" + module + "#\"" : std::string()) +
                               (i % 2 ? "read" : "write") + "Channel" + std::to_string(i) +
                               (i % 5 == 0 ? ",,app.elf" : "");
            result.push_back({partitions[i % 4], module, name});
        }
        return result;
    }();
    return list;
}

// Backslashes stay literal in plain and single-quoted YAML, so the regex receives \. as written;
// double quotes would treat it as an escape. Patterns such as x\.elf, none/.* and never match
// nothing in the generated data and are there to be tried in vain. src/util/mod2.\.c wants one
// more character after the 2, so it takes mod20.c to mod29.c but not mod2.c.
const char *const FILTER_YAML =
    "partitions: [app\\.elf, boot\\.elf, 'lib/.*\\.elf', x\\.elf, y\\.elf]\n"
    "modules: ['src/drivers/.*', 'src/app/mod[0-9]+\\.c', 'lib/mod1.*', 'src/util/mod2.\\.c', "
    "'none/.*']\n"
    "includedFunctions: ['.*read.*', '.*write.*1', 'src/.*#.*', 'lib/.*', 'never']\n"
    "excludedFunctions: ['.*Channel1[0-9]', '.*99.*', 'skip.*', '.*,,boot\\.elf', 'x']\n";

// Parsed once, before the caller's timed loop; the static pointer keeps the filter alive for the
// returned reference.
CTestFilter &benchFilter()
{
    static std::shared_ptr<CTestFilter> filter = [] {
        auto created = std::make_shared<CTestFilter>();
        velm::CYAMLUtil::parseTestBase(FILTER_YAML, created);
        return created;
    }();
    return *filter;
}

void BM_FilterFunction20000Names(benchmark::State &state)
{
    CTestFilter &filter = benchFilter();
    int64_t selected = 0;
    for (auto _ : state) {
        for (const SFunction &f : functions())
            selected += filter.filterFunction(f.partition, f.module, f.name) ? 1 : 0;
    }
    // Turns the library's items per second into checks per second, the unit of the goal. The
    // selected counter is divided by the iterations so that it shows the names selected per pass,
    // however many passes ran.
    state.SetItemsProcessed(state.iterations() * NAME_COUNT);
    state.counters["selected"] =
        benchmark::Counter(static_cast<double>(selected) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FilterFunction20000Names)->Unit(benchmark::kMillisecond);

// The whole text has to match, not a part of it, and the first match ends the search. A miss
// therefore compiles every pattern in the list, and an empty list matches nothing.
bool anyMatchCompiledAnew(const StrVector &patterns, const std::string &text)
{
    for (const std::string &pattern : patterns) {
        if (std::regex_match(text, std::regex(pattern, std::regex::ECMAScript)))
            return true;
    }
    return false;
}

void BM_ReferenceCompileEachCall20000Names(benchmark::State &state)
{
    CTestFilter &filter = benchFilter();
    // The patterns are read back from the filter itself, so the reference can't drift from
    // FILTER_YAML. Fetching them before the loop keeps the copying out of the measured time.
    StrVector partitions, modules, included, excluded;
    filter.getPartitions(partitions);
    filter.getModules(modules);
    filter.getIncludedFunctions(included);
    filter.getExcludedFunctions(excluded);
    int64_t selected = 0;
    for (auto _ : state) {
        for (const SFunction &f : functions()) {
            std::string name = f.name;
            if (!name.empty() && name[0] == '"')
                name = name.size() < 2 ? std::string() : name.substr(1, name.size() - 2);
            // The order decides the cost, as && stops at the first failure. A name in test.elf
            // fails after five compilations. Index 1 (boot.elf, src/app/mod1.c, readChannel1)
            // takes 2 + 2 + 1 and then all 5 exclusions, ten in all, and passes; index 13 stops at
            // the first exclusion.
            bool pass = anyMatchCompiledAnew(partitions, f.partition) &&
                        anyMatchCompiledAnew(modules, f.module) &&
                        anyMatchCompiledAnew(included, name) &&
                        !anyMatchCompiledAnew(excluded, name);
            selected += pass ? 1 : 0;
        }
    }
    state.SetItemsProcessed(state.iterations() * NAME_COUNT);
    state.counters["selected"] =
        benchmark::Counter(static_cast<double>(selected) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ReferenceCompileEachCall20000Names)->Unit(benchmark::kMillisecond);

void BM_FilterFunctionVsRegexAnew(benchmark::State &state)
{
    CTestFilter &filter = benchFilter();
    StrVector partitions, modules, included, excluded;
    filter.getPartitions(partitions);
    filter.getModules(modules);
    filter.getIncludedFunctions(included);
    filter.getExcludedFunctions(excluded);
    // Each side keeps its own count, so that a difference between the two verdicts shows up in the
    // report.
    int64_t selected = 0;
    int64_t selectedByRegex = 0;
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state,
        [&] {
            for (const SFunction &f : functions())
                selected += filter.filterFunction(f.partition, f.module, f.name) ? 1 : 0;
        },
        [&] {
            for (const SFunction &f : functions()) {
                std::string name = f.name;
                if (!name.empty() && name[0] == '"')
                    name = name.size() < 2 ? std::string() : name.substr(1, name.size() - 2);
                bool pass = anyMatchCompiledAnew(partitions, f.partition) &&
                            anyMatchCompiledAnew(modules, f.module) && anyMatchCompiledAnew(included, name) &&
                            !anyMatchCompiledAnew(excluded, name);
                selectedByRegex += pass ? 1 : 0;
            }
        });
    velmbench::reportRatio(state, sums, "regex_anew");
    // Guards the division: with no CPU time measured there is no rate, and the counters are left
    // out as well. 20 000 names over 2 rounds in 0.4 s would be 100 000 checks per second, exactly
    // the goal, which is a floor here and not a ceiling.
    if (sums.measured > 0) {
        velmbench::reportGoal(state, "checks_per_s", static_cast<double>(NAME_COUNT) * sums.rounds / sums.measured,
                              1e5, false);
        state.counters["selected"] = static_cast<double>(selected) / sums.rounds;
        state.counters["selected_by_regex"] = static_cast<double>(selectedByRegex) / sums.rounds;
    }
}
// The round count is fixed because the regex side is slow: a pass may compile up to 20 patterns
// for each of 20 000 names.
BENCHMARK(BM_FilterFunctionVsRegexAnew)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(2));

} // namespace

BENCHMARK_MAIN();
