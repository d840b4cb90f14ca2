// One interface of a root object. Facets live inside their Session and share
// its reference count, so any interface pointer keeps the whole object.
#pragma once

#include "duvalink.h"

namespace duvasim {

class Session;

HRESULT sessionQueryInterface(Session &session, const IID &iid, void **ppObject);
DWORD sessionAddRef(Session &session);
DWORD sessionRelease(Session &session);

template <class Interface>
class Facet : public Interface {
public:
    explicit Facet(Session &session) : m_session(session) {}
    Facet(const Facet &) = delete;
    Facet &operator=(const Facet &) = delete;
    ~Facet() = default;

    HRESULT QueryInterface(const IID &iid, void **ppObject) override
    {
        return sessionQueryInterface(m_session, iid, ppObject);
    }
    DWORD AddRef() override { return sessionAddRef(m_session); }
    DWORD Release() override { return sessionRelease(m_session); }

protected:
    Session &m_session;
};

// Interfaces whose operations come with later work: only the COM slots.
typedef Facet<DuvalinkProfiler2> ProfilerFacet;
typedef Facet<DuvalinkCoverage> CoverageFacet;
typedef Facet<DuvalinkAnalyzer> AnalyzerFacet;

}  // namespace duvasim
