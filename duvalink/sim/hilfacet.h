// DuvalinkHIL of a root object: the hardware-in-the-loop unit of the
// attached IDE instance (hilunit.h), its channel objects and the values of
// its channels as "path:value" texts.
#pragma once

#include "facet.h"

namespace duvasim {

class HILFacet : public Facet<DuvalinkHIL> {
public:
    explicit HILFacet(Session &session) : Facet<DuvalinkHIL>(session) {}

    HRESULT GetInfo(DWORD size, SHILInfo *info) override;
    HRESULT Read(DWORD reserved1, DWORD reserved2, const char *paths, char *buffer, DWORD size) override;
    HRESULT Write(DWORD reserved1, DWORD reserved2, const char *values) override;
    HRESULT Action(DWORD flags, DWORD action, const char *text) override;
};

}  // namespace duvasim
