// A 10 MB test-specification-like text parsed into a tree of YAML values and
// written back as YAML, against yaml-cpp loading the same text into its node
// tree and emitting it, in the same process. Counters: MB/s
// (bytes_per_second: the input for parsing, the output for writing), the
// ratio of yaml-cpp's time to ours (above 1: ours is faster) and the peak
// of the bytes allocated while the tree is built, per input byte, for both.
#include "yaml/cyamlemitter.h"
#include "yaml/cyamlparser.h"
#include "yaml/cyamlreceivers.h"
#include "yaml/cyamltestcontenthandler.h"

#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>

// Every allocation through operator new is counted, so that the peak of the
// bytes in use can be read around a piece of work. The engine's own buffers
// (a few tens of KB, from malloc) are not among them.
#include "allocation_counter.h"
#include "shortrun.h"

namespace {

using namespace velm;

const size_t INPUT_SIZE = velmbench::fullOrShort<size_t>(10 * 1024 * 1024, 64 * 1024);

// The text of the engine's parse benchmark: nested maps and sequences in
// block and flow style, block scalars, quoted scalars, and about one comment
// per five lines.
const std::string &testSpecification()
{
    static const std::string text = [] {
        std::string out = "# Test specification for the parse benchmark\ntests:\n";
        for (int k = 0; out.size() < INPUT_SIZE; k++) {
            std::string id = std::to_string(k);
            out += "- id: test_" + id + "   # generated\n";
            out += "  desc: |\n    Checks function number " + id +
                   " with a few values\n    and a second line of text.\n";
            out += "  func: [target_func_" + id + ", [1, 2, 3], rv]\n";
            out += "  # parameters of the call\n";
            out += "  params: {a: " + id + ", b: 'two', c: \"three\\tescaped\"}\n";
            out += "  assert:\n    expressions:\n    - rv == " + id + "\n    - \"x > 0\"\n";
            out += "  tags: [unit, fast]  # quick\n";
            out += "  stubs:\n    - func: stub_" + id + "\n      retVal: 0\n";
        }
        return out;
    }();
    return text;
}

CYAMLObjectSPtr parseTree(const std::string &text)
{
    std::shared_ptr<CYAMLReceiver> receiver = std::make_shared<CYAMLReceiver>();
    CYAMLTestContentHandler handler(receiver);
    CYAMLParser parser;
    parser.setContentHandler(&handler);
    parser.parseString(text);
    return receiver->getRoot();
}

std::string emitTree(const CYAMLObject &root)
{
    std::ostringstream out;
    CYAMLEmitter emitter(out);
    emitter.startStream();
    emitter.startDocument(true);
    emitter.write(root);
    emitter.endDocument(true);
    emitter.endStream();
    return out.str();
}

std::string emitYamlCpp(const YAML::Node &root)
{
    YAML::Emitter out;
    out << root;
    return out.c_str();
}

template <class Work>
double seconds(Work work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The peak of the bytes in use while the work runs, above what was in use
// before it.
template <class Work>
size_t peakOf(Work work)
{
    size_t before = g_inUse.load();
    g_peak = before;
    work();
    return g_peak.load() - before;
}

// yaml-cpp's peak and output size, measured once per process.
struct Reference {
    size_t peakBytes = 0;
    size_t outputBytes = 0;
};

const Reference &yamlCpp()
{
    static const Reference reference = [] {
        Reference r;
        const std::string &text = testSpecification();
        r.peakBytes = peakOf([&] {
            YAML::Node root = YAML::Load(text);
            r.outputBytes = emitYamlCpp(root).size();
        });
        return r;
    }();
    return reference;
}

// Each iteration times ours and yaml-cpp's back to back, so that both see
// the same load of the machine; the ratio compares the best of each.
void BM_TreeParse10MB(benchmark::State &state)
{
    const std::string &text = testSpecification();
    const Reference &reference = yamlCpp();
    double best = 1e30, bestYamlCpp = 1e30;
    for (auto _ : state) {
        CYAMLObjectSPtr root;
        best = std::min(best, seconds([&] { root = parseTree(text); }));
        benchmark::DoNotOptimize(root.get());
        state.PauseTiming();
        YAML::Node node;
        bestYamlCpp = std::min(bestYamlCpp, seconds([&] { node = YAML::Load(text); }));
        state.ResumeTiming();
    }
    size_t peak = peakOf([&] {
        CYAMLObjectSPtr root = parseTree(text);
        benchmark::DoNotOptimize(emitTree(*root).size());
    });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["input_bytes"] = static_cast<double>(text.size());
    state.counters["ratio_vs_yaml_cpp"] = bestYamlCpp / best;
    state.counters["peak_per_input_byte"] = static_cast<double>(peak) / text.size();
    state.counters["yaml_cpp_peak_per_input_byte"] =
        static_cast<double>(reference.peakBytes) / text.size();
}

void BM_TreeEmit10MB(benchmark::State &state)
{
    const std::string &text = testSpecification();
    const Reference &reference = yamlCpp();
    CYAMLObjectSPtr root = parseTree(text);
    YAML::Node node = YAML::Load(text);
    double best = 1e30, bestYamlCpp = 1e30;
    size_t output = 0;
    for (auto _ : state) {
        std::string out;
        best = std::min(best, seconds([&] { out = emitTree(*root); }));
        output = out.size();
        benchmark::DoNotOptimize(out.data());
        state.PauseTiming();
        bestYamlCpp = std::min(bestYamlCpp, seconds([&] { out = emitYamlCpp(node); }));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * output));
    state.counters["output_bytes"] = static_cast<double>(output);
    state.counters["yaml_cpp_output_bytes"] = static_cast<double>(reference.outputBytes);
    state.counters["ratio_vs_yaml_cpp"] = bestYamlCpp / best;
}

void BM_YamlCppLoad10MB(benchmark::State &state)
{
    const std::string &text = testSpecification();
    for (auto _ : state) {
        YAML::Node root = YAML::Load(text);
        benchmark::DoNotOptimize(root.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_YamlCppEmit10MB(benchmark::State &state)
{
    YAML::Node root = YAML::Load(testSpecification());
    size_t output = 0;
    for (auto _ : state) {
        std::string out = emitYamlCpp(root);
        output = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * output));
}

} // namespace

BENCHMARK(BM_TreeParse10MB)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(5));
BENCHMARK(BM_TreeEmit10MB)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(5));
BENCHMARK(BM_YamlCppLoad10MB)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(3));
BENCHMARK(BM_YamlCppEmit10MB)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(3));

BENCHMARK_MAIN();
