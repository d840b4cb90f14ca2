// Expression types, the peripheral-register tree and its values, register
// descriptions and disassembly.
#pragma once

#include "duvalink.h"

namespace duvasim {
class Session;
namespace eclipse {

HRESULT getExpressionType(Session &session, DWORD flags, const char *expression, solvane::IExpressionType **type);
HRESULT getCPUSFR(Session &session, DWORD flags, solvane::ICPUSFR **sfrs);
// errorText is null in the three-argument form.
HRESULT sfrValue(Session &session, DWORD flags, DWORD handle, SValue *value, char *errorText, DWORD errorTextSize);
HRESULT getDisassemblySrc(Session &session, DWORD flags, const char *fileName, int lineNumber, int numLines,
                          solvane::IDisassemblyBlock **block);
HRESULT getDisassemblyAdr(Session &session, DWORD flags, BYTE memArea, ADDRESS_64 startAddress, ADDRESS_64 numMAUs,
                          solvane::IDisassemblyBlock **block);
HRESULT getRegisterInfo(Session &session, DWORD flags, int registerIndex, solvane::SRegisterInfo *info);
HRESULT getInfo(Session &session, DWORD flags, solvane::SInfo *info);

// The next text written into a caller's buffer (register name, SFR error)
// fills the whole buffer without a terminator, as a faulty IDE might.
void fillNextTextBuffer();

}  // namespace eclipse
}  // namespace duvasim
