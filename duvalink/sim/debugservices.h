// The IDE's services by GUID, which DuvalinkIDE2::Service and
// DuvalinkIDE3::Service1 both reach: one table of services, each with the
// handler that checks its records and carries it out. Service passes its
// one input and one output as the first ones of Service1.
#pragma once

#include <string>

#include "duvalink.h"

namespace duvasim {

struct Instance;

struct ServiceCall {
    DWORD m_dwFlags = 0;
    DWORD m_dwInput1Size = 0;
    const void *m_pInput1 = nullptr;
    DWORD m_dwInput2Size = 0;
    const void *m_pInput2 = nullptr;
    DWORD m_dwOutput1Size = 0;
    void *m_pOutput1 = nullptr;
    DWORD m_dwOutput2Size = 0;
    void *m_pOutput2 = nullptr;
    DWORD *m_pReturnedSize = nullptr;
};

// The answer of the service of the attached instance: E_NOTIMPL for an
// unknown GUID, E_INVALIDARG for a known one with other flags or records.
HRESULT callService(Instance &instance, const GUID &service, const ServiceCall &call);

// "{FFB97EA4-2832-405A-9D1D-8234BD7301B3}", as the journal names a service.
std::string guidText(const GUID &guid);

// The services, one handler each.
HRESULT flashService(Instance &instance, const ServiceCall &call);
HRESULT jtagScanService(Instance &instance, const ServiceCall &call);
HRESULT ocdService(Instance &instance, const ServiceCall &call);
HRESULT lineService(Instance &instance, const ServiceCall &call);
HRESULT tlbService(Instance &instance, const ServiceCall &call);
HRESULT daqService(Instance &instance, const ServiceCall &call);
HRESULT tulvService(Instance &instance, const ServiceCall &call);

}  // namespace duvasim
