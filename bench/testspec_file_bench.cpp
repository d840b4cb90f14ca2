// A file of test specifications (a third of them derived, in chains two
// levels deep below their base) at 1 000, 10 000 and 100 000 tests: the
// cycle of loading it, merging every test with the tests it derives from,
// saving it and releasing everything built, against a plain event parse of
// the same file by Debian's libyaml (every event pulled and freed). Both
// are CPU time of the measuring thread, run in turns. Goals: the cycle at
// most 5x the libyaml parse at every size (vs_libyaml), the cycle of 10 000
// tests under 0.5 s (cycle_s), and the peak of the bytes allocated during
// the cycle at most 8 times the file's size (peak_per_file_byte, from one
// more cycle that counts them untimed). The saved file must equal the
// loaded one.
#include "testspec/ctestspecification.h"

#include <benchmark/benchmark.h>
#include <yaml.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "cputime.h"
#include "generatedtests.h"
#include "runfolder.h"
#include "shortrun.h"

// The bytes in use are counted only while a round measures the peak: the
// timed rounds run on the plain allocator, as the reference does.
namespace {
bool g_isCounting = false;
std::atomic<long long> g_inUse{0};
std::atomic<long long> g_peak{0};

void *countedNew(size_t size)
{
    void *pointer = std::malloc(size ? size : 1);
    if (!pointer)
        throw std::bad_alloc();
    if (g_isCounting) {
        const long long now = g_inUse += static_cast<long long>(malloc_usable_size(pointer));
        long long peak = g_peak.load();
        while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
        }
    }
    return pointer;
}

void countedDelete(void *pointer)
{
    if (!pointer)
        return;
    if (g_isCounting)
        g_inUse -= static_cast<long long>(malloc_usable_size(pointer));
    std::free(pointer);
}
} // namespace

void *operator new(size_t size) { return countedNew(size); }
void *operator new[](size_t size) { return countedNew(size); }
void operator delete(void *pointer) noexcept { countedDelete(pointer); }
void operator delete[](void *pointer) noexcept { countedDelete(pointer); }
void operator delete(void *pointer, size_t) noexcept { countedDelete(pointer); }
void operator delete[](void *pointer, size_t) noexcept { countedDelete(pointer); }

namespace {

using namespace velm;
using velmbench::testFile;

struct STreeWalk {
    int tests = 0;
    int derived = 0;
};

// Merges every test below the root; counts them on the way.
void mergeAll(const CTestSpecificationSPtr &spec, int depth, STreeWalk &walk)
{
    const int children = spec->getNoOfDerivedSpecs();
    for (int i = 0; i < children; ++i) {
        CTestSpecificationSPtr child = spec->getDerivedTestSpec(i);
        benchmark::DoNotOptimize(child->merge().get());
        ++walk.tests;
        if (depth > 0)
            ++walk.derived;
        mergeAll(child, depth + 1, walk);
    }
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string tempPath(const char *name)
{
    return velmbench::runFile(name);
}

// The reference: every event of the file pulled from libyaml and freed.
size_t libyamlEventParse(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_file(&parser, file);
    size_t events = 0;
    bool isDone = false;
    while (!isDone) {
        yaml_event_t event;
        if (!yaml_parser_parse(&parser, &event))
            break;
        isDone = event.type == YAML_STREAM_END_EVENT;
        yaml_event_delete(&event);
        ++events;
    }
    yaml_parser_delete(&parser);
    std::fclose(file);
    return events;
}

void BM_TestSpecFileCycle(benchmark::State &state)
{
    const int testCount = static_cast<int>(state.range(0));
    const std::string text = testFile(testCount);
    const std::string source = tempPath("in.yaml");
    const std::string target = tempPath("out.yaml");
    {
        std::ofstream out(source, std::ios::binary);
        out << text;
    }
    STreeWalk walk;
    size_t events = 0;
    auto cycle = [&] {
        CTestSpecificationSPtr root = CTestSpecification::load(source);
        walk = STreeWalk();
        mergeAll(root, 0, walk);
        root->save(target);
    };
    auto reference = [&] { events = libyamlEventParse(source); };
    const velmbench::SCpuRatio sums = velmbench::interleaved(state, cycle, reference);
    // One more cycle, untimed, for the peak of the bytes it allocates.
    g_inUse = 0;
    g_peak = 0;
    g_isCounting = true;
    cycle();
    g_isCounting = false;
    const long long peak = g_peak.load();

    if (walk.tests != testCount)
        state.SkipWithError("the file does not hold the planned number of tests");
    else if (events == 0)
        state.SkipWithError("libyaml could not parse the file");
    else if (readFile(target) != text)
        state.SkipWithError("the saved file differs from the loaded one");
    std::remove(source.c_str());
    std::remove(target.c_str());

    state.counters["tests"] = walk.tests;
    state.counters["derived"] = walk.derived;
    state.counters["file_MB"] = text.size() / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    velmbench::reportRatio(state, sums, "libyaml", 5.0);
    if (testCount == 10000 && sums.rounds > 0)
        velmbench::reportGoal(state, "cycle_s", sums.measured / sums.rounds, 0.5);
    velmbench::reportGoal(state, "peak_per_file_byte", static_cast<double>(peak) / text.size(),
                          8.0);
}

} // namespace

// Few rounds for the large files: each is one whole cycle and one parse. A
// short run cycles small files, one round each.
BENCHMARK(BM_TestSpecFileCycle)->Arg(velmbench::fullOrShort(1000, 60))->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(10));
BENCHMARK(BM_TestSpecFileCycle)->Arg(velmbench::fullOrShort(10000, 120))->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(4));
BENCHMARK(BM_TestSpecFileCycle)->Arg(velmbench::fullOrShort(100000, 180))->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(2));

BENCHMARK_MAIN();
