// solvane::DuvalinkEclipse of a root object: the IDE-plugin interface over
// the loaded program's debug information. Every operation is journaled and
// honours planned failures here; the work is done in eclipse/.
#pragma once

#include "facet.h"

namespace duvasim {

// Adds only the operations to Facet, which already answers QueryInterface, AddRef and Release
// through the session. The order of the declarations here is free, as the interface fixes the
// virtual slots. Each one is marked override, so a signature that drifts from the interface stops
// the build instead of adding a method beside the slot.
class EclipseFacet : public Facet<solvane::DuvalinkEclipse> {
public:
    // Only binds the reference and calls nothing on the session, which may therefore still be
    // under construction.
    explicit EclipseFacet(Session &session) : Facet<solvane::DuvalinkEclipse>(session) {}

    HRESULT GetExpressionType(DWORD flags, const char *expression, solvane::IExpressionType **type) override;
    HRESULT GetCPUSFR(DWORD flags, solvane::ICPUSFR **sfrs) override;
    // Both overloads are declared here, since overriding just one would hide the other from calls
    // through EclipseFacet.
    HRESULT SFRValue(DWORD flags, DWORD handle, SValue *value) override;
    HRESULT SFRValue(DWORD flags, DWORD handle, SValue *value, char *errorText, DWORD errorTextSize) override;
    HRESULT GetConfiguration(DWORD flags, solvane::IConfiguration **configuration) override;
    HRESULT GetDisassemblySrc(DWORD flags, const char *fileName, int lineNumber, int numLines,
                              solvane::IDisassemblyBlock **block) override;
    HRESULT GetDisassemblyAdr(DWORD flags, BYTE memArea, ADDRESS_64 startAddress, ADDRESS_64 numMAUs,
                              solvane::IDisassemblyBlock **block) override;
    HRESULT GetGlobals(DWORD flags, DWORD partition, solvane::IGlobals **globals) override;
    HRESULT GetRegisterInfo(DWORD flags, int registerIndex, solvane::SRegisterInfo *info) override;
    HRESULT GetStackFrameInfo(DWORD flags, solvane::IStackFrameInfo **info) override;
    HRESULT SetStackFrameContext(DWORD flags, DWORD context) override;
    HRESULT GetInfo(DWORD flags, solvane::SInfo *info) override;
    HRESULT RemoteFileOperation(DWORD operation, const char *path, DWORD *param1, DWORD *param2,
                                IBuffer *buffer) override;
};

}  // namespace duvasim
