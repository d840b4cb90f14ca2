// The root object that Duvalink_CreateObject makes for one client: the
// Duvalink interface itself and, as facets, every other interface. It
// attaches to one IDE instance at a time.
#pragma once

#include <string>

#include "debugfacet.h"
#include "eclipsefacet.h"
#include "facet.h"
#include "hilfacet.h"
#include "idefacets.h"
#include "instance.h"
#include "projectfacet.h"
#include "simulator.h"
#include "testfacet.h"
#include "umifacet.h"

namespace duvasim {

class Session final : public Duvalink {
public:
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    HRESULT QueryInterface(const IID &iid, void **ppObject) override;
    DWORD AddRef() override;
    DWORD Release() override;

    HRESULT Attach(const char *host, DWORD tcpPort, SConnectParams *params) override;
    HRESULT Detach(DWORD flags) override;
    HRESULT Launch(DWORD flags, SLaunchParams *params) override;
    HRESULT GetLastMessage(DWORD reserved, char *buffer, DWORD size) override;
    HRESULT CreateObject(DWORD reserved, const CLSID &clsid, const IID &iid, void **ppObject) override;

    // Journals a call and decides whether it goes on. False gives the
    // result to return: a lost connection (the client is notified now), a
    // planned failure, or a call that needs an attached IDE without one.
    bool enter(const char *operation, const Args &args, bool needsAttach, HRESULT &result);
    // An operation that the simulator does not carry out yet.
    HRESULT notImplemented(const char *operation, const Args &args);
    // Sets the IDE's message and returns the code.
    static HRESULT fail(HRESULT code, const std::string &message);

    bool isAttached() const { return m_dwProcessId != 0; }
    DWORD attachedProcessId() const { return m_dwProcessId; }
    // The connection-server version reported by the last Attach.
    DWORD serverVersion() const { return m_dwServerVersion; }
    Instance *attachedInstance();
    // The connection is gone; the client learns it at its next call.
    void cutOff();

private:
    void detachFromInstance();
    void connectionLost();

    DWORD m_dwRefCount;
    DWORD m_dwProcessId;
    DWORD m_dwServerVersion = 0;
    bool m_isCutOff;
    DuvalinkNotifyFn m_pfnNotify;
    void *m_pNotifyUser;

    DebugFacet m_debug;
    IDEFacet m_ide;
    ProfilerFacet m_profiler;
    ProjectFacet m_project;
    CoverageFacet m_coverage;
    TestFacet m_test;
    HILFacet m_hil;
    UMIFacet m_umi;
    AnalyzerFacet m_analyzer;
    EclipseFacet m_eclipse;
};

}  // namespace duvasim
