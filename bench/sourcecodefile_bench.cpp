// Test specifications in C source comments: load and save of a 50 000-line
// C file with 2 000 test comments of one to five tests each, a third of them
// linked to a test of the comment before by base ID, and the bench
// configuration in a comment at the top. Goal: under 0.5 s for each. A
// second save of the unchanged bench must write the same bytes as the
// first. Reference: copying the file's bytes through a temporary file, the
// floor of any rewrite. Each is timed against the reference by CPU time of
// this thread, the two run in turns, the release of the loaded bench
// included; the goal's seconds are of that CPU time.
#include "results/csourcecodefile.h"
#include "results/ctestbench.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "cputime.h"
#include "runfolder.h"
#include "shortrun.h"

using namespace velm;

namespace {

const int LINE_COUNT = velmbench::fullOrShort(50000, 2500);
const int COMMENT_COUNT = velmbench::fullOrShort(2000, 100);

std::string buildSource()
{
    std::string text = "/*~\n  env:\n    version: 9.12.288\n  testFilters:\n  - filterId: quick\n"
                       "    includedIds: [t1.*]\n */\n";
    int lines = 7;
    int commentLines = 0;
    for (int c = 0; c < COMMENT_COUNT; ++c) {
        const int tests = c % 5 + 1;
        commentLines += 2 + tests * 4 + (tests - 1) + (c % 3 == 1 ? 1 : 0);
    }
    const int codePerComment = (LINE_COUNT - lines - commentLines) / COMMENT_COUNT;
    for (int c = 0; c < COMMENT_COUNT; ++c) {
        for (int k = 0; k < codePerComment; ++k) {
            text += k == 0 ? "int f" + std::to_string(c) + "(int a, int b)\n"
                           : "    a = a + b * " + std::to_string(k) + ";\n";
            ++lines;
        }
        text += "/*#\n";
        const int tests = c % 5 + 1;
        for (int t = 0; t < tests; ++t) {
            if (t > 0)
                text += "\n";
            const std::string id = "t" + std::to_string(c) + "_" + std::to_string(t);
            text += "  - id: " + id + "\n";
            // A third of the comments continue a test of the one before.
            if (t == 0 && c % 3 == 1)
                text += "    baseId: t" + std::to_string(c - 1) + "_0\n";
            text += "    func: [f" + std::to_string(c) + ", [" + std::to_string(t) + ", 2], rv]\n";
            text += "    assert:\n      expressions: [rv == " + std::to_string(t + 2) + "]\n";
        }
        text += " */\n";
        lines += 2 + tests * 4 + (tests - 1) + (c % 3 == 1 ? 1 : 0);
    }
    while (lines < LINE_COUNT) {
        text += "/* end */\n";
        ++lines;
    }
    return text;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct SFiles {
    std::string source;
    std::string target;
    std::string text;
};

const SFiles &files()
{
    static const SFiles made = [] {
        SFiles f;
        f.text = buildSource();
        const std::string base = velmbench::runFile("srcbench");
        f.source = base + ".c";
        f.target = base + "_out.c";
        std::ofstream(f.source, std::ios::binary) << f.text;
        return f;
    }();
    return made;
}

void copyThroughTemporary(const SFiles &f, const std::string &target)
{
    const std::string bytes = readFile(f.source);
    const std::string temporary = target + ".tmp";
    std::ofstream(temporary, std::ios::binary) << bytes;
    std::rename(temporary.c_str(), target.c_str());
}

void reportAgainstCopy(benchmark::State &state, const velmbench::SCpuRatio &sums)
{
    velmbench::reportRatio(state, sums, "copy");
    if (sums.rounds > 0) {
        velmbench::reportGoal(state, "seconds", sums.measured / sums.rounds, 0.5);
    }
}

void BM_LoadSourceFile(benchmark::State &state)
{
    const SFiles &f = files();
    const std::string copy = f.target + ".copy";
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state,
        [&] {
            CSourceCodeFile file;
            CTestBenchSPtr bench = file.load(f.source);
            benchmark::DoNotOptimize(bench);
        },
        [&] { copyThroughTemporary(f, copy); });
    std::remove(copy.c_str());
    reportAgainstCopy(state, sums);
    state.counters["lines"] = static_cast<double>(std::count(f.text.begin(), f.text.end(), '\n'));
    state.counters["comments"] = COMMENT_COUNT;
}
BENCHMARK(BM_LoadSourceFile)->Unit(benchmark::kMillisecond);

void BM_SaveSourceFile(benchmark::State &state)
{
    const SFiles &f = files();
    const std::string copy = f.target + ".copy";
    CSourceCodeFile file;
    CTestBenchSPtr bench = file.load(f.source);
    file.saveAs(f.target, bench, true);
    const std::string first = readFile(f.target);
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state, [&] { file.saveAs(f.target, bench, true); }, [&] { copyThroughTemporary(f, copy); });
    std::remove(copy.c_str());
    if (readFile(f.target) != first) {
        state.SkipWithError("a second unchanged save wrote other bytes");
        return;
    }
    reportAgainstCopy(state, sums);
    state.counters["sameBytes"] = readFile(f.target) == first ? 1 : 0;
    state.counters["sameAsSource"] = first == f.text ? 1 : 0;
}
BENCHMARK(BM_SaveSourceFile)->Unit(benchmark::kMillisecond)->Iterations(velmbench::rounds(2));

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(files().source.c_str());
    std::remove(files().target.c_str());
    return 0;
}
