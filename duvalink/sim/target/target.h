// The simulated target as the debugger drives it: memory, CPU, the program
// downloaded last, and the run-control state machine (state, stop reason,
// run modes such as run until an address or a return and the steps by
// instruction and by source line). Thread-free: the CPU runs only inside
// advance(), which the library calls with a bounded budget of instructions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cpu.h"
#include "memory.h"
#include "program.h"

namespace duvasim {
namespace target {

class Target : private HookHandler {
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

    Target();

    // A download with code: memory, CPU and symbols; the CPU stops at the entry.
    void load(std::shared_ptr<const Program> program);
    // A download without code: only the symbols change.
    void loadSymbols(std::shared_ptr<const Program> program);
    const Program *program() const { return m_program.get(); }
    bool hasCode() const { return m_codeImage != nullptr; }
    // Compares code memory with the code of the last download; the first
    // difference is described in message.
    bool verify(std::string &message) const;

    // The CPU to the entry and the data to their initial values, as the
    // startup code would; stopped, no reason.
    void reset();
    // Starts the CPU in a mode; address is the stop address of MODE_UNTIL.
    void start(EMode mode, uint32_t address = 0);
    // An explicit stop; nothing when not running.
    void stop();
    // False when the address holds no instruction.
    bool gotoAddress(uint32_t address);

    // Runs the CPU for up to budget instructions while it runs.
    void advance(uint64_t budget);
    // Runs until the CPU stops or cycles simulated cycles passed; false on a time-out.
    bool runFor(uint64_t cycles, uint64_t slice);
    // Runs until the CPU stops.
    void runUntilStopped(uint64_t slice);

    EState state() const { return m_eState; }
    EReason reason() const { return m_eReason; }
    bool isRunning() const { return m_eState == STATE_RUNNING; }
    uint32_t pc() const { return m_cpu.pc(); }

    // The text of the last target exception, once: empty when none is new.
    std::string takeException();
    const std::string &lastException() const { return m_strException; }

    void setClock(uint64_t hz) { m_llClockHz = hz != 0 ? hz : 1; }
    uint64_t clock() const { return m_llClockHz; }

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
    void setTemp(uint32_t address, uint32_t minSP);
    void clearTemp();
    void finish(EReason reason);
    // Handles a stop of the CPU other than the budget; true when the target stopped.
    bool handleStop(Cpu::EStop stop);
    void advanceLine(uint64_t &budget);
    bool isLineDone() const;
    std::string location(uint32_t address) const;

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
};

}  // namespace target
}  // namespace duvasim
