// DuvalinkIDE, DuvalinkIDE2 and DuvalinkIDE3 of a root object.
#pragma once

#include "facet.h"

namespace duvasim {

class IDEFacet : public Facet<DuvalinkIDE> {
public:
    explicit IDEFacet(Session &session) : Facet<DuvalinkIDE>(session) {}

    HRESULT Application(DWORD flags, SApplicationInfo *info) override;
    HRESULT Document(DWORD flags, const char *fileName, const char *text, DWORD number) override;
    HRESULT Workspace(DWORD flags, const char *fileName) override;
};

class IDE2Facet : public Facet<DuvalinkIDE2> {
public:
    explicit IDE2Facet(Session &session) : Facet<DuvalinkIDE2>(session) {}

    HRESULT Service(DWORD flags, const GUID &service, DWORD inputSize, const void *input, DWORD outputSize,
                    void *output, DWORD *returnedSize) override;
};

class IDE3Facet : public Facet<DuvalinkIDE3> {
public:
    // The folder an instance reports as its executable's.
    static constexpr const char *EXE_DIR = "/opt/brenmor/corvane/bin";

    explicit IDE3Facet(Session &session) : Facet<DuvalinkIDE3>(session) {}

    HRESULT GetInfo(DWORD size, SIDEInfo *info) override;
    HRESULT Service1(DWORD flags, const GUID &service, DWORD input1Size, const void *input1, DWORD input2Size,
                     const void *input2, DWORD output1Size, void *output1, DWORD output2Size, void *output2,
                     DWORD *returnedSize) override;
};

}  // namespace duvasim
