#include "debugservices.h"

namespace duvasim {

HRESULT jtagScanService(Instance &, const ServiceCall &)
{
    return E_NOTIMPL;
}

HRESULT ocdService(Instance &, const ServiceCall &)
{
    return E_NOTIMPL;
}

HRESULT lineService(Instance &, const ServiceCall &)
{
    return E_NOTIMPL;
}

}  // namespace duvasim
