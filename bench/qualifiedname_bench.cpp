// Splitting qualified symbol names: typical names (a plain symbol, a symbol
// with module and download file, a function with a signature, a local of a
// scope function) against building the same names, and a 100 000-character
// name, which is refused by its length at once instead of overflowing the
// stack of the recursive regular-expression engine. BM_ParseVsBuildTypicalNames
// prints the ratio by CPU time of this thread, batches of both run in turns.
#include "core/cutil.h"
#include "core/iexception.h"

#include <benchmark/benchmark.h>

#include "cputime.h"

#include <string>
#include <vector>

using velm::CUtil;

namespace {

const std::vector<std::string> &typicalNames()
{
    static const std::vector<std::string> names = {
        "counter",
        "\"main.c#\"counter,,app.elf",
        "\"src\\drivers\\adc.c\"#readChannel(int, unsigned char*),,boot.elf",
        "\"m.c#f(int)##local\"",
        "ns::Cls::operator=(const Cls&)",
    };
    return names;
}

void BM_ParseTypicalNames(benchmark::State &state)
{
    std::string module, symbol, signature, downloadFile;
    for (auto _ : state) {
        for (const std::string &name : typicalNames()) {
            CUtil::parseQualifiedFuncName(name, module, symbol, signature, downloadFile);
            benchmark::DoNotOptimize(symbol.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(typicalNames().size()));
}
BENCHMARK(BM_ParseTypicalNames);

// Reference: building names of the same size.
void BM_BuildTypicalNames(benchmark::State &state)
{
    for (auto _ : state) {
        for (const std::string &name : typicalNames()) {
            std::string built = CUtil::getQualifiedName("src\\main.c", name, "app.elf");
            benchmark::DoNotOptimize(built.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(typicalNames().size()));
}
BENCHMARK(BM_BuildTypicalNames);

const int BATCH = 1000;

void BM_ParseVsBuildTypicalNames(benchmark::State &state)
{
    std::string module, symbol, signature, downloadFile;
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state,
        [&] {
            for (int i = 0; i < BATCH; ++i) {
                for (const std::string &name : typicalNames()) {
                    CUtil::parseQualifiedFuncName(name, module, symbol, signature, downloadFile);
                    benchmark::DoNotOptimize(symbol.data());
                }
            }
        },
        [&] {
            for (int i = 0; i < BATCH; ++i) {
                for (const std::string &name : typicalNames()) {
                    std::string built = CUtil::getQualifiedName("src\\main.c", name, "app.elf");
                    benchmark::DoNotOptimize(built.data());
                }
            }
        });
    velmbench::reportRatio(state, sums, "build");
}
BENCHMARK(BM_ParseVsBuildTypicalNames)->Unit(benchmark::kMillisecond);

void BM_ParseLongestAcceptedName(benchmark::State &state)
{
    const std::string prefix = "\"big.cpp#\"tmpl(";
    const std::string suffix = "),,a.elf";
    const std::string name = prefix + std::string(2048 - prefix.size() - suffix.size(), 'T') + suffix;
    std::string module, symbol, signature, downloadFile;
    for (auto _ : state) {
        CUtil::parseQualifiedFuncName(name, module, symbol, signature, downloadFile);
        benchmark::DoNotOptimize(signature.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(name.size()));
}
BENCHMARK(BM_ParseLongestAcceptedName);

void BM_Parse100000CharacterName(benchmark::State &state)
{
    const std::string name = "\"main.c#\"" + std::string(100000, 'a');
    std::string module, symbol, signature, downloadFile;
    int64_t refused = 0;
    for (auto _ : state) {
        try {
            CUtil::parseQualifiedFuncName(name, module, symbol, signature, downloadFile);
        } catch (const velm::IllegalArgumentException &) {
            ++refused;
        }
    }
    state.counters["refused"] = static_cast<double>(refused);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(name.size()));
}
BENCHMARK(BM_Parse100000CharacterName);

}  // namespace

BENCHMARK_MAIN();
