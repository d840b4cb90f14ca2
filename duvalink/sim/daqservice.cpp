#include "debugservices.h"

namespace duvasim {

HRESULT daqService(Instance &, const ServiceCall &)
{
    return E_NOTIMPL;
}

}  // namespace duvasim
