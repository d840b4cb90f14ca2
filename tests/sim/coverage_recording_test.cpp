/*
 * Checks the CPU's counting mode against a simple reference. A small C program is compiled and
 * stepped one instruction at a time to tally executions and branch outcomes per code slot; a
 * second CPU then runs it with counting on, and both tallies must agree slot by slot. One test
 * runs straight through, another stops at breakpoints and resumes, and the last looks at the hooks
 * that counting sets and removes. Counting is switched on after the program is loaded and before
 * it runs.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "target/cpu.h"
#include "target/program.h"

namespace velm {
namespace test {
namespace {

using duvasim::target::Cpu;
using duvasim::target::HookHandler;
using duvasim::target::Instruction;
using duvasim::target::Memory;
using duvasim::target::Program;

// Uses EXPECT because a fatal assertion needs a function returning void. A failed compile
// therefore still returns null, and the caller must check before dereferencing.
std::shared_ptr<const Program> compiled(const std::string &source)
{
    duvasim::target::PartitionInput partition;
    partition.m_strPath = "prog.c";
    partition.m_sources.push_back({"prog.c", source});
    duvasim::target::CompileResult result = duvasim::target::compile({partition});
    EXPECT_NE(nullptr, result.m_program) << (result.m_diagnostics.empty() ? "" : result.m_diagnostics[0].toString());
    return result.m_program;
}

// Slots number the instructions from CODE_BASE, so CODE_BASE + 3 * INSTRUCTION_SIZE gives 3. An
// address below CODE_BASE would wrap around in the unsigned subtraction.
uint32_t slotOf(uint32_t address)
{
    return (address - Memory::CODE_BASE) / duvasim::target::INSTRUCTION_SIZE;
}

bool isConditional(const Instruction &instruction)
{
    return instruction.m_byOp == duvasim::target::opBZ || instruction.m_byOp == duvasim::target::opBNZ;
}

// What the program executes, one instruction at a time on a CPU that does
// not count: per slot the executions and the true and false outcomes of
// each conditional branch.
struct Reference {
    // Sized up front so that a slot number indexes the vectors directly and a slot never reached
    // reads 0.
    std::vector<uint64_t> m_counts = std::vector<uint64_t>(Cpu::SLOT_COUNT, 0);
    std::vector<uint64_t> m_true = std::vector<uint64_t>(Cpu::SLOT_COUNT, 0);
    std::vector<uint64_t> m_false = std::vector<uint64_t>(Cpu::SLOT_COUNT, 0);
    uint64_t m_llInstructions = 0;
};

// Notes what is about to execute, then runs with a limit of one instruction. The halt leaves the
// instruction counter unchanged, which ends the loop and keeps the halt out of the counts; any
// other stop without progress fails the test.
Reference stepThrough(const Program &program)
{
    Memory memory;
    Cpu cpu(memory);
    cpu.load(program);
    Reference reference;
    for (;;) {
        const uint32_t pc = cpu.pc();
        const Instruction instruction = cpu.instructionAt(pc);
        // Read before the step, since an instruction may overwrite this register. True means the
        // register is nonzero, for opBZ and opBNZ alike, whichever of them jumps on it.
        const bool isTrue = cpu.reg(instruction.m_byRa) != 0;
        const uint64_t before = cpu.instructions();
        const Cpu::EStop stop = cpu.run(1);
        if (cpu.instructions() == before) {
            EXPECT_EQ(Cpu::STOP_HALT, stop) << cpu.fault().m_strText;
            break;
        }
        ++reference.m_counts[slotOf(pc)];
        if (isConditional(instruction)) {
            ++(isTrue ? reference.m_true : reference.m_false)[slotOf(pc)];
        }
    }
    EXPECT_FALSE(cpu.isCounting());
    EXPECT_TRUE(cpu.counts().empty());
    reference.m_llInstructions = cpu.instructions();
    return reference;
}

// Reports only the first slot that differs, with counted and expected values in the order
// executions, true, false. The fatal assertion leaves this function only, not the calling test.
void expectCounts(const Reference &reference, const Cpu &cpu)
{
    ASSERT_EQ(Cpu::SLOT_COUNT, cpu.counts().size());
    uint64_t total = 0;
    for (uint32_t slot = 0; slot < Cpu::SLOT_COUNT; ++slot) {
        total += cpu.counts()[slot];
        if (cpu.counts()[slot] != reference.m_counts[slot] || cpu.trueCounts()[slot] != reference.m_true[slot] ||
            cpu.falseCounts()[slot] != reference.m_false[slot]) {
            ADD_FAILURE() << "slot " << slot << ": " << cpu.counts()[slot] << " " << cpu.trueCounts()[slot] << " "
                          << cpu.falseCounts()[slot] << ", expected " << reference.m_counts[slot] << " "
                          << reference.m_true[slot] << " " << reference.m_false[slot];
            return;
        }
    }
    // Ties the slots to the CPU's own instruction counter: the per-slot counts must add up to
    // everything executed, with the halt in neither number.
    EXPECT_EQ(reference.m_llInstructions, total);
}

struct ProgramCase {
    const char *m_pszName;
    const char *m_pszSource;
};

// The last program covers each way out of its conditions: at i = 4 the variable a is already 2, so
// both i != 4 and a == 0 fail and the while ends; the do loop then lowers i to 3 and ends after
// one round. In the recursion n <= 1 is false five times and true once.
const ProgramCase PROGRAMS[] = {
    {"calls", "int twice(int x) { return x + x; }\nint main(void) { return twice(twice(3)); }\n"},
    {"loop with a known count",
     "int sum;\nint main(void)\n{\n    int i;\n    for (i = 0; i < 7; i++)\n        sum += i;\n    return sum;\n}\n"},
    {"both branches and a branch never taken",
     "int odd;\nint never;\nint main(void)\n{\n    int i;\n    for (i = 0; i < 5; i++) {\n"
     "        if (i & 1)\n            odd++;\n        if (i > 100)\n            never++;\n    }\n    return odd;\n}\n"},
    {"recursion", "int fact(int n) { if (n <= 1) return 1; return n * fact(n - 1); }\n"
                  "int main(void) { return fact(6); }\n"},
    {"short circuits and while",
     "int a;\nint main(void)\n{\n    int i = 0;\n    while (i < 9 && (i != 4 || a == 0)) {\n"
     "        a += i > 2 || i == 0;\n        i++;\n    }\n    do { i--; } while (i > 3);\n    return a;\n}\n"},
};

// Google Test finds this by argument-dependent lookup, so it must stay in the namespace of
// ProgramCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const ProgramCase &program, std::ostream *out)
{
    *out << program.m_pszName;
}

class CoverageRecordingTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(CoverageRecordingTest, CountsOfTheCountingModeEqualTheExecutedInstructions)
{
    auto program = compiled(GetParam().m_pszSource);
    ASSERT_NE(nullptr, program);
    const Reference reference = stepThrough(*program);
    Memory memory;
    Cpu cpu(memory);
    cpu.load(*program);
    cpu.setCounting(true);
    ASSERT_EQ(Cpu::STOP_HALT, cpu.run(1000000)) << cpu.fault().m_strText;
    expectCounts(reference, cpu);
}

// A breakpoint at every conditional branch and at the first instruction of
// main: the CPU stops before each and resumes over it, and each counts once.
class StopEverywhere : public HookHandler {
public:
    // Counts calls, not stops, so that the test can compare the two. Returning true makes the CPU
    // stop, which a hook of another kind alone must not do.
    bool onHook(Cpu &, uint32_t, uint8_t kinds) override
    {
        ++m_nStops;
        return (kinds & duvasim::target::HOOK_BREAKPOINT) != 0;
    }
    int m_nStops = 0;
};

TEST_P(CoverageRecordingTest, AStopAtABreakpointAndItsResumeCountTheInstructionOnce)
{
    auto program = compiled(GetParam().m_pszSource);
    ASSERT_NE(nullptr, program);
    const Reference reference = stepThrough(*program);
    Memory memory;
    Cpu cpu(memory);
    StopEverywhere handler;
    cpu.setHookHandler(&handler);
    cpu.load(*program);
    cpu.setCounting(true);
    int breakpoints = 0;
    for (uint32_t slot = 0; slot < program->m_code.size() / duvasim::target::INSTRUCTION_SIZE; ++slot) {
        const uint32_t address = Memory::CODE_BASE + slot * duvasim::target::INSTRUCTION_SIZE;
        // The address of main guarantees at least one breakpoint, even for the program "calls",
        // whose source has no condition.
        if (isConditional(cpu.instructionAt(address)) || address == program->findFunction("main")->m_dwLow) {
            ASSERT_TRUE(cpu.addHook(address, duvasim::target::HOOK_BREAKPOINT));
            ++breakpoints;
        }
    }
    ASSERT_GE(breakpoints, 1);
    Cpu::EStop stop = cpu.run(1000000);
    int stops = 0;
    while (stop == Cpu::STOP_HOOK) {
        ++stops;
        // The second argument resumes over the instruction at the pc without asking its hook
        // again; otherwise the same breakpoint would be met before any progress.
        stop = cpu.run(1000000, true);
    }
    ASSERT_EQ(Cpu::STOP_HALT, stop) << cpu.fault().m_strText;
    // A further handler call on resuming would push m_nStops above the stops seen here.
    EXPECT_EQ(stops, handler.m_nStops);
    expectCounts(reference, cpu);
    // The breakpoints kept their hooks beside coverage's.
    EXPECT_EQ(duvasim::target::HOOK_BREAKPOINT,
              cpu.hooksAt(program->findFunction("main")->m_dwLow) & duvasim::target::HOOK_BREAKPOINT);
}

INSTANTIATE_TEST_SUITE_P(Programs, CoverageRecordingTest, ::testing::ValuesIn(PROGRAMS),
                         [](const ::testing::TestParamInfo<ProgramCase> &info) {
                             // Test names take only letters, digits and underscores: "loop with a
                             // known count" becomes "loop_with_a_known_count". Names must still
                             // differ after the replacement.
                             std::string name = info.param.m_pszName;
                             for (char &c : name) {
                                 // The cast matters because std::isalnum is undefined for negative
                                 // char values.
                                 c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                             }
                             return name;
                         });

TEST(CoverageCountingModeTest, HooksOnlyTheConditionalBranchesAndOffRunsThePlainLoop)
{
    auto program = compiled(PROGRAMS[2].m_pszSource);
    ASSERT_NE(nullptr, program);
    Memory memory;
    Cpu cpu(memory);
    cpu.load(*program);
    const uint32_t slots = static_cast<uint32_t>(program->m_code.size() / duvasim::target::INSTRUCTION_SIZE);
    cpu.setCounting(true);
    for (uint32_t slot = 0; slot < slots; ++slot) {
        const uint32_t address = Memory::CODE_BASE + slot * duvasim::target::INSTRUCTION_SIZE;
        SCOPED_TRACE(address);
        // Straight-line instructions must carry no hook at all, though the counting mode counts
        // them too.
        EXPECT_EQ(isConditional(cpu.instructionAt(address)) ? duvasim::target::HOOK_COVERAGE : 0,
                  cpu.hooksAt(address));
    }
    // Stops partway, so there are counts to keep and instructions left to run with counting off.
    ASSERT_EQ(Cpu::STOP_LIMIT, cpu.run(20));
    const std::vector<uint64_t> counted = cpu.counts();

    // Switching off removes the hooks but keeps the counts gathered so far, which the comparison
    // after the halt relies on.
    cpu.setCounting(false);
    EXPECT_FALSE(cpu.isCounting());
    for (uint32_t slot = 0; slot < slots; ++slot) {
        EXPECT_EQ(0, cpu.hooksAt(Memory::CODE_BASE + slot * duvasim::target::INSTRUCTION_SIZE));
    }
    ASSERT_EQ(Cpu::STOP_HALT, cpu.run(1000000));
    EXPECT_EQ(counted, cpu.counts()) << "counted while off";

    cpu.setCounting(true);
    cpu.clearCounts();
    uint64_t total = 0;
    for (const uint64_t count : cpu.counts()) {
        total += count;
    }
    EXPECT_EQ(0u, total);
}

}  // namespace
}  // namespace test
}  // namespace velm
