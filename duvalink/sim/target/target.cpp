/*
 * Runs the simulated CPU on behalf of a debugger: it loads programs, starts and stops runs, steps
 * by instruction or line, and keeps breakpoints, stubs and observers. start() only prepares a
 * mode; runFor or runUntilStopped then drive advance, runSlice and runCpu until the state is no
 * longer running. The CPU asks onHook whether to stop at a hooked instruction, handleStop
 * interprets why it stopped, and finish records the end. Symbols come from m_program and the code
 * image from m_codeImage, which differ after loadSymbols. A load must come before verify or a run.
 */
#include "target.h"

#include "evaluator.h"

#include <algorithm>
#include <cstdio>

namespace duvasim {
namespace target {

namespace {

bool isCall(const Instruction &instruction)
{
    return instruction.m_byOp == opCALL || instruction.m_byOp == opCALLR;
}

}  // namespace

// Uses the first instruction after the prologue, so the frame is already built when the breakpoint
// hits and parameters and locals can be read through FP. Where several functions have the name,
// the first is taken.
bool functionBreakpointAddress(const Program &program, const std::string &function, uint32_t &address)
{
    const Function *found = program.findFunction(function);
    if (found == nullptr) {
        return false;
    }
    address = found->m_dwBody;
    return true;
}

// Gives one place per function for a line. If the line has statement addresses A1 and A2 in f and
// B1 in g, the result is A1 and B1, so that one pass over the line does not stop twice. A file
// that is not found or is ambiguous gives an empty result.
std::vector<uint32_t> lineBreakpointAddresses(const Program &program, const std::string &file, uint32_t line,
                                              std::vector<std::string> *namesakes)
{
    const int module = program.findModule(file, namesakes);
    const std::vector<uint32_t> found =
        module >= 0 ? program.addressesOfLine(static_cast<uint32_t>(module), line) : std::vector<uint32_t>();
    std::vector<uint32_t> places;
    const Function *last = nullptr;
    for (uint32_t address : found) {
        const Function *function = program.functionAt(address);
        // An address outside every function is kept as its own place, since nothing groups it with
        // its neighbours.
        if (places.empty() || function == nullptr || function != last) {
            places.push_back(address);
        }
        last = function;
    }
    return places;
}

bool globalBreakpointRange(const Program &program, const std::string &global, uint32_t &address, uint32_t &size)
{
    const Variable *variable = program.findGlobal(global);
    if (variable == nullptr) {
        return false;
    }
    address = variable->m_dwAddress;
    // A type index outside the table still gives a range of one byte, so the address can be
    // watched.
    size = variable->m_dwType < program.m_types.size() ? program.m_types[variable->m_dwType].m_dwSize : 1;
    return true;
}

Target::Target() : m_cpu(m_memory)
{
    m_cpu.setHookHandler(this);
}

// Makes the program both the symbol source and the code image. The evaluator is told before the
// program is replaced, and the stub list is dropped because its addresses belong to the former
// code.
void Target::load(std::shared_ptr<const Program> program)
{
    if (m_evaluator != nullptr) {
        m_evaluator->programChanged();
        m_evaluator->selectCpuFrame();
    }
    m_program = program;
    m_codeImage = program;
    m_cpu.load(*program);
    m_stubs.clear();
    // Breakpoints are found again by function, line or symbol, as their old addresses mean nothing
    // in the new code.
    placeBreakpointsOn(*program);
    // Must follow the assignment of m_codeImage: finish looks at it to choose between stopped and
    // must-init.
    finish(REASON_NONE);
    m_strException.clear();
    m_isExceptionNew = false;
}

// Replaces the symbols only. The CPU, its memory, the code image and the breakpoints stay as they
// are, so reset and verify go on using the program that was loaded.
void Target::loadSymbols(std::shared_ptr<const Program> program)
{
    if (m_evaluator != nullptr) {
        m_evaluator->programChanged();
        m_evaluator->selectCpuFrame();
    }
    m_program = std::move(program);
    if (m_eState == STATE_MUST_INIT && m_codeImage != nullptr) {
        m_eState = STATE_STOPPED;
    }
}

// Needs a loaded image. Compares the bytes that both the image and the code region have, and
// reports only the first difference; message is left alone when all of them match.
bool Target::verify(std::string &message) const
{
    const Region &code = m_memory.region(Memory::REGION_CODE);
    const std::vector<uint8_t> &image = m_codeImage->m_code;
    const size_t count = std::min(image.size(), code.m_bytes.size());
    for (size_t i = 0; i < count; ++i) {
        if (code.m_bytes[i] != image[i]) {
            char text[96];
            std::snprintf(text, sizeof(text), "Code memory differs from the download at 0x%08X.",
                          static_cast<unsigned>(Memory::CODE_BASE + i));
            message = text;
            return false;
        }
    }
    return true;
}

// Puts the loaded program back at its entry without loading it again. It works from m_codeImage,
// so symbols loaded later do not change what is restored.
void Target::reset()
{
    if (m_codeImage == nullptr) {
        return;
    }
    m_cpu.reset(m_codeImage->m_dwEntry);
    // What the startup code does before main: initial data in place, a clean stack.
    Region &data = m_memory.region(Memory::REGION_DATA);
    // The whole region is cleared before the copy, because the image may be shorter than the
    // region and bytes from the last run would remain behind it.
    std::fill(data.m_bytes.begin(), data.m_bytes.end(), 0);
    std::copy_n(m_codeImage->m_data.begin(), std::min(m_codeImage->m_data.size(), data.m_bytes.size()),
                data.m_bytes.begin());
    Region &stack = m_memory.region(Memory::REGION_STACK);
    std::fill(stack.m_bytes.begin(), stack.m_bytes.end(), 0);
    // Devices come out of reset with their reset value: what a test wrote
    // to a register is not there for the next.
    m_memory.clearDevices();
    finish(REASON_NONE);
    // A frame selected earlier lies on the stack that was just cleared.
    selectCpuFrame();
}

// Prepares a run but executes nothing; the run itself comes from runFor, runUntilStopped or
// advance. The address is used by MODE_UNTIL only.
void Target::start(EMode mode, uint32_t address)
{
    if (m_startObserver) {
        // A copy: the observer may set another one while it runs.
        const StartCallback observer = m_startObserver;
        observer();
    }
    selectCpuFrame();
    clearTemp();
    // The start skips the hook of the instruction at the PC; its observers
    // hear it now unless a hook stopped the CPU there (a test case or a step
    // that ends at a function's first instruction must not lose its entry).
    const uint32_t first = m_cpu.pc();
    // The PC and the instruction count together identify one execution. If a hook stopped at
    // 0x10040 after 500 instructions, a start there at count 500 is silent. When a loop has come
    // back to 0x10040 at count 540, it is a new execution and is announced.
    if (!m_hasHeard || m_dwHeardPc != first || m_llHeardAt != m_cpu.instructions()) {
        const uint8_t kinds = m_cpu.hooksAt(first);
        for (const CodeObserver &observer : m_codeObservers) {
            if ((kinds & observer.m_byKind) != 0) {
                observer.m_callback(first);
            }
        }
        noteHeard(first);
    }
    m_eMode = mode;
    m_eState = STATE_RUNNING;
    m_eReason = REASON_NONE;
    // Makes the first runCpu skip the hook at the PC. Without it, a run started on a breakpoint
    // would stop there again before executing anything.
    m_isResume = true;
    m_isTempHit = false;
    m_isEnteringBody = false;
    const uint32_t pc = m_cpu.pc();
    const Instruction here = m_cpu.instructionAt(pc);
    switch (mode) {
    case MODE_UNTIL:
        // A minimum SP of 0 accepts the address at any call depth.
        setTemp(address, 0);
        break;
    case MODE_RETURN: {
        const Function *function = m_program != nullptr ? m_program->functionAt(pc) : nullptr;
        // At the first instruction or at the return itself, LR holds the return address and SP is
        // where the caller had it, so both are taken from the registers.
        if (function == nullptr || pc == function->m_dwLow || here.m_byOp == opRET) {
            // The frame is not built yet, or already taken down.
            setTemp(m_cpu.reg(REG_LR), m_cpu.reg(REG_SP));
        } else {
            // Inside the body the return address is read from the stack at FP + 4, and the
            // caller's SP is at least FP + 8. With FP at 0x20F0FF00, the word at 0x20F0FF04 is
            // read and the stop needs SP at 0x20F0FF08 or above. A deeper recursive call returning
            // to the same address has a lower SP and does not end the run.
            const uint32_t fp = m_cpu.reg(REG_FP);
            uint32_t returnAddress = 0;
            if (!m_cpu.readWord(fp + 4, returnAddress)) {
                returnAddress = m_cpu.reg(REG_LR);
            }
            setTemp(returnAddress, fp + 8);
        }
        break;
    }
    case MODE_STEP_OVER_INST:
        // Only a call needs the temporary stop behind it. For any other instruction none is set,
        // which runSlice takes as the sign to execute just one.
        if (isCall(here)) {
            setTemp(pc + INSTRUCTION_SIZE, m_cpu.reg(REG_SP));
        }
        break;
    case MODE_STEP_LINE:
    case MODE_STEP_OVER_LINE: {
        // Remembers where the step began, for isLineDone to compare with. FP is part of it, so
        // that the same line in another activation counts as a different place. With no row at the
        // PC, the next statement start ends the step.
        const LineEntry *row = m_program != nullptr ? m_program->lineAt(pc) : nullptr;
        m_hasStepLine = row != nullptr;
        m_dwStepModule = row != nullptr ? row->m_dwModule : 0;
        m_dwStepLine = row != nullptr ? row->m_dwLine : 0;
        m_dwStepFP = m_cpu.reg(REG_FP);
        m_pStepFunction = m_program != nullptr ? m_program->functionAt(pc) : nullptr;
        break;
    }
    case MODE_FREE:
    case MODE_STEP_INST:
        break;
    }
}

void Target::stop()
{
    // Guards the reason of an earlier stop, which REASON_EXPLICIT would otherwise overwrite.
    if (isRunning()) {
        finish(REASON_EXPLICIT);
    }
}

// Captures registers, PC, PSW, the stop reason and the selected frame, but no memory. An evaluator
// that does not exist yet has no selected frame, and none is created for asking.
Target::Context Target::context() const
{
    Context context;
    for (unsigned i = 0; i < NUM_REGISTERS; ++i) {
        context.m_regs[i] = m_cpu.reg(i);
    }
    context.m_dwPC = m_cpu.pc();
    context.m_dwPSW = m_cpu.psw();
    context.m_eReason = m_eReason;
    if (m_evaluator != nullptr && m_evaluator->hasSelectedFrame()) {
        context.m_hasFrame = true;
        context.m_dwFrameBase = m_evaluator->selectedFrameBase();
        context.m_dwFrameCode = m_evaluator->selectedFrameCode();
    }
    return context;
}

// Ends any run in progress, as finish leaves the target stopped with the saved reason. The
// registers go first, because the frame selection that follows depends on them.
void Target::restoreContext(const Context &context)
{
    for (unsigned i = 0; i < NUM_REGISTERS; ++i) {
        m_cpu.setReg(i, context.m_regs[i]);
    }
    m_cpu.setPC(context.m_dwPC);
    m_cpu.setPSW(context.m_dwPSW);
    finish(context.m_eReason);
    selectCpuFrame();
    if (context.m_hasFrame) {
        evaluator().selectFrame(context.m_dwFrameBase, context.m_dwFrameCode);
    }
}

// Counts and records the moves a client asked for, which a plain branchTo does not. A refused
// address leaves the count as it was.
bool Target::gotoAddress(uint32_t address)
{
    if (!branchTo(address)) {
        return false;
    }
    ++m_llClientMoves;
    m_dwLastClientMove = address;
    return true;
}

bool Target::branchTo(uint32_t address)
{
    // The unsigned subtraction lets one comparison check both ends. With a base of 0x00010000, the
    // address 0x0000FFFC gives the offset 0xFFFFFFFC, which is beyond the region just as an
    // address past its end is.
    const uint32_t offset = address - Memory::CODE_BASE;
    if (offset >= Memory::CODE_SIZE || offset % INSTRUCTION_SIZE != 0) {
        return false;
    }
    m_cpu.setPC(address);
    selectCpuFrame();
    return true;
}

void Target::selectCpuFrame()
{
    if (m_evaluator != nullptr) {
        m_evaluator->selectCpuFrame();
    }
}

// There is at most one temporary stop, and a new one replaces the old. minSP is the lowest SP at
// which it counts: the stack grows down, so calls still open below the wanted frame have a smaller
// SP. Where the hook is refused, no temporary stop is active.
void Target::setTemp(uint32_t address, uint32_t minSP)
{
    clearTemp();
    if (m_cpu.addHook(address, HOOK_TEMPORARY)) {
        m_temp.m_isActive = true;
        m_temp.m_dwAddress = address;
        m_temp.m_dwMinSP = minSP;
    }
}

void Target::clearTemp()
{
    if (m_temp.m_isActive) {
        // Names the temporary kind only, because a breakpoint, stub or observer may have its own
        // hook on the same instruction.
        m_cpu.removeHook(m_temp.m_dwAddress, HOOK_TEMPORARY);
        m_temp.m_isActive = false;
    }
}

// Each stub is an address and a flag. With the flag false its hook stops every time; with it true,
// it stops only while an enabled breakpoint lies in the stubbed function.
void Target::setStubs(const std::vector<std::pair<uint32_t, bool>> &stubs)
{
    // Only the slots of the stubs before, not a sweep of the code region:
    // this runs twice for each test case.
    for (const auto &stub : m_stubs) {
        m_cpu.removeHook(stub.first, HOOK_STUB);
    }
    m_stubs = stubs;
    for (const auto &stub : m_stubs) {
        m_cpu.addHook(stub.first, HOOK_STUB);
    }
}

// Called before the instruction at pc executes; true stops the CPU there. Stubs are judged first,
// then breakpoints, then the temporary stop. Each kind that does not stop lets the next one
// decide, since one instruction may carry several.
bool Target::onHook(Cpu &cpu, uint32_t pc, uint8_t kinds)
{
    // Observers hear the instruction whatever stops before it: a resume
    // skips the hook, so each execution is heard once.
    for (const CodeObserver &observer : m_codeObservers) {
        if ((kinds & observer.m_byKind) != 0) {
            observer.m_callback(pc);
        }
    }
    noteHeard(pc);
    if ((kinds & HOOK_STUB) != 0) {
        for (const auto &stub : m_stubs) {
            if (stub.first != pc) {
                continue;
            }
            if (!stub.second) {
                return true;
            }
            const Function *function = m_program != nullptr ? m_program->functionAt(pc) : nullptr;
            // The breakpoint may be anywhere in the function, from m_dwLow up to but not including
            // m_dwHigh, not just at the stub's address.
            for (const CodeBreakpoint &breakpoint : m_breakpoints) {
                if (function != nullptr && breakpoint.m_isEnabled && breakpoint.m_dwAddress >= function->m_dwLow &&
                    breakpoint.m_dwAddress < function->m_dwHigh) {
                    return true;
                }
            }
        }
    }
    if ((kinds & HOOK_BREAKPOINT) != 0) {
        bool isKnown = false;
        bool isStop = false;
        // Goes through the whole table even after a stop is certain, because a hardware and a
        // software breakpoint may share the address and each keeps its own hit count.
        for (CodeBreakpoint &breakpoint : m_breakpoints) {
            if (breakpoint.m_dwAddress != pc || !breakpoint.m_isEnabled) {
                continue;
            }
            isKnown = true;
            bool isTrue = true;
            if (!breakpoint.m_strCondition.empty()) {
                std::string reason;
                // A condition that can not be evaluated stops, and the IDE's message says why.
                if (!evaluator().isTrue(breakpoint.m_strCondition, isTrue, reason)) {
                    isTrue = true;
                    m_strException = "Breakpoint condition '" + breakpoint.m_strCondition + "' at " + location(pc) +
                                     " could not be evaluated: " + reason;
                    m_isExceptionNew = true;
                }
            }
            // A pass with a false condition is not a hit, so the count covers only passes where
            // the condition held.
            if (!isTrue) {
                continue;
            }
            // With m_dwCount 3, the first two hits let the program go on, the third stops it and
            // sets the counter back to 0, so the next stop is at the sixth. A count of 0 or 1
            // stops at every hit.
            if (++breakpoint.m_dwHits >= breakpoint.m_dwCount) {
                breakpoint.m_dwHits = 0;
                isStop = true;
            }
        }
        // A breakpoint hook for which the table has no enabled entry stops too.
        if (isStop || !isKnown) {
            return true;
        }
    }
    // The SP test tells activations apart: in a recursive function, the inner calls return to the
    // same address with a lower SP and are passed by. m_isTempHit tells handleStop that this was
    // the run's own goal and not a breakpoint.
    if ((kinds & HOOK_TEMPORARY) != 0 && m_temp.m_isActive && pc == m_temp.m_dwAddress &&
        cpu.reg(REG_SP) >= m_temp.m_dwMinSP) {
        m_isTempHit = true;
        return true;
    }
    return false;
}

// The common end of runs, loads and resets. It drops the temporary stop, so that none is left to
// surprise the next run, and leaves the running state, which ends the loops that test isRunning.
void Target::finish(EReason reason)
{
    clearTemp();
    m_isTempHit = false;
    m_isEnteringBody = false;
    m_eState = m_codeImage != nullptr ? STATE_STOPPED : STATE_MUST_INIT;
    m_eReason = reason;
}

// Adds as much as the symbols know: for example "0x00010040 in main (main.c:12)", or the bare
// address when there are none.
std::string Target::location(uint32_t address) const
{
    char text[64];
    std::snprintf(text, sizeof(text), "0x%08X", address);
    std::string where = text;
    if (m_program == nullptr) {
        return where;
    }
    if (const Function *function = m_program->functionAt(address)) {
        where += " in " + function->m_strName;
    }
    if (const LineEntry *row = m_program->lineAt(address)) {
        if (row->m_dwModule < m_program->m_modules.size()) {
            where += " (" + m_program->m_modules[row->m_dwModule].m_strName + ":" + std::to_string(row->m_dwLine) + ")";
        }
    }
    return where;
}

// Tells the callers whether the run is over. False means that they decide: the instruction limit
// was reached, or a line step met its temporary stop and may have to go on.
bool Target::handleStop(Cpu::EStop stop)
{
    switch (stop) {
    case Cpu::STOP_LIMIT:
        return false;
    case Cpu::STOP_HALT:
        // The program's end stops like the breakpoint a startup code ends on.
        finish(REASON_BP);
        return true;
    case Cpu::STOP_FAULT:
        m_strException = "Target exception: " + m_cpu.fault().m_strText + ", at " + location(m_cpu.pc()) + ".";
        m_isExceptionNew = true;
        finish(REASON_HW);
        return true;
    case Cpu::STOP_HOOK:
        if (m_isTempHit) {
            m_isTempHit = false;
            clearTemp();
            // For line steps the temporary stop is only a stage, behind a call or at a function's
            // body. advanceLine checks then whether the line is finished.
            if (m_eMode == MODE_STEP_LINE || m_eMode == MODE_STEP_OVER_LINE) {
                return false;
            }
            finish(m_eMode == MODE_UNTIL ? REASON_BP : REASON_STEP);
            return true;
        }
        finish(REASON_BP);
        return true;
    }
    return true;
}

// Decides whether a line step may end at the current PC.
bool Target::isLineDone() const
{
    if (m_program == nullptr) {
        return true;
    }
    const uint32_t pc = m_cpu.pc();
    const LineEntry *row = m_program->lineAt(pc);
    if (row == nullptr) {
        return true;  // left the code that has lines (back in the startup code)
    }
    // Only the first instruction of a statement row can end a step. After a return into the middle
    // of the caller's line, stepping goes on to the next statement start.
    if (row->m_dwAddress != pc || !row->m_bStatement) {
        return false;
    }
    // A loop that jumps back to the start of its own line with the same FP is still the same step.
    // Another module, line or FP ends it, so a return to the caller or a recursive call is noticed
    // even when the line number is equal.
    return !m_hasStepLine || row->m_dwModule != m_dwStepModule || row->m_dwLine != m_dwStepLine ||
           m_cpu.reg(REG_FP) != m_dwStepFP;
}

// Works off the budget, which is shared with runSlice, by the instructions executed. It alternates
// between single instructions, checked one by one with isLineDone, and full-speed runs to a
// temporary stop. When the budget runs out the step stays open and the next call continues it.
void Target::advanceLine(uint64_t &budget)
{
    while (isRunning() && budget > 0) {
        if (m_temp.m_isActive) {
            // Over a call, or into a function up to its body.
            const uint64_t before = m_cpu.instructions();
            const Cpu::EStop stop = runCpu(budget, m_isResume);
            m_isResume = false;
            budget -= std::min(budget, m_cpu.instructions() - before);
            if (stop == Cpu::STOP_LIMIT) {
                return;
            }
            if (handleStop(stop)) {
                return;
            }
            // At a function's body the step into it is complete whatever the line. After a call
            // stepped over, the rest of the line may still have code, so the loop goes on unless a
            // new line starts here.
            if (m_isEnteringBody || isLineDone()) {
                finish(REASON_STEP);
                return;
            }
            continue;
        }
        const uint32_t pc = m_cpu.pc();
        const Instruction here = m_cpu.instructionAt(pc);
        const bool isCallHere = isCall(here);
        if (isCallHere) {
            const uint32_t callee = here.m_byOp == opCALL ? here.m_dwImm : m_cpu.reg(here.m_byRa);
            const Function *function = m_program != nullptr ? m_program->functionAt(callee) : nullptr;
            // A step into a function whose body has no line row would have no source to show, so
            // such a call is stepped over even in MODE_STEP_LINE.
            const bool hasLines = function != nullptr && m_program->lineAt(function->m_dwBody) != nullptr;
            if (m_eMode == MODE_STEP_OVER_LINE || !hasLines) {
                setTemp(pc + INSTRUCTION_SIZE, m_cpu.reg(REG_SP));
                continue;
            }
        }
        const Cpu::EStop stop = runCpu(1, m_isResume);
        m_isResume = false;
        --budget;
        // STOP_LIMIT is the normal result here, as the limit is one instruction. Anything else is
        // a hook, a halt or a fault.
        if (stop != Cpu::STOP_LIMIT && handleStop(stop)) {
            return;
        }
        if (isCallHere) {
            const Function *function = m_program->functionAt(m_cpu.pc());
            // The call has executed and the PC is at the callee. The step runs on through the
            // prologue, so that it ends with the frame built; the minimum SP is 0 because the
            // prologue moves SP.
            if (function != nullptr && m_cpu.pc() != function->m_dwBody) {
                setTemp(function->m_dwBody, 0);
                m_isEnteringBody = true;
                continue;
            }
            finish(REASON_STEP);
            return;
        }
        if (isLineDone()) {
            finish(REASON_STEP);
            return;
        }
    }
}

// Splits the budget at the cycles where the listener wants to be called. Without a listener the
// whole budget goes to one slice.
void Target::advance(uint64_t budget)
{
    if (m_pCycleListener == nullptr) {
        runSlice(budget);
        return;
    }
    while (isRunning() && budget > 0) {
        const uint64_t now = m_cpu.cycles();
        uint64_t due = m_pCycleListener->nextCycle(now);
        // The listener was already called for this cycle, and no cycle has passed since. Asking
        // from the next cycle on keeps the loop from calling it again without end.
        if (due == now && m_llFiredCycle == now) {
            due = m_pCycleListener->nextCycle(now + 1);
        }
        if (due == now) {
            m_llFiredCycle = now;
            m_pCycleListener->onCycle(now);
            // Goes back to the loop's test before any instruction runs, because the listener may
            // have stopped the target.
            continue;
        }
        // At cycle 100 with the next call due at 130 and a budget of 1000, the slice is limited to
        // 30. A due cycle in the past means that nothing is pending, and the whole budget is used.
        const uint64_t part = due > now ? std::min(budget, due - now) : budget;
        const uint64_t before = m_cpu.instructions();
        runSlice(part);
        const uint64_t spent = m_cpu.instructions() - before;
        // A slice that executed nothing is charged in full, so that the loop comes to an end all
        // the same.
        budget -= spent == 0 ? part : std::min(budget, spent);
    }
}

// Picks the way of running that the mode needs. The loop ends when the budget is spent or finish
// has left the running state.
void Target::runSlice(uint64_t budget)
{
    while (isRunning() && budget > 0) {
        switch (m_eMode) {
        case MODE_STEP_LINE:
        case MODE_STEP_OVER_LINE:
            advanceLine(budget);
            break;
        case MODE_STEP_INST: {
            const Cpu::EStop stop = runCpu(1, m_isResume);
            m_isResume = false;
            --budget;
            // handleStop returns false for the plain case, one instruction done with nothing in
            // the way, which is what completes the step.
            if (!handleStop(stop)) {
                finish(REASON_STEP);
            }
            break;
        }
        case MODE_STEP_OVER_INST:
            if (!m_temp.m_isActive) {
                const Cpu::EStop stop = runCpu(1, m_isResume);
                m_isResume = false;
                --budget;
                if (!handleStop(stop)) {
                    finish(REASON_STEP);
                }
                break;
            }
            // over the call until it returns
            [[fallthrough]];
        case MODE_FREE:
        case MODE_UNTIL:
        case MODE_RETURN: {
            // An enabled data breakpoint needs each access examined before it happens, so the CPU
            // goes one instruction at a time. Otherwise it runs at full speed, and data observers
            // are served through the CPU's watch window.
            if (hasDataBreakpoints()) {
                advanceWatched(budget);
                break;
            }
            const uint64_t before = m_cpu.instructions();
            const Cpu::EStop stop = runCpu(budget, m_isResume, true);
            m_isResume = false;
            budget -= std::min(budget, m_cpu.instructions() - before);
            handleStop(stop);
            if (stop == Cpu::STOP_LIMIT) {
                return;
            }
            break;
        }
        }
    }
}

// Returns true when the target has stopped, by itself or by the request, and false when the
// allowance is used up while it still runs. The cycles parameter is measured against the CPU's
// instruction count. With cycles 2500 and slice 1000, full slices give parts of 1000, 1000 and
// 500. The slice must be above 0, or nothing would advance.
bool Target::runFor(uint64_t cycles, uint64_t slice, const volatile std::sig_atomic_t *stopRequest)
{
    const uint64_t start = m_cpu.instructions();
    while (isRunning()) {
        // Looked at between slices only, so the slice size bounds how long a stop request waits.
        if (stopRequest != nullptr && *stopRequest != 0) {
            stop();
            break;
        }
        const uint64_t spent = m_cpu.instructions() - start;
        if (spent >= cycles) {
            return false;
        }
        advance(std::min(slice, cycles - spent));
    }
    return true;
}

// Has no limit of its own: a program that does not stop by itself ends only through the stop
// request or a callback. As in runFor, slice must be above 0.
void Target::runUntilStopped(uint64_t slice, const volatile std::sig_atomic_t *stopRequest)
{
    while (isRunning()) {
        if (stopRequest != nullptr && *stopRequest != 0) {
            stop();
            break;
        }
        advance(slice);
    }
}

// Created at first use. Code that only has news for the evaluator tests m_evaluator instead, so
// that it does not create one for nothing.
Evaluator &Target::evaluator()
{
    if (m_evaluator == nullptr) {
        m_evaluator = std::make_shared<Evaluator>(*this);
    }
    return *m_evaluator;
}

// Derives the hook from the table, so call it after the table has changed. A hardware and a
// software breakpoint at one address share the hook, and it stays until neither is enabled.
void Target::syncHook(uint32_t address)
{
    bool isWanted = false;
    for (const CodeBreakpoint &breakpoint : m_breakpoints) {
        isWanted = isWanted || (breakpoint.m_dwAddress == address && breakpoint.m_isEnabled);
    }
    if (isWanted) {
        m_cpu.addHook(address, HOOK_BREAKPOINT);
    } else {
        m_cpu.removeHook(address, HOOK_BREAKPOINT);
    }
}

// Address and kind together identify a breakpoint. Setting it again replaces the whole entry, its
// hit counter included.
void Target::setBreakpoint(const CodeBreakpoint &breakpoint)
{
    bool isReplaced = false;
    for (CodeBreakpoint &each : m_breakpoints) {
        if (each.m_dwAddress == breakpoint.m_dwAddress && each.m_isHardware == breakpoint.m_isHardware) {
            each = breakpoint;
            isReplaced = true;
        }
    }
    if (!isReplaced) {
        m_breakpoints.push_back(breakpoint);
    }
    syncHook(breakpoint.m_dwAddress);
}

bool Target::clearBreakpoint(uint32_t address, bool isHardware)
{
    for (auto it = m_breakpoints.begin(); it != m_breakpoints.end(); ++it) {
        if (it->m_dwAddress == address && it->m_isHardware == isHardware) {
            m_breakpoints.erase(it);
            syncHook(address);
            return true;
        }
    }
    return false;
}

bool Target::enableBreakpoint(uint32_t address, bool isHardware, bool isEnabled)
{
    for (CodeBreakpoint &each : m_breakpoints) {
        if (each.m_dwAddress == address && each.m_isHardware == isHardware) {
            each.m_isEnabled = isEnabled;
            // The hit count starts over, so hits from before the switch do not bring the next stop
            // forward.
            each.m_dwHits = 0;
            syncHook(address);
            return true;
        }
    }
    return false;
}

// The address alone identifies a data breakpoint. No hook is placed: runSlice asks
// hasDataBreakpoints and changes to single instructions while one is enabled.
void Target::setDataBreakpoint(const DataBreakpoint &breakpoint)
{
    for (DataBreakpoint &each : m_dataBreakpoints) {
        if (each.m_dwAddress == breakpoint.m_dwAddress) {
            each = breakpoint;
            return;
        }
    }
    m_dataBreakpoints.push_back(breakpoint);
}

bool Target::clearDataBreakpoint(uint32_t address)
{
    for (auto it = m_dataBreakpoints.begin(); it != m_dataBreakpoints.end(); ++it) {
        if (it->m_dwAddress == address) {
            m_dataBreakpoints.erase(it);
            return true;
        }
    }
    return false;
}

bool Target::enableDataBreakpoint(uint32_t address, bool isEnabled)
{
    for (DataBreakpoint &each : m_dataBreakpoints) {
        if (each.m_dwAddress == address) {
            each.m_isEnabled = isEnabled;
            return true;
        }
    }
    return false;
}

// The addresses are collected first and synchronized after the erasing, because syncHook reads the
// table and must see its final state. Data breakpoints count as hardware ones.
void Target::clearAllBreakpoints(bool isHardware)
{
    std::vector<uint32_t> addresses;
    for (auto it = m_breakpoints.begin(); it != m_breakpoints.end();) {
        if (it->m_isHardware == isHardware) {
            addresses.push_back(it->m_dwAddress);
            it = m_breakpoints.erase(it);
        } else {
            ++it;
        }
    }
    for (uint32_t address : addresses) {
        syncHook(address);
    }
    if (isHardware) {
        m_dataBreakpoints.clear();
    }
}

void Target::enableAllBreakpoints(bool isHardware, bool isEnabled)
{
    for (CodeBreakpoint &each : m_breakpoints) {
        if (each.m_isHardware == isHardware) {
            each.m_isEnabled = isEnabled;
            each.m_dwHits = 0;
        }
    }
    if (isHardware) {
        for (DataBreakpoint &each : m_dataBreakpoints) {
            each.m_isEnabled = isEnabled;
        }
    }
    reapplyBreakpoints();
}

// Removing every breakpoint hook first also clears those at addresses that are no longer in the
// table, which syncHook could not know about.
void Target::reapplyBreakpoints()
{
    m_cpu.removeHooks(HOOK_BREAKPOINT);
    for (const CodeBreakpoint &each : m_breakpoints) {
        if (each.m_isEnabled) {
            m_cpu.addHook(each.m_dwAddress, HOOK_BREAKPOINT);
        }
    }
}

// Builds both breakpoint lists anew for the program. An entry whose function, line or symbol is
// not found is dropped, and so is one that was set by address only.
void Target::placeBreakpointsOn(const Program &program)
{
    std::vector<CodeBreakpoint> placed;
    for (CodeBreakpoint each : m_breakpoints) {
        std::vector<uint32_t> addresses;
        if (each.m_ePlace == CodeBreakpoint::PLACE_FUNCTION) {
            if (functionBreakpointAddress(program, each.m_strPlace, each.m_dwAddress)) {
                addresses.push_back(each.m_dwAddress);
            }
        } else if (each.m_ePlace == CodeBreakpoint::PLACE_LINE) {
            // A line binds to each of its places in the new program.
            addresses = lineBreakpointAddresses(program, each.m_strPlace, each.m_dwLine);
        }
        for (uint32_t address : addresses) {
            // Two set apart may land on one instruction now: the one set first stays.
            const bool isTaken = std::any_of(placed.begin(), placed.end(), [&](const CodeBreakpoint &other) {
                return other.m_dwAddress == address && other.m_isHardware == each.m_isHardware;
            });
            if (!isTaken) {
                each.m_dwAddress = address;
                each.m_dwHits = 0;
                placed.push_back(each);
            }
        }
    }
    m_breakpoints.swap(placed);
    reapplyBreakpoints();
    // Globals of different names never share an address.
    std::vector<DataBreakpoint> watched;
    for (DataBreakpoint each : m_dataBreakpoints) {
        uint32_t size = 0;
        if (!each.m_strSymbol.empty() && globalBreakpointRange(program, each.m_strSymbol, each.m_dwAddress, size)) {
            watched.push_back(each);
        }
    }
    m_dataBreakpoints.swap(watched);
}

bool Target::hasDataBreakpoints() const
{
    for (const DataBreakpoint &each : m_dataBreakpoints) {
        if (each.m_isEnabled) {
            return true;
        }
    }
    return false;
}

// Works out, without executing it, what the instruction at the PC is about to read or write. It
// must be called before the CPU runs on, as it uses the current registers. An instruction without
// a memory access leaves through the default case.
DataAccess Target::pendingAccess() const
{
    const Instruction in = m_cpu.instructionAt(m_cpu.pc());
    DataAccess access;
    access.m_dwPC = m_cpu.pc();
    access.m_llCycles = m_cpu.cycles();
    access.m_llInstructions = m_cpu.instructions();
    access.m_dwAddress = m_cpu.reg(in.m_byRa) + in.m_dwImm;
    access.m_hasValue = true;
    // A 64-bit value lies in two registers, the low word in the first and the high word in the
    // next.
    auto pairValue = [this](unsigned index) {
        return static_cast<uint64_t>(m_cpu.reg(index)) | static_cast<uint64_t>(m_cpu.reg(index + 1)) << 32;
    };
    switch (in.m_byOp) {
    case opLD8S: case opLD8U: access.m_dwSize = 1; break;
    case opLD16S: case opLD16U: access.m_dwSize = 2; break;
    case opLD32: access.m_dwSize = 4; break;
    case opLD64: access.m_dwSize = 8; break;
    case opST8: access.m_dwSize = 1; access.m_isWrite = true; access.m_qwValue = m_cpu.reg(in.m_byRd); break;
    case opST16: access.m_dwSize = 2; access.m_isWrite = true; access.m_qwValue = m_cpu.reg(in.m_byRd); break;
    case opST32: access.m_dwSize = 4; access.m_isWrite = true; access.m_qwValue = m_cpu.reg(in.m_byRd); break;
    // The mask makes the register number even, the start of a pair: 5 becomes 4, and registers 4
    // and 5 are read.
    case opST64: access.m_dwSize = 8; access.m_isWrite = true; access.m_qwValue = pairValue(in.m_byRd & 14u); break;
    case opPUSH:
        // A push stores below the current SP, while a pop reads at SP itself.
        access.m_dwAddress = m_cpu.reg(REG_SP) - 4;
        access.m_dwSize = 4;
        access.m_isWrite = true;
        access.m_qwValue = m_cpu.reg(in.m_byRa);
        break;
    case opPOP: access.m_dwAddress = m_cpu.reg(REG_SP); access.m_dwSize = 4; break;
    // Reads [ra] and writes [rd]: seen here as its write.
    case opCOPY:
        access.m_dwAddress = m_cpu.reg(in.m_byRd);
        access.m_dwSize = in.m_dwImm;
        access.m_isWrite = true;
        // The bytes copied are not collected, so a breakpoint with a value mask can not compare
        // them and counts the copy as a hit.
        access.m_hasValue = false;
        break;
    default:
        access.m_hasValue = false;
        return access;
    }
    // The target register is not loaded yet, so the value of a read comes from memory, lowest byte
    // first: the bytes 34 12 give 0x1234. Eight bytes are enough, as the copy, whose size is free,
    // counts as a write.
    if (!access.m_isWrite) {
        uint8_t bytes[8] = {};
        const_cast<Memory &>(m_memory).debugRead(access.m_dwAddress, access.m_dwSize, bytes, nullptr);
        for (uint32_t i = 0; i < access.m_dwSize; ++i) {
            access.m_qwValue |= static_cast<uint64_t>(bytes[i]) << (8 * i);
        }
    }
    return access;
}

// Tells whether an enabled data breakpoint matches the access. Like pendingAccess it must run
// before the instruction, because it decodes at the PC and reads the registers of a copy.
bool Target::isWatchHit(const DataAccess &access) const
{
    const Instruction in = m_cpu.instructionAt(m_cpu.pc());
    const uint32_t address = access.m_dwAddress;
    const uint32_t size = access.m_dwSize;
    const bool isWrite = access.m_isWrite;
    const uint64_t value = access.m_qwValue;
    const bool hasValue = access.m_hasValue;
    if (size == 0) {
        return false;
    }
    for (const DataBreakpoint &each : m_dataBreakpoints) {
        const uint8_t kind = isWrite ? DataBreakpoint::ACCESS_WRITE : DataBreakpoint::ACCESS_READ;
        // Two ranges overlap when either start lies within the other, and unsigned wrapping turns
        // a start below into a huge number that fails. A breakpoint at 0x20000002 is hit by four
        // bytes at 0x20000000, because 2 < 4; an access at 0x20000004 hits an eight-byte
        // breakpoint at 0x20000000, because 4 < 8.
        bool isAccessed = each.m_isEnabled && (each.m_byAccess & kind) != 0 && each.m_dwAddress - address < size;
        isAccessed = isAccessed || (each.m_isEnabled && (each.m_byAccess & kind) != 0 &&
                                    address - each.m_dwAddress < each.m_dwSize);
        // A copy touches two ranges, so the result for the single address is replaced: read
        // breakpoints are held against the source and write breakpoints against the destination.
        if (in.m_byOp == opCOPY && each.m_isEnabled) {
            // reads [ra], writes [rd]
            const uint32_t from = m_cpu.reg(in.m_byRa);
            const uint32_t to = m_cpu.reg(in.m_byRd);
            auto overlaps = [&](uint32_t start) {
                return each.m_dwAddress - start < size || start - each.m_dwAddress < each.m_dwSize;
            };
            isAccessed = ((each.m_byAccess & DataBreakpoint::ACCESS_READ) != 0 && overlaps(from)) ||
                         ((each.m_byAccess & DataBreakpoint::ACCESS_WRITE) != 0 && overlaps(to));
        }
        if (!isAccessed) {
            continue;
        }
        if (each.m_byValueMask == 0 || !hasValue) {
            return true;
        }
        // The value compares at the breakpoint's own address within the access.
        const uint32_t shift = (each.m_dwAddress - address) < size ? (each.m_dwAddress - address) * 8 : 0;
        const uint64_t seen = shift < 64 ? value >> shift : 0;
        bool isEqual = true;
        // Bit i of the mask selects byte i: a mask of 0x03 compares the two lowest bytes and
        // ignores the rest.
        for (unsigned i = 0; i < 8; ++i) {
            if ((each.m_byValueMask >> i & 1u) != 0 &&
                ((seen >> (8 * i)) & 0xFF) != ((each.m_qwValue >> (8 * i)) & 0xFF)) {
                isEqual = false;
            }
        }
        if (isEqual) {
            return true;
        }
    }
    return false;
}

void Target::notifyDataObservers(const DataAccess &access) const
{
    if (access.m_dwSize == 0) {
        return;
    }
    const uint8_t kind = access.m_isWrite ? DataBreakpoint::ACCESS_WRITE : DataBreakpoint::ACCESS_READ;
    for (const DataObserver &observer : m_dataObservers) {
        if ((observer.m_byAccess & kind) == 0) {
            continue;
        }
        for (const WatchRange &range : observer.m_ranges) {
            if (range.m_dwAddress - access.m_dwAddress < access.m_dwSize ||
                access.m_dwAddress - range.m_dwAddress < range.m_dwSize) {
                observer.m_callback(access);
                // An observer hears an access once, even when it touches several of its ranges.
                break;
            }
        }
    }
}

// Runs one instruction at a time for as long as data breakpoints need it.
void Target::advanceWatched(uint64_t &budget)
{
    const bool hasBreakpoints = hasDataBreakpoints();
    while (isRunning() && budget > 0) {
        // The access and the hit are worked out before the run, since the instruction changes the
        // PC and perhaps the address register. Both are acted on only after it, so a data
        // breakpoint stops behind the instruction that made the access.
        const DataAccess access = pendingAccess();
        const bool isHit = hasBreakpoints && isWatchHit(access);
        const Cpu::EStop stop = runCpu(1, m_isResume);
        m_isResume = false;
        --budget;
        // A hook, halt or fault ended the run, so the pending access is not reported as one that
        // took place.
        if (stop != Cpu::STOP_LIMIT) {
            handleStop(stop);
            return;
        }
        notifyDataObservers(access);
        if (isHit) {
            finish(REASON_BP);
            return;
        }
    }
}

// Keeps the place and the instruction count of the last announcement, which start compares with to
// avoid a second one for the same execution.
void Target::noteHeard(uint32_t pc)
{
    m_hasHeard = true;
    m_dwHeardPc = pc;
    m_llHeardAt = m_cpu.instructions();
}

// The one way to the CPU for all modes. The sink and the watch are connected for this run only and
// taken off afterwards, and without observers the CPU gets null for them.
Cpu::EStop Target::runCpu(uint64_t limit, bool skipFirstHook, bool isWatching)
{
    m_cpu.setExecutionSink(m_instructionObserver ? this : nullptr);
    const bool hasWatch = isWatching && !m_dataObservers.empty();
    m_cpu.setWatch(hasWatch ? this : nullptr, m_dwWatchLow, m_dwWatchSize, m_byWatchKinds);
    const Cpu::EStop stop = m_cpu.run(limit, skipFirstHook);
    m_cpu.setExecutionSink(nullptr);
    m_cpu.setWatch(nullptr, 0, 0, 0);
    return stop;
}

void Target::onExecuted(const ExecutedBatch &batch)
{
    if (!m_instructionObserver) {
        return;
    }
    // The observer hears a read as the debugger would read it before the
    // instruction, and the debugger reads protected flash as zero bytes.
    auto isFlashRead = [this](const ExecutedAccess &access) {
        return !access.isWrite() && m_memory.isFlash(access.m_dwAddress);
    };
    const ExecutedAccess *const end = batch.m_pAccesses + batch.m_nAccesses;
    // Batches without a flash read are passed on as they are, which saves the copy.
    if (std::none_of(batch.m_pAccesses, end, isFlashRead)) {
        m_instructionObserver(batch);
        return;
    }
    // The copy is needed because values are changed and the batch belongs to the CPU. The buffer
    // is a member used again for each such batch, so an observer must not keep the pointer after
    // its callback.
    m_heardFlash.assign(batch.m_pAccesses, end);
    for (ExecutedAccess &access : m_heardFlash) {
        if (isFlashRead(access)) {
            uint8_t bytes[4] = {};
            m_memory.debugRead(access.m_dwAddress, std::min<uint32_t>(access.m_dwSize, 4), bytes, nullptr);
            // The top byte is widened before its shift, because as an int a byte of 0x80 or more
            // would be shifted into the sign bit.
            access.m_dwValue = static_cast<uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16) |
                               static_cast<uint32_t>(bytes[3]) << 24;
        }
    }
    ExecutedBatch heard = batch;
    heard.m_pAccesses = m_heardFlash.data();
    m_instructionObserver(heard);
}

void Target::onWatchedAccess(const DataAccess &access)
{
    notifyDataObservers(access);
}

// There is one observer per kind: a new one replaces the old and its hooks, and an empty address
// list just removes it. It must not be called from a code callback, because the list is being
// walked then.
void Target::setCodeObserver(uint8_t kind, const std::vector<uint32_t> &addresses, CodeCallback callback)
{
    for (auto it = m_codeObservers.begin(); it != m_codeObservers.end(); ++it) {
        if (it->m_byKind == kind) {
            for (uint32_t address : it->m_addresses) {
                m_cpu.removeHook(address, kind);
            }
            m_codeObservers.erase(it);
            break;
        }
    }
    if (addresses.empty()) {
        return;
    }
    CodeObserver observer;
    observer.m_byKind = kind;
    observer.m_callback = std::move(callback);
    for (uint32_t address : addresses) {
        // Only addresses that took the hook are kept, so that the later removal undoes exactly
        // what was placed.
        if (m_cpu.addHook(address, kind)) {
            observer.m_addresses.push_back(address);
        }
    }
    m_codeObservers.push_back(std::move(observer));
}

// Replaces the observer of this kind, or removes it when there are no ranges. Both ways end in
// spanWatch, because the window must fit the observers that remain.
void Target::setDataObserver(uint8_t kind, const std::vector<WatchRange> &ranges, uint8_t access,
                             DataCallback callback)
{
    m_dataObservers.erase(std::remove_if(m_dataObservers.begin(), m_dataObservers.end(),
                                         [kind](const DataObserver &each) { return each.m_byKind == kind; }),
                          m_dataObservers.end());
    if (ranges.empty()) {
        spanWatch();
        return;
    }
    DataObserver observer;
    observer.m_byKind = kind;
    observer.m_ranges = ranges;
    observer.m_byAccess = access;
    observer.m_callback = std::move(callback);
    m_dataObservers.push_back(std::move(observer));
    spanWatch();
}

// The CPU watches one window, so it spans from the lowest to the highest range of all observers.
// Four bytes at 0x20000000 and eight at 0x20000100 give a size of 0x108. Accesses in the gap are
// reported too, and notifyDataObservers sorts them out.
void Target::spanWatch()
{
    uint64_t low = UINT64_MAX;
    uint64_t high = 0;
    m_byWatchKinds = 0;
    for (const DataObserver &observer : m_dataObservers) {
        for (const WatchRange &range : observer.m_ranges) {
            // An empty range is touched by an access over its address.
            low = std::min<uint64_t>(low, range.m_dwAddress);
            // Added in 64 bits, because a range that ends at the top of the address space, such as
            // four bytes at 0xFFFFFFFC, would wrap to an end of 0.
            const uint64_t end = static_cast<uint64_t>(range.m_dwAddress) + std::max<uint32_t>(range.m_dwSize, 1);
            high = std::max(high, end);
            m_byWatchKinds |= observer.m_byAccess;
        }
    }
    // With no range at all, low is still above high, and the window becomes empty.
    m_dwWatchLow = high > low ? static_cast<uint32_t>(low) : 0;
    m_dwWatchSize = high > low ? static_cast<uint32_t>(std::min<uint64_t>(high - low, UINT32_MAX)) : 0;
}

// Hands out each message once; later calls return an empty string until a new exception is
// recorded.
std::string Target::takeException()
{
    if (!m_isExceptionNew) {
        return std::string();
    }
    m_isExceptionNew = false;
    return m_strException;
}

}  // namespace target
}  // namespace duvasim
