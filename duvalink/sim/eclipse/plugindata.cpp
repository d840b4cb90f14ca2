#include "eclipse/plugindata.h"

#include "session.h"

namespace duvasim {
namespace eclipse {

HRESULT getExpressionType(Session &, DWORD, const char *, solvane::IExpressionType **type)
{
    if (type != nullptr) {
        *type = nullptr;
    }
    return E_NOTIMPL;
}

HRESULT getCPUSFR(Session &, DWORD, solvane::ICPUSFR **sfrs)
{
    if (sfrs != nullptr) {
        *sfrs = nullptr;
    }
    return E_NOTIMPL;
}

HRESULT sfrValue(Session &, DWORD, DWORD, SValue *, char *, DWORD)
{
    return E_NOTIMPL;
}

HRESULT getDisassemblySrc(Session &, DWORD, const char *, int, int, solvane::IDisassemblyBlock **block)
{
    if (block != nullptr) {
        *block = nullptr;
    }
    return E_NOTIMPL;
}

HRESULT getDisassemblyAdr(Session &, DWORD, BYTE, ADDRESS_64, ADDRESS_64, solvane::IDisassemblyBlock **block)
{
    if (block != nullptr) {
        *block = nullptr;
    }
    return E_NOTIMPL;
}

HRESULT getRegisterInfo(Session &, DWORD, int, solvane::SRegisterInfo *)
{
    return E_NOTIMPL;
}

HRESULT getInfo(Session &, DWORD, solvane::SInfo *)
{
    return E_NOTIMPL;
}

}  // namespace eclipse
}  // namespace duvasim
