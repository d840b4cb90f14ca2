#include "eclipse/stackframes.h"

#include "session.h"

namespace duvasim {
namespace eclipse {

HRESULT getStackFrameInfo(Session &, DWORD, solvane::IStackFrameInfo **info)
{
    if (info != nullptr) {
        *info = nullptr;
    }
    return E_NOTIMPL;
}

HRESULT setStackFrameContext(Session &, DWORD, DWORD)
{
    return E_NOTIMPL;
}

}  // namespace eclipse
}  // namespace duvasim
