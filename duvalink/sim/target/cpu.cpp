/*
 * Interprets the instructions of the simulated target. load copies a program's image into memory,
 * decodes the code into slots and resets the registers, and run then steps through the slots until
 * a limit, a halt, a hook or a fault stops it. The decoded slots exist twice: m_decoded keeps the
 * real instruction, while m_exec is the copy the loop fetches from, where a hooked slot has its
 * opcode replaced by OP_HOOK. While it runs, the loop holds registers, PC and counters in locals,
 * and writes them back to the members before a handler is called and when it stops. An execution
 * sink or an access watcher selects a slower variant of the loop that also records PCs and data
 * accesses in batches.
 */
#include "cpu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "program.h"
#include "types.h"

namespace duvasim {
namespace target {

namespace {

// The registers hold floating values as raw bits, so 0x3F800000 is 1.0f. Copying the bytes is the
// defined way to reinterpret them, where a pointer cast would break the aliasing rules.
inline float asFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

inline uint32_t floatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

inline double asDouble(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

inline uint64_t doubleBits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return bits;
}

// Conversions of floating values to integers: out of range (NaN included)
// gives the minimum of a signed target and 0 of an unsigned one.
inline int32_t toInt32(double value)
{
    // Both bounds are exclusive because the cast drops the fraction: -2147483648.5 still becomes
    // INT32_MIN, and 2147483647.9 becomes 2147483647. NaN fails both comparisons. Without the test
    // an out-of-range cast would be undefined in C++.
    return value > -2147483649.0 && value < 2147483648.0 ? static_cast<int32_t>(value) : INT32_MIN;
}

inline uint32_t toUInt32(double value)
{
    // Values between -1 and 0 pass the test since they truncate to 0: -0.5 gives 0 by the cast,
    // -1.0 gives 0 by the fallback.
    return value > -1.0 && value < 4294967296.0 ? static_cast<uint32_t>(value) : 0;
}

inline int64_t toInt64(double value)
{
    // The lower bound is inclusive here, unlike in toInt32: -2^63 is a double itself, and the next
    // double below it is 2048 less, so no fraction can lie between the limit and its neighbour.
    return value >= -9223372036854775808.0 && value < 9223372036854775808.0 ? static_cast<int64_t>(value)
                                                                              : INT64_MIN;
}

inline uint64_t toUInt64(double value)
{
    return value > -1.0 && value < 18446744073709551616.0 ? static_cast<uint64_t>(value) : 0;
}

// Signed and unsigned codes share their branches, as the type T already decides how the operands
// are ordered. Codes not listed fall to the "greater or equal" case. For floating operands a NaN
// makes the result false for every code but ccNE.
template <class T>
inline bool compare(unsigned cond, T a, T b)
{
    switch (cond) {
    case ccEQ:
        return a == b;
    case ccNE:
        return a != b;
    case ccLTS:
    case ccLTU:
        return a < b;
    case ccLES:
    case ccLEU:
        return a <= b;
    case ccGTS:
    case ccGTU:
        return a > b;
    default:
        return a >= b;
    }
}

// Codes from ccLTU upwards compare unsigned, so the order of the condition enumeration matters
// here. With a = 0xFFFFFFFF and b = 1, ccLTS is true (-1 < 1) and ccLTU is false. Equality gives
// the same answer for both types.
inline bool compareInt(unsigned cond, uint32_t a, uint32_t b)
{
    return cond >= ccLTU ? compare<uint32_t>(cond, a, b)
                         : compare<int32_t>(cond, static_cast<int32_t>(a), static_cast<int32_t>(b));
}

inline bool compareInt64(unsigned cond, uint64_t a, uint64_t b)
{
    return cond >= ccLTU ? compare<uint64_t>(cond, a, b)
                         : compare<int64_t>(cond, static_cast<int64_t>(a), static_cast<int64_t>(b));
}

// Instructions the execution sink hears at a time.
const size_t EXECUTED_BATCH = 1024;

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

}  // namespace

// The slot vectors get their full size at once. runLoop keeps raw pointers to their elements while
// it runs, so they must not be resized under it.
Cpu::Cpu(Memory &memory)
    : m_memory(memory), m_decoded(SLOT_COUNT), m_exec(SLOT_COUNT), m_hooks(SLOT_COUNT, 0)
{
    reset(Memory::CODE_BASE);
}

// The order matters: codeChanged decodes from the code region, so the bytes must be there first.
// An image larger than its region is cut to the region's size. Hooks set earlier stay in place,
// because codeChanged puts OP_HOOK back into the slots that have some.
void Cpu::load(const Program &program)
{
    m_memory.clear();
    Region &code = m_memory.region(Memory::REGION_CODE);
    const size_t codeBytes = std::min(program.m_code.size(), code.m_bytes.size());
    std::copy_n(program.m_code.begin(), codeBytes, code.m_bytes.begin());
    Region &data = m_memory.region(Memory::REGION_DATA);
    const size_t dataBytes = std::min(program.m_data.size(), data.m_bytes.size());
    std::copy_n(program.m_data.begin(), dataBytes, data.m_bytes.begin());
    codeChanged(Memory::CODE_BASE, Memory::CODE_SIZE);
    reset(program.m_dwEntry);
}

// The stack pointer starts at STACK_TOP, from which the stack grows down. m_llInstructions is not
// set back with m_llCycles, so the two counters may differ after a reset. Memory and hooks stay as
// they are.
void Cpu::reset(uint32_t entry)
{
    for (uint32_t &each : m_regs) {
        each = 0;
    }
    m_regs[REG_SP] = Memory::STACK_TOP;
    m_dwPC = entry;
    m_dwPSW = 0;
    m_llCycles = 0;
    m_fault = Fault();
}

// Kinds are bits that share a slot, so adding a kind twice changes nothing. Just the opcode in
// m_exec is replaced; the real instruction is still in m_decoded for the loop to run after the
// hook. Returns false when slotOf finds no slot for the address.
bool Cpu::addHook(uint32_t address, uint8_t kind)
{
    uint32_t slot = 0;
    if (!slotOf(address, slot)) {
        return false;
    }
    m_hooks[slot] |= kind;
    m_exec[slot].m_byOp = OP_HOOK;
    return true;
}

// The real instruction returns to m_exec only when the last kind is gone, so that taking away one
// user's hook leaves those of the others working at the same address.
void Cpu::removeHook(uint32_t address, uint8_t kind)
{
    uint32_t slot = 0;
    if (!slotOf(address, slot)) {
        return;
    }
    m_hooks[slot] &= static_cast<uint8_t>(~kind);
    if (m_hooks[slot] == 0) {
        m_exec[slot] = m_decoded[slot];
    }
}

void Cpu::removeHooks(uint8_t kind)
{
    for (uint32_t slot = 0; slot < SLOT_COUNT; ++slot) {
        if ((m_hooks[slot] & kind) != 0) {
            m_hooks[slot] &= static_cast<uint8_t>(~kind);
            if (m_hooks[slot] == 0) {
                m_exec[slot] = m_decoded[slot];
            }
        }
    }
}

uint8_t Cpu::hooksAt(uint32_t address) const
{
    uint32_t slot = 0;
    return slotOf(address, slot) ? m_hooks[slot] : 0;
}

// The batch buffers are allocated at the first need and kept when the sink is taken away. setWatch
// shares them, whichever of the two comes first.
void Cpu::setExecutionSink(ExecutionSink *sink)
{
    m_pSink = sink;
    if (sink != nullptr && m_executedPCs.empty()) {
        m_executedPCs.resize(EXECUTED_BATCH);
        m_executedAccesses.resize(EXECUTED_BATCH);
    }
}

void Cpu::setWatch(AccessWatcher *watcher, uint32_t low, uint32_t size, uint8_t kinds)
{
    // A null watcher is what turns watching off, so an empty range or an empty set of kinds counts
    // as no watcher.
    m_pWatcher = size != 0 && kinds != 0 ? watcher : nullptr;
    m_dwWatchLow = low;
    m_dwWatchSize = m_pWatcher != nullptr ? size : 0;
    m_byWatchKinds = kinds;
    // The buffers are needed even without a sink: a watcher alone also selects the monitored loop,
    // which writes its batch unconditionally.
    if (m_pWatcher != nullptr && m_executedPCs.empty()) {
        m_executedPCs.resize(EXECUTED_BATCH);
        m_executedAccesses.resize(EXECUTED_BATCH);
    }
}

// The end values are the counters after the batch's last instruction, so its first one is found by
// subtraction: an end of 5000 with 1024 instructions starts at 3976. This works for cycles too
// because an instruction takes one cycle. The batch points into the Cpu's own buffers, which are
// reused after the call, so a sink has to copy what it wants to keep. Both counts return to 0 even
// without a sink, as they index the buffers.
void Cpu::flushExecuted(size_t &count, size_t &accesses, uint64_t endInstruction, uint64_t endCycle)
{
    if (count != 0 && m_pSink != nullptr) {
        ExecutedBatch batch;
        batch.m_llFirstInstruction = endInstruction - count;
        batch.m_llFirstCycle = endCycle - count;
        batch.m_pPCs = m_executedPCs.data();
        batch.m_nCount = count;
        batch.m_pAccesses = m_executedAccesses.data();
        batch.m_nAccesses = accesses;
        m_pSink->onExecuted(batch);
    }
    count = 0;
    accesses = 0;
}

// Decodes again the slots that the changed bytes touch, even partly: the start is rounded down and
// the end up, so one byte changed inside slot 3 gives first = 3 and last = 4. It has to be called
// after the bytes of the code region have changed, or the loop goes on with the old instructions.
void Cpu::codeChanged(uint32_t address, uint32_t count)
{
    const Region &code = m_memory.region(Memory::REGION_CODE);
    const uint64_t first = address < Memory::CODE_BASE ? 0 : (address - Memory::CODE_BASE) / INSTRUCTION_SIZE;
    // Added in 64 bits, as address + count may pass 2^32 and would wrap to a small end.
    const uint64_t end = static_cast<uint64_t>(address) + count;
    // A range wholly below the code touches no slot, and the subtraction that follows would wrap
    // for it.
    if (end <= Memory::CODE_BASE) {
        return;
    }
    uint64_t last = (end - Memory::CODE_BASE + INSTRUCTION_SIZE - 1) / INSTRUCTION_SIZE;
    if (last > SLOT_COUNT) {
        last = SLOT_COUNT;
    }
    for (uint64_t slot = first; slot < last; ++slot) {
        m_decoded[slot] = decode(&code.m_bytes[slot * INSTRUCTION_SIZE]);
        m_exec[slot] = m_decoded[slot];
        // New bytes may turn a branch into something else or the reverse. The call reads
        // m_decoded, so it follows the decoding, and it may write m_exec, so the OP_HOOK is put
        // back after it.
        syncCoverageHook(static_cast<uint32_t>(slot));
        if (m_hooks[slot] != 0) {
            m_exec[slot].m_byOp = OP_HOOK;
        }
    }
}

// Reads m_decoded, so a hooked address still shows its real instruction. An address without a slot
// gives a default Instruction.
Instruction Cpu::instructionAt(uint32_t address) const
{
    uint32_t slot = 0;
    return slotOf(address, slot) ? m_decoded[slot] : Instruction();
}

// Only records the fault. The caller has to set STOP_FAULT itself, and the record stays until the
// next fault or reset.
void Cpu::setFault(EFaultKind kind, uint32_t pc, uint32_t address, const std::string &text)
{
    m_fault.m_eKind = kind;
    m_fault.m_dwPC = pc;
    m_fault.m_dwAddress = address;
    m_fault.m_strText = text;
}

// The counters are allocated when counting is first turned on and keep their values when it is
// turned off. m_isCounting has to be set before the loop over the slots, since syncCoverageHook
// reads it.
void Cpu::setCounting(bool isOn)
{
    if (isOn == m_isCounting) {
        return;
    }
    m_isCounting = isOn;
    if (isOn && m_counts.empty()) {
        m_counts.assign(SLOT_COUNT, 0);
        m_trueCounts.assign(SLOT_COUNT, 0);
        m_falseCounts.assign(SLOT_COUNT, 0);
    }
    for (uint32_t slot = 0; slot < SLOT_COUNT; ++slot) {
        syncCoverageHook(slot);
    }
}

void Cpu::clearCounts()
{
    std::fill(m_counts.begin(), m_counts.end(), 0);
    std::fill(m_trueCounts.begin(), m_trueCounts.end(), 0);
    std::fill(m_falseCounts.begin(), m_falseCounts.end(), 0);
}

// Brings the coverage hook of a slot in line with what is wanted: present on conditional branches
// while counting, absent elsewhere. The hook is what lets runLoop count true and false outcomes
// without a test in the branch instructions themselves.
void Cpu::syncCoverageHook(uint32_t slot)
{
    const uint8_t op = m_decoded[slot].m_byOp;
    const bool isWanted = m_isCounting && (op == opBZ || op == opBNZ);
    if (isWanted == ((m_hooks[slot] & HOOK_COVERAGE) != 0)) {
        return;
    }
    const uint32_t address = Memory::CODE_BASE + slot * INSTRUCTION_SIZE;
    if (isWanted) {
        addHook(address, HOOK_COVERAGE);
    } else {
        removeHook(address, HOOK_COVERAGE);
    }
}

// Chooses one of four versions of the loop, so that a run without counting or monitors pays
// nothing for them. skipFirstHook lets execution resume at an address whose hook has just stopped
// it.
Cpu::EStop Cpu::run(uint64_t limit, bool skipFirstHook)
{
    if (m_pSink != nullptr || m_pWatcher != nullptr) {
        // In parts of a batch at most, so that the loop need not check
        // whether its batch is full.
        uint64_t left = limit;
        bool isFirstPart = true;
        EStop stop = STOP_LIMIT;
        while (left > 0 && stop == STOP_LIMIT) {
            // The monitored loop writes its batch without a bounds check, so this cut is what
            // keeps it inside the buffers. A limit of 2500 runs as parts of 1024, 1024 and 452.
            const uint64_t part = std::min<uint64_t>(left, EXECUTED_BATCH);
            const uint64_t before = m_llInstructions;
            // Only the first part begins at the address where the caller resumed. A later part may
            // begin on another hook, which must be heard.
            const bool skipHook = skipFirstHook && isFirstPart;
            stop = m_isCounting ? runLoop<true, true>(part, skipHook) : runLoop<false, true>(part, skipHook);
            // The count comes from m_llInstructions because a part can end early. The min keeps
            // the unsigned remainder from wrapping.
            left -= std::min(left, m_llInstructions - before);
            isFirstPart = false;
        }
        return stop;
    }
    return m_isCounting ? runLoop<true, false>(limit, skipFirstHook) : runLoop<false, false>(limit, skipFirstHook);
}

// Fetches, dispatches and counts one instruction per turn. An instruction that halts or faults
// jumps out before the counting, so it is not counted and pc stays on it. Handlers called from
// here see the written-back members, but the locals are not read again afterwards: whatever a
// handler writes to registers, PC or PSW is overwritten at the next write-back.
template <bool COUNTING, bool MONITORED>
Cpu::EStop Cpu::runLoop(uint64_t limit, bool skipFirstHook)
{
    // The registers live in a local copy while running: stores into memory
    // through byte pointers could otherwise alias them and force reloads.
    uint32_t r[NUM_REGISTERS];
    std::memcpy(r, m_regs, sizeof(r));
    uint32_t pc = m_dwPC;
    uint32_t psw = m_dwPSW;
    uint64_t executed = 0;
    const Instruction *const exec = m_exec.data();
    const Instruction *const decoded = m_decoded.data();
    // m_counts is empty until counting has first been turned on, so this pointer may be used only
    // under COUNTING.
    uint64_t *const counts = m_counts.data();
    Memory &memory = m_memory;
    EStop stop = STOP_LIMIT;
    bool skipHook = skipFirstHook;
    EAccessFault access = ACCESS_OK;
    uint32_t faultAddress = 0;
    bool isWrite = false;
    // What the monitors hear: the executed instructions and their data
    // accesses, in a batch; the counters in locals, which the batch's
    // stores can not alias.
    AccessWatcher *const watcher = MONITORED ? m_pWatcher : nullptr;
    const uint32_t watchLow = m_dwWatchLow;
    const uint32_t watchSize = m_dwWatchSize;
    const uint8_t watchKinds = m_byWatchKinds;
    uint32_t *const batchPCs = m_executedPCs.data();
    ExecutedAccess *const batchAccesses = m_executedAccesses.data();
    size_t batched = 0;
    size_t accessed = 0;
    // Together with executed these give the current position: the base is the counter's value when
    // executed was last set to 0, so both must change together.
    uint64_t instructionBase = m_llInstructions;
    uint64_t cycleBase = m_llCycles;
    bool isWatchHit = false;
    DataAccess watched;

    // A 64-bit value takes two neighbouring registers, low word first: r2 = 1 and r3 = 2 read as
    // 0x0000000200000001.
    auto get64 = [&r](unsigned index) -> uint64_t {
        return static_cast<uint64_t>(r[index]) | static_cast<uint64_t>(r[index + 1]) << 32;
    };
    // The value is complete before either register is written, so the target pair may overlap the
    // source pairs.
    auto set64 = [&r](unsigned index, uint64_t value) {
        r[index] = static_cast<uint32_t>(value);
        r[index + 1] = static_cast<uint32_t>(value >> 32);
    };

// Needs access to hold the failure already, as the code at memoryFault builds the kind and the
// text from it.
#define MEMORY_FAULT(address, write) \
    do {                             \
        faultAddress = (address);    \
        isWrite = (write);           \
        goto memoryFault;            \
    } while (0)
// A failed load leaves the instruction at once. The cases therefore load into a temporary first
// and write the destination register last, which keeps the registers unchanged after a fault.
#define LOAD(address, size, target)                                         \
    do {                                                                    \
        const uint32_t where = (address);                                      \
        if ((access = memory.load(where, (size), (target))) != ACCESS_OK) {    \
            MEMORY_FAULT(where, false);                                     \
        }                                                                   \
    } while (0)
// Must stand before the destination register is written, since the address is often r[a] + imm and
// d may equal a. An instruction notes at most one access, so the access buffer can not fill before
// the PC buffer. The ranges overlap when one start lies inside the other, tested with wrapping
// subtraction: for a watch at 0x100 of 4 bytes, an access at 0xFE of 4 bytes hits (0x100 - 0xFE =
// 2 < 4), while one at 0x104 does not. The watcher is called later, once the instruction is
// complete.
#define NOTE_ACCESS(address, size, write, hasValue, value)                                              \
    do {                                                                                               \
        if constexpr (MONITORED) {                                                                     \
            const uint32_t notedAddress = (address);                                                   \
            const uint32_t notedSize = (size);                                                         \
            ExecutedAccess &noted = batchAccesses[accessed++];                                         \
            noted.m_dwAddress = notedAddress;                                                          \
            noted.m_dwSize = notedSize;                                                                \
            noted.m_dwValue = static_cast<uint32_t>(value);                                            \
            noted.m_wAt = static_cast<uint16_t>(batched);                                              \
            noted.m_byFlags = static_cast<uint8_t>(((write) ? ExecutedAccess::WRITE : 0) |             \
                                                   ((hasValue) ? ExecutedAccess::HAS_VALUE : 0));      \
            if (watcher != nullptr && (watchKinds & ((write) ? WATCH_WRITE : WATCH_READ)) != 0 &&     \
                (watchLow - notedAddress < notedSize || notedAddress - watchLow < watchSize)) {        \
                isWatchHit = true;                                                                     \
                watched.m_dwPC = pc;                                                                   \
                watched.m_dwAddress = notedAddress;                                                    \
                watched.m_dwSize = notedSize;                                                          \
                watched.m_isWrite = (write);                                                           \
                watched.m_hasValue = (hasValue);                                                       \
                watched.m_qwValue = (value);                                                           \
                watched.m_llCycles = cycleBase + executed;                                             \
                watched.m_llInstructions = instructionBase + executed;                                 \
            }                                                                                          \
        }                                                                                              \
    } while (0)
#define STORE(address, size, value)                                         \
    do {                                                                    \
        const uint32_t where = (address);                                      \
        if ((access = memory.store(where, (size), (value))) != ACCESS_OK) {    \
            MEMORY_FAULT(where, true);                                      \
        }                                                                   \
    } while (0)

    while (executed < limit) {
        const uint32_t offset = pc - Memory::CODE_BASE;
        // One test covers three errors: a pc below the code wraps to a large offset, one above it
        // has high bits set, and a misaligned one has low bits set. It relies on both sizes being
        // powers of two. With 0x1000 bytes of code and 8-byte instructions, for example, the
        // offsets 0x1000 and 0x004 would both fail.
        if ((offset & ~(Memory::CODE_SIZE - INSTRUCTION_SIZE)) != 0) {
            setFault(FAULT_EXECUTE, pc, pc, "execution outside the code at " + hex(pc));
            stop = STOP_FAULT;
            break;
        }
        const uint32_t slot = offset / INSTRUCTION_SIZE;
        const Instruction *in = &exec[slot];
    dispatch:
        const unsigned d = in->m_byRd;
        const unsigned a = in->m_byRa;
        const unsigned b = in->m_byRb;
        const uint32_t imm = in->m_dwImm;
        // Branches, calls and returns replace this default; pc itself changes only after the
        // instruction has succeeded.
        uint32_t next = pc + INSTRUCTION_SIZE;
        switch (in->m_byOp) {
        // A slot with nothing but the coverage kind does not reach the handler. skipHook
        // suppresses the handler but not the coverage count, so a branch that a hook stopped at is
        // counted once, on resuming.
        case OP_HOOK: {
            const uint8_t kinds = m_hooks[slot];
            if (!skipHook && m_pHookHandler != nullptr && (kinds & ~HOOK_COVERAGE) != 0) {
                // The handler sees the CPU as it stands before this instruction.
                std::memcpy(m_regs, r, sizeof(r));
                m_dwPC = pc;
                m_dwPSW = psw;
                m_llCycles += executed;
                m_llInstructions += executed;
                // The limit shrinks by what has just been added to the members, so setting
                // executed to 0 neither loses nor repeats any: limit 100 with 30 executed goes on
                // as limit 70 with 0.
                limit -= executed;
                executed = 0;
                if constexpr (MONITORED) {
                    instructionBase = m_llInstructions;
                    cycleBase = m_llCycles;
                }
                if (m_pHookHandler->onHook(*this, pc, kinds)) {
                    stop = STOP_HOOK;
                    goto done;
                }
            }
            in = &decoded[slot];
            // After the handler let it run: a stop there is counted when it resumes.
            if (COUNTING && (kinds & HOOK_COVERAGE) != 0) {
                // Counts the value of the tested register, not whether the jump is taken: opBZ
                // jumps on a false outcome, opBNZ on a true one. The mask keeps the index within
                // 16 registers.
                ++(r[in->m_byRa & 15u] != 0 ? m_trueCounts : m_falseCounts)[slot];
            }
            goto dispatch;
        }
        case opNOP:
            break;
        case opHALT:
            stop = STOP_HALT;
            goto done;
        case opMOV:
            r[d] = r[a];
            break;
        case opMOV64:
            set64(d, get64(a));
            break;
        case opLI:
            r[d] = imm;
            break;
        case opADD:
            r[d] = r[a] + r[b];
            break;
        case opSUB:
            r[d] = r[a] - r[b];
            break;
        case opMUL:
            r[d] = r[a] * r[b];
            break;
        case opDIVS:
        case opREMS: {
            const int32_t x = static_cast<int32_t>(r[a]);
            const int32_t y = static_cast<int32_t>(r[b]);
            if (y == 0) {
                setFault(FAULT_DIVISION_BY_ZERO, pc, 0, "division by zero");
                stop = STOP_FAULT;
                goto done;
            }
            // The quotient 2147483648 does not fit, and the division is undefined in C++ (x86
            // hosts trap on it). The target's result is INT32_MIN with remainder 0.
            const bool isOverflow = x == INT32_MIN && y == -1;
            if (in->m_byOp == opDIVS) {
                r[d] = isOverflow ? static_cast<uint32_t>(INT32_MIN) : static_cast<uint32_t>(x / y);
            } else {
                r[d] = isOverflow ? 0 : static_cast<uint32_t>(x % y);
            }
            break;
        }
        case opDIVU:
        case opREMU:
            if (r[b] == 0) {
                setFault(FAULT_DIVISION_BY_ZERO, pc, 0, "division by zero");
                stop = STOP_FAULT;
                goto done;
            }
            r[d] = in->m_byOp == opDIVU ? r[a] / r[b] : r[a] % r[b];
            break;
        case opAND:
            r[d] = r[a] & r[b];
            break;
        case opOR:
            r[d] = r[a] | r[b];
            break;
        case opXOR:
            r[d] = r[a] ^ r[b];
            break;
        case opSHL:
            // Only the low five bits of the count matter, so shifting by 33 shifts by 1. C++
            // leaves counts of 32 and more undefined.
            r[d] = r[a] << (r[b] & 31);
            break;
        case opSHRS:
            r[d] = static_cast<uint32_t>(static_cast<int32_t>(r[a]) >> (r[b] & 31));
            break;
        case opSHRU:
            r[d] = r[a] >> (r[b] & 31);
            break;
        case opADDI:
            // The sum wraps, so a negative immediate works as its two's complement: 0xFFFFFFFC
            // subtracts 4.
            r[d] = r[a] + imm;
            break;
        case opNEG:
            r[d] = 0u - r[a];
            break;
        case opNOT:
            r[d] = ~r[a];
            break;
        case opSEXT8:
            r[d] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(r[a])));
            break;
        case opSEXT16:
            r[d] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r[a])));
            break;
        case opZEXT8:
            r[d] = r[a] & 0xFF;
            break;
        case opZEXT16:
            r[d] = r[a] & 0xFFFF;
            break;
        case opCMP: {
            // The immediate carries the condition code. The result goes both to r[d] and to the T
            // bit of the PSW; the conditional branches below test a register, not that bit.
            const bool result = compareInt(imm, r[a], r[b]);
            r[d] = result ? 1 : 0;
            psw = (psw & ~PSW_T) | (result ? PSW_T : 0);
            break;
        }
        case opADD64:
            set64(d, get64(a) + get64(b));
            break;
        case opSUB64:
            set64(d, get64(a) - get64(b));
            break;
        case opMUL64:
            set64(d, get64(a) * get64(b));
            break;
        case opDIVS64:
        case opREMS64: {
            const int64_t x = static_cast<int64_t>(get64(a));
            const int64_t y = static_cast<int64_t>(get64(b));
            if (y == 0) {
                setFault(FAULT_DIVISION_BY_ZERO, pc, 0, "division by zero");
                stop = STOP_FAULT;
                goto done;
            }
            const bool isOverflow = x == INT64_MIN && y == -1;
            if (in->m_byOp == opDIVS64) {
                set64(d, isOverflow ? static_cast<uint64_t>(INT64_MIN) : static_cast<uint64_t>(x / y));
            } else {
                set64(d, isOverflow ? 0 : static_cast<uint64_t>(x % y));
            }
            break;
        }
        case opDIVU64:
        case opREMU64: {
            const uint64_t x = get64(a);
            const uint64_t y = get64(b);
            if (y == 0) {
                setFault(FAULT_DIVISION_BY_ZERO, pc, 0, "division by zero");
                stop = STOP_FAULT;
                goto done;
            }
            set64(d, in->m_byOp == opDIVU64 ? x / y : x % y);
            break;
        }
        case opAND64:
            set64(d, get64(a) & get64(b));
            break;
        case opOR64:
            set64(d, get64(a) | get64(b));
            break;
        case opXOR64:
            set64(d, get64(a) ^ get64(b));
            break;
        case opSHL64:
            // The count comes from the single register r[b], not from a pair, and is taken modulo
            // 64.
            set64(d, get64(a) << (r[b] & 63));
            break;
        case opSHRS64:
            set64(d, static_cast<uint64_t>(static_cast<int64_t>(get64(a)) >> (r[b] & 63)));
            break;
        case opSHRU64:
            set64(d, get64(a) >> (r[b] & 63));
            break;
        case opNEG64:
            set64(d, 0ull - get64(a));
            break;
        case opNOT64:
            set64(d, ~get64(a));
            break;
        case opCMP64: {
            const bool result = compareInt64(imm, get64(a), get64(b));
            r[d] = result ? 1 : 0;
            psw = (psw & ~PSW_T) | (result ? PSW_T : 0);
            break;
        }
        case opSEXT64:
            set64(d, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(r[a]))));
            break;
        case opZEXT64:
            set64(d, r[a]);
            break;
        case opFADD:
            r[d] = floatBits(asFloat(r[a]) + asFloat(r[b]));
            break;
        case opFSUB:
            r[d] = floatBits(asFloat(r[a]) - asFloat(r[b]));
            break;
        case opFMUL:
            r[d] = floatBits(asFloat(r[a]) * asFloat(r[b]));
            break;
        case opFDIV:
            r[d] = floatBits(asFloat(r[a]) / asFloat(r[b]));
            break;
        case opFNEG:
            // Flipping the sign bit also turns 0.0 into -0.0, which subtracting from zero would
            // not do.
            r[d] = r[a] ^ 0x80000000u;
            break;
        case opFCMP: {
            const bool result = compare<float>(imm, asFloat(r[a]), asFloat(r[b]));
            r[d] = result ? 1 : 0;
            psw = (psw & ~PSW_T) | (result ? PSW_T : 0);
            break;
        }
        case opDADD:
            set64(d, doubleBits(asDouble(get64(a)) + asDouble(get64(b))));
            break;
        case opDSUB:
            set64(d, doubleBits(asDouble(get64(a)) - asDouble(get64(b))));
            break;
        case opDMUL:
            set64(d, doubleBits(asDouble(get64(a)) * asDouble(get64(b))));
            break;
        case opDDIV:
            set64(d, doubleBits(asDouble(get64(a)) / asDouble(get64(b))));
            break;
        case opDNEG:
            set64(d, get64(a) ^ 0x8000000000000000ull);
            break;
        case opDCMP: {
            const bool result = compare<double>(imm, asDouble(get64(a)), asDouble(get64(b)));
            r[d] = result ? 1 : 0;
            psw = (psw & ~PSW_T) | (result ? PSW_T : 0);
            break;
        }
        case opI2F:
            r[d] = floatBits(static_cast<float>(static_cast<int32_t>(r[a])));
            break;
        case opU2F:
            r[d] = floatBits(static_cast<float>(r[a]));
            break;
        case opL2F:
            r[d] = floatBits(static_cast<float>(static_cast<int64_t>(get64(a))));
            break;
        case opQ2F:
            r[d] = floatBits(static_cast<float>(get64(a)));
            break;
        case opI2D:
            set64(d, doubleBits(static_cast<double>(static_cast<int32_t>(r[a]))));
            break;
        case opU2D:
            set64(d, doubleBits(static_cast<double>(r[a])));
            break;
        case opL2D:
            set64(d, doubleBits(static_cast<double>(static_cast<int64_t>(get64(a)))));
            break;
        case opQ2D:
            set64(d, doubleBits(static_cast<double>(get64(a))));
            break;
        case opF2I:
            r[d] = static_cast<uint32_t>(toInt32(asFloat(r[a])));
            break;
        case opF2U:
            r[d] = toUInt32(asFloat(r[a]));
            break;
        case opF2L:
            set64(d, static_cast<uint64_t>(toInt64(asFloat(r[a]))));
            break;
        case opF2Q:
            set64(d, toUInt64(asFloat(r[a])));
            break;
        case opD2I:
            r[d] = static_cast<uint32_t>(toInt32(asDouble(get64(a))));
            break;
        case opD2U:
            r[d] = toUInt32(asDouble(get64(a)));
            break;
        case opD2L:
            set64(d, static_cast<uint64_t>(toInt64(asDouble(get64(a)))));
            break;
        case opD2Q:
            set64(d, toUInt64(asDouble(get64(a))));
            break;
        case opF2D:
            set64(d, doubleBits(static_cast<double>(asFloat(r[a]))));
            break;
        case opD2F:
            r[d] = floatBits(static_cast<float>(roundToFloat(asDouble(get64(a)))));
            break;
        case opLD8S: {
            uint32_t value = 0;
            LOAD(r[a] + imm, 1, value);
            NOTE_ACCESS(r[a] + imm, 1, false, true, value);
            // The monitors get the raw byte and the register its sign-extended form: 0x80 is noted
            // as 0x80 and loaded as 0xFFFFFF80.
            r[d] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(value)));
            break;
        }
        case opLD8U: {
            uint32_t value = 0;
            LOAD(r[a] + imm, 1, value);
            NOTE_ACCESS(r[a] + imm, 1, false, true, value);
            r[d] = value;
            break;
        }
        case opLD16S: {
            uint32_t value = 0;
            LOAD(r[a] + imm, 2, value);
            NOTE_ACCESS(r[a] + imm, 2, false, true, value);
            r[d] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(value)));
            break;
        }
        case opLD16U: {
            uint32_t value = 0;
            LOAD(r[a] + imm, 2, value);
            NOTE_ACCESS(r[a] + imm, 2, false, true, value);
            r[d] = value;
            break;
        }
        case opLD32: {
            uint32_t value = 0;
            LOAD(r[a] + imm, 4, value);
            NOTE_ACCESS(r[a] + imm, 4, false, true, value);
            r[d] = value;
            break;
        }
        case opLD64: {
            uint32_t low = 0;
            uint32_t high = 0;
            LOAD(r[a] + imm, 4, low);
            // Both halves are read before a register is written, so a fault in the second word
            // leaves r[d] as it was, and the pair may include the address register.
            LOAD(r[a] + imm + 4, 4, high);
            NOTE_ACCESS(r[a] + imm, 8, false, true, low | static_cast<uint64_t>(high) << 32);
            r[d] = low;
            r[d + 1] = high;
            break;
        }
        case opST8:
            STORE(r[a] + imm, 1, r[d]);
            NOTE_ACCESS(r[a] + imm, 1, true, true, r[d]);
            break;
        case opST16:
            STORE(r[a] + imm, 2, r[d]);
            NOTE_ACCESS(r[a] + imm, 2, true, true, r[d]);
            break;
        case opST32:
            STORE(r[a] + imm, 4, r[d]);
            NOTE_ACCESS(r[a] + imm, 4, true, true, r[d]);
            break;
        case opST64: {
            // Both words must be writable before either is written.
            uint32_t probe = 0;
            const uint32_t address = r[a] + imm;
            // When one region holds all eight bytes, its rights apply to both words: the first
            // STORE then fails before anything is written.
            if (memory.find(address, 8) == nullptr) {
                if (Memory::isPaged(address, 8)) {
                    if ((access = memory.probeStore(address, 8)) != ACCESS_OK) {
                        MEMORY_FAULT(address, true);
                    }
                } else {
                    LOAD(address, 4, probe);
                    LOAD(address + 4, 4, probe);
                }
            }
            STORE(address, 4, r[d]);
            STORE(address + 4, 4, r[d + 1]);
            NOTE_ACCESS(address, 8, true, true, get64(d & 14u));
            break;
        }
        case opCOPY: {
            const uint32_t to = r[d];
            const uint32_t from = r[a];
            const Region *source = memory.find(from, imm);
            Region *target = memory.find(to, imm);
            // Paged memory has no Region to copy from or to in one piece, so memory.copy takes
            // over when either end lies there. On failure it reports the address and whether the
            // read or the write failed.
            if ((source == nullptr && Memory::isPaged(from, imm)) || (target == nullptr && Memory::isPaged(to, imm))) {
                uint32_t where = 0;
                bool isCopyWrite = false;
                if ((access = memory.copy(to, from, imm, where, isCopyWrite)) != ACCESS_OK) {
                    MEMORY_FAULT(where, isCopyWrite);
                }
                if (imm != 0) {
                    NOTE_ACCESS(to, imm, true, false, 0);
                }
                break;
            }
            // The source is checked before the target, so when both are bad the fault names the
            // read. Nothing has been copied by then.
            if (source == nullptr || (source->m_byRights & RIGHT_READ) == 0) {
                access = Memory::fault(source, from);
                MEMORY_FAULT(from, false);
            }
            if (target == nullptr || (target->m_byRights & RIGHT_WRITE) == 0) {
                access = Memory::fault(target, to);
                MEMORY_FAULT(to, true);
            }
            // With a length of 0 an address may lie just past the region's last byte, where
            // indexing m_bytes would be out of range. memmove is used because the two ranges may
            // overlap.
            if (imm != 0) {
                std::memmove(&target->m_bytes[to - target->m_base], &source->m_bytes[from - source->m_base], imm);
            }
            if (imm != 0) {
                NOTE_ACCESS(to, imm, true, false, 0);
            }
            break;
        }
        case opPUSH: {
            const uint32_t sp = r[REG_SP] - 4;
            // Only a push that lands in the guard area below the stack counts as an overflow;
            // farther away STORE reports an ordinary memory fault, if any. The first comparison
            // keeps the subtraction from wrapping.
            if (sp < Memory::STACK_BASE && Memory::STACK_BASE - sp <= Memory::STACK_GUARD) {
                setFault(FAULT_STACK_OVERFLOW, pc, sp, "stack overflow at " + hex(sp));
                stop = STOP_FAULT;
                goto done;
            }
            STORE(sp, 4, r[a]);
            NOTE_ACCESS(sp, 4, true, true, r[a]);
            // The stack pointer moves after the store has succeeded, so a faulting push leaves it
            // unchanged.
            r[REG_SP] = sp;
            break;
        }
        case opPOP: {
            uint32_t value = 0;
            LOAD(r[REG_SP], 4, value);
            NOTE_ACCESS(r[REG_SP], 4, false, true, value);
            // Raised before r[d] is written, so a pop into the stack pointer itself ends with the
            // loaded value.
            r[REG_SP] += 4;
            r[d] = value;
            break;
        }
        case opJMP:
            next = imm;
            break;
        case opBZ:
            if (r[a] == 0) {
                next = imm;
            }
            break;
        case opBNZ:
            if (r[a] != 0) {
                next = imm;
            }
            break;
        case opCALL:
            // The return address goes to a register, not to the stack, so a function that calls
            // others has to save it first, as opENTER does.
            r[REG_LR] = next;
            next = imm;
            break;
        case opCALLR:
            // The link register is written before r[a] is read, so it can not serve as the
            // register holding the call target.
            r[REG_LR] = next;
            next = r[a];
            break;
        case opRET:
            next = r[REG_LR];
            break;
        // Builds a frame: with sp = 0x1000 and imm = 16 the return address goes to 0xFFC and the
        // old frame pointer to 0xFF8, then FP = 0xFF8 and SP = 0xFE8. The room for the locals is
        // checked here, before anything is stored, so a frame that is too large faults on entry
        // and not at some later access.
        case opENTER: {
            const uint32_t sp = r[REG_SP];
            // In 64 bits, as a huge immediate such as 0xFFFFFFFF would wrap in 32 bits and pass
            // for a small frame.
            const uint64_t needed = 8ull + imm;
            if (sp < Memory::STACK_BASE + needed || sp > Memory::STACK_TOP) {
                const uint32_t low = static_cast<uint32_t>(sp - needed);
                setFault(FAULT_STACK_OVERFLOW, pc, low, "stack overflow at " + hex(low));
                stop = STOP_FAULT;
                goto done;
            }
            STORE(sp - 4, 4, r[REG_LR]);
            STORE(sp - 8, 4, r[REG_FP]);
            r[REG_FP] = sp - 8;
            r[REG_SP] = sp - 8 - imm;
            break;
        }
        // Undoes opENTER from the frame pointer alone, so values still pushed are dropped: FP =
        // 0xFF8 gives SP = 0x1000 again. Both words are loaded before a register changes, which
        // keeps the frame intact if a load faults.
        case opLEAVE: {
            const uint32_t fp = r[REG_FP];
            uint32_t savedFP = 0;
            uint32_t savedLR = 0;
            LOAD(fp, 4, savedFP);
            LOAD(fp + 4, 4, savedLR);
            r[REG_FP] = savedFP;
            r[REG_LR] = savedLR;
            r[REG_SP] = fp + 8;
            break;
        }
        default:
            setFault(FAULT_INVALID_INSTRUCTION, pc, pc, "invalid instruction at " + hex(pc));
            stop = STOP_FAULT;
            goto done;
        }
        if constexpr (MONITORED) {
            // The entry lands at the index that NOTE_ACCESS stored in m_wAt, because batched has
            // not moved since the instruction began.
            batchPCs[batched++] = pc;
            pc = next;
            ++executed;
            if (COUNTING) {
                ++counts[slot];
            }
            skipHook = false;
            if (isWatchHit) {
                // The watcher sees the CPU after the instruction, and after what the sink heard.
                isWatchHit = false;
                // Flushing first gives the sink this instruction and those before it, ahead of the
                // watcher. The end values include the current instruction, as executed has already
                // been raised.
                flushExecuted(batched, accessed, instructionBase + executed, cycleBase + executed);
                std::memcpy(m_regs, r, sizeof(r));
                m_dwPC = pc;
                m_dwPSW = psw;
                m_llCycles += executed;
                m_llInstructions += executed;
                // Moves the count into the members in the same way as before a hook, and the bases
                // follow so that later positions stay right.
                limit -= executed;
                executed = 0;
                instructionBase = m_llInstructions;
                cycleBase = m_llCycles;
                watcher->onWatchedAccess(watched);
            }
            continue;
        }
        pc = next;
        ++executed;
        if (COUNTING) {
            ++counts[slot];
        }
        skipHook = false;
    }
    // Reached at the limit and after the fault for a pc outside the code, which has already set
    // its own text; falling through would overwrite it.
    goto done;

memoryFault:
    // pc is still the address of the failing instruction. Running out of stack keeps its own fault
    // kind even when a plain store meets it.
    setFault(access == ACCESS_STACK_OVERFLOW ? FAULT_STACK_OVERFLOW : FAULT_MEMORY, pc, faultAddress,
             Memory::describe(access, isWrite, faultAddress));
    stop = STOP_FAULT;

done:
#undef LOAD
#undef STORE
#undef MEMORY_FAULT
#undef NOTE_ACCESS
    // All ways out of the loop meet here. After a hook stop executed is 0, so the counters are not
    // raised a second time.
    std::memcpy(m_regs, r, sizeof(r));
    m_dwPC = pc;
    m_dwPSW = psw;
    m_llCycles += executed;
    m_llInstructions += executed;
    if constexpr (MONITORED) {
        // Hands over the rest of the batch, so the sink has heard all executed instructions when
        // run returns. The counters must be up to date first, since they serve as the batch's end.
        flushExecuted(batched, accessed, m_llInstructions, m_llCycles);
    }
    return stop;
}

}  // namespace target
}  // namespace duvasim
