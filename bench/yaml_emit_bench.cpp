// Emit speed of the YAML event engine: the events (with their comments) of a
// ~10 MB test-specification-like text are written back to text, against
// yaml-cpp's YAML::Emitter writing the same structure with the same comments
// in the same process. Counters: MB/s of output (bytes_per_second) and the
// ratio of yaml-cpp's time to the engine's (above 1: the engine is faster).
#include "../tests/yaml/emit_support.h"

#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "shortrun.h"

using namespace velm::yaml;
using namespace velm::yaml::emitsupport;

namespace {

// A threshold rather than an exact length: the generator stops after the first entry that reaches
// it, so the text runs over by less than one entry. The 10MB in the benchmark names fits the first
// value only; the other is 64 KB.
const size_t INPUT_SIZE = velmbench::fullOrShort<size_t>(10 * 1024 * 1024, 64 * 1024);

// Nested block mappings and sequences, flow sequences and mappings, quoted
// and block scalars, and one comment per five lines.
std::string testSpecification()
{
    std::string out = "# generated test specification\ntests:\n";
    // The size is tested between entries, so the text ends with a whole entry and never in the
    // middle of a construct.
    for (int k = 0; out.size() < INPUT_SIZE; ++k) {
        std::string id = std::to_string(k);
        out += "- id: test_" + id + "  # generated\n";
        out += "  func: [target_" + id + ", [1, 2, 3], rv]\n";
        out += "  desc: |\n    Checks function " + id + "\n    with a second line.\n";
        // The doubled backslash leaves \t as two characters in the YAML text, so the double-quoted
        // scalar holds an escape to decode.
        out += "  params: {a: " + id + ", b: 'two', c: \"three\\tescaped\"}\n";
        out += "  # assertions follow\n";
        out += "  assert:\n  - rv == " + id + "\n  - x > 0\n";
        out += "  stubs:\n    stub_" + id + ":\n      retVal: 0  # default\n";
    }
    return out;
}

// The events of the text, parsed once, comments on their scalars.
const EventList &testEvents()
{
    static EventList events;
    // The static initialiser runs the lambda once per process, and both benchmarks share the
    // result. A failed parse leaves the list empty, which callers must check for.
    static const bool loaded = [] {
        if (!parseEvents(testSpecification(), &events))
            events.clear();
        // emitWithYamlCpp reads comments from scalar events only; a comment left on another event
        // would be missing from its output.
        moveCommentsToScalars(&events);
        return true;
    }();
    (void)loaded;
    return events;
}

size_t emitWithEngine(const EventList &events)
{
    // The result text is built and freed inside this call, so a timed call includes both. A
    // refusal gives 0, which the benchmark reports as an error.
    EmitResult result = emitEvents(events);
    return result.ok ? result.text.size() : 0;
}

std::string text(const yaml_char_t *value)
{
    return value ? std::string(reinterpret_cast<const char *>(value)) : std::string();
}

// A comment text without its blanks and number sign, as yaml-cpp takes it.
std::string commentBody(const yaml_comment_t &comment)
{
    std::string body = commentString(comment);
    size_t start = body.find('#');
    // An empty result means no comment, and the caller then sends none.
    if (start == std::string::npos)
        return std::string();
    // Cuts through the first number sign, then trims the end only: "# generated\n" becomes "
    // generated", with its leading blank.
    body = body.substr(start + 1);
    while (!body.empty() && (body.back() == '\n' || body.back() == ' '))
        body.pop_back();
    return body;
}

// Anchor and tag apply to the node that follows, so this must run before the scalar, BeginSeq or
// BeginMap is sent.
void propertiesToYamlCpp(YAML::Emitter &out, const yaml_char_t *anchor, const yaml_char_t *tag)
{
    if (anchor)
        out << YAML::Anchor(text(anchor));
    if (tag)
        out << YAML::VerbatimTag(text(tag));
}

size_t emitWithYamlCpp(const EventList &events)
{
    YAML::Emitter out;
    // Keys and values need no marks of their own: inside a map yaml-cpp takes the nodes
    // alternately as key and value.
    for (const yaml_event_t &event : events.events()) {
        switch (event.type) {
        case YAML_DOCUMENT_START_EVENT:
            out << YAML::BeginDoc;
            break;
        case YAML_DOCUMENT_END_EVENT:
            out << YAML::EndDoc;
            break;
        case YAML_ALIAS_EVENT:
            out << YAML::Alias(text(event.data.alias.anchor));
            break;
        case YAML_SCALAR_EVENT: {
            std::string before = commentBody(event.new_line_comment);
            if (!before.empty())
                out << YAML::Comment(before);
            propertiesToYamlCpp(out, event.data.scalar.anchor, event.data.scalar.tag);
            // The length is passed so that a NUL inside the value does not cut it short. The
            // scalar's style is not passed on, so yaml-cpp picks the quoting and its output size
            // can differ from the engine's.
            out << std::string(reinterpret_cast<const char *>(event.data.scalar.value),
                               event.data.scalar.length);
            std::string after = commentBody(event.end_of_line_comment);
            if (!after.empty())
                out << YAML::Comment(after);
            break;
        }
        case YAML_SEQUENCE_START_EVENT:
            propertiesToYamlCpp(out, event.data.sequence_start.anchor, event.data.sequence_start.tag);
            // Flow holds for the next sequence only and has to precede BeginSeq; without it the
            // sequence would come out in block style.
            if (event.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE)
                out << YAML::Flow;
            out << YAML::BeginSeq;
            break;
        case YAML_SEQUENCE_END_EVENT:
            out << YAML::EndSeq;
            break;
        case YAML_MAPPING_START_EVENT:
            propertiesToYamlCpp(out, event.data.mapping_start.anchor, event.data.mapping_start.tag);
            if (event.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE)
                out << YAML::Flow;
            out << YAML::BeginMap;
            break;
        case YAML_MAPPING_END_EVENT:
            out << YAML::EndMap;
            break;
        // Stream start and end arrive here; the emitter has no counterpart to send.
        default:
            break;
        }
    }
    return out.good() ? out.size() : 0;
}

// yaml-cpp's time for the events, best of three, measured once per process.
double yamlCppSeconds()
{
    static const double seconds = [] {
        double best = 1e30;
        for (int k = 0; k < 3; ++k) {
            auto start = std::chrono::steady_clock::now();
            // BM_EngineEmit10MB has already called testEvents, so no round includes the parsing.
            benchmark::DoNotOptimize(emitWithYamlCpp(testEvents()));
            best = std::min(best, std::chrono::duration<double>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
        }
        return best;
    }();
    return seconds;
}

void BM_EngineEmit10MB(benchmark::State &state)
{
    const EventList &events = testEvents();
    if (!events.size()) {
        state.SkipWithError("the engine rejected the benchmark text");
        return;
    }
    // Taken before the loop, so that yaml-cpp's three rounds stay out of the engine's reported
    // time.
    double referenceSeconds = yamlCppSeconds();
    double bestSeconds = 1e30;
    size_t written = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        written = emitWithEngine(events);
        // Timed by hand because the library reports a mean, while the reference is a best time;
        // the ratio must compare best with best.
        bestSeconds = std::min(
            bestSeconds,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(written);
    }
    if (!written)
        state.SkipWithError("the engine refused the benchmark events");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
    state.counters["output_bytes"] = static_cast<double>(written);
    state.counters["events"] = static_cast<double>(events.size());
    // For example, 0.3 s for yaml-cpp against 0.1 s for the engine gives 3.
    state.counters["ratio_vs_yaml_cpp"] = referenceSeconds / bestSeconds;
}

void BM_YamlCppEmit10MB(benchmark::State &state)
{
    const EventList &events = testEvents();
    // The library may call this function several times while it settles the iteration count; the
    // static spares a further untimed emit each time. Zero also covers an empty event list.
    static const size_t written = emitWithYamlCpp(events);
    if (!written) {
        state.SkipWithError("yaml-cpp refused the benchmark events");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(emitWithYamlCpp(events));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
}

} // namespace

BENCHMARK(BM_EngineEmit10MB)->Unit(benchmark::kMillisecond)->MinTime(velmbench::minTime(2.0));
BENCHMARK(BM_YamlCppEmit10MB)->Unit(benchmark::kMillisecond)->MinTime(velmbench::minTime(2.0));
BENCHMARK_MAIN();
