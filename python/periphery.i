// The target's periphery: code stores and their images, device programming
// and the debug port's services.

// ---- code store ----

// ---- device programming and flash ----
%{
#include "controllers/cumicontroller.h"
%}

%shared_ptr(velm::CUMIController)
%include "controllers/cumicontroller.h"

// The device-programming unit's operation words, as scripts combine them
// (DuvalinkUMI.wOpErase | DuvalinkUMI.wScopeDevice, DuvalinkUMI_HASH_SIZE).
%nodefaultctor DuvalinkUMI;
%nodefaultdtor DuvalinkUMI;
class DuvalinkUMI {
public:
    enum EOperation {
        wOpWrite = 0x000, wOpRead = 0x100, wOpFlush = 0x200, wOpErase = 0x300, wOpVerify = 0x400,
        wOpBlankCheck = 0x500, wOpSecure = 0x600, wOpUnsecure = 0x700, wOpSecureCheck = 0x800,
        wOpReadHASH = 0x900, wOpReadPgmState = 0xA00, wOpGetLastError = 0xB00, wOpMask = 0xF00,
        wScopeDevice = 0x1000, wProgDevice = 0, wProgCache = 0x4000, wProgMask = 0x4000, wFileFormatAuto = 0,
        wFileFormatBin = 0x10000, wFileFormatS = 0x20000, wFileFormatHex = 0x30000, wFileFormatMask = 0xF0000
    };
    static const DWORD HASH_SIZE = 4;
};
