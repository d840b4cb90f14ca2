// The simulated target's CPU: executes the pre-decoded instructions of the
// code region against Memory, counting one cycle per instruction.
//
// Hooks. Every code slot (one 8-byte instruction) can carry hook kinds
// (breakpoint, temporary stop, and those of later features: stub, test
// point, coverage, profiler, trace). A hooked slot's pre-decoded opcode is
// replaced by an internal HOOK opcode, so the execution loop checks hooks
// only through its normal opcode dispatch and pays nothing at unhooked
// addresses. At a hooked slot the CPU asks its HookHandler whether to stop
// before the instruction; if not, it executes the original instruction.
//
// Monitors. The trace hears every executed instruction and the profiler the
// accesses to its variables; both are fed from a second instance of the
// execution loop, taken only while one of them is set, which notes each
// instruction's data access as it executes instead of stepping the CPU.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "isa.h"
#include "memory.h"

namespace duvasim {
namespace target {

struct Program;
class Cpu;

// Hook kinds, one bit each.
enum EHookKind : uint8_t {
    HOOK_BREAKPOINT = 1,
    HOOK_TEMPORARY = 2,  // run until an address or a return
    HOOK_STUB = 4,
    HOOK_TEST_POINT = 8,
    HOOK_COVERAGE = 16,
    HOOK_PROFILER = 32,
    HOOK_TRACE = 64
};

class HookHandler {
public:
    // Called before the instruction of a hooked slot executes; true stops
    // the CPU there (the instruction has not executed).
    virtual bool onHook(Cpu &cpu, uint32_t pc, uint8_t kinds) = 0;

protected:
    ~HookHandler() = default;
};

// One instruction's access to data memory as the debugger's watched path
// sees it: loads, stores, PUSH, POP and COPY (which writes m_dwSize bytes
// at [rd] and carries no single value); size 0 when the instruction has
// none. A read's value is what it read, a write's what it writes.
struct DataAccess {
    uint32_t m_dwPC = 0;
    uint32_t m_dwAddress = 0;
    uint32_t m_dwSize = 0;
    bool m_isWrite = false;
    bool m_hasValue = false;
    uint64_t m_qwValue = 0;
    // The CPU's counters before the instruction: cycles since the last
    // reset, and executed instructions (never reset).
    uint64_t m_llCycles = 0;
    uint64_t m_llInstructions = 0;
};

// A data access in a batch of executed instructions: as DataAccess, for
// the instruction at m_wAt of the batch, with the low 32 bits of the value.
struct ExecutedAccess {
    static constexpr uint8_t WRITE = 1;
    static constexpr uint8_t HAS_VALUE = 2;

    uint32_t m_dwAddress = 0;
    uint32_t m_dwSize = 0;
    uint32_t m_dwValue = 0;
    uint16_t m_wAt = 0;
    uint8_t m_byFlags = 0;

    bool isWrite() const { return (m_byFlags & WRITE) != 0; }
    bool hasValue() const { return (m_byFlags & HAS_VALUE) != 0; }
};

// Instructions a run executed one after the other, in program order, and
// the data accesses they made (at most one each, in order).
struct ExecutedBatch {
    // The CPU's counters before the first instruction.
    uint64_t m_llFirstInstruction = 0;
    uint64_t m_llFirstCycle = 0;
    const uint32_t *m_pPCs = nullptr;
    size_t m_nCount = 0;
    const ExecutedAccess *m_pAccesses = nullptr;
    size_t m_nAccesses = 0;
};

// Hears what the instructions of a run did, after they ran.
class ExecutionSink {
public:
    // A batch at a time: when it is full, when the run ends and before the
    // access watcher is asked.
    virtual void onExecuted(const ExecutedBatch &batch) = 0;

protected:
    ~ExecutionSink() = default;
};

class AccessWatcher {
public:
    // An access of a watched kind touching the watched range, after its
    // instruction ran; the CPU's state is that after the instruction.
    virtual void onWatchedAccess(const DataAccess &access) = 0;

protected:
    ~AccessWatcher() = default;
};

enum EFaultKind : uint8_t {
    FAULT_NONE = 0,
    FAULT_MEMORY,           // access outside the regions or against their rights
    FAULT_DIVISION_BY_ZERO,
    FAULT_INVALID_INSTRUCTION,
    FAULT_STACK_OVERFLOW,
    FAULT_EXECUTE           // the PC left the code region or is not on an instruction
};

struct Fault {
    EFaultKind m_eKind = FAULT_NONE;
    uint32_t m_dwPC = 0;           // the instruction that faulted
    uint32_t m_dwAddress = 0;      // the data address of a memory fault
    std::string m_strText;         // "division by zero", "write to read-only memory at 0x...", ...
};

class Cpu {
public:
    enum EStop {
        STOP_LIMIT,  // the instruction budget is spent
        STOP_HALT,   // a HALT instruction ended the program (the PC stays on it)
        STOP_FAULT,  // fault() says why; the PC stays on the faulting instruction
        STOP_HOOK    // the hook handler stopped before the instruction at the PC
    };

    static constexpr uint32_t SLOT_COUNT = Memory::CODE_SIZE / INSTRUCTION_SIZE;

    explicit Cpu(Memory &memory);
    Cpu(const Cpu &) = delete;
    Cpu &operator=(const Cpu &) = delete;

    // Copies the program's code and data into memory, decodes the code and
    // resets the CPU to the program's entry.
    void load(const Program &program);
    // Registers to 0, SP to the stack top, PC to the entry, cycles to 0.
    void reset(uint32_t entry);

    // Executes up to limit instructions. With skipFirstHook the instruction
    // at the PC runs even when its slot is hooked (resuming from a stop there).
    EStop run(uint64_t limit, bool skipFirstHook = false);

    void setHookHandler(HookHandler *handler) { m_pHookHandler = handler; }
    // False when the address is not an instruction slot of the code region.
    bool addHook(uint32_t address, uint8_t kind);
    void removeHook(uint32_t address, uint8_t kind);
    // Removes a kind from every slot.
    void removeHooks(uint8_t kind);
    uint8_t hooksAt(uint32_t address) const;

    // Counting run mode, for coverage: every executed instruction bumps its
    // slot's count, and a HOOK_COVERAGE at each conditional branch notes
    // whether the register it tests was non-zero (true) or zero (false).
    // Switching it on or off keeps the counts; clearCounts empties them.
    void setCounting(bool isOn);
    bool isCounting() const { return m_isCounting; }
    void clearCounts();
    // Per slot, indexed as the code region; empty until counting was first on.
    const std::vector<uint64_t> &counts() const { return m_counts; }
    const std::vector<uint64_t> &trueCounts() const { return m_trueCounts; }
    const std::vector<uint64_t> &falseCounts() const { return m_falseCounts; }

    // Null: none. While a sink is set every executed instruction reaches it.
    void setExecutionSink(ExecutionSink *sink);
    static constexpr uint8_t WATCH_READ = 1;
    static constexpr uint8_t WATCH_WRITE = 2;
    // Accesses of the kinds (WATCH_READ, WATCH_WRITE) that touch [low, low + size)
    // reach the watcher; a null watcher or size 0 watches nothing.
    void setWatch(AccessWatcher *watcher, uint32_t low, uint32_t size, uint8_t kinds);

    // Re-decodes the slots that a write of the debugger into code touched.
    void codeChanged(uint32_t address, uint32_t count);

    // The instruction at an address as decoded (opINVALID outside code).
    Instruction instructionAt(uint32_t address) const;

    uint32_t reg(unsigned index) const { return m_regs[index & 15]; }
    void setReg(unsigned index, uint32_t value) { m_regs[index & 15] = value; }
    uint32_t pc() const { return m_dwPC; }
    void setPC(uint32_t pc) { m_dwPC = pc; }
    uint32_t psw() const { return m_dwPSW; }
    void setPSW(uint32_t psw) { m_dwPSW = psw; }
    // Executed cycles since the last reset: the simulated time.
    uint64_t cycles() const { return m_llCycles; }
    // Executed instructions since the CPU was made.
    uint64_t instructions() const { return m_llInstructions; }
    const Fault &fault() const { return m_fault; }

    // A word as the program would read it; false when it would fault.
    bool readWord(uint32_t address, uint32_t &value) const
    {
        return m_memory.load(address, 4, value) == ACCESS_OK;
    }

    Memory &memory() { return m_memory; }

private:
    static constexpr uint8_t OP_HOOK = 0xFF;

    static bool slotOf(uint32_t address, uint32_t &slot)
    {
        const uint32_t offset = address - Memory::CODE_BASE;
        if (offset >= Memory::CODE_SIZE || (offset & (INSTRUCTION_SIZE - 1)) != 0) {
            return false;
        }
        slot = offset / INSTRUCTION_SIZE;
        return true;
    }

    void setFault(EFaultKind kind, uint32_t pc, uint32_t address, const std::string &text);
    template <bool COUNTING, bool MONITORED>
    EStop runLoop(uint64_t limit, bool skipFirstHook);
    void flushExecuted(size_t &count, size_t &accesses, uint64_t endInstruction, uint64_t endCycle);
    void syncCoverageHook(uint32_t slot);

    Memory &m_memory;
    HookHandler *m_pHookHandler = nullptr;
    std::vector<Instruction> m_decoded;  // the code as decoded
    std::vector<Instruction> m_exec;     // the same, with hooked slots replaced by OP_HOOK
    std::vector<uint8_t> m_hooks;        // hook kinds per slot
    uint32_t m_regs[NUM_REGISTERS] = {};
    uint32_t m_dwPC = 0;
    uint32_t m_dwPSW = 0;
    uint64_t m_llCycles = 0;
    uint64_t m_llInstructions = 0;
    Fault m_fault;
    bool m_isCounting = false;
    std::vector<uint64_t> m_counts;
    std::vector<uint64_t> m_trueCounts;
    std::vector<uint64_t> m_falseCounts;
    ExecutionSink *m_pSink = nullptr;
    std::vector<uint32_t> m_executedPCs;  // the batch a monitored run fills
    std::vector<ExecutedAccess> m_executedAccesses;
    AccessWatcher *m_pWatcher = nullptr;
    uint32_t m_dwWatchLow = 0;
    uint32_t m_dwWatchSize = 0;
    uint8_t m_byWatchKinds = 0;
};

}  // namespace target
}  // namespace duvasim
