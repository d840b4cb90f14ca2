// Finding the index of an address in a partition's instruction list: a
// list of 131 072 instructions of 8 bytes (the whole code region of the
// simulated target), looked up at the starts of instructions and inside
// them, against std::lower_bound over a plain array of the same addresses
// (the same search without the list's virtual item access). Goal: 5 million
// lookups per second. BM_GetIndexVsLowerBound prints the ratio by CPU time
// of this thread, the two run in turns, and the goal's rate of that time.
#include "controllers/cpartitioncodeinfo.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "cputime.h"

namespace {

const int INSTRUCTION_COUNT = 131072;
const ADDRESS_64 CODE_BASE = 0x00010000;
const int PROBE_COUNT = 4096;

class BenchInstruction final : public solvane::SInstruction {
public:
    const char *OpCode() override { return "nop"; }
};

class BenchInstructions final : public solvane::IInstructions {
public:
    explicit BenchInstructions(int count) : m_items(static_cast<size_t>(count))
    {
        for (int i = 0; i < count; ++i) {
            BenchInstruction &item = m_items[static_cast<size_t>(i)];
            item.m_aAddress = CODE_BASE + 8u * static_cast<ADDRESS_64>(i);
            item.m_aJumpTarget = 0;
            item.m_wFlags = 0;
            item.m_byInstrSize = 8;
            item.m_byMemAccessSize = 0;
        }
    }
    int size() override { return static_cast<int>(m_items.size()); }
    solvane::SInstruction *at(int index) override
    {
        return index >= 0 && index < size() ? &m_items[static_cast<size_t>(index)] : nullptr;
    }

private:
    std::vector<BenchInstruction> m_items;
};

// Addresses anywhere in the code, half of them inside an instruction.
const std::vector<uint64_t> &probes()
{
    static const std::vector<uint64_t> addresses = [] {
        std::mt19937 random(19);
        std::uniform_int_distribution<uint32_t> offset(0, INSTRUCTION_COUNT * 8 - 1);
        std::vector<uint64_t> found;
        for (int i = 0; i < PROBE_COUNT; ++i) {
            const uint32_t at = offset(random);
            found.push_back(CODE_BASE + (i % 2 == 0 ? at & ~7u : at));
        }
        return found;
    }();
    return addresses;
}

void BM_GetIndexForAddress(benchmark::State &state)
{
    BenchInstructions list(INSTRUCTION_COUNT);
    velm::CPartitionCodeInfo codeInfo(&list);
    const std::vector<uint64_t> &addresses = probes();
    for (auto _ : state) {
        for (uint64_t address : addresses) {
            benchmark::DoNotOptimize(codeInfo.getIndexForAddress(address));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(addresses.size()));
    state.counters["instructions"] = INSTRUCTION_COUNT;
}
BENCHMARK(BM_GetIndexForAddress);

void BM_ReferenceLowerBound(benchmark::State &state)
{
    std::vector<uint64_t> starts;
    for (int i = 0; i < INSTRUCTION_COUNT; ++i) {
        starts.push_back(CODE_BASE + 8u * static_cast<uint64_t>(i));
    }
    const std::vector<uint64_t> &addresses = probes();
    for (auto _ : state) {
        for (uint64_t address : addresses) {
            benchmark::DoNotOptimize(std::lower_bound(starts.begin(), starts.end(), address) - starts.begin());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(addresses.size()));
    state.counters["instructions"] = INSTRUCTION_COUNT;
}
BENCHMARK(BM_ReferenceLowerBound);

void BM_GetIndexVsLowerBound(benchmark::State &state)
{
    BenchInstructions list(INSTRUCTION_COUNT);
    velm::CPartitionCodeInfo codeInfo(&list);
    std::vector<uint64_t> starts;
    for (int i = 0; i < INSTRUCTION_COUNT; ++i) {
        starts.push_back(CODE_BASE + 8u * static_cast<uint64_t>(i));
    }
    const std::vector<uint64_t> &addresses = probes();
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state,
        [&] {
            for (uint64_t address : addresses) {
                benchmark::DoNotOptimize(codeInfo.getIndexForAddress(address));
            }
        },
        [&] {
            for (uint64_t address : addresses) {
                benchmark::DoNotOptimize(std::lower_bound(starts.begin(), starts.end(), address) - starts.begin());
            }
        });
    velmbench::reportRatio(state, sums, "lower_bound");
    if (sums.measured > 0) {
        velmbench::reportGoal(state, "lookups_per_s",
                              static_cast<double>(addresses.size()) * sums.rounds / sums.measured, 5e6, false);
    }
}
BENCHMARK(BM_GetIndexVsLowerBound);

}  // namespace

BENCHMARK_MAIN();
