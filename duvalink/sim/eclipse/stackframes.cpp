/*
 * Reports the call stack of a stopped target and chooses the frame in which expressions are
 * evaluated. Both entry points first pass through stoppedTarget, which guarantees a program and a
 * halted CPU, and then walk the stack afresh from the CPU state. getStackFrameInfo turns each
 * frame into an object holding copied text and numbers, and hands the whole list to the client as
 * one object. setStackFrameContext passes the chosen frame's values to the target's evaluator. A
 * frame index therefore refers to the stack at the time of the call, not to a list fetched
 * earlier.
 */
#include "eclipse/stackframes.h"

#include <cstdio>
#include <string>

#include "download.h"
#include "eclipse/objects.h"
#include "eclipse/symbols.h"
#include "session.h"
#include "target/evaluator.h"
#include "target/frames.h"
#include "target/target.h"

namespace duvasim {
namespace eclipse {

namespace {

const char MSG_NULL_ARGUMENT[] = "A required argument is null.";
const char MSG_NO_PROGRAM[] = "No program is downloaded.";
const char MSG_CPU_RUNNING[] = "The CPU is running; stop it first.";
const char MSG_NO_FRAME[] = "Frame %u does not exist: the stack has %u frame(s).";

// Filled by makeFrame through its public fields. The returned strings and lists belong to this
// object and last no longer than it does. Without a known function, Function() is null, but the
// name is empty text and both variable lists are m_none, so that clients can go through them
// without a null test.
class StackFrameObject final : public solvane::IStackFrame {
public:
    DWORD Address() override { return m_dwAddress; }
    BYTE MemoryArea() override { return target::Memory::AREA_VIRTUAL; }
    const char *FileName() override { return m_strFileName.c_str(); }
    DWORD LineNumber() override { return m_dwLine; }
    const char *FunctionName() override { return m_function != nullptr ? m_function->Name() : ""; }
    solvane::IVariables *Variables() override
    {
        return m_function != nullptr ? m_function->Variables() : static_cast<solvane::IVariables *>(&m_none);
    }
    solvane::IVariables *Arguments() override
    {
        return m_function != nullptr ? m_function->Parameters() : static_cast<solvane::IVariables *>(&m_none);
    }
    solvane::IFunction *Function() override { return m_function.get(); }
    int Partition() override { return m_iPartition; }

    DWORD m_dwAddress = 0;
    std::string m_strFileName;
    DWORD m_dwLine = 0;
    int m_iPartition = 0;
    std::unique_ptr<FunctionObject> m_function;

private:
    List<solvane::IVariable, VariableObject> m_none;
};

class StackFrameInfoObject final : public RootObject<solvane::IStackFrameInfo> {
public:
    solvane::IStackFrames *StackFrames() override { return &m_frames; }

    // Holds the frames themselves, so they live as long as the info object given to the client.
    List<solvane::IStackFrame, StackFrameObject> m_frames;
};

std::string formatFrameCount(DWORD index, size_t count)
{
    // With two ten-digit numbers the message takes 67 characters and the terminating null, within
    // the 96 bytes.
    char text[96];
    std::snprintf(text, sizeof(text), MSG_NO_FRAME, static_cast<unsigned>(index), static_cast<unsigned>(count));
    return text;
}

// The stopped target of the attached instance, or the failure to answer.
HRESULT stoppedTarget(Session &session, target::Target *&stopped)
{
    target::Target &target = session.attachedInstance()->target();
    if (!target.hasCode() || target.program() == nullptr) {
        return Session::fail(DUVALINK_E_NOT_AVAILABLE, MSG_NO_PROGRAM);
    }
    if (target.isRunning()) {
        return Session::fail(DUVALINK_E_NOT_AVAILABLE, MSG_CPU_RUNNING);
    }
    stopped = &target;
    return S_OK;
}

std::unique_ptr<StackFrameObject> makeFrame(const target::Program &program, const target::Frame &frame,
                                            bool isAbsolutePath, const std::string &workspace)
{
    auto object = std::make_unique<StackFrameObject>();
    object->m_dwAddress = frame.m_dwAddress;
    if (frame.m_pFunction != nullptr) {
        // The index is the pointer's distance from the first function, so the frame must come from
        // a walk over this same program. Calls are left out, which spares a pass over all the
        // program's call sites for each frame.
        object->m_function =
            makeFunction(program, static_cast<uint32_t>(frame.m_pFunction - program.m_functions.data()), false);
    }
    // The line is looked up by the frame's code address, which is a separate field from the
    // address reported to the client.
    const target::LineEntry *row = program.lineAt(frame.m_dwCodeAddress);
    if (row != nullptr && row->m_dwModule < program.m_modules.size()) {
        const target::Module &module = program.m_modules[row->m_dwModule];
        object->m_strFileName = isAbsolutePath ? downloadPath(module.fullPath(), workspace) : module.m_strName;
        object->m_dwLine = row->m_dwLine;
        object->m_iPartition = static_cast<int>(module.m_dwPartition);
    }
    return object;
}

}  // namespace

HRESULT getStackFrameInfo(Session &session, DWORD flags, solvane::IStackFrameInfo **info)
{
    if (info == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    *info = nullptr;
    target::Target *target = nullptr;
    const HRESULT result = stoppedTarget(session, target);
    if (result != S_OK) {
        return result;
    }
    const target::Program &program = *target->program();
    std::vector<target::Frame> frames = target::walkFrames(program, target->cpu());
    if ((flags & solvane::DuvalinkEclipse::sfiActiveFrameOnly) != 0) {
        // Index 0 is the innermost frame, so this keeps the active one.
        frames.resize(1);
    }
    const bool isAbsolutePath = (flags & solvane::DuvalinkEclipse::sfiAbsolutePath) != 0;
    const std::string &workspace = session.attachedInstance()->m_strWorkspace;
    // Held by a unique_ptr until it is complete, so an exception while frames are being built does
    // not leak it; release() then gives it to the client.
    auto object = std::make_unique<StackFrameInfoObject>();
    object->m_frames.reserve(frames.size());
    for (const target::Frame &frame : frames) {
        object->m_frames.add(makeFrame(program, frame, isAbsolutePath, workspace));
    }
    *info = object.release();
    return S_OK;
}

// The flags are not examined: the context is a frame's index, 0 the innermost.
HRESULT setStackFrameContext(Session &session, DWORD, DWORD context)
{
    target::Target *target = nullptr;
    const HRESULT result = stoppedTarget(session, target);
    if (result != S_OK) {
        return result;
    }
    const std::vector<target::Frame> frames = target::walkFrames(*target->program(), target->cpu());
    // With three frames, contexts 0 to 2 are valid and 3 fails with "Frame 3 does not exist: the
    // stack has 3 frame(s).", leaving the evaluator's selection as it was.
    if (context >= frames.size()) {
        return Session::fail(E_INVALIDARG, formatFrameCount(context, frames.size()));
    }
    // The innermost frame is selected as the CPU's own instead of by stored values. An outer frame
    // is given by its base and code address, which are passed on as numbers, so nothing refers to
    // the local vector afterwards.
    if (context == 0) {
        target->evaluator().selectCpuFrame();
    } else {
        target->evaluator().selectFrame(frames[context].m_dwFrameBase, frames[context].m_dwCodeAddress);
    }
    return S_OK;
}

}  // namespace eclipse
}  // namespace duvasim
