#include "debugservices.h"

namespace duvasim {

HRESULT tlbService(Instance &, const ServiceCall &)
{
    return E_NOTIMPL;
}

}  // namespace duvasim
