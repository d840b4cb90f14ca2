#include "frames.h"

namespace duvasim {
namespace target {

namespace {

// `enter` pushes LR and FP, so a frame base lies 8 bytes below the SP it
// started from.
constexpr uint32_t SAVED_WORDS_SIZE = 8;

bool isInStack(const Program &program, uint32_t address)
{
    const Layout &layout = program.m_layout;
    return address >= layout.m_dwStackBase && address - layout.m_dwStackBase < layout.m_dwStackSize;
}

}  // namespace

bool isFrameless(const Function &function, uint32_t pc)
{
    // Only `enter` runs before FP is the function's own (the copies of
    // parameters that may follow it before the body use the new frame).
    return pc < function.m_dwLow + INSTRUCTION_SIZE || pc + INSTRUCTION_SIZE >= function.m_dwHigh;
}

std::vector<Frame> walkFrames(const Program &program, const Cpu &cpu)
{
    std::vector<Frame> frames;
    Frame frame;
    frame.m_dwAddress = frame.m_dwCodeAddress = cpu.pc();
    frame.m_pFunction = program.functionAt(cpu.pc());
    uint32_t returnAddress = 0;
    uint32_t callerBase = 0;
    bool hasCaller = frame.m_pFunction != nullptr;
    if (hasCaller && isFrameless(*frame.m_pFunction, cpu.pc())) {
        frame.m_dwFrameBase = cpu.reg(REG_SP) - SAVED_WORDS_SIZE;
        returnAddress = cpu.reg(REG_LR);
        callerBase = cpu.reg(REG_FP);
    } else {
        frame.m_dwFrameBase = cpu.reg(REG_FP);
        hasCaller = hasCaller && cpu.readWord(frame.m_dwFrameBase, callerBase) &&
                    cpu.readWord(frame.m_dwFrameBase + 4, returnAddress);
    }
    frames.push_back(frame);
    // Each caller's frame lies above its callee's; the bound ends a corrupted chain.
    const size_t maxFrames = program.m_layout.m_dwStackSize / SAVED_WORDS_SIZE;
    while (hasCaller && frames.size() < maxFrames && returnAddress >= INSTRUCTION_SIZE &&
           isInStack(program, callerBase) && callerBase > frames.back().m_dwFrameBase) {
        Frame caller;
        caller.m_dwAddress = returnAddress;
        caller.m_dwCodeAddress = returnAddress - INSTRUCTION_SIZE;
        caller.m_dwFrameBase = callerBase;
        caller.m_pFunction = program.functionAt(caller.m_dwCodeAddress);
        if (caller.m_pFunction == nullptr) {
            break;
        }
        frames.push_back(caller);
        hasCaller = cpu.readWord(callerBase + 4, returnAddress) && cpu.readWord(callerBase, callerBase);
    }
    return frames;
}

}  // namespace target
}  // namespace duvasim
