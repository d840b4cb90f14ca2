// DuvalinkProject of a root object: the build manager of the attached IDE
// instance's project, whose sources are the primary download list's. Builds
// run the simulator's compiler inside the call and count its errors and
// warnings into the status.
#pragma once

#include <string>
#include <vector>

#include "facet.h"

namespace duvasim {

struct Instance;
struct ProjectState;

class ProjectFacet : public Facet<DuvalinkProject> {
public:
    // The build targets every project has.
    static const char *const TARGETS[2];
    // The custom operation that forgets the last build.
    static constexpr const char *CUSTOM_CLEAN = "Clean";
    // The first line of the simulator's project file.
    static constexpr const char *FILE_HEADER = "[CorvaneSimulatorProject 1]";

    explicit ProjectFacet(Session &session) : Facet<DuvalinkProject>(session) {}

    HRESULT Operation(DWORD flags, const char *param1, const char *param2) override;
    HRESULT GetStatus(DWORD flags, SProjectStatus *status) override;
    HRESULT Option(DWORD flags, const char *scope, const char *option, char *buffer, DWORD bufferSize) override;
    HRESULT GetInfo(DWORD size, void *info) override;

private:
    HRESULT build(Instance &instance);
    HRESULT compileFile(Instance &instance, const char *fileName);
    HRESULT exportProject(Instance &instance, const char *fileName);
    HRESULT importProject(Instance &instance, const char *fileName);
};

}  // namespace duvasim
