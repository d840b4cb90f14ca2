// What the CPU's monitors hear while it runs in its loop: each executed
// instruction with its data access (the trace), and the accesses to a
// watched range (the profiler's data areas).
#include "target/cpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "target/program.h"
#include "cpuprogram.h"
#include "target/target.h"

namespace duvasim {
namespace target {
namespace cpu_monitor_test {
namespace {

using cpuprogram::I;
using cpuprogram::programOf;

constexpr uint32_t CODE = Memory::CODE_BASE;
constexpr uint32_t DATA = Memory::DATA_BASE;
// Leaves 16 bytes above the pointer, so the word that pop reads lies below STACK_TOP, while push
// writes just under it.
constexpr uint32_t SP = Memory::STACK_TOP - 16;

// One heard instruction: its counter, address and access (size 0: none).
struct Heard {
    uint64_t m_llInstruction = 0;
    uint32_t m_dwPC = 0;
    ExecutedAccess m_access;
};

// Plays both roles, sink and watcher, so one object can check the order in which the two are told.
// It keeps a reference to the CPU and compares each report with the CPU's state at that moment.
struct Listener : ExecutionSink, AccessWatcher {
    explicit Listener(Cpu &cpu) : m_cpu(cpu) {}

    // Accesses come as a sparse list beside the instructions, each naming by m_wAt the index of
    // its instruction. One walk merges them: with three instructions and a single access at index
    // 1, entries 0 and 2 keep size 0.
    void onExecuted(const ExecutedBatch &batch) override
    {
        ++m_batches;
        size_t next = 0;
        for (size_t i = 0; i < batch.m_nCount; ++i) {
            Heard heard;
            heard.m_llInstruction = batch.m_llFirstInstruction + i;
            heard.m_dwPC = batch.m_pPCs[i];
            // Holds only while cycles and instructions have advanced equally from the start of the
            // batch to this call.
            EXPECT_EQ(batch.m_llFirstCycle - batch.m_llFirstInstruction, m_cpu.cycles() - m_cpu.instructions());
            if (next < batch.m_nAccesses && batch.m_pAccesses[next].m_wAt == i) {
                heard.m_access = batch.m_pAccesses[next++];
            }
            m_heard.push_back(heard);
        }
        // An entry out of order, past the batch, or second for the same instruction is never
        // consumed. With indices 2 then 1, the walk ends at next = 1 instead of 2.
        EXPECT_EQ(batch.m_nAccesses, next) << "an access of no instruction of the batch";
    }
    void onWatchedAccess(const DataAccess &access) override
    {
        // Heard after its instruction ran, which the sink heard first.
        EXPECT_EQ(access.m_dwPC + INSTRUCTION_SIZE, m_cpu.pc());
        // The access carries the counter from before its instruction, while the CPU has already
        // counted it.
        EXPECT_EQ(access.m_llInstructions + 1, m_cpu.instructions());
        if (m_isSink) {
            EXPECT_FALSE(m_heard.empty());
            // The sink's latest instruction must be the one that made this access, so pending
            // instructions have to be delivered before the watcher is called. The empty check
            // avoids back() on an empty vector, as EXPECT_FALSE does not return.
            EXPECT_EQ(access.m_llInstructions, m_heard.empty() ? 0 : m_heard.back().m_llInstruction);
        }
        m_watched.push_back(access);
    }

    Cpu &m_cpu;
    // Set by a test that registers the listener as sink as well as watcher. Without a sink m_heard
    // stays empty and the order cannot be checked.
    bool m_isSink = false;
    std::vector<Heard> m_heard;
    std::vector<DataAccess> m_watched;
    int m_batches = 0;
};

// One instruction and the single access expected of it. A copy counts as one write of its
// destination; its reading of the source is not reported.
struct AccessCase {
    const char *m_pszName;
    Instruction m_instruction;
    // What the sink and the watcher hear of it (no access: size 0); the
    // watcher hears the whole value, the sink its low 32 bits.
    uint32_t m_dwAddress;
    uint32_t m_dwSize;
    bool m_isWrite;
    bool m_hasValue;
    // Multi-byte values are little endian: the 16-bit load at offset 2 finds bytes 82 83 and gives
    // 0x8382. A narrow store reports the full register, so st8 of r2 gives 0x12345678 and not
    // 0x78.
    uint64_t m_qwValue;
};

// Registers: r1 = DATA + 0x10, r2 = 0x12345678, r4/r5 = a pair, r6 = DATA + 0x40,
// SP below the stack top. Memory from DATA + 0x10: 80 81 82 83 84 85 86 87.
const AccessCase ACCESS_CASES[] = {
    {"ld8s reads the byte, not its extension", I(opLD8S, 3, 1), DATA + 0x10, 1, false, true, 0x80},
    {"ld8u", I(opLD8U, 3, 1, 0, 1), DATA + 0x11, 1, false, true, 0x81},
    {"ld16s", I(opLD16S, 3, 1, 0, 2), DATA + 0x12, 2, false, true, 0x8382},
    {"ld16u", I(opLD16U, 3, 1), DATA + 0x10, 2, false, true, 0x8180},
    {"ld32", I(opLD32, 3, 1, 0, 4), DATA + 0x14, 4, false, true, 0x87868584},
    {"ld64", I(opLD64, 8, 1), DATA + 0x10, 8, false, true, 0x8786858483828180ull},
    {"st8 carries the whole register", I(opST8, 2, 1, 0, 3), DATA + 0x13, 1, true, true, 0x12345678},
    {"st16", I(opST16, 2, 1), DATA + 0x10, 2, true, true, 0x12345678},
    {"st32", I(opST32, 2, 1, 0, 8), DATA + 0x18, 4, true, true, 0x12345678},
    {"st64 writes the pair", I(opST64, 4, 1), DATA + 0x10, 8, true, true, 0xCAFEF00D0BADBEEFull},
    {"push", I(opPUSH, 0, 2), SP - 4, 4, true, true, 0x12345678},
    {"pop", I(opPOP, 3), SP, 4, false, true, 0x44332211},
    {"copy writes [rd] without a value", I(opCOPY, 6, 1, 0, 6), DATA + 0x40, 6, true, false, 0},
    {"an empty copy accesses nothing", I(opCOPY, 6, 1, 0, 0), 0, 0, false, false, 0},
    {"add accesses nothing", I(opADD, 3, 1, 2), 0, 0, false, false, 0},
};

TEST(CpuMonitorTest, eachInstructionsAccessReachesTheSinkAndTheWatcher)
{
    for (const AccessCase &c : ACCESS_CASES) {
        SCOPED_TRACE(c.m_pszName);
        Memory memory;
        Cpu cpu(memory);
        // The leading NOP puts the tested instruction second, so each case also shows an
        // instruction without access and a counter that has moved on by one.
        cpu.load(programOf({I(opNOP), c.m_instruction, I(opHALT)}));
        cpu.setReg(1, DATA + 0x10);
        cpu.setReg(2, 0x12345678);
        // The lower register of the pair holds the low half: r4 and r5 together make
        // 0xCAFEF00D0BADBEEF.
        cpu.setReg(4, 0x0BADBEEF);
        cpu.setReg(5, 0xCAFEF00D);
        cpu.setReg(6, DATA + 0x40);
        cpu.setReg(REG_SP, SP);
        const uint8_t bytes[] = {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87};
        ASSERT_TRUE(memory.loadBytes(DATA + 0x10, bytes, sizeof(bytes)));
        const uint8_t popped[] = {0x11, 0x22, 0x33, 0x44};
        ASSERT_TRUE(memory.loadBytes(SP, popped, sizeof(popped)));
        Listener listener(cpu);
        listener.m_isSink = true;
        cpu.setExecutionSink(&listener);
        // Watched: one byte inside the access (or anywhere, when it has none).
        const uint32_t watchedByte = c.m_dwSize != 0 ? c.m_dwAddress + c.m_dwSize - 1 : DATA;
        cpu.setWatch(&listener, watchedByte, 1, Cpu::WATCH_READ | Cpu::WATCH_WRITE);
        const uint64_t before = cpu.instructions();
        ASSERT_EQ(Cpu::STOP_HALT, cpu.run(100));

        // NOP and the tested instruction; the halt is not heard. The assertion is fatal because
        // both entries are indexed next.
        ASSERT_EQ(2u, listener.m_heard.size());
        EXPECT_EQ(CODE, listener.m_heard[0].m_dwPC);
        EXPECT_EQ(0u, listener.m_heard[0].m_access.m_dwSize);
        const Heard &heard = listener.m_heard[1];
        EXPECT_EQ(CODE + INSTRUCTION_SIZE, heard.m_dwPC);
        EXPECT_EQ(before + 1, heard.m_llInstruction);
        EXPECT_EQ(c.m_dwSize, heard.m_access.m_dwSize);
        // With no access there is no address or value to compare, and the watcher must have stayed
        // silent.
        if (c.m_dwSize == 0) {
            EXPECT_TRUE(listener.m_watched.empty());
            continue;
        }
        EXPECT_EQ(c.m_dwAddress, heard.m_access.m_dwAddress);
        EXPECT_EQ(c.m_isWrite, heard.m_access.isWrite());
        EXPECT_EQ(c.m_hasValue, heard.m_access.hasValue());
        // The sink holds 32 bits, so the 64-bit load 0x8786858483828180 is heard as 0x83828180,
        // while the watcher below gets all of it.
        EXPECT_EQ(static_cast<uint32_t>(c.m_qwValue), heard.m_access.m_dwValue);
        ASSERT_EQ(1u, listener.m_watched.size());
        const DataAccess &watched = listener.m_watched[0];
        EXPECT_EQ(CODE + INSTRUCTION_SIZE, watched.m_dwPC);
        EXPECT_EQ(c.m_dwAddress, watched.m_dwAddress);
        EXPECT_EQ(c.m_dwSize, watched.m_dwSize);
        EXPECT_EQ(c.m_isWrite, watched.m_isWrite);
        EXPECT_EQ(c.m_hasValue, watched.m_hasValue);
        EXPECT_EQ(c.m_qwValue, watched.m_qwValue);
        EXPECT_EQ(before + 1, watched.m_llInstructions);
        // One cycle, spent by the NOP: like the instruction counter, the time is taken before the
        // accessing instruction is added.
        EXPECT_EQ(1u, watched.m_llCycles);
    }
}

TEST(CpuMonitorTest, theWatcherHearsOnlyItsKindsAndRange)
{
    struct Case {
        const char *m_pszName;
        uint32_t m_dwLow;
        uint32_t m_dwSize;
        uint8_t m_byKinds;
        size_t m_nHeard;  // of a 4-byte store and a 4-byte load at DATA + 0x10
    };
    // The accesses cover DATA + 0x10 to DATA + 0x13. A range of 4 from DATA + 0x0C ends at DATA +
    // 0x0F and hears nothing; a fifth byte reaches DATA + 0x10 and hears both. An empty range
    // hears nothing, even inside the access.
    const Case cases[] = {
        {"range ends at the access", DATA + 0x0C, 4, Cpu::WATCH_READ | Cpu::WATCH_WRITE, 0},
        {"range's last byte is the access's first", DATA + 0x0C, 5, Cpu::WATCH_READ | Cpu::WATCH_WRITE, 2},
        {"range starts at the access's last byte", DATA + 0x13, 4, Cpu::WATCH_READ | Cpu::WATCH_WRITE, 2},
        {"range starts after the access", DATA + 0x14, 4, Cpu::WATCH_READ | Cpu::WATCH_WRITE, 0},
        {"writes only", DATA + 0x10, 4, Cpu::WATCH_WRITE, 1},
        {"reads only", DATA + 0x10, 4, Cpu::WATCH_READ, 1},
        {"no kinds", DATA + 0x10, 4, 0, 0},
        {"an empty range", DATA + 0x10, 0, Cpu::WATCH_READ | Cpu::WATCH_WRITE, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        Memory memory;
        Cpu cpu(memory);
        cpu.load(programOf({I(opLI, 1, 0, 0, DATA + 0x10), I(opST32, 2, 1), I(opLD32, 3, 1), I(opHALT)}));
        // Only a watcher here, so m_isSink stays false and the order check is skipped.
        Listener listener(cpu);
        cpu.setWatch(&listener, c.m_dwLow, c.m_dwSize, c.m_byKinds);
        ASSERT_EQ(Cpu::STOP_HALT, cpu.run(100));
        EXPECT_EQ(c.m_nHeard, listener.m_watched.size());
        // Without a sink nothing else is heard.
        EXPECT_TRUE(listener.m_heard.empty());
    }
}

// A loop long enough for several batches, with a breakpoint that stops it
// on its way: what the sink hears is what stepping the CPU one instruction
// at a time executes, each instruction once.
TEST(CpuMonitorTest, aLongRunIsHeardInOrderAcrossBatchesAndStops)
{
    struct StopAtSecondHit : HookHandler {
        // Asks for a stop at the second hit only; later hits still raise the count, which the test
        // reads at the end.
        bool onHook(Cpu &, uint32_t, uint8_t) override { return ++m_hits == 2; }
        int m_hits = 0;
    };
    // r1 counts down from 1000, each round storing it at DATA and loading it back.
    const std::vector<Instruction> code = {
        I(opLI, 1, 0, 0, 1000), I(opLI, 2, 0, 0, DATA), I(opST32, 1, 2), I(opLD32, 3, 2),
        I(opADDI, 1, 1, 0, static_cast<uint32_t>(-1)), I(opBNZ, 0, 1, 0, CODE + 2 * INSTRUCTION_SIZE), I(opHALT)};
    // The ADDI, which follows the store and the load of each round.
    const uint32_t hooked = CODE + 4 * INSTRUCTION_SIZE;
    Memory steppedMemory;
    Cpu stepped(steppedMemory);
    stepped.load(programOf(code));
    std::vector<uint32_t> steps;
    // Records each pc before stepping, up to but not including the halt: 2 instructions of setup
    // and 1000 rounds of 4 give 4002 steps.
    while (stepped.pc() != CODE + 6 * INSTRUCTION_SIZE) {
        steps.push_back(stepped.pc());
        ASSERT_EQ(Cpu::STOP_LIMIT, stepped.run(1));
    }
    ASSERT_GT(steps.size(), 3000u);

    Memory memory;
    Cpu cpu(memory);
    StopAtSecondHit handler;
    cpu.setHookHandler(&handler);
    cpu.load(programOf(code));
    ASSERT_TRUE(cpu.addHook(hooked, HOOK_BREAKPOINT));
    Listener listener(cpu);
    cpu.setExecutionSink(&listener);
    ASSERT_EQ(Cpu::STOP_HOOK, cpu.run(100000));
    EXPECT_EQ(hooked, cpu.pc());
    // Up to the stop, without the instruction it stopped before.
    ASSERT_EQ(8u, listener.m_heard.size());
    // Eight are the 2 setup instructions, the 4 of the first round, and the store and load of the
    // second, whose ADDI is where the CPU stopped.
    EXPECT_EQ(std::vector<uint32_t>(steps.begin(), steps.begin() + 8), [&] {
        std::vector<uint32_t> pcs;
        for (const Heard &heard : listener.m_heard) {
            pcs.push_back(heard.m_dwPC);
        }
        return pcs;
    }());
    ASSERT_EQ(Cpu::STOP_HALT, cpu.run(100000, true));
    // Every execution of the hooked instruction asked once, but the resumed one.
    EXPECT_EQ(1000, handler.m_hits);
    ASSERT_EQ(steps.size(), listener.m_heard.size());
    // The stop has already forced out one batch, so the remaining 3994 instructions must arrive in
    // several more.
    EXPECT_GE(listener.m_batches, 4);
    uint32_t stored = 1000;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Heard &heard = listener.m_heard[i];
        ASSERT_EQ(steps[i], heard.m_dwPC) << i;
        // Counters must run on without gap or repeat, across batch borders and across the stop.
        ASSERT_EQ(listener.m_heard[0].m_llInstruction + i, heard.m_llInstruction) << i;
        if (heard.m_dwPC == CODE + 2 * INSTRUCTION_SIZE || heard.m_dwPC == CODE + 3 * INSTRUCTION_SIZE) {
            ASSERT_EQ(4u, heard.m_access.m_dwSize) << i;
            EXPECT_EQ(stored, heard.m_access.m_dwValue) << i;
            // Store and load of a round carry the same value, so it drops only after the load:
            // 1000, 1000, 999, 999, down to 1, 1, which leaves 0.
            stored -= heard.m_dwPC == CODE + 3 * INSTRUCTION_SIZE ? 1 : 0;
        } else {
            ASSERT_EQ(0u, heard.m_access.m_dwSize) << i;
        }
    }
    EXPECT_EQ(0u, stored);
}

// The trace hears a read as the debugger reads that memory: protected
// flash as zero bytes, though the program reads what is there.
TEST(TargetMonitorTest, readsOfProtectedFlashAreHeardAsTheDebuggerSeesThem)
{
    PartitionInput partition;
    partition.m_strPath = "flash.c";
    partition.m_sources.push_back({"flash.c", "unsigned int seen;\n"
                                              "int main(void)\n"
                                              "{\n"
                                              "    seen = *(unsigned int *)0x08000000;\n"
                                              "    return 0;\n"
                                              "}\n"});
    const std::shared_ptr<const Program> program = compile({partition}).m_program;
    ASSERT_NE(nullptr, program);
    // A fresh Target for each setting, so no protection or memory content carries over.
    for (const bool isProtected : {false, true}) {
        SCOPED_TRACE(isProtected);
        Target target;
        target.load(program);
        target.reset();
        Region &flash = target.memory().region(Memory::REGION_FLASH);
        const uint8_t word[] = {0x11, 0x22, 0x33, 0x44};
        // Written straight into the region's bytes, before protection is set, so both rounds hold
        // the same word at the start of flash.
        std::copy(std::begin(word), std::end(word), flash.m_bytes.begin());
        target.memory().protectSector(0, isProtected);
        std::vector<uint32_t> heard;
        target.setInstructionObserver([&heard](const ExecutedBatch &batch) {
            for (size_t i = 0; i < batch.m_nAccesses; ++i) {
                const ExecutedAccess &access = batch.m_pAccesses[i];
                // Keeps only reads of that flash word; the program's other accesses, such as the
                // store to seen, would otherwise land in the list.
                if (access.m_dwAddress == Memory::FLASH_BASE && !access.isWrite()) {
                    heard.push_back(access.m_dwValue);
                }
            }
        });
        target.start(Target::MODE_FREE);
        target.runUntilStopped(1000);
        // The braces build a list of one element, so this also checks that the read is heard
        // exactly once.
        EXPECT_EQ(std::vector<uint32_t>{isProtected ? 0u : 0x44332211u}, heard);
        uint32_t seen = 0;
        ASSERT_TRUE(target.cpu().readWord(program->findGlobal("seen")->m_dwAddress, seen));
        // The same in both rounds: protection changes what the trace reports, not what the program
        // loads. The bytes 11 22 33 44 make 0x44332211.
        EXPECT_EQ(0x44332211u, seen);
    }
}

}  // namespace
}  // namespace cpu_monitor_test
}  // namespace target
}  // namespace duvasim
