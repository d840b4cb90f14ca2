// The stack operations of CDataController: frames through the plug-in
// interface, the stack-usage measurement through DuvalinkDebug2 and the
// IDE's options.
#include "controllers/cdatacontroller.h"

#include "controllers/cdatacontroller2.h"
#include "controllers/cdatacontroller_records.h"
#include "controllers/cidecontroller.h"
#include "core/cutil.h"

namespace velm {

namespace {

const char METHOD_GET_STACK_USAGE[] = "velm::CDataController::getStackUsage";
const char METHOD_SEED_STACK[] = "velm::CDataController::seedStack";
const char MSG_CALL_FAILED[] = "() call failed!";

const char OPT_STACK_USAGE[] = "/IDE/Debug.StackUsage";
const char OPT_STACK_USAGE_USE[] = "/IDE/Debug.StackUsage.Use";
const char OPT_STACK_USAGE_PATTERN[] = "/IDE/Debug.StackUsage.Pattern";
const char OPT_STACK_USAGE_POSITION[] = "/IDE/Debug.StackUsage.Position";
const char OPT_STACK_USAGE_START[] = "/IDE/Debug.StackUsage.Start";
const char OPT_STACK_USAGE_END[] = "/IDE/Debug.StackUsage.End";
const char POSITION_END[] = "End";

// Both codes go to the same StackUsage call, which takes a usage record in either case.
const DWORD OP_SEED = 2;
const DWORD OP_MEASURE = 5;

// Gives the frame information back on every path.
class FrameInfoHolder {
public:
    // Keeps only a reference to the controller, which must therefore outlive the holder. A null
    // info is accepted and is passed to release() like any other.
    FrameInfoHolder(CDataController2 &controller, solvane::IStackFrameInfo *info)
        : m_controller(controller), m_pInfo(info)
    {
    }
    ~FrameInfoHolder() { m_controller.release(m_pInfo); }
    FrameInfoHolder(const FrameInfoHolder &) = delete;
    FrameInfoHolder &operator=(const FrameInfoHolder &) = delete;

private:
    CDataController2 &m_controller;
    solvane::IStackFrameInfo *m_pInfo;
};

// Shared by both configureStackUsage overloads. Switching off writes only the Use option and
// leaves pattern and bounds as they were.
void writeStackUsageOptions(CIDEController &ide, bool isUsed, unsigned char pattern, const std::string &start,
                            const std::string &end)
{
    if (!isUsed) {
        ide.setOption(OPT_STACK_USAGE_USE, false);
        return;
    }
    ide.setOption(OPT_STACK_USAGE_USE, true);
    // Widened to DWORD so that the pattern is passed as a number and not as a character.
    ide.setOption(OPT_STACK_USAGE_PATTERN, static_cast<DWORD>(pattern));
    ide.setOption(OPT_STACK_USAGE_POSITION, POSITION_END);
    ide.setOption(OPT_STACK_USAGE_START, start);
    ide.setOption(OPT_STACK_USAGE_END, end);
}

}  // namespace

// Replaces the caller's list with the current frames. Texts and functions are copied into
// CStackFrame objects before the frame information is given back.
void CDataController::getStackFrames(bool isActiveFrameOnly, bool isAbsPaths, StackFrameVector &stackFrames)
{
    stackFrames.clear();
    // Must be declared before the holder: locals are destroyed in reverse order, so the holder can
    // still call release() on a live controller.
    CDataController2 controller(m_connectionMgr);
    solvane::IStackFrameInfo *info = controller.getStackFrameInfo(isActiveFrameOnly, isAbsPaths);
    const FrameInfoHolder holder(controller, info);
    // Without frame information, or without a list in it, the count becomes 0 and the result stays
    // empty.
    solvane::IStackFrames *frames = info != nullptr ? info->StackFrames() : nullptr;
    const int count = frames != nullptr ? frames->size() : 0;
    for (int i = 0; i < count; ++i) {
        solvane::IStackFrame *frame = frames->at(i);
        // Null entries are skipped, so the result may be shorter than count and its indexes need
        // not match those of the IDE.
        if (frame == nullptr) {
            continue;
        }
        solvane::IFunction *function = frame->Function();
        // A frame without a known function gets a default CFunction and still appears in the list.
        stackFrames.push_back(CStackFrame(static_cast<int64_t>(frame->Address()), frame->MemoryArea(),
                                          pluginrecords::text(frame->FileName()),
                                          static_cast<int>(frame->LineNumber()),
                                          function != nullptr ? pluginrecords::functionOf(*function, false)
                                                              : CFunction(),
                                          frame->Partition()));
    }
}

// The library writes its measurement directly into the record inside usage. Anything but S_OK is
// an error, so a partly filled record is not returned.
CStackUsage CDataController::getStackUsage()
{
    DuvalinkDebug2 *debug = _getDuvalinkDebug2();
    CStackUsage usage;
    const HRESULT result = debug->StackUsage(OP_MEASURE, usage.record());
    if (result != S_OK) {
        throwException(result, std::string(METHOD_GET_STACK_USAGE) + MSG_CALL_FAILED, nullptr, __FILE__, __LINE__,
                       METHOD_GET_STACK_USAGE);
    }
    return usage;
}

void CDataController::seedStack()
{
    DuvalinkDebug2 *debug = _getDuvalinkDebug2();
    // The call needs a record here too, but its content is dropped.
    CStackUsage usage;
    const HRESULT result = debug->StackUsage(OP_SEED, usage.record());
    if (result != S_OK) {
        throwException(result, std::string(METHOD_SEED_STACK) + MSG_CALL_FAILED, nullptr, __FILE__, __LINE__,
                       METHOD_SEED_STACK);
    }
}

// One non-empty bound is enough to switch the measurement on; the other is then written as an
// empty text. Only two empty bounds switch it off.
void CDataController::configureStackUsage(const std::string &start, const std::string &end, unsigned char pattern)
{
    CIDEController ide(m_connectionMgr);
    writeStackUsageOptions(ide, !start.empty() || !end.empty(), pattern, start, end);
    // Commits by the common prefix of the options written above, and does so after switching off
    // as well.
    ide.commitOptions(OPT_STACK_USAGE);
}

// Applies without a commit: the IDE takes the options as they are written.
void CDataController::configureStackUsage(ADDRESS_64 start, ADDRESS_64 end, unsigned char pattern)
{
    CIDEController ide(m_connectionMgr);
    // Zero takes the place of the empty text: start 0 with end 0x1000 is a valid range, while 0
    // for both switches the measurement off.
    writeStackUsageOptions(ide, start != 0 || end != 0, pattern, "0x" + CUtil::ul2hex(start),
                           "0x" + CUtil::ul2hex(end));
}

}  // namespace velm
