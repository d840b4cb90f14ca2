// One connection of a script to one instance of the IDE: owns the client of
// the connection library, finds, starts, enumerates and attaches to IDE
// instances, and carries the recorder that controllers on it write to.
#pragma once

#include <memory>
#include <string>

#include "core/cconnectionconfig.h"
#include "core/ccorvaneversion.h"
#include "core/clogger.h"
#include "core/corvaneinstanceinfo.h"
#include "core/crecordednames.h"
#include "duvalink.h"
#include "platform/wintypes.h"

class CDuvalinkClient;

namespace velm {

class ConnectionMgr : public std::enable_shared_from_this<ConnectionMgr> {
public:
    enum EVersionControl : int {
        EVersionIgnore = 0,
        EVersionWarning = 1,
        EVersionError = 2
    };

    // The name under which the manager's own calls are recorded.
    static const char *const LOG_OBJECT_NAME;
    static const char *const MSG_CAN_NOT_START;
    static const char *const MSG_ALREADY_CONNECTED;
    static const char *const MSG_CAN_NOT_CONNECT_MRU;
    static const char *const MSG_CAN_NOT_CONNECT_TCP;
    static const char *const MSG_CAN_NOT_CONNECT;
    static const char *const MSG_PID_ZERO;
    static const char *const MSG_NO_LOCAL_INSTANCE;
    static const char *const MSG_NO_ROOT_INTERFACE;
    static const char *const MSG_DISCOVERY_FAILED;
    static const char *const MSG_NO_ENUMERATOR;
    static const char *const MSG_ENUMERATION_FAILED;
    static const char *const MSG_NOT_FOUND_NOT_STARTED;
    static const char *const MSG_NOT_STARTED;
    static const char *const MSG_CAN_NOT_LOAD;
    static const char *const MSG_NO_VERSION_INFO;
    static const char *const MSG_NO_DEBUG2;
    static const char *const MSG_NO_CORE_INFO;
    static const char *const MSG_CAN_NOT_LAUNCH_CORE;
    static const char *const MSG_INVALID_CLIENT_ADDRESS;
    static const char *const MSG_VERSION_LOG_MISSING;
    static const char *const MSG_SET_DUVALINK_PATH;
    // What a recorded script prints where it disconnected, and the comment
    // beside it.
    static const char *const LOG_DISCONNECTED_TEXT;
    static const char *const LOG_DISCONNECTED_COMMENT;
    static const char *const LOG_DTOR_COMMENT;
    static const char *const ENV_DUVALINK_PATH;

    // Finds the library at once (DUVALINK_PATH, then the IDE's version log).
    ConnectionMgr();
    explicit ConnectionMgr(EVersionControl versionControl);
    // Uses the library in that folder or file; searches nothing.
    explicit ConnectionMgr(const std::string &libraryPath);
    // Shares the client of another manager, given by its address; the client
    // is never detached by this manager.
    explicit ConnectionMgr(unsigned long long clientAddress);
    ~ConnectionMgr();

    ConnectionMgr(const ConnectionMgr &) = delete;
    ConnectionMgr &operator=(const ConnectionMgr &) = delete;

    CDuvalinkClient *getClient() const { return m_client.get(); }
    const std::string &getId() const { return m_strId; }
    const std::string &getLibraryPath() const { return m_strLibraryPath; }
    EVersionControl getVersionControl() const { return m_versionControl; }

    void initLogger(const std::string &id, const std::string &fileName,
                    CLogger::LogFileLanguage language);
    // Shared, so that a holder of the recorder (a script) keeps it usable
    // after the manager replaced it or was destroyed.
    CLoggerSPtr getLogger() const { return m_logger; }

    void connectMRU(const std::string &workspace = "", const std::string &corvaneId = "",
                    const std::string &hostIp = "", bool isUseServerEnvVars = true);
    void connectMRUEx(const std::string &workspace, bool ignoreInstanceId,
                      const std::string &corvaneId, const std::string &hostIp,
                      bool isUseServerEnvVars);

    void connect(CConnectionConfig &config);
    void connect(const std::string &address, int tcpPort);
    void connect(DWORD corvaneProcessId);

    // Each returns the TCP port of the instance found or started.
    int findExistingInstance(const std::string &address, CConnectionConfig &config);
    int findOrStartInstance(CConnectionConfig &config);
    int startNewInstance(CConnectionConfig &config);

    // Appends one entry per running instance; the vector is not cleared.
    void enumerateCorvaneInstances(const std::string &address, const CConnectionConfig &config,
                                   VectorCorvaneInstanceInfo &instances);

    void disconnect(Duvalink::EDetachFlags flags = static_cast<Duvalink::EDetachFlags>(0));
    void disconnect(Duvalink::EDetachFlags flags1, Duvalink::EDetachFlags flags2);
    void inProcessDisconnect();

    // The client's flag, without asking the IDE.
    bool isConnected() const;
    // Asks the IDE first, so that a lost connection is noticed.
    bool isAttached();

    static bool isStartedFromCorvane();

    std::string getLastErrorMsg() const;
    bool isWarning() const;
    std::string getClientErrorText(int *code = nullptr) const;
    CCorvaneVersion getDuvalinkDllVersion() const;

    bool isCoreLaunched(int coreIndex);
    std::string launchCore(int coreIndex, bool isPrimaryCoreIndexed = false);

    // The common body of the three finders; -1 when the library found or
    // started nothing.
    int launch(Duvalink::ELaunchFlags startMode, const std::string &address,
               CConnectionConfig &config);
    // Loads the library unless the client holds it already.
    void loadDll();
    // Called after every successful attach.
    void verifyVersion(const char *workspace, bool isUseServerEnvVars);

private:
    // Controllers name themselves in the recordings through the names.
    friend class WrapperBase;

    void connectMRU2(const char *workspace, const char *corvaneId, const char *hostIp,
                     bool isUseServerEnvVars);
    void throwIfAttached();
    int launch2(Duvalink::ELaunchFlags startMode, const std::string &address,
                CConnectionConfig &config, int &systemError);
    int findOrStart(Duvalink::ELaunchFlags startMode, const char *message,
                    CConnectionConfig &config);
    static void instanceEnumerator(void *userData, const SInstanceRecord *record);

    std::shared_ptr<CDuvalinkClient> m_client;
    bool m_isExternalClient;
    std::string m_strId;
    std::string m_strLibraryPath;
    EVersionControl m_versionControl;
    CLoggerSPtr m_logger;
    // The names of the connection's live objects in its recordings.
    CRecordedNamesSPtr m_recordedNames = std::make_shared<CRecordedNames>();
};

typedef std::shared_ptr<ConnectionMgr> ConnectionMgrSPtr;
typedef ConnectionMgrSPtr SPConnectionMgr;

}  // namespace velm
