#include "eclipse/globals.h"

#include "session.h"

namespace duvasim {
namespace eclipse {

HRESULT getGlobals(Session &, DWORD, DWORD, solvane::IGlobals **globals)
{
    if (globals != nullptr) {
        *globals = nullptr;
    }
    return E_NOTIMPL;
}

HRESULT getConfiguration(Session &, DWORD, solvane::IConfiguration **configuration)
{
    if (configuration != nullptr) {
        *configuration = nullptr;
    }
    return E_NOTIMPL;
}

}  // namespace eclipse
}  // namespace duvasim
