// A 5 MB file of test-specification records (a root with a list of a few
// thousand test cases, each with sub-records, sequences, maps, a list of
// stubs and comments) read into records and written back, side by side
// with reading the same text into the bare tree of YAML values and writing
// that. Counters: MB/s (input for reading, output for writing), the record
// layer's time over the bare tree's (goal: at most 1.5) and the peak of the
// bytes allocated while the records (or the tree) are built, per input byte.
#include "testspec/ctestbase.h"
#include "yaml/cyamlemitter.h"
#include "yaml/cyamlparser.h"
#include "yaml/cyamlreceivers.h"
#include "yaml/cyamltestcontenthandler.h"
#include "yaml/cyamlutil.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

#include "allocation_counter.h"
#include "shortrun.h"

namespace {

using namespace velm;

// One row of a record class's table: the id is the number the owner's factory receives as section,
// the key is the name in the YAML text, and the type decides whether the value is held as plain
// YAML or as sub-records.
struct SSection {
    int id;
    const char *key;
    CTestObject::ETestObjType type;
};

// One record class per table; the sub-record and list classes are given
// by the owner's factory.
template <int Tag>
class CBenchRecord : public CTestBase {
public:
    typedef std::function<CTestBaseSPtr(int, const CTestBaseSPtr &)> Factory;
    explicit CBenchRecord(const CTestBaseSPtr &parent)
        : CTestBase(parent, s_tables)
    {
    }
    // Before the first record, on one thread.
    static void define(std::initializer_list<SSection> sections, Factory factory)
    {
        // The lambda holds the section list by reference, and that list ends with the call to
        // define, so the lambda must not be kept beyond it.
        s_tables = makeTables([&sections](SClassTables &tables) {
            for (const SSection &s : sections) {
                tables.keys.emplace(s.id, CYAMLScalar(s.key));
                tables.types[s.id] = s.type;
            }
        });
        s_factory = factory;
    }
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override
    {
        return std::make_shared<CBenchRecord>(parent);
    }
    CTestBaseSPtr createTestBase(int section, size_t) const override
    {
        // This method is const, so shared_from_this gives a pointer to const, while the factory
        // takes a parent that can be changed; hence the cast. The record must already be owned by
        // a shared_ptr, which is why records here are created with make_shared.
        return s_factory(section, std::const_pointer_cast<CTestBase>(shared_from_this()));
    }

private:
    // Each Tag has its own pair of statics, so defining CStub leaves the tables of CCase alone.
    static SClassTables s_tables;
    static Factory s_factory;
};
template <int Tag> CTestBase::SClassTables CBenchRecord<Tag>::s_tables;
template <int Tag> typename CBenchRecord<Tag>::Factory CBenchRecord<Tag>::s_factory;

typedef CBenchRecord<0> CFile;
typedef CBenchRecord<1> CCase;
typedef CBenchRecord<2> CAssert;
typedef CBenchRecord<3> CStub;

// Both record benchmarks call this, in whichever order they run; the flag makes the second call
// return at once. It is a plain bool without a lock, so the calls must stay on one thread.
void defineClasses()
{
    static bool defined = false;
    if (defined)
        return;
    defined = true;
    using T = CTestObject;
    CFile::define({{0, "tests", T::ETestBaseList}},
                  [](int, const CTestBaseSPtr &p) { return std::make_shared<CCase>(p); });
    CCase::define({{0, "id", T::EYAMLScalar},
                   {1, "desc", T::EYAMLScalar},
                   {2, "func", T::EYAMLSeqence},
                   {3, "params", T::EYAMLMap},
                   {4, "assert", T::ETestBase},
                   {5, "tags", T::EYAMLSeqence},
                   {6, "stubs", T::ETestBaseList}},
                  [](int section, const CTestBaseSPtr &p) -> CTestBaseSPtr {
                      // Of the sections above, just 4 (assert) and 6 (stubs) hold sub-records, so
                      // whatever is not 4 becomes a stub. A new sub-record section in the table
                      // needs its own branch here.
                      if (section == 4)
                          return std::make_shared<CAssert>(p);
                      return std::make_shared<CStub>(p);
                  });
    CAssert::define({{0, "expressions", T::EYAMLSeqence}},
                    [](int, const CTestBaseSPtr &) -> CTestBaseSPtr {
                        // The table has no sub-record section, so a call to this factory means
                        // that table and factory disagree; the throw makes that visible.
                        throw std::logic_error("no sub-records");
                    });
    CStub::define({{0, "func", T::EYAMLScalar}, {1, "retVal", T::EYAMLScalar}},
                  [](int, const CTestBaseSPtr &) -> CTestBaseSPtr {
                      throw std::logic_error("no sub-records");
                  });
}

const size_t INPUT_SIZE = velmbench::fullOrShort<size_t>(5 * 1024 * 1024, 64 * 1024);

// In the records' own layout (sections in id order), so that the text
// written back has the same shape and size.
const std::string &testFile()
{
    static const std::string text = [] {
        std::string out = "tests:\n";
        // The size is tested before a case is added, so the text ends with a whole case and is at
        // least INPUT_SIZE long, over it by less than one case.
        for (int k = 0; out.size() < INPUT_SIZE; k++) {
            std::string id = std::to_string(k);
            out += "# test case " + id + "\n";
            out += "- id: test_" + id + " # generated\n";
            out += "  desc: |\n    Checks function number " + id +
                   " with a few values\n    and a second line of text.\n";
            // func is a sequence of scalars in this record kind: no nesting.
            out += "  func: [target_func_" + id + ", 1, 2, 3, rv]\n";
            out += "  # parameters of the call\n";
            // Plain, single-quoted and double-quoted values side by side. The doubled backslash
            // leaves a backslash and a t in the YAML text, so reading has to decode an escape. As
            // the write benchmark compares whole texts, quoting styles and escapes must survive
            // the round trip.
            out += "  params: {a: " + id + ", b: 'two', c: \"three\\tescaped\"}\n";
            out += "  assert:\n    expressions:\n    - rv == " + id + " # the result\n    - \"x > 0\"\n";
            out += "  tags: [unit, fast]\n";
            out += "  stubs:\n  - func: stub_" + id + "\n    retVal: 0\n";
        }
        return out;
    }();
    return text;
}

// The root has no parent and is filled in place by the parse; defineClasses must have run before.
CTestBaseSPtr readRecords(const std::string &text)
{
    CTestBaseSPtr root = std::make_shared<CFile>(CTestBaseSPtr());
    CYAMLUtil::parseTestBase(text, root);
    return root;
}

CYAMLObjectSPtr readTree(const std::string &text)
{
    std::shared_ptr<CYAMLReceiver> receiver = std::make_shared<CYAMLReceiver>();
    CYAMLUtil::parseYAMLString(receiver, text);
    return receiver->getRoot();
}

// The text is taken after the stream has been ended, so that it holds the complete document.
std::string writeTree(const CYAMLObject &root)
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

// Wall time of one call. Whatever the work creates and drops inside itself is timed too; a result
// assigned to a variable outside is released after the clock has stopped.
template <class Work>
double seconds(Work work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The peak is reset to the bytes already in use, so the result is the growth alone: with 10 MB in
// use before and a peak of 45 MB, it is 35 MB. Input text and other live data thus do not count.
template <class Work>
size_t peakOf(Work work)
{
    size_t before = g_inUse.load();
    g_peak = before;
    work();
    return g_peak.load() - before;
}

struct STree {
    // The times start far above any real measurement, so the first round always replaces them.
    double readSeconds = 1e30;
    double writeSeconds = 1e30;
    size_t peakBytes = 0;
};

// The bare tree's times (best of three) and peak, once per process.
const STree &bareTree()
{
    static const STree tree = [] {
        STree t;
        const std::string &text = testFile();
        for (int k = 0; k < 3; ++k) {
            // Declared inside the loop, so each round reads into an empty pointer and the old tree
            // is released outside both timings.
            CYAMLObjectSPtr root;
            t.readSeconds = std::min(t.readSeconds, seconds([&] { root = readTree(text); }));
            t.writeSeconds = std::min(t.writeSeconds, seconds([&] { writeTree(*root); }));
        }
        // A separate read, so that the trees of the timed rounds are already gone.
        t.peakBytes = peakOf([&] { benchmark::DoNotOptimize(readTree(text).get()); });
        return t;
    }();
    return tree;
}

void BM_RecordsRead5MB(benchmark::State &state)
{
    defineClasses();
    const std::string &text = testFile();
    // Fetched before the loop, so that the first use, which measures the tree, stays out of this
    // benchmark's own time.
    const STree &tree = bareTree();
    double best = 1e30;
    for (auto _ : state) {
        CTestBaseSPtr root;
        // Timed apart from the benchmark's clock, which also covers releasing the records at the
        // end of each iteration. The ratio compares best times on both sides, without that
        // release.
        best = std::min(best, seconds([&] { root = readRecords(text); }));
        benchmark::DoNotOptimize(root.get());
    }
    size_t peak = peakOf([&] { benchmark::DoNotOptimize(readRecords(text).get()); });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["input_bytes"] = static_cast<double>(text.size());
    state.counters["time_vs_bare_tree"] = best / tree.readSeconds;
    state.counters["peak_per_input_byte"] = static_cast<double>(peak) / text.size();
    state.counters["tree_peak_per_input_byte"] = static_cast<double>(tree.peakBytes) / text.size();
}

void BM_RecordsWrite5MB(benchmark::State &state)
{
    defineClasses();
    const std::string &text = testFile();
    const STree &tree = bareTree();
    CTestBaseSPtr root = readRecords(text);
    double best = 1e30;
    size_t output = 0;
    for (auto _ : state) {
        std::string out;
        best = std::min(best, seconds([&] { out = root->toString(); }));
        output = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    // One more write, outside the timed loop, compared byte for byte: a lost comment, changed
    // quoting or reordered section fails the benchmark.
    if (root->toString() != text)
        state.SkipWithError("the records were not written back as read");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * output));
    state.counters["output_bytes"] = static_cast<double>(output);
    // A best write of 60 ms against 50 ms for the tree gives 1.2, within the goal of 1.5.
    state.counters["time_vs_bare_tree"] = best / tree.writeSeconds;
}

// Gives throughput alone; the ratios above use the times from bareTree. The tree is a temporary,
// so its release is part of each iteration.
void BM_BareTreeRead5MB(benchmark::State &state)
{
    const std::string &text = testFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(readTree(text).get());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_BareTreeWrite5MB(benchmark::State &state)
{
    // The tree is read once before the loop, so that the iterations time the writing alone.
    CYAMLObjectSPtr root = readTree(testFile());
    size_t output = 0;
    for (auto _ : state) {
        std::string out = writeTree(*root);
        output = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * output));
}

} // namespace

BENCHMARK(BM_RecordsRead5MB)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(5));
BENCHMARK(BM_RecordsWrite5MB)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(5));
BENCHMARK(BM_BareTreeRead5MB)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(5));
BENCHMARK(BM_BareTreeWrite5MB)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(5));

BENCHMARK_MAIN();
