// Parse speed of the YAML event engine on a ~10 MB test-specification-like
// text, against yaml-cpp's event interface on the same text in the same
// process. Counters: MB/s (bytes_per_second), the ratio of yaml-cpp's time to
// the engine's (above 1: the engine is faster), and the engine's peak memory
// (the capacity of all its buffers, stacks and queues), which must stay far
// below the input size. The ratio compares like with like: the mean time per
// parse of the two benchmarks of this run, which are the two time columns.
// VELM_BENCH_YAML_BYTES sets another input size (tests use a small one).
#include "yaml/engine/velm_yaml_engine.h"

#include <benchmark/benchmark.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "shortrun.h"

using namespace velm::yaml;

namespace {

size_t inputSize()
{
    const char *requested = std::getenv("VELM_BENCH_YAML_BYTES");
    if (requested != nullptr && std::atol(requested) > 0)
        return static_cast<size_t>(std::atol(requested));
    return velmbench::fullOrShort<size_t>(10 * 1024 * 1024, 64 * 1024);
}

// Nested maps and sequences in block and flow style, block scalars, quoted
// scalars, and about one comment per five lines.
const std::string &testSpecification()
{
    static const std::string text = [] {
        std::string out = "# Test specification for the parse benchmark\ntests:\n";
        const size_t size = inputSize();
        for (int k = 0; out.size() < size; k++) {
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

struct MemoryInput {
    const std::string *text;
    size_t position;
};

int readMemory(void *data, unsigned char *buffer, uint32_t size, uint32_t *sizeRead)
{
    MemoryInput *input = static_cast<MemoryInput *>(data);
    size_t count = std::min(static_cast<size_t>(size), input->text->size() - input->position);
    std::memcpy(buffer, input->text->data() + input->position, count);
    input->position += count;
    *sizeRead = static_cast<uint32_t>(count);
    return 1;
}

template <typename Record>
size_t capacity(const Record &record)
{
    return static_cast<size_t>(reinterpret_cast<const char *>(record.end) -
                               reinterpret_cast<const char *>(record.start));
}

size_t engineFootprint(const yaml_parser_t &parser)
{
    return capacity(parser.buffer) + capacity(parser.raw_buffer) + capacity(parser.tokens) +
           capacity(parser.indents) + capacity(parser.simple_keys) + capacity(parser.states) +
           capacity(parser.marks) + capacity(parser.tag_directives) +
           capacity(parser.new_line_comment) + capacity(parser.end_of_line_comment) +
           capacity(parser.end_of_line_comment_marks) + capacity(parser.new_line_comment_marks);
}

// Parses the whole text; returns the number of events and the peak footprint.
size_t parseWithEngine(const std::string &text, size_t &peak)
{
    MemoryInput input{&text, 0};
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser))
        return 0;
    yaml_parser_set_input(&parser, readMemory, &input);
    size_t events = 0;
    peak = 0;
    while (true) {
        yaml_event_t event;
        if (!yaml_parser_parse(&parser, &event)) {
            yaml_event_delete(&event);
            events = 0;
            break;
        }
        yaml_event_type_t type = event.type;
        yaml_event_delete(&event);
        events++;
        if ((events & 1023) == 0)
            peak = std::max(peak, engineFootprint(parser));
        if (type == YAML_STREAM_END_EVENT || type == YAML_NO_EVENT)
            break;
    }
    peak = std::max(peak, engineFootprint(parser));
    yaml_parser_delete(&parser);
    return events;
}

class CountingHandler : public YAML::EventHandler {
public:
    size_t events = 0;
    void OnDocumentStart(const YAML::Mark &) override { events++; }
    void OnDocumentEnd() override { events++; }
    void OnNull(const YAML::Mark &, YAML::anchor_t) override { events++; }
    void OnAlias(const YAML::Mark &, YAML::anchor_t) override { events++; }
    void OnScalar(const YAML::Mark &, const std::string &, YAML::anchor_t,
                  const std::string &) override
    {
        events++;
    }
    void OnSequenceStart(const YAML::Mark &, const std::string &, YAML::anchor_t,
                         YAML::EmitterStyle::value) override
    {
        events++;
    }
    void OnSequenceEnd() override { events++; }
    void OnMapStart(const YAML::Mark &, const std::string &, YAML::anchor_t,
                    YAML::EmitterStyle::value) override
    {
        events++;
    }
    void OnMapEnd() override { events++; }
};

size_t parseWithYamlCpp(const std::string &text)
{
    std::istringstream in(text);
    YAML::Parser parser(in);
    CountingHandler handler;
    while (parser.HandleNextDocument(handler)) {
    }
    return handler.events;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The mean time of one yaml-cpp parse in the last run of its benchmark, which
// runs first; 0 when it did not run (a filter left it out).
double g_yamlCppMeanSeconds = 0;

void BM_YamlCppParse10MB(benchmark::State &state)
{
    const std::string &text = testSpecification();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseWithYamlCpp(text));
    g_yamlCppMeanSeconds = secondsSince(start) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_EngineParse10MB(benchmark::State &state)
{
    const std::string &text = testSpecification();
    size_t peak = 0;
    size_t events = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        events = parseWithEngine(text, peak);
        benchmark::DoNotOptimize(events);
    }
    const double iterations = static_cast<double>(state.iterations());
    const double engineMeanSeconds = secondsSince(start) / iterations;
    if (!events)
        state.SkipWithError("the engine rejected the benchmark text");
    double yamlCppMeanSeconds = g_yamlCppMeanSeconds;
    if (yamlCppMeanSeconds <= 0) {
        // Measured the same way: as many parses in a row.
        const auto referenceStart = std::chrono::steady_clock::now();
        for (int64_t k = 0; k < state.iterations(); k++)
            benchmark::DoNotOptimize(parseWithYamlCpp(text));
        yamlCppMeanSeconds = secondsSince(referenceStart) / iterations;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["input_bytes"] = static_cast<double>(text.size());
    state.counters["events"] = static_cast<double>(events);
    state.counters["peak_engine_bytes"] = static_cast<double>(peak);
    state.counters["engine_ms"] = engineMeanSeconds * 1000;
    state.counters["yaml_cpp_ms"] = yamlCppMeanSeconds * 1000;
    state.counters["ratio_vs_yaml_cpp"] = yamlCppMeanSeconds / engineMeanSeconds;
}

} // namespace

BENCHMARK(BM_YamlCppParse10MB)->Unit(benchmark::kMillisecond)->MinTime(velmbench::minTime(2.0));
BENCHMARK(BM_EngineParse10MB)->Unit(benchmark::kMillisecond)->MinTime(velmbench::minTime(2.0));

BENCHMARK_MAIN();
