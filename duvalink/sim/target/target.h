// The simulated target as the debugger drives it: memory, CPU, the program
// downloaded last, and the run-control state machine (state, stop reason,
// run modes such as run until an address or a return and the steps by
// instruction and by source line). Thread-free: the CPU runs only inside
// advance(), which the library calls with a bounded budget of instructions.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cpu.h"
#include "memory.h"
#include "program.h"

namespace duvasim {
namespace target {

class Evaluator;

// A breakpoint on an instruction: software or hardware, with a condition
// count (stops on every count-th hit that passes the condition) and a
// condition expression.
struct CodeBreakpoint {
    // How it was set: a download of code places one set at a function or a
    // source line again where the new program has it, and drops the rest.
    enum EPlace : uint8_t { PLACE_ADDRESS, PLACE_FUNCTION, PLACE_LINE };

    uint32_t m_dwAddress = 0;
    EPlace m_ePlace = PLACE_ADDRESS;
    std::string m_strPlace;  // the function, or the source file of the line
    uint32_t m_dwLine = 0;
    bool m_isHardware = false;
    bool m_isEnabled = true;
    uint32_t m_dwCount = 0;
    std::string m_strCondition;
    uint32_t m_dwHits = 0;
};

// A hardware data breakpoint: stops after an access of the kind to any
// byte of [address, address + size); with a byte mask it stops only when
// the masked bytes of the accessed value equal those of m_qwValue.
struct DataBreakpoint {
    enum EAccess : uint8_t { ACCESS_READ = 1, ACCESS_WRITE = 2 };
    uint32_t m_dwAddress = 0;
    uint32_t m_dwSize = 1;
    // Set at a global (empty: at an address); a download of code places it
    // on the new program's global of that name, keeping its size.
    std::string m_strSymbol;
    uint8_t m_byAccess = ACCESS_READ | ACCESS_WRITE;
    uint8_t m_byValueMask = 0;
    uint64_t m_qwValue = 0;
    bool m_isEnabled = true;
};

// A range of data memory an observer watches: [address, address + size).
struct WatchRange {
    uint32_t m_dwAddress = 0;
    uint32_t m_dwSize = 0;
};

// Something that must happen at given cycles while the CPU runs (the
// data-acquisition unit's samples): advance() ends its slices there.
class CycleListener {
public:
    // The first cycle at or after from at which onCycle wants to run;
    // UINT64_MAX when none.
    virtual uint64_t nextCycle(uint64_t from) = 0;
    virtual void onCycle(uint64_t cycle) = 0;

protected:
    ~CycleListener() = default;
};

// Where a breakpoint at a function stops (after the prologue, where the
// parameters can be read); false when the program has no such function.
bool functionBreakpointAddress(const Program &program, const std::string &function, uint32_t &address);
// Every place a breakpoint at a source line stops: the line's first statement
// in each function with code on it (a header's static inline function has a
// copy in each source that includes it); empty when there is none. A file
// name that several modules have is no place: namesakes, when given,
// receives their paths (findModule).
std::vector<uint32_t> lineBreakpointAddresses(const Program &program, const std::string &file, uint32_t line,
                                              std::vector<std::string> *namesakes = nullptr);
// What a data breakpoint at a global watches: its address and size.
bool globalBreakpointRange(const Program &program, const std::string &global, uint32_t &address, uint32_t &size);

class Target : private HookHandler, private ExecutionSink, private AccessWatcher {
public:
    // The state and stop-reason bits of the CPU status record.
    enum EState : uint8_t { STATE_MUST_INIT = 0, STATE_STOPPED = 1, STATE_RUNNING = 2 };
    enum EReason : uint8_t {
        REASON_NONE = 0,
        REASON_EXPLICIT = 0x10,
        REASON_BP = 0x20,
        REASON_STEP = 0x30,
        REASON_HW = 0x40
    };
    enum EMode : uint8_t {
        MODE_FREE,
        MODE_UNTIL,           // until an address (a temporary breakpoint)
        MODE_RETURN,          // until the current function returns
        MODE_STEP_INST,
        MODE_STEP_OVER_INST,
        MODE_STEP_LINE,
        MODE_STEP_OVER_LINE
    };

    static constexpr uint64_t DEFAULT_CLOCK_HZ = 100000000;

    // What the debugger sees of the stopped CPU: every register, the PC and
    // status word, the stop reason and the frame selected for expressions.
    // A call of a target function takes it and gives it back, so that the
    // debugging session goes on where it stood.
    struct Context {
        uint32_t m_regs[NUM_REGISTERS] = {};
        uint32_t m_dwPC = 0;
        uint32_t m_dwPSW = 0;
        EReason m_eReason = REASON_NONE;
        bool m_hasFrame = false;
        uint32_t m_dwFrameBase = 0;
        uint32_t m_dwFrameCode = 0;
    };

    Target();

    // A download with code: memory, CPU and symbols; the CPU stops at the
    // entry. The breakpoints are placed on the new program (see CodeBreakpoint).
    void load(std::shared_ptr<const Program> program);
    // A download without code: only the symbols change.
    void loadSymbols(std::shared_ptr<const Program> program);
    const Program *program() const { return m_program.get(); }
    // For objects that must keep the program alive past the next download.
    std::shared_ptr<const Program> sharedProgram() const { return m_program; }
    bool hasCode() const { return m_codeImage != nullptr; }
    // Compares code memory with the code of the last download; the first
    // difference is described in message.
    bool verify(std::string &message) const;

    // The CPU to the entry and the data to their initial values, as the
    // startup code would, and the fixed registers and the paged spaces to
    // zero, as a device's reset leaves them; stopped, no reason.
    void reset();
    // Starts the CPU in a mode; address is the stop address of MODE_UNTIL.
    void start(EMode mode, uint32_t address = 0);
    // An explicit stop; nothing when not running.
    void stop();
    Context context() const;
    // Stops the CPU where the context stood, with its stop reason.
    void restoreContext(const Context &context);
    // A client's move of the PC (a goto, a write of the register, an
    // assignment in an expression), counted so that a test tells an end a
    // client set from its function's return. False when the address holds
    // no instruction.
    bool gotoAddress(uint32_t address);
    // The test interface's own transfers of control (a test's call, a
    // stub's return, a user stub's redirection), which no client made.
    bool branchTo(uint32_t address);
    // How often clients moved the PC, and where they moved it last.
    uint64_t clientMoves() const { return m_llClientMoves; }
    uint32_t lastClientMove() const { return m_dwLastClientMove; }

    // Runs the CPU for up to budget instructions while it runs.
    void advance(uint64_t budget);
    // Null: none. The listener must outlive the target or be taken back.
    void setCycleListener(CycleListener *listener) { m_pCycleListener = listener; }
    // Runs until the CPU stops or cycles simulated cycles passed; false on a time-out.
    // A stop request that is set (a signal handler may set it) stops the CPU
    // between two slices, as stop() does.
    bool runFor(uint64_t cycles, uint64_t slice, const volatile std::sig_atomic_t *stopRequest = nullptr);
    // Runs until the CPU stops; a stop request as in runFor.
    void runUntilStopped(uint64_t slice, const volatile std::sig_atomic_t *stopRequest = nullptr);

    EState state() const { return m_eState; }
    EReason reason() const { return m_eReason; }
    bool isRunning() const { return m_eState == STATE_RUNNING; }
    uint32_t pc() const { return m_cpu.pc(); }

    // The warning of the last stop, once: a target exception or a breakpoint
    // condition that could not be evaluated; empty when none is new.
    std::string takeException();
    const std::string &lastException() const { return m_strException; }

    void setClock(uint64_t hz) { m_llClockHz = hz != 0 ? hz : 1; }
    uint64_t clock() const { return m_llClockHz; }

    // Breakpoints. Setting one where one of the same kind is replaces it;
    // the others answer false when there is none at the address.
    void setBreakpoint(const CodeBreakpoint &breakpoint);
    bool clearBreakpoint(uint32_t address, bool isHardware);
    bool enableBreakpoint(uint32_t address, bool isHardware, bool isEnabled);
    void setDataBreakpoint(const DataBreakpoint &breakpoint);
    bool clearDataBreakpoint(uint32_t address);
    bool enableDataBreakpoint(uint32_t address, bool isEnabled);
    // Of one kind: hardware ones include the data breakpoints.
    void clearAllBreakpoints(bool isHardware);
    void enableAllBreakpoints(bool isHardware, bool isEnabled);
    // Puts every enabled breakpoint back into the CPU's hook slots.
    void reapplyBreakpoints();
    // Functions whose first instruction stops the CPU (HOOK_STUB), replacing
    // those set before; one that needs a breakpoint stops only while an
    // enabled breakpoint lies in the function.
    void setStubs(const std::vector<std::pair<uint32_t, bool>> &stubs);
    const std::vector<CodeBreakpoint> &breakpoints() const { return m_breakpoints; }
    const std::vector<DataBreakpoint> &dataBreakpoints() const { return m_dataBreakpoints; }

    // Observers that see execution without stopping it, each owned by one
    // hook kind (HOOK_PROFILER, HOOK_TRACE) and replaced as a whole by the
    // next call of that kind; an empty list removes it. A code observer
    // hears each execution of its addresses before the instruction runs.
    // A data observer hears each executed access of its kinds
    // (DataBreakpoint::EAccess) that touches one of its ranges, after the
    // instruction ran, while the CPU runs (free, until an address or a
    // return, over a call), not in steps.
    using CodeCallback = std::function<void(uint32_t pc)>;
    using DataCallback = std::function<void(const DataAccess &access)>;
    void setCodeObserver(uint8_t kind, const std::vector<uint32_t> &addresses, CodeCallback callback);
    void setDataObserver(uint8_t kind, const std::vector<WatchRange> &ranges, uint8_t access, DataCallback callback);
    // One observer (the trace's) hears every instruction that executed, in
    // every run mode and step, after it ran: its address and the data access
    // it made, in batches in program order. An empty callback removes it.
    using InstructionCallback = std::function<void(const ExecutedBatch &batch)>;
    void setInstructionObserver(InstructionCallback callback) { m_instructionObserver = std::move(callback); }
    // One observer (the documents') hears each start of the CPU, in any
    // mode, before the first instruction runs; an empty callback removes it.
    using StartCallback = std::function<void()>;
    void setStartObserver(StartCallback callback) { m_startObserver = std::move(callback); }

    // The expression evaluator in the scope of the CPU, or of the frame
    // selected in it until the next run, step, reset or goto.
    Evaluator &evaluator();

    Cpu &cpu() { return m_cpu; }
    const Cpu &cpu() const { return m_cpu; }
    Memory &memory() { return m_memory; }

    // Switches of the debug connection; they change only what they report.
    bool m_isSlowRun = false;
    bool m_isPollingOn = true;
    bool m_isTristate = false;
    bool m_isHWConnected = true;
    bool m_isAttached = true;

private:
    struct TempStop {
        bool m_isActive = false;
        uint32_t m_dwAddress = 0;
        uint32_t m_dwMinSP = 0;  // stops only when SP is at least this (the caller's frame)
    };

    bool onHook(Cpu &cpu, uint32_t pc, uint8_t kinds) override;
    void onExecuted(const ExecutedBatch &batch) override;
    void onWatchedAccess(const DataAccess &access) override;
    void runSlice(uint64_t budget);
    void setTemp(uint32_t address, uint32_t minSP);
    void clearTemp();
    void finish(EReason reason);
    // Handles a stop of the CPU other than the budget; true when the target stopped.
    bool handleStop(Cpu::EStop stop);
    void advanceLine(uint64_t &budget);
    bool isLineDone() const;
    std::string location(uint32_t address) const;
    struct CodeObserver {
        uint8_t m_byKind = 0;
        std::vector<uint32_t> m_addresses;
        CodeCallback m_callback;
    };
    struct DataObserver {
        uint8_t m_byKind = 0;
        std::vector<WatchRange> m_ranges;
        uint8_t m_byAccess = 0;
        DataCallback m_callback;
    };

    // Runs instruction by instruction while data breakpoints are enabled
    // (data observers hear it too).
    void advanceWatched(uint64_t &budget);
    // The CPU's run, heard by the instruction observer, and with isWatching
    // by the data observers.
    Cpu::EStop runCpu(uint64_t limit, bool skipFirstHook, bool isWatching = false);
    // The code observers heard the instruction at pc before the CPU's
    // instruction count reached its present value.
    void noteHeard(uint32_t pc);
    // The access of the instruction at the PC (size 0 when it has none).
    DataAccess pendingAccess() const;
    bool isWatchHit(const DataAccess &access) const;
    void notifyDataObservers(const DataAccess &access) const;
    void spanWatch();
    bool hasDataBreakpoints() const;
    void syncHook(uint32_t address);
    void selectCpuFrame();
    void placeBreakpointsOn(const Program &program);

    Memory m_memory;
    Cpu m_cpu;
    std::shared_ptr<const Program> m_program;
    std::shared_ptr<const Program> m_codeImage;
    EState m_eState = STATE_MUST_INIT;
    EReason m_eReason = REASON_NONE;
    EMode m_eMode = MODE_FREE;
    bool m_isResume = false;        // the next instruction runs even when hooked
    TempStop m_temp;
    bool m_isTempHit = false;
    // Line steps: where the step started and what it waits for.
    uint32_t m_dwStepModule = 0;
    uint32_t m_dwStepLine = 0;
    bool m_hasStepLine = false;
    uint32_t m_dwStepFP = 0;
    const Function *m_pStepFunction = nullptr;
    bool m_isEnteringBody = false;
    uint64_t m_llClockHz = DEFAULT_CLOCK_HZ;
    std::string m_strException;
    bool m_isExceptionNew = false;
    std::vector<CodeBreakpoint> m_breakpoints;
    std::vector<std::pair<uint32_t, bool>> m_stubs;
    std::vector<DataBreakpoint> m_dataBreakpoints;
    std::shared_ptr<Evaluator> m_evaluator;
    std::vector<CodeObserver> m_codeObservers;
    std::vector<DataObserver> m_dataObservers;
    // What the CPU watches for them: the span of their ranges and kinds.
    uint32_t m_dwWatchLow = 0;
    uint32_t m_dwWatchSize = 0;
    uint8_t m_byWatchKinds = 0;
    // A batch's accesses as the instruction observer hears them when one
    // read flash.
    std::vector<ExecutedAccess> m_heardFlash;
    InstructionCallback m_instructionObserver;
    StartCallback m_startObserver;
    bool m_hasHeard = false;
    uint32_t m_dwHeardPc = 0;
    uint64_t m_llHeardAt = 0;
    CycleListener *m_pCycleListener = nullptr;
    uint64_t m_llClientMoves = 0;
    uint32_t m_dwLastClientMove = 0;
    // The cycle whose event ran last, so that a slice ending there does not run it twice.
    uint64_t m_llFiredCycle = UINT64_MAX;
};

}  // namespace target
}  // namespace duvasim
