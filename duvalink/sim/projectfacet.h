// DuvalinkProject of a root object: the build manager of the attached IDE
// instance's project.
#pragma once

#include "facet.h"

namespace duvasim {

class ProjectFacet : public Facet<DuvalinkProject> {
public:
    explicit ProjectFacet(Session &session) : Facet<DuvalinkProject>(session) {}
};

}  // namespace duvasim
