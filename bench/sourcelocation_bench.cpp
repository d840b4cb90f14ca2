// getSourceLocation to the last line of a 100 000-line source file: the
// plain search against a line-by-line read of the same file with
// std::getline (the reference: the plain search should stay within twice
// its time), and the regular-expression search (goal: under 0.3 s). Each
// search runs in turns with the reference and is timed by CPU time of this
// thread (the simulator starts no threads); the goal's seconds are of that
// CPU time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "controllers/caddresscontroller.h"
#include "cputime.h"
#include "simconnection.h"
#include "shortrun.h"

namespace {

const int LINES = velmbench::fullOrShort(100000, 2000);
const char PROGRAM[] = "int main(void)\n{\n    return 0;\n}\n";

// A source of LINES lines whose last one alone holds the marker.
class SourceFile {
public:
    SourceFile()
    {
        char folder[] = "/tmp/velm-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_strFolder = folder;
        m_strPath = m_strFolder + "/long.c";
        std::ofstream out(m_strPath);
        for (int i = 1; i < LINES; ++i) {
            out << "    value_" << i << " = value_" << (i - 1) << " + " << (i % 97) << "; // step " << i << "\n";
        }
        out << "    total = value_0; // TID: last\n";
    }
    ~SourceFile()
    {
        std::remove(m_strPath.c_str());
        rmdir(m_strFolder.c_str());
    }
    const std::string &path() const { return m_strPath; }

private:
    std::string m_strFolder;
    std::string m_strPath;
};

struct Setup {
    Setup() : connection("sourcelocation_bench.xjrf", PROGRAM), controller(connection.manager) {}
    SourceFile file;
    velm_bench::SimConnection connection;
    velm::CAddressController controller;
};

Setup &setup()
{
    static Setup shared;
    return shared;
}

// The reference: the file read line by line.
void readLines(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
    }
    benchmark::DoNotOptimize(count);
}

// A search in turns with the reference; a goal of at most maxRatio times
// the reference and of at most maxSeconds, where they are given.
void search(benchmark::State &state, velm::CLineDescription::EMatchingType matching, const char *pattern,
            const std::string &id, double maxRatio, double maxSeconds)
{
    Setup &s = setup();
    const velm::CLineDescriptionSPtr description = std::make_shared<velm::CLineDescription>(
        velm::CLineDescription::E_RESOURCE_FILE, s.file.path(), 0, true, 0, velm::CLineDescription::E_SEARCH_ANY,
        matching, pattern, 0);
    bool isFound = true;
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state,
        [&] {
            const velm::CLineLocation found = s.controller.getSourceLocation(description, id);
            isFound = isFound && found.getLineNumber() == static_cast<DWORD>(LINES);
        },
        [&] { readLines(s.file.path()); });
    if (!isFound) {
        state.SkipWithError("the search found another line");
        return;
    }
    if (maxRatio > 0) {
        velmbench::reportRatio(state, sums, "line_read", maxRatio);
    } else {
        velmbench::reportRatio(state, sums, "line_read");
    }
    if (maxSeconds > 0 && sums.rounds > 0) {
        velmbench::reportGoal(state, "seconds", sums.measured / sums.rounds, maxSeconds);
    }
    state.counters["lines"] = LINES;
}

void BM_LineByLineRead(benchmark::State &state)
{
    Setup &s = setup();
    for (auto _ : state) {
        readLines(s.file.path());
    }
    state.counters["lines"] = LINES;
}
BENCHMARK(BM_LineByLineRead)->Unit(benchmark::kMillisecond);

void BM_PlainSearch(benchmark::State &state)
{
    search(state, velm::CLineDescription::E_MATCH_PLAIN, "total = value_0;", "", 2.0, 0);
}
BENCHMARK(BM_PlainSearch)->Unit(benchmark::kMillisecond);

void BM_TestPointIdSearch(benchmark::State &state)
{
    search(state, velm::CLineDescription::E_MATCH_TEST_POINT_ID, "", "last", 0, 0);
}
BENCHMARK(BM_TestPointIdSearch)->Unit(benchmark::kMillisecond);

void BM_RegExSearch(benchmark::State &state)
{
    search(state, velm::CLineDescription::E_MATCH_REG_EX, "total = value_[0-9]+;", "", 0, 0.3);
}
BENCHMARK(BM_RegExSearch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
