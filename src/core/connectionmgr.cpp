/*
 * Finds, starts and attaches to Corvane instances through a Duvalink client, and turns failures
 * into exceptions that carry the data needed to diagnose them. A manager shares ownership of one
 * client, either newly made or looked up by address among those this module created. Every way of
 * connecting refuses a client that is already attached, attaches, and then runs verifyVersion().
 * Launching and enumerating go through the root interface without attaching; a launch stores the
 * process id and TCP port in the configuration, and the connect that follows picks its target from
 * them. Calls are logged only once initLogger() has supplied a logger.
 */
#include "core/connectionmgr.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "core/cduvalinkclient.h"
#include "core/cduvalinkclienteclipse.h"
#include "core/cpath.h"
#include "core/ctextcrossing.h"
#include "core/cutil.h"
#include "core/wrapperbase.h"
#include "platform/platform.h"

namespace velm {

const char *const ConnectionMgr::LOG_OBJECT_NAME = "connectionMgr";
const char *const ConnectionMgr::MSG_CAN_NOT_START = "Can not start Corvane or connect to it!";
const char *const ConnectionMgr::MSG_ALREADY_CONNECTED =
    "Duvalink client is already connected! Disconnect first!";
const char *const ConnectionMgr::MSG_CAN_NOT_CONNECT_MRU = "Can not connect to velmora.connect!";
const char *const ConnectionMgr::MSG_CAN_NOT_CONNECT_TCP = "Can not connect to Corvane over TCP/IP!";
const char *const ConnectionMgr::MSG_CAN_NOT_CONNECT = "Can not connect to Corvane!";
const char *const ConnectionMgr::MSG_PID_ZERO =
    "Invalid parameter. corvaneProcessId should not be 0!";
const char *const ConnectionMgr::MSG_NO_LOCAL_INSTANCE = "No local instance of Corvane found.";
const char *const ConnectionMgr::MSG_NO_ROOT_INTERFACE =
    "There is no duvalink interface - pointer is NULL. It was probably unlinked during "
    "disconnect. Instantiate a new object.";
const char *const ConnectionMgr::MSG_DISCOVERY_FAILED = "Discovery could not be initiated!";
const char *const ConnectionMgr::MSG_NO_ENUMERATOR =
    "Enumeration was requested, but m_pfnInstanceEnumerator is NULL!";
const char *const ConnectionMgr::MSG_ENUMERATION_FAILED = "Enumeration failed!";
const char *const ConnectionMgr::MSG_NOT_FOUND_NOT_STARTED =
    "Corvane instance not found and could not be started! ";
const char *const ConnectionMgr::MSG_NOT_STARTED = "Corvane instance could not be started! ";
// Begins with a colon because loadDll() puts the client's error code in front of it. Code 5 with
// path /opt/dl gives "5: Can not load duvalink DLL from path: '/opt/dl'".
const char *const ConnectionMgr::MSG_CAN_NOT_LOAD = ": Can not load duvalink DLL from path: '";
const char *const ConnectionMgr::MSG_NO_VERSION_INFO = "Can not get version info!";
const char *const ConnectionMgr::MSG_NO_DEBUG2 =
    "There is no DuvalinkDebug2 interface - pointer is NULL. It was probably unlinked during "
    "disconnect. Instantiate a new object.";
const char *const ConnectionMgr::MSG_NO_CORE_INFO = "Can not get core info.";
const char *const ConnectionMgr::MSG_CAN_NOT_LAUNCH_CORE = "Can not launch another core.";
const char *const ConnectionMgr::MSG_INVALID_CLIENT_ADDRESS =
    "The address does not belong to a Duvalink client created by this module!";
const char *const ConnectionMgr::MSG_VERSION_LOG_MISSING =
    "\nWhen file CorvaneVersionLog.log is missing, run Corvane manually in the same user account "
    "as it is started by script.";
const char *const ConnectionMgr::MSG_SET_DUVALINK_PATH =
    "Set DUVALINK_PATH to the folder holding Duvalink.dll, or pass that folder to ConnectionMgr.";
const char *const ConnectionMgr::LOG_DISCONNECTED_TEXT = "Logged script disconnected!";
const char *const ConnectionMgr::LOG_DISCONNECTED_COMMENT = "see ConnectionMgr::disconnect()";
const char *const ConnectionMgr::LOG_DTOR_COMMENT = "Dtor: ~ConnectionMgr";
const char *const ConnectionMgr::ENV_DUVALINK_PATH = "DUVALINK_PATH";

namespace {

const char *const LOCALHOST = "localhost";
// The client error code for which getClientErrorText() appends MSG_VERSION_LOG_MISSING.
const int CLIENT_ERROR_VERSION_LOG_MISSING = 2;
const int CORE_OP_LAUNCH = 1;
const int CORE_OP_IS_LAUNCHED = 2;
const int CORE_OP_LAUNCH_PRIMARY_INDEXED = 3;
// Size of the text buffer handed to DuvalinkDebug2::Core(). The callers overwrite its last byte
// with a terminator, so at most 4099 characters are read back.
const DWORD CORE_BUFFER_SIZE = 4100;
const DWORD LAST_MESSAGE_SIZE = 1024;
// The only bits of a configuration's visibility and wait time that may enter the launch flags.
// Without the masks a stray bit would switch on an unrelated flag: a wait time of 0x120
// contributes just 0x20.
const DWORD VISIBILITY_MASK = 0x300;
const DWORD WAIT_MASK = 0x70;

// Clients that managers of this module created, by address, so that a manager
// built around an address can only share a live one.
std::mutex g_knownClientsLock;

// Used under g_knownClientsLock only: managers are made on several threads.
std::map<uint64_t, std::weak_ptr<CDuvalinkClient>> &knownClients()
{
    // Built on the first call, so the map is there even for a manager constructed during the
    // static initialisation of another source file.
    static std::map<uint64_t, std::weak_ptr<CDuvalinkClient>> clients;
    return clients;
}

// Creates a client and registers it under the address of its CDuvalinkClient pointer, the same
// number the address constructor looks up. The map holds weak pointers, so being registered does
// not keep a client alive.
std::shared_ptr<CDuvalinkClient> newClient()
{
    std::shared_ptr<CDuvalinkClient> client = std::make_shared<CDuvalinkClientEclipse>(0);
    const std::lock_guard<std::mutex> lock(g_knownClientsLock);
    auto &clients = knownClients();
    // Dropping expired entries here keeps the map from growing with every manager ever made. A
    // weak_ptr to an object from make_shared usually also holds on to its storage, so this frees
    // that memory too. erase() returns the next valid iterator; incrementing an erased one would
    // be undefined.
    for (auto it = clients.begin(); it != clients.end();) {
        it = it->second.expired() ? clients.erase(it) : std::next(it);
    }
    clients[reinterpret_cast<uintptr_t>(client.get())] = client;
    return client;
}

// The library takes no text as null; text comes through the crossing.
const char *nullIfEmpty(const char *text)
{
    // Needs a non-null argument, since it reads the first character. The result is the pointer
    // passed in, so the string behind it must outlive the use.
    return *text == '\0' ? nullptr : text;
}

// The launch block for a configuration, owning the texts it points to.
struct LaunchBlock {
    LaunchBlock(const std::string &address, const CConnectionConfig &config)
        : host(address), instanceId(config.getInstanceId()), workspace(config.getWorkspace()),
          cmdLine(config.getCmdLineParams())
    {
        // Zeroes the fields not set below, so the enumerator callback and its user pointer stay
        // null and the process id stays 0 unless a caller or the launch fills them in.
        std::memset(&params, 0, sizeof(params));
        params.m_pszHost = nullIfEmpty(VELM_C_STRING(host, "address"));
        params.m_pszInstanceId = nullIfEmpty(VELM_C_STRING(instanceId, "instanceId"));
        params.m_pszWorkspace = nullIfEmpty(VELM_C_STRING(workspace, "workspace"));
        params.m_pszCmdLine = nullIfEmpty(VELM_C_STRING(cmdLine, "cmdLineParams"));
        // The field is 16 bits wide, so the configured port has to lie within 0 to 65535 to arrive
        // unchanged.
        params.m_wUDPDiscoveryPort = static_cast<WORD>(config.getUdpDiscoveryPort());
    }
    // A copied block would carry pointers into the strings of the block it came from, and they
    // would dangle once that one was gone.
    LaunchBlock(const LaunchBlock &) = delete;
    LaunchBlock &operator=(const LaunchBlock &) = delete;

    const std::string host;
    const std::string instanceId;
    const std::string workspace;
    const std::string cmdLine;
    SLaunchParams params;
};

std::string decimal(int value)
{
    return IException::intToStr(value);
}

}  // namespace

// With this default a version mismatch is printed and the connection is kept.
ConnectionMgr::ConnectionMgr() : ConnectionMgr(EVersionWarning) {}

// Has the client locate the library now, so a missing installation is reported at construction and
// not at the first connect. The path found is kept for loadDll() and connectMRU2(); the library
// itself is not loaded here.
ConnectionMgr::ConnectionMgr(EVersionControl versionControl)
    : m_client(newClient()), m_isExternalClient(false), m_versionControl(versionControl)
{
    const char *path = m_client->findDllPath();
    if (path == nullptr) {
        IOException error = VELM_EXC(IOException, MSG_CAN_NOT_START);
        error.addData("duvalinkDesc", getClientErrorText());
        // Only the presence of the variable matters here; getEnv() needs somewhere to put the
        // value. With the variable set, the search details and the hint are left out, as they
        // would mislead.
        std::string unused;
        if (!velm::platform::getEnv(ENV_DUVALINK_PATH, unused)) {
            // The version log is the IDE's own way on Windows; on a machine
            // without the IDE the variable is what the user forgot.
            error.addData("searched", std::string(ENV_DUVALINK_PATH) + " (not set), " +
                                          CDuvalinkClient::versionLogPath())
                .addData("hint", MSG_SET_DUVALINK_PATH);
        }
        throw error;
    }
    m_strLibraryPath = path;
}

// Takes the path as given, without looking at it. A wrong one shows up as an exception from the
// first call that needs the library.
ConnectionMgr::ConnectionMgr(const std::string &libraryPath)
    : m_client(newClient()),
      m_isExternalClient(false),
      m_strLibraryPath(libraryPath),
      m_versionControl(EVersionWarning)
{
}

// Shares a client that another manager created, so both work on the same connection. The version
// check is off, and the destructor leaves the connection alone because m_isExternalClient is set.
ConnectionMgr::ConnectionMgr(unsigned long long clientAddress)
    : m_isExternalClient(true), m_versionControl(EVersionIgnore)
{
    {
        const std::lock_guard<std::mutex> lock(g_knownClientsLock);
        auto &clients = knownClients();
        auto it = clients.find(clientAddress);
        if (it != clients.end()) {
            // lock() yields a shared owner, or null if the client died but its entry is still in
            // the map. Both an unknown address and a dead client therefore end in the exception
            // below, and a live client can't vanish between lookup and use.
            m_client = it->second.lock();
        }
    }
    if (!m_client) {
        throw VELM_EXC(IllegalArgumentException, MSG_INVALID_CLIENT_ADDRESS)
            .addData("clientAddress", static_cast<uint64_t>(clientAddress));
    }
}

// Disconnects only a client this manager created itself; a shared one may still be in use by its
// creator. Exceptions must not leave a destructor, as that would terminate the program, hence the
// catch around logging and disconnecting.
ConnectionMgr::~ConnectionMgr()
{
    try {
        // The destruction is the recorded call: a replay's manager
        // disconnects when it goes, so the disconnect it makes is no line.
        const CLogger::Call recorded(m_logger);
        if (m_logger) {
            m_logger->logc(LOG_DTOR_COMMENT);
        }
        if (!m_isExternalClient) {
            disconnect();
        }
    } catch (const std::exception &) {
        // A destructor cannot report; the client is released below regardless.
    }
    // Comes after the try block, so the recorded call has ended before the logger it was given is
    // released.
    m_client.reset();
    m_logger.reset();
}

// Until this runs m_logger is null and the other methods skip their logging, so calls made
// earlier, the constructor included, are not in the log. A second call replaces the logger.
void ConnectionMgr::initLogger(const std::string &id, const std::string &fileName,
                               CLogger::LogFileLanguage language)
{
    m_logger = std::make_shared<CLogger>(fileName, language);
    m_strId = id;
}

// Empty texts are passed on as null, meaning not given. An empty corvaneId is therefore treated
// the same as an ignored one, which is where connectMRUEx() differs.
void ConnectionMgr::connectMRU(const std::string &workspace, const std::string &corvaneId,
                               const std::string &hostIp, bool isUseServerEnvVars)
{
    const CLogger::Call recorded(m_logger);
    if (m_logger) {
        m_logger->logf(LOG_OBJECT_NAME, VELM_FUNC, "sss", workspace, corvaneId, hostIp);
    }
    connectMRU2(nullIfEmpty(VELM_C_STRING(workspace, "workspace")), nullIfEmpty(VELM_C_STRING(corvaneId, "corvaneId")),
                nullIfEmpty(VELM_C_STRING(hostIp, "hostIp")), isUseServerEnvVars);
}

// Keeps "no id" and "empty id" apart: ignoreInstanceId passes null, while otherwise corvaneId goes
// through as it is, even when empty. The other two texts still become null when empty.
void ConnectionMgr::connectMRUEx(const std::string &workspace, bool ignoreInstanceId,
                                 const std::string &corvaneId, const std::string &hostIp,
                                 bool isUseServerEnvVars)
{
    const CLogger::Call recorded(m_logger);
    if (m_logger) {
        m_logger->logf(LOG_OBJECT_NAME, VELM_FUNC, "ss", workspace, hostIp);
    }
    connectMRU2(nullIfEmpty(VELM_C_STRING(workspace, "workspace")),
                ignoreInstanceId ? nullptr : VELM_C_STRING(corvaneId, "corvaneId"),
                nullIfEmpty(VELM_C_STRING(hostIp, "hostIp")), isUseServerEnvVars);
}

// Shared end of both MRU calls; any of the three texts may be null. It hands the library path to
// the client along with the request and so does not go through loadDll().
void ConnectionMgr::connectMRU2(const char *workspace, const char *corvaneId, const char *hostIp,
                                bool isUseServerEnvVars)
{
    throwIfAttached();
    int options = isUseServerEnvVars ? 1 : 0;
    if (m_client->connectMRU(options, workspace, corvaneId, hostIp,
                             nullIfEmpty(VELM_C_PATH(m_strLibraryPath, "libraryPath")))) {
        verifyVersion(workspace, isUseServerEnvVars);
        return;
    }
    throw VELM_EXC(IOException, MSG_CAN_NOT_CONNECT_MRU)
        .addData("workspacePath", workspace)
        .addData("corvaneId", corvaneId)
        .addData("hostIpAddress", hostIp)
        .addData("errorMessage", getClientErrorText());
}

// Called before every attach, because a client holds one connection at a time. The caller has to
// disconnect first; nothing is dropped silently.
void ConnectionMgr::throwIfAttached()
{
    if (m_client->isConnected(true)) {
        VELM_THROW(IllegalStateException, MSG_ALREADY_CONNECTED);
    }
}

// Finds or starts an instance and then attaches to it. It writes no log entry of its own:
// findOrStartInstance() and the connect() it ends in each log themselves.
void ConnectionMgr::connect(CConnectionConfig &config)
{
    int port = findOrStartInstance(config);
    // The launch has just written the process id into the configuration. An id of 0 means none was
    // reported, so the port on this machine is the remaining route, and a port of 0 or less leaves
    // nothing to attach to.
    if (config.getProcessId() == 0) {
        if (port < 1) {
            VELM_THROW(IOException, MSG_NO_LOCAL_INSTANCE);
        }
        connect(LOCALHOST, port);
    } else {
        connect(config.getProcessId());
    }
}

void ConnectionMgr::connect(const std::string &address, int tcpPort)
{
    const CLogger::Call recorded(m_logger);
    if (m_logger) {
        m_logger->log(LOG_OBJECT_NAME, VELM_FUNC);
    }
    throwIfAttached();
    loadDll();
    if (m_client->attachTCP(nullIfEmpty(VELM_C_STRING(address, "address")), tcpPort, 0, nullptr, nullptr)) {
        verifyVersion(nullptr, false);
        return;
    }
    int code = 0;
    // Has to run before the exception is built, because this call is what fills in the code added
    // below.
    std::string text = getClientErrorText(&code);
    throw VELM_EXC(IOException, MSG_CAN_NOT_CONNECT_TCP)
        .addData("errorCode", code)
        .addData("errorMsg", text)
        .addData("address", address.empty() ? std::string("NULL") : address)
        .addData("tcpPort", tcpPort);
}

// Rejects 0 because a zero m_dwProcessId in the launch block is the same as naming no process.
void ConnectionMgr::connect(DWORD corvaneProcessId)
{
    const CLogger::Call recorded(m_logger);
    if (m_logger) {
        m_logger->log(LOG_OBJECT_NAME, VELM_FUNC);
    }
    if (corvaneProcessId == 0) {
        VELM_THROW(IllegalArgumentException, MSG_PID_ZERO);
    }
    throwIfAttached();
    loadDll();
    // Zeroed first so that the process id is the only thing identifying the target; leftover stack
    // bytes would otherwise be read as pointers and ports.
    SLaunchParams target;
    std::memset(&target, 0, sizeof(target));
    target.m_dwProcessId = corvaneProcessId;
    if (m_client->attach(&target, nullptr, nullptr)) {
        verifyVersion(nullptr, false);
        return;
    }
    throw VELM_EXC(IOException, MSG_CAN_NOT_CONNECT).addData("error", getLastErrorMsg());
}

// For callers with no interest in the system error; the return value and exceptions are those of
// launch2().
int ConnectionMgr::launch(Duvalink::ELaunchFlags startMode, const std::string &address,
                          CConnectionConfig &config)
{
    int systemError = 0;
    return launch2(startMode, address, config, systemError);
}

// Runs one launch request and returns the TCP port of the instance, which can be 0, or -1 when the
// request failed for a reason other than the two that throw. Callers thus tell "not found" by a
// negative value. On success the process id and port are also stored in config; on failure config
// is left as it was.
int ConnectionMgr::launch2(Duvalink::ELaunchFlags startMode, const std::string &address,
                           CConnectionConfig &config, int &systemError)
{
    loadDll();
    DWORD flags = static_cast<DWORD>(startMode) | Duvalink::lfSLaunch1_1_1 |
                  (config.isUseIPCDiscovery() ? DWORD(Duvalink::lfUseIPCDiscovery) : DWORD(0)) |
                  (config.getVisibility() & VISIBILITY_MASK) | (config.getWaitTime() & WAIT_MASK);
    LaunchBlock block(address, config);
    SLaunchParams &params = block.params;

    Duvalink *root = m_client->getDuvalink();
    if (root == nullptr) {
        VELM_THROW(IllegalStateException, MSG_NO_ROOT_INTERFACE);
    }
    // errno keeps its old value when a call succeeds, so it is cleared first and read right after
    // Launch(), before any other call can change it.
    errno = 0;
    HRESULT result = root->Launch(static_cast<Duvalink::ELaunchFlags>(flags), &params);
    systemError = errno;
    if (result >= 0) {
        config.processId(params.m_dwProcessId);
        config.processTCPPort(params.m_wTCPPort);
        return params.m_wTCPPort;
    }
    if (result == DUVALINK_E_ERROR) {
        throw VELM_EXC(IOException, std::string(MSG_DISCOVERY_FAILED) + " ", systemError)
            .addData("address", address)
            .addData("connectionConfig", config.toString());
    }
    if (result == DUVALINK_E_BAD_ID) {
        throw VELM_EXC(IOException, std::string(MSG_NO_ENUMERATOR) + " ", systemError)
            .addData("address", address)
            .addData("connectionConfig", config.toString());
    }
    return -1;
}

// Never starts anything. A negative result means that no instance matched, while a failed
// discovery arrives as an exception from launch2().
int ConnectionMgr::findExistingInstance(const std::string &address, CConnectionConfig &config)
{
    const CLogger::Call recorded(m_logger);
    if (m_logger) {
        m_logger->log(LOG_OBJECT_NAME, VELM_FUNC, address);
    }
    return launch(Duvalink::lfStartExisting, address, config);
}

int ConnectionMgr::findOrStartInstance(CConnectionConfig &config)
{
    const CLogger::Call recorded(m_logger);
    if (m_logger) {
        m_logger->log(LOG_OBJECT_NAME, VELM_FUNC);
    }
    return findOrStart(Duvalink::lfStartIfRequired, MSG_NOT_FOUND_NOT_STARTED, config);
}

int ConnectionMgr::startNewInstance(CConnectionConfig &config)
{
    const CLogger::Call recorded(m_logger);
    if (m_logger) {
        m_logger->log(LOG_OBJECT_NAME, VELM_FUNC);
    }
    return findOrStart(Duvalink::lfStartAlways, MSG_NOT_STARTED, config);
}

// Common part of the two starting calls: they differ in the start mode and in the message used
// when launch2() returns -1. The address is left empty, so the host in the launch block is null. A
// port of 0 counts as success and is returned.
int ConnectionMgr::findOrStart(Duvalink::ELaunchFlags startMode, const char *message,
                               CConnectionConfig &config)
{
    int systemError = 0;
    int port = launch2(startMode, std::string(), config, systemError);
    if (port < 0) {
        throw VELM_EXC(IOException, std::string(message), systemError)
            .addData("connectionConfig", config.toString());
    }
    return port;
}

// Called back by Launch() once per instance record. userData must be the vector set as
// m_pEnumeratorUser, because the cast from void* is unchecked. Null texts become empty strings, as
// a std::string can't be built from null.
void ConnectionMgr::instanceEnumerator(void *userData, const SInstanceRecord *record)
{
    if (userData == nullptr || record == nullptr) {
        return;
    }
    auto *instances = static_cast<VectorCorvaneInstanceInfo *>(userData);
    instances->push_back(CorvaneInstanceInfo(
        record->m_pszWorkspace != nullptr ? record->m_pszWorkspace : "",
        record->m_pszInstanceId != nullptr ? record->m_pszInstanceId : "", record->m_wTCPPort));
}

// Appends to the vector without clearing it, so entries from an earlier call stay in front. If an
// exception is thrown, records delivered before the failure remain in it as well.
void ConnectionMgr::enumerateCorvaneInstances(const std::string &address,
                                              const CConnectionConfig &config,
                                              VectorCorvaneInstanceInfo &instances)
{
    loadDll();
    LaunchBlock block(address, config);
    SLaunchParams &params = block.params;
    params.m_pfnInstanceEnumerator = &ConnectionMgr::instanceEnumerator;
    params.m_pEnumeratorUser = &instances;
    // Visibility bits are left out, since enumeration starts no instance to show or hide.
    DWORD flags = Duvalink::lfStartEnumerate |
                  (config.isUseIPCDiscovery() ? DWORD(Duvalink::lfUseIPCDiscovery) : DWORD(0)) |
                  (config.getWaitTime() & WAIT_MASK);

    Duvalink *root = m_client->getDuvalink();
    if (root == nullptr) {
        VELM_THROW(IllegalStateException, MSG_NO_ROOT_INTERFACE);
    }
    HRESULT result = root->Launch(static_cast<Duvalink::ELaunchFlags>(flags), &params);
    if (result >= 0) {
        return;
    }
    // Unlike launch2(), every failure throws here, because an empty vector already means that no
    // instance was found.
    const char *message = result == DUVALINK_E_ERROR    ? MSG_DISCOVERY_FAILED
                          : result == DUVALINK_E_BAD_ID ? MSG_NO_ENUMERATOR
                                                        : MSG_ENUMERATION_FAILED;
    throw VELM_EXC(IOException, message)
        .addData("address", address)
        .addData("connectionConfig", config.toString());
}

// May be called when nothing is attached: the call is still logged, but detach() is skipped. After
// it a connect is possible again.
void ConnectionMgr::disconnect(Duvalink::EDetachFlags flags)
{
    const CLogger::Call recorded(m_logger);
    if (m_logger) {
        m_logger->log(LOG_OBJECT_NAME, VELM_FUNC, static_cast<ADDRESS_64>(flags));
        m_logger->logPrint(LOG_DISCONNECTED_TEXT, LOG_DISCONNECTED_COMMENT);
    }
    if (m_client->isConnected(true)) {
        m_client->detach(static_cast<DWORD>(flags), true);
    }
}

void ConnectionMgr::disconnect(Duvalink::EDetachFlags flags1, Duvalink::EDetachFlags flags2)
{
    // The combined value need not be a named enumerator, so the flags are joined as DWORD and cast
    // back.
    disconnect(static_cast<Duvalink::EDetachFlags>(static_cast<DWORD>(flags1) |
                                                   static_cast<DWORD>(flags2)));
}

// Clears the client's in-process state where disconnect() would detach.
void ConnectionMgr::inProcessDisconnect()
{
    const CLogger::Call recorded(m_logger);
    if (m_logger) {
        m_logger->log(LOG_OBJECT_NAME, VELM_FUNC);
    }
    if (m_client->isConnected(true)) {
        m_client->clearInProcess();
    }
}

bool ConnectionMgr::isConnected() const
{
    return m_client->isConnected(false) != 0;
}

bool ConnectionMgr::isAttached()
{
    return m_client->isConnected(true) != 0;
}

// Decides by the presence of DUVALINK_PATH alone and ignores its value. verifyVersion() relies on
// this to tell whether the workspace comparison applies.
bool ConnectionMgr::isStartedFromCorvane()
{
    std::string value;
    return platform::getEnv(ENV_DUVALINK_PATH, value);
}

// Returns text only if the library marks its last message as a failure or a warning; with any
// other status, or without a root interface, the result is empty.
std::string ConnectionMgr::getLastErrorMsg() const
{
    Duvalink *root = m_client->getDuvalink();
    if (root == nullptr) {
        return std::string();
    }
    std::vector<char> buffer(LAST_MESSAGE_SIZE, '\0');
    HRESULT result = root->GetLastMessage(0, buffer.data(), LAST_MESSAGE_SIZE);
    // Guarantees a terminator even if the message filled the whole buffer, since the conversion to
    // std::string reads up to the first zero.
    buffer[LAST_MESSAGE_SIZE - 1] = '\0';
    if (result == DUVALINK_S_MSG_FAIL || result == DUVALINK_S_MSG_WARN) {
        return buffer.data();
    }
    return std::string();
}

// Needs only the status; the buffer is there because the call that returns it also delivers the
// text.
bool ConnectionMgr::isWarning() const
{
    Duvalink *root = m_client->getDuvalink();
    if (root == nullptr) {
        return false;
    }
    std::vector<char> buffer(LAST_MESSAGE_SIZE, '\0');
    return root->GetLastMessage(0, buffer.data(), LAST_MESSAGE_SIZE) == DUVALINK_S_MSG_WARN;
}

// The code is optional: pass a pointer to receive it, or nothing to get only the text. A null text
// from the client becomes an empty string, to which the version log hint may still be added.
std::string ConnectionMgr::getClientErrorText(int *code) const
{
    int errorCode = 0;
    const char *text = m_client->getLastError(&errorCode);
    std::string result = text != nullptr ? text : "";
    if (errorCode == CLIENT_ERROR_VERSION_LOG_MISSING) {
        result += MSG_VERSION_LOG_MISSING;
    }
    if (code != nullptr) {
        *code = errorCode;
    }
    return result;
}

CCorvaneVersion ConnectionMgr::getDuvalinkDllVersion() const
{
    if (!m_client->isDuvalinkInfoValid()) {
        VELM_THROW(IOException, MSG_NO_VERSION_INFO);
    }
    DWORD packed = m_client->getDuvalinkInfo().m_dwVersion;
    return CCorvaneVersion(static_cast<BYTE>((packed >> 27) & 0x1F),
                           static_cast<BYTE>((packed >> 22) & 0x1F),
                           static_cast<WORD>((packed >> 12) & 0x3FF),
                           static_cast<WORD>((packed >> 2) & 0x7F));
}

// Works in two steps: the library supplies a workspace name for the core index, then a search for
// a running instance with that workspace gives the answer. Needs the Debug2 interface and throws
// without it. The search also writes its own log request through findExistingInstance().
bool ConnectionMgr::isCoreLaunched(int coreIndex)
{
    const CLogger::Call recorded(m_logger);
    if (m_logger) {
        m_logger->log(LOG_OBJECT_NAME, VELM_FUNC, static_cast<ADDRESS_64>(coreIndex));
    }
    DuvalinkDebug2 *debug2 = m_client->getDuvalinkDebug2();
    if (debug2 == nullptr) {
        VELM_THROW(IllegalStateException, MSG_NO_DEBUG2);
    }
    std::vector<char> buffer(CORE_BUFFER_SIZE, '\0');
    HRESULT result = debug2->Core(CORE_OP_IS_LAUNCHED, coreIndex, buffer.data(), CORE_BUFFER_SIZE);
    // Any nonzero result counts as failure, positive status codes included, because the buffer is
    // used only after a plain 0.
    if (result != 0) {
        throw VELM_EXC(IOException, MSG_NO_CORE_INFO)
            .addData("error", WrapperBase::resultCode2str(m_client.get(), result))
            .addData("idx", coreIndex);
    }
    buffer[CORE_BUFFER_SIZE - 1] = '\0';
    CConnectionConfig config;
    config.workspace(buffer.data()).waitTime(Duvalink::lfWait3s);
    // Port 0 still means a found instance, so the test is for a negative value and not for a
    // missing port.
    return findExistingInstance(std::string(), config) >= 0;
}

// Returns the text the library writes into the buffer for the launched core. The flag only selects
// the operation code; index, buffer and error handling are the same for both.
std::string ConnectionMgr::launchCore(int coreIndex, bool isPrimaryCoreIndexed)
{
    const CLogger::Call recorded(m_logger);
    if (m_logger) {
        m_logger->log(LOG_OBJECT_NAME, VELM_FUNC, static_cast<ADDRESS_64>(coreIndex));
    }
    DuvalinkDebug2 *debug2 = m_client->getDuvalinkDebug2();
    if (debug2 == nullptr) {
        VELM_THROW(IllegalStateException, MSG_NO_DEBUG2);
    }
    std::vector<char> buffer(CORE_BUFFER_SIZE, '\0');
    int operation = isPrimaryCoreIndexed ? CORE_OP_LAUNCH_PRIMARY_INDEXED : CORE_OP_LAUNCH;
    HRESULT result = debug2->Core(operation, coreIndex, buffer.data(), CORE_BUFFER_SIZE);
    if (result != 0) {
        throw VELM_EXC(IOException, MSG_CAN_NOT_LAUNCH_CORE)
            .addData("error", WrapperBase::resultCode2str(m_client.get(), result))
            .addData("idx", coreIndex)
            .addData("isPrimaryCoreIndexed", isPrimaryCoreIndexed ? 1 : 0);
    }
    buffer[CORE_BUFFER_SIZE - 1] = '\0';
    return buffer.data();
}

// Does nothing once the client has a library path, so callers can run it before every use. A
// library that is already loaded stays, whatever m_strLibraryPath says.
void ConnectionMgr::loadDll()
{
    if (m_client->getDllPath() != nullptr) {
        return;
    }
    if (!m_client->load(nullIfEmpty(VELM_C_PATH(m_strLibraryPath, "libraryPath")))) {
        int code = 0;
        std::string text = getClientErrorText(&code);
        throw VELM_EXC(IOException, decimal(code) + MSG_CAN_NOT_LOAD + m_strLibraryPath + "'",
                       text);
    }
}

namespace {

const char MSG_NO_DOT_IN_VERSION[] = "Can not verify sdk version, not '.' in version string: '%s'\n";
const char MSG_CAN_NOT_VERIFY[] = "Can not verify Corvane version or get name of workspace file: %s\n";
const char MSG_VERSION_MISMATCH[] =
    "Corvane version and SDK version don't match!\n"
    "         Corvane ver.: %s\n"
    "         SDK     ver.: %s\n"
    "         In case of any problems, install the proper SDK before contacting\n"
    "         Velmora support (https://www.velmora.example/support, where SDK installers are found).\n"
    "         If you are using a hot-fix build of Corvane, contact Velmora support\n"
    "         to get SDK of the same version.\n"
    "         See API doc for constructor ConnectionMgr(EVersionControl) for\n"
    "         more info on this issue.\n";
const char MSG_WORKSPACE_MISMATCH[] =
    "According to environment variables your application was started from Corvane,\n"
    "and connecMRU() was called with flag 'isUseServerEnvVars = true'. In this\n"
    "case method connectMRU() always connects to Corvane,\n"
    "which started the application. Since workspace file name\n"
    "you have specified in connectMRU() does not match workspace file name\n"
    "of Corvane to which connectMRU connected, this exception was thrown.\n"
    "\n"
    "If you want to connect to other Corvane, than the one this\n"
    "application was started from, specify 'isUseServerEnvVars = false'\n"
    "when calling connectMRU().\n"
    "\n"
    "If you want to connect to Corvane which started your application, specify\n"
    "empty string as workspace file name.";
// One item of the IDE's information block; the same query and messages as
// the IDE controller's, which lives above this library.
SIDEInfo queryIDEInfo(CDuvalinkClient *client, DWORD flags, const char *method)
{
    // Throws when the interface is absent or the query returns anything but S_OK. The method name
    // goes into the exception, so the message names the query that failed. Callers must still
    // check m_dwFlags in the result to see which items were delivered.
    DuvalinkIDE3 *ide3 = client->getDuvalinkIDE3();
    if (ide3 == nullptr) {
        throw IOException(WrapperBase::MSG_NO_IDE3, __FILE__, __LINE__, method);
    }
    SIDEInfo info;
    std::memset(&info, 0, sizeof(info));
    info.m_dwFlags = flags;
    HRESULT result = ide3->GetInfo(sizeof(SIDEInfo), &info);
    if (result != S_OK) {
        throw IOException(WrapperBase::resultCode2str(client, result) + " / " + method + "() failed!", __FILE__,
                          __LINE__, method);
    }
    return info;
}

std::string format(const char *pattern, const std::string &first, const std::string &second = std::string())
{
    // Large enough for patterns with at most two %s and no other conversions: each %s gives up two
    // characters for its text, and the extra byte holds the terminator. A pattern with one %s
    // ignores the second text.
    std::vector<char> text(std::strlen(pattern) + first.size() + second.size() + 1);
    std::snprintf(text.data(), text.size(), pattern, first.c_str(), second.c_str());
    return text.data();
}

}  // namespace

// Runs after the attach has succeeded. Trouble in obtaining the versions is only printed, but a
// conflict under EVersionError or a wrong workspace throws. The client is still attached then, so
// a further connect needs disconnect() first.
void ConnectionMgr::verifyVersion(const char *workspace, bool isUseServerEnvVars)
{
    if (m_versionControl == EVersionIgnore) {
        return;
    }
    std::string sdkVersion = getModuleVersion();
    const size_t lastDot = sdkVersion.rfind('.');
    if (lastDot == std::string::npos) {
        // The finished text is printed through "%s" so that a percent sign inside it is not taken
        // as a conversion. Flushing makes it appear at once even when stdout is redirected and
        // buffered.
        std::printf("%s", format(MSG_NO_DOT_IN_VERSION, sdkVersion).c_str());
        std::fflush(stdout);
        return;
    }
    sdkVersion.erase(lastDot);
    // Only a named workspace combined with the server's environment variables can lead to an
    // instance other than the one asked for, so the path is queried just in that case.
    const bool checkWorkspace = workspace != nullptr && isUseServerEnvVars;
    std::string ideVersion;
    std::string ideFullVersion;
    std::string ideWorkspace;
    try {
        const SIDEInfo version = queryIDEInfo(m_client.get(), 1, "velm::CIDEController::getCorvaneVersion");
        if ((version.m_dwFlags & 1) == 0) {
            VELM_THROW(IOException, "F. getCorvaneVersion() did not return version info.");
        }
        const CCorvaneVersion corvane(version.m_byMajor, version.m_byMinor, version.m_wBuild);
        ideVersion = std::to_string(corvane.getMajor()) + "." + std::to_string(corvane.getMinor()) + "." +
                     std::to_string(corvane.getBuild());
        ideFullVersion = corvane.toString();
        if (checkWorkspace) {
            const SIDEInfo path = queryIDEInfo(m_client.get(), 0x20, "velm::CIDEController::getPath");
            // Accepts the path only if bit 0x20 is set and bit 0x10 is clear in the returned
            // flags. A value of 0x30 is refused, just like 0.
            if ((path.m_dwFlags & 0x30) != 0x20) {
                VELM_THROW(IOException, "F. getPath() failed. Please make sure the workspace is opened!");
            }
            // The path sits in a fixed array that may be filled to the end without a terminator;
            // then the whole array is taken and nothing beyond it is read. Lower case makes the
            // later comparison ignore case.
            const char *end = static_cast<const char *>(std::memchr(path.m_szPath, '\0', sizeof(path.m_szPath)));
            ideWorkspace = CUtil::toLower(
                std::string(path.m_szPath, end != nullptr ? static_cast<size_t>(end - path.m_szPath) : sizeof(path.m_szPath)));
        }
    } catch (const std::exception &e) {
        // Reached from either query, and it ends the check. Even under EVersionError an unreadable
        // version does not fail the connection, and the workspace is not compared.
        std::printf("%s", format(MSG_CAN_NOT_VERIFY, e.what()).c_str());
        std::fflush(stdout);
        return;
    }
    if (ideVersion != sdkVersion) {
        const std::string message = format(MSG_VERSION_MISMATCH, ideFullVersion, sdkVersion);
        // A warning goes on to the workspace check below; an error leaves here.
        if (m_versionControl == EVersionWarning) {
            std::printf("WARNING: %s", message.c_str());
            std::fflush(stdout);
        } else if (m_versionControl == EVersionError) {
            VELM_THROW(VersionConflictException, "ERROR: " + message);
        }
    }
    // Without DUVALINK_PATH in the environment the program does not count as started from Corvane,
    // so the message about the starting instance would not apply.
    if (!checkWorkspace || !isStartedFromCorvane()) {
        return;
    }
    // By the rule the IDE names its workspace with, so that a name through
    // a link, with ".." after one or with a dot of its own meets the IDE's.
    const std::string given = CUtil::toLower(CPath::workspaceFileName(workspace));
    if (given != ideWorkspace) {
        throw VELM_EXC(IllegalStateException, MSG_WORKSPACE_MISMATCH)
            .addData("__givenWorkspaceFile", given)
            .addData("corvaneWorkspaceFile", ideWorkspace);
    }
}

}  // namespace velm
