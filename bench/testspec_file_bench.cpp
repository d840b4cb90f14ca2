// A file of 10 000 test specifications (a third of them derived, in chains
// two levels deep below their base) loaded, every test merged with the
// tests it derives from, and the file saved again. Counters: the time of
// each step and of the whole cycle in milliseconds (goal: the cycle under
// one second), the file's size, the peak of the bytes allocated during the
// cycle per file byte, and loading's time over reading the same text into
// the bare tree of YAML values (the reference).
#include "testspec/ctestspecification.h"
#include "yaml/cyamlreceivers.h"
#include "yaml/cyamlutil.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "allocation_counter.h"

namespace {

using namespace velm;

const int TEST_COUNT = 10000;

// One test that derives from no other: function, stub with two steps,
// test point, assertions, coverage expectations, comments.
void writeBaseTest(std::string &out, const std::string &indent, int k)
{
    const std::string id = std::to_string(k);
    const std::string in = indent + "  ";
    out += indent + "# test " + id + "\n";
    out += indent + "- id: test_" + id + " # generated\n";
    out += in + "desc: |-\n" + in + "  Checks function " + id + " with three values.\n";
    out += in + "tags: [unit, fast]\n";
    out += in + "init:\n" + in + "  g_count: 0\n" + in + "  g_limit: " + id + "\n";
    out += in + "func: [target_" + id + ", [1, 2, " + id + "], rv]\n";
    out += in + "stubs:\n";
    out += in + "- stubbedFunc: read_sensor_" + id + "\n";
    out += in + "  retValName: srv\n";
    out += in + "  hitLimits:\n" + in + "    min: 1\n" + in + "    max: 2\n";
    out += in + "  assignSteps:\n";
    out += in + "  - assign:\n" + in + "      srv: 10 # first call\n";
    out += in + "  - assign:\n" + in + "      srv: 20\n" + in + "    next: 0\n";
    out += in + "testPoints:\n";
    out += in + "- tpId: tp_" + id + "\n";
    out += in + "  location:\n" + in + "    resourceName: module_" + id + ".c\n" + in + "    line: " +
           std::to_string(10 + k % 50) + "\n";
    out += in + "  log:\n" + in + "    before:\n" + in + "    - g_count\n";
    out += in + "assert:\n" + in + "  expressions:\n" + in + "  - rv == " + id + " # the result\n" + in +
           "  - g_count > 0\n";
    out += in + "analyzer:\n" + in + "  runMode: start\n" + in + "  document: test_" + id + ".trd\n";
    out += in + "  coverage:\n" + in + "    isActive: true\n" + in + "    statistics:\n";
    out += in + "    - func: target_" + id + "\n" + in + "      code: 100\n" + in + "      sourceLines: 90\n";
}

// A derived test: its own parameters and assertion, the rest inherited.
void writeDerivedTest(std::string &out, const std::string &indent, int k)
{
    const std::string id = std::to_string(k);
    const std::string in = indent + "  ";
    out += indent + "# derived " + id + "\n";
    out += indent + "- id: derived_" + id + "\n";
    out += in + "func:\n" + in + "  params: [4, 5, " + id + "]\n";
    out += in + "assert:\n" + in + "  expressions:\n" + in + "  - rv == " + id + "\n";
}

// Blocks of six: a base with a derived test that has a derived test of its
// own, then three more bases; 1666 blocks and four bases make 10 000.
const std::string &testFile()
{
    static const std::string text = [] {
        std::string out = "# Generated test specifications.\nid: root\ntests:\n";
        int count = 0;
        while (count < TEST_COUNT) {
            const bool isBlockStart = count % 6 == 0 && TEST_COUNT - count >= 6;
            writeBaseTest(out, "", count++);
            if (isBlockStart) {
                out += "  tests:\n";
                writeDerivedTest(out, "  ", count++);
                out += "    tests:\n";
                writeDerivedTest(out, "    ", count++);
            }
        }
        return out;
    }();
    return text;
}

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

template <class Work>
double milliseconds(Work work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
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
    return "/tmp/velm_bench_" + std::to_string(::getpid()) + "_" + name;
}

void BM_TestSpecFile10kLoadMergeSave(benchmark::State &state)
{
    const std::string &text = testFile();
    const std::string source = tempPath("in.yaml");
    const std::string target = tempPath("out.yaml");
    {
        std::ofstream out(source, std::ios::binary);
        out << text;
    }
    double load = 1e30, merge = 1e30, save = 1e30, cycle = 1e30;
    size_t peak = 0;
    STreeWalk walk;
    for (auto _ : state) {
        const size_t before = g_inUse.load();
        g_peak = before;
        double loadMs = 0, mergeMs = 0, saveMs = 0;
        {
            CTestSpecificationSPtr root;
            loadMs = milliseconds([&] { root = CTestSpecification::load(source); });
            walk = STreeWalk();
            mergeMs = milliseconds([&] { mergeAll(root, 0, walk); });
            saveMs = milliseconds([&] { root->save(target); });
        }
        peak = std::max(peak, g_peak.load() - before);
        load = std::min(load, loadMs);
        merge = std::min(merge, mergeMs);
        save = std::min(save, saveMs);
        cycle = std::min(cycle, loadMs + mergeMs + saveMs);
    }
    if (walk.tests != TEST_COUNT)
        state.SkipWithError("the file does not hold the planned number of tests");
    else if (readFile(target) != text)
        state.SkipWithError("the saved file differs from the loaded one");

    double bareTree = 1e30;
    for (int k = 0; k < 3; ++k) {
        bareTree = std::min(bareTree, milliseconds([&] {
            auto receiver = std::make_shared<CYAMLReceiver>();
            CYAMLUtil::parseYAMLString(receiver, text);
            benchmark::DoNotOptimize(receiver->getRoot().get());
        }));
    }
    std::remove(source.c_str());
    std::remove(target.c_str());

    state.counters["tests"] = walk.tests;
    state.counters["derived"] = walk.derived;
    state.counters["file_MB"] = text.size() / 1e6;
    state.counters["load_ms"] = load;
    state.counters["merge_all_ms"] = merge;
    state.counters["save_ms"] = save;
    state.counters["cycle_ms"] = cycle;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_per_file_byte"] = static_cast<double>(peak) / text.size();
    state.counters["load_vs_bare_tree"] = load / bareTree;
}

} // namespace

BENCHMARK(BM_TestSpecFile10kLoadMergeSave)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
