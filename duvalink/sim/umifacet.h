// DuvalinkUMI of a root object: the device-programming unit of the attached
// IDE instance (flash.h). Device 0 is the target's flash; the two addresses
// of an operation are the first and the last address of its range, except
// for wOpReadPgmState (the first address and the byte count) and a file
// written (the address of a binary image's first byte, then 0). The unit
// never reads or writes a buffer beyond the range the addresses name.
#pragma once

#include "facet.h"

namespace duvasim {

class UMIFacet : public Facet<DuvalinkUMI> {
public:
    explicit UMIFacet(Session &session) : Facet<DuvalinkUMI>(session) {}

    HRESULT Operation(DWORD operation, DWORD device, DWORD address1, DWORD address2, BYTE *buffer,
                      const char *fileName) override;
};

}  // namespace duvasim
