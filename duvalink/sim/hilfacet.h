// DuvalinkHIL of a root object: the hardware-in-the-loop unit of the
// attached IDE instance.
#pragma once

#include "facet.h"

namespace duvasim {

class HILFacet : public Facet<DuvalinkHIL> {
public:
    explicit HILFacet(Session &session) : Facet<DuvalinkHIL>(session) {}
};

}  // namespace duvasim
