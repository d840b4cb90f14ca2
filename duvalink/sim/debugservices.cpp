/*
 * Finds the handler for a service GUID in a fixed table and passes it the instance and the call
 * record unchanged. The handler's result goes straight back to the caller, so checks of flags and
 * records belong in the handlers.
 */
#include "debugservices.h"

#include <cstdio>

namespace duvasim {

namespace {

typedef HRESULT (*ServiceHandler)(Instance &instance, const ServiceCall &call);

struct ServiceEntry {
    const GUID *m_pId;
    ServiceHandler m_pfnHandler;
};

// A new service needs only a row here and its handler; callService takes the first row that
// matches.
const ServiceEntry SERVICES[] = {
    {&DebugService_Flash::SERVICE_Flash, &flashService},
    {&DebugService_JTAG::SERVICE_Scan, &jtagScanService},
    {&DebugService_JTAG::SERVICE_OCD, &ocdService},
    {&DebugService_JTAG::SERVICE_Line, &lineService},
    {&DebugService_MPC55xx::SERVICE_MPC55xx, &tlbService},
    {&DebugService_DAQ::SERVICE_DAQ, &daqService},
    {&TULVService::SERVICE_TULV, &tulvService},
};

}  // namespace

HRESULT callService(Instance &instance, const GUID &service, const ServiceCall &call)
{
    for (const ServiceEntry &each : SERVICES) {
        if (*each.m_pId == service) {
            return each.m_pfnHandler(instance, call);
        }
    }
    return E_NOTIMPL;
}

std::string guidText(const GUID &guid)
{
    // The text takes 38 characters: 32 digits, 4 hyphens and 2 braces. With the terminator that is
    // 39 of the 48 bytes.
    char text[48];
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

}  // namespace duvasim
