// GetStackFrameInfo and SetStackFrameContext: the call stack of the stopped
// target and the frame in which expressions are evaluated.
#pragma once

#include "duvalink.h"

namespace duvasim {
class Session;
namespace eclipse {

HRESULT getStackFrameInfo(Session &session, DWORD flags, solvane::IStackFrameInfo **info);
HRESULT setStackFrameContext(Session &session, DWORD flags, DWORD context);

}  // namespace eclipse
}  // namespace duvasim
