// The call stack of the stopped CPU, walked over the frame-pointer chain:
// after `enter`, [FP] holds the caller's FP and [FP+4] the return address.
// Where the current function has no frame (before its `enter`, at its
// closing `ret`) its caller is found through LR.
#pragma once

#include <cstdint>
#include <vector>

#include "cpu.h"
#include "program.h"

namespace duvasim {
namespace target {

struct Frame {
    // The PC in the innermost frame, the return address in the others.
    uint32_t m_dwAddress = 0;
    // Where the frame's code stands for its line and its names in scope: the
    // PC, or the call instruction before the return address.
    uint32_t m_dwCodeAddress = 0;
    // What parameters and locals are addressed from (FP once `enter` ran).
    uint32_t m_dwFrameBase = 0;
    // Null for code outside every function; such a frame ends the walk.
    const Function *m_pFunction = nullptr;
};

// True while the function at pc has no frame of its own: before its `enter`
// ran or after its `leave` (at its closing `ret`).
bool isFrameless(const Function &function, uint32_t pc);

// Innermost first. The walk ends at code outside every function (the
// startup code that called main), at a frame pointer that does not lead
// upwards inside the stack, or at a word it can not read.
std::vector<Frame> walkFrames(const Program &program, const Cpu &cpu);

}  // namespace target
}  // namespace duvasim
