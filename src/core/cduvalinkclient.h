// The client of the connection library Duvalink.dll: finds and loads the
// library, obtains its interfaces, finds or starts an IDE instance, attaches
// to it, detaches and unloads. While attached, its root and debug pointers
// lead to forwarders that refuse operations the IDE's server is too old for.
//
// The client throws nothing of its own: every failure leaves an error code
// and text (getLastError) and returns false or null. Its forwarders refuse
// the operations that would change the target under a running test with
// the target guard's exception (see getTargetGuard). It is not thread-safe;
// the library reports a lost connection only from inside a call on the
// caller's thread.
#pragma once

#include <string>

#include "core/ctargetguard.h"
#include "duvalink.h"
#include "platform/dynamiclibrary.h"
#include "platform/wintypes.h"

// Receives one piece of text of ProfileDir_GetMRUPath's report.
typedef void (*ProfileDirPrintFn)(void *printArgument, const char *text);

// Reads the IDE's version log (logPath relative to the application-data
// folder, null for the default) and copies the library folder named in its
// first line into out. Returns 0 found, 1 log missing, 2 no entry.
int ProfileDir_GetMRUPath(const char *logPath, char *out, int outSize, ProfileDirPrintFn print,
                          void *printArgument);

class CDuvalinkClient {
public:
    // Client error codes (getLastError).
    enum EClientError : int {
        ERR_NONE = 0,
        ERR_VERSION_LOG_MISSING = 2,
        ERR_VERSION_LOG_NO_ENTRY = 3,
        ERR_DLL_NOT_FOUND = 4,
        ERR_IN_PROCESS = 5,
        ERR_DLL_NOT_LOADED = 6,
        ERR_ENTRY_POINT = 7,
        ERR_CREATE_OBJECT = 8,
        ERR_NO_INTERFACE = 9,
        ERR_LAUNCH = 10,
        ERR_NO_ROOT = 12,
        ERR_ATTACH = 13,
        ERR_SERVER_VERSION = 14
    };

    // Load states.
    enum ELoadState : int { STATE_NOT_LOADED = 0, STATE_IN_PROCESS = 1, STATE_LOADED = 2 };

    // The client version the library is told, ORed with the option word.
    static constexpr DWORD CLIENT_VERSION = 0x00011102;
    // Size of the buffer that appendText's argument points to.
    static constexpr int APPEND_TEXT_SIZE = 4096;
    static constexpr int ERROR_TEXT_SIZE = 1008;

    // Forwards the root interface, gating each operation by the server
    // version it needs.
    class CConnectFwd : public Duvalink {
    public:
        explicit CConnectFwd(CDuvalinkClient *client) : m_pClient(client) {}

        void setInner(Duvalink *inner) { m_pInner = inner; }
        Duvalink *getInner() const { return m_pInner; }

        HRESULT QueryInterface(const IID &iid, void **ppObject) override;
        DWORD AddRef() override;
        DWORD Release() override;
        HRESULT Attach(const char *host, DWORD tcpPort, SConnectParams *params) override;
        HRESULT Detach(DWORD flags) override;
        HRESULT Launch(DWORD flags, SLaunchParams *params) override;
        HRESULT GetLastMessage(DWORD reserved, char *buffer, DWORD size) override;
        HRESULT CreateObject(DWORD reserved, const CLSID &clsid, const IID &iid, void **ppObject) override;

    private:
        template <typename Call>
        HRESULT gated(DWORD requiredVersion, Call call);

        CDuvalinkClient *m_pClient;
        Duvalink *m_pInner = nullptr;
    };

    // Forwards DuvalinkDebug2 (and so DuvalinkDebug) the same way; the
    // operations that download, reset or run the target ask the target
    // guard first.
    class CConnectDebugFwd : public DuvalinkDebug2 {
    public:
        explicit CConnectDebugFwd(CDuvalinkClient *client) : m_pClient(client) {}

        void setInner(DuvalinkDebug2 *inner) { m_pInner = inner; }
        DuvalinkDebug2 *getInner() const { return m_pInner; }

        HRESULT QueryInterface(const IID &iid, void **ppObject) override;
        DWORD AddRef() override;
        DWORD Release() override;
        HRESULT GetInfo(CCPUInfo *cpuInfo) override;
        HRESULT GetAddress(DWORD flags, const char *expression, BYTE *memArea, ADDRESS_64 *address,
                           DWORD *size, SType *type) override;
        HRESULT GetSymbol(DWORD flags, BYTE memArea, ADDRESS_64 address, char *buffer, DWORD size) override;
        HRESULT GetSourceAddress(DWORD flags, const char *fileName, DWORD line, ADDRESS_64 *addresses,
                                 DWORD *count) override;
        HRESULT GetAddressSource(DWORD flags, ADDRESS_64 address, char *fileName, DWORD fileNameSize,
                                 DWORD *line) override;
        HRESULT ReadMemory(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, DWORD numMAUs, BYTE *data,
                           BYTE bytesPerMAU, BYTE *accessStatus) override;
        HRESULT WriteMemory(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, DWORD numMAUs,
                            const BYTE *data, BYTE bytesPerMAU, BYTE *accessStatus) override;
        HRESULT ReadRegister(DWORD accessFlags, const char *name, SValue *value, SType *type) override;
        HRESULT WriteRegister(DWORD accessFlags, const char *name, const SValue *value,
                              const SType *type) override;
        HRESULT ReadValue(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, SValue *value,
                          const SType *type) override;
        HRESULT WriteValue(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, const SValue *value,
                           const SType *type) override;
        HRESULT Evaluate(DWORD flags, const char *expression, char *result, DWORD resultSize, SValue *value,
                         SType *type) override;
        HRESULT Modify(DWORD flags, const char *expression, char *text, DWORD textSize, const SValue *value,
                       const SType *type) override;
        HRESULT GetStatus(DWORD flags, SCPUStatus *status) override;
        HRESULT SetBreakpoint(DWORD flags, BYTE memArea, ADDRESS_64 address, const char *name,
                              DWORD lineOrValue) override;
        HRESULT RunControl(DWORD flags, BYTE memArea, ADDRESS_64 address) override;
        HRESULT GetInfo2(DWORD size, SDebugInfo2 *info) override;
        HRESULT BatchAccess(DWORD accessFlags, const SBatchAccessHeader *header, const SBatchAccessItem *items,
                            SBatchAccessItemResult *results) override;
        HRESULT WriteRunWaitRead(DWORD arg1, DWORD arg2, DWORD arg3, DWORD arg4) override;
        HRESULT Download(DWORD flags, char *fileName, DWORD fileNameSize, SDownloadConfig *config,
                         char *options, DWORD optionsSize) override;
        HRESULT Core(DWORD operation, DWORD index, char *buffer, DWORD size) override;
        HRESULT SetBreakpointCond(DWORD flags, BYTE memArea, ADDRESS_64 address, const char *name,
                                  DWORD lineOrValue, DWORD conditionCount, const char *condition) override;
        HRESULT CodeCacheOp(DWORD operation, ICodeCache *cache, DWORD memArea, DWORD param,
                            const char *fileName, const char *secondFileName) override;
        HRESULT StackUsage(DWORD operation, SStackUsage *usage) override;

    private:
        template <typename Call>
        HRESULT gated(DWORD requiredVersion, Call call);

        CDuvalinkClient *m_pClient;
        DuvalinkDebug2 *m_pInner = nullptr;
    };

    explicit CDuvalinkClient(BYTE option = 0);
    virtual ~CDuvalinkClient();
    CDuvalinkClient(const CDuvalinkClient &) = delete;
    CDuvalinkClient &operator=(const CDuvalinkClient &) = delete;

    // The full path of Duvalink.dll found through DUVALINK_PATH or the IDE's
    // version log, or null (with the error set).
    const char *findDllPath();
    // The IDE's version log that findDllPath reads when DUVALINK_PATH is not
    // set.
    static std::string versionLogPath();
    // Turns a folder or a file path in a MAX_PATH buffer into the library's
    // path, in place; applying it to its own result changes nothing. False,
    // with the text left as it was, when the library's path would not fit:
    // a cut path would name a file nobody asked for.
    static bool makeDllPath(char *path);

    bool load(const char *path);
    // options bit 0: take the IDE from DUVALINK_SHAREDMEM_PID or
    // DUVALINK_TCP_PORT; bit 1: start the IDE hidden.
    bool connectMRU(int options, const char *workspace, const char *instanceId, const char *host,
                    const char *dllPath);
    bool attach(const SLaunchParams *target, DuvalinkNotifyFn notify, void *notifyArgument);
    bool attachTCP(const char *host, int port, DWORD word, DuvalinkNotifyFn notify, void *notifyArgument);
    void detach(DWORD flags, bool unloadAfter);
    void unload();
    // With query set, asks the IDE first, so that a lost connection is
    // noticed now.
    BOOL isConnected(bool query);
    bool checkServerVersion(DWORD required);

    // The error text of the last failure; its code through the pointer.
    const char *getLastError(int *code) const;
    // The library's path while it is loaded, else null.
    const char *getDllPath() const;
    void setError(int code, const char *detail);
    void clearInProcess();

    int getLoadState() const { return m_nLoadState; }
    // Whether the library's Duvalink_GetInfo filled getDuvalinkInfo().
    bool isDuvalinkInfoValid() const { return m_isInfoValid; }
    const SDuvalinkInfo &getDuvalinkInfo() const { return m_info; }
    // The server version that the last attach reported.
    DWORD getServerVersion() const { return m_connectParams.m_dwServerVersion; }

    Duvalink *getDuvalink() const { return m_pDuvalink; }
    DuvalinkIDE *getDuvalinkIDE() const { return m_pIDE; }
    DuvalinkDebug *getDuvalinkDebug() const { return m_pDebug; }
    DuvalinkProfiler *getDuvalinkProfiler() const { return m_pProfiler; }
    DuvalinkProject *getDuvalinkProject() const { return m_pProject; }
    DuvalinkDebug2 *getDuvalinkDebug2() const { return m_pDebug2; }
    DuvalinkIDE2 *getDuvalinkIDE2() const { return m_pIDE2; }
    DuvalinkIDE3 *getDuvalinkIDE3() const { return m_pIDE3; }

    // The test run that holds the connection's target; every operation
    // that would change the target asks it, whichever manager shares the
    // client.
    velm::CTargetGuard &getTargetGuard() { return m_targetGuard; }

    // The library's notification of a lost connection; user is the client.
    static void onServerDisconnect(void *user);
    // Print function of ProfileDir_GetMRUPath: appends text to the
    // APPEND_TEXT_SIZE buffer that printArgument points to.
    static void appendText(void *printArgument, const char *text);

protected:
    virtual void queryInterfaces(Duvalink *root);
    virtual void releaseInterfaces();
    virtual void onDisconnected();

    // Asks the root for an interface; the pointer stays null when the
    // library does not give it.
    template <typename Interface>
    static void queryInterface(Duvalink *root, const IID &iid, Interface *&pointer)
    {
        void *object = nullptr;
        if (root != nullptr && SUCCEEDED(root->QueryInterface(iid, &object))) {
            pointer = static_cast<Interface *>(object);
        }
    }
    template <typename Interface>
    static void releaseInterface(Interface *&pointer)
    {
        if (pointer != nullptr) {
            pointer->Release();
            pointer = nullptr;
        }
    }

    void clearError();
    void onConnected(bool connected);
    // One Attach call of the library with a fresh connection block; the
    // library's text of the block comes back in libraryText.
    HRESULT attachWith(const char *host, DWORD port, DWORD leading, DWORD processId, DuvalinkNotifyFn notify,
                       void *notifyArgument, std::string &libraryText);

    WORD m_wOption;
    SConnectParams m_connectParams;
    char m_szDllPath[MAX_PATH];
    BOOL m_bConnected;
    velm::platform::DynamicLibrary m_library;
    SDuvalinkInfo m_info;
    bool m_isInfoValid;
    int m_nLoadState;

    Duvalink *m_pDuvalink;
    DuvalinkIDE *m_pIDE;
    DuvalinkDebug *m_pDebug;
    DuvalinkProfiler *m_pProfiler;
    DuvalinkProject *m_pProject;
    DuvalinkDebug2 *m_pDebug2;
    DuvalinkIDE2 *m_pIDE2;
    DuvalinkIDE3 *m_pIDE3;

    Duvalink *m_pRealDuvalink;
    DuvalinkDebug *m_pRealDebug;
    DuvalinkDebug2 *m_pRealDebug2;

    int m_nError;
    char m_szError[ERROR_TEXT_SIZE];

    CConnectFwd m_connectFwd;
    CConnectDebugFwd m_debugFwd;

    DuvalinkNotifyFn m_pfnNotify;
    void *m_pNotifyArgument;

    velm::CTargetGuard m_targetGuard;
};
