#include "eclipse/remotefiles.h"

#include "session.h"

namespace duvasim {
namespace eclipse {

HRESULT remoteFileOperation(Session &, DWORD, const char *, DWORD *, DWORD *, IBuffer *)
{
    return E_NOTIMPL;
}

}  // namespace eclipse
}  // namespace duvasim
