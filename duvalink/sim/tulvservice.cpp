#include "debugservices.h"

namespace duvasim {

HRESULT tulvService(Instance &, const ServiceCall &)
{
    return E_NOTIMPL;
}

}  // namespace duvasim
