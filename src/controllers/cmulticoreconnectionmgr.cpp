/*
 * Keeps one connection manager per core id in a map, beside five maps of controllers that use the
 * same ids as keys. The primary core has to be connected first, because further cores are launched
 * through its connection and use its library path. An empty core id is resolved to the stored
 * primary id before a lookup. The getters fill all five controller maps for a core on first use.
 * Those entries are dropped when the core is disconnected here or replaced, since they were built
 * on the old connection.
 */
#include "controllers/cmulticoreconnectionmgr.h"

#include "core/iexception.h"

namespace velm {

const char *const CMulticoreConnectionMgr::MSG_EMPTY_CORE_ID = "Core Id must not be empty string!";
const char *const CMulticoreConnectionMgr::MSG_NO_PRIMARY_CONNECTION =
    "Can not connect to core if primary connection is not established! Call method 'connectPrimaryCore()' first!";
const char *const CMulticoreConnectionMgr::MSG_CORE_INDEX_0_RESERVED =
    "Core index 0 is reserved for primary core, which is already connected! Call method 'connectPrimaryCore()' "
    "to change primary connection!";
const char *const CMulticoreConnectionMgr::MSG_PRIMARY_CORE_ID =
    "Core Id is the id of the primary core! Call method 'connectPrimaryCore()' to change primary connection!";
const char *const CMulticoreConnectionMgr::MSG_NO_SUCH_CORE = "Connection to the core with the given index does not exist!";
const char *const CMulticoreConnectionMgr::LOG_HEADER = "#!python\n";
const double CMulticoreConnectionMgr::LOG_IGNORABLE_TIME_DIFF = 0.1;

CMulticoreConnectionMgr::CMulticoreConnectionMgr() = default;

CMulticoreConnectionMgr::~CMulticoreConnectionMgr() = default;

// Passes an empty library path, which the longer form takes as none given and answers with
// ConnectionMgr's default constructor.
ConnectionMgrSPtr CMulticoreConnectionMgr::connectPrimaryCore(const StrVector &loggerParams,
                                                              const std::string &workspace, bool flag,
                                                              const std::string &instanceId,
                                                              const std::string &primaryCoreId)
{
    return connectPrimaryCore(loggerParams, workspace, flag, instanceId, primaryCoreId, std::string());
}

ConnectionMgrSPtr CMulticoreConnectionMgr::connectPrimaryCore(const StrVector &loggerParams,
                                                              const std::string &workspace, bool flag,
                                                              const std::string &instanceId,
                                                              const std::string &primaryCoreId,
                                                              const std::string &duvalinkDllPath)
{
    ConnectionMgrSPtr manager = duvalinkDllPath.empty() ? std::make_shared<ConnectionMgr>()
                                                        : std::make_shared<ConnectionMgr>(duvalinkDllPath);
    // The recording is opened before the cores are let go: a name that can
    // not be recorded to leaves the connections as they were.
    if (!loggerParams.empty()) {
        // {"run.py", "mgr"} records to run.py under the object name mgr; {"run.py"} alone leaves
        // the name empty.
        const std::string objectName = loggerParams.size() > 1 ? loggerParams[1] : std::string();
        manager->initLogger(objectName, loggerParams[0], CLogger::PYTHON);
        CLoggerSPtr logger = manager->getLogger();
        logger->setIgnorableTimeDiff(LOG_IGNORABLE_TIME_DIFF);
        logger->writeHeader(LOG_HEADER);
    }
    // If connecting raises after this point, the map is empty while m_strPrimaryCoreId still holds
    // the previous id. That id then finds nothing, so connectCore() refuses until a primary
    // connection succeeds.
    disconnectAll();
    // The instance id never reaches the library: the flag only chooses the
    // operation that connects and is recorded.
    if (flag) {
        manager->connectMRUEx(workspace, true, instanceId, std::string(), true);
    } else {
        manager->connectMRU(workspace, std::string(), std::string(), true);
    }
    // Stored only after the connect call has returned, so a manager whose connect raised never
    // enters the map.
    m_connections[primaryCoreId] = manager;
    m_strPrimaryCoreId = primaryCoreId;
    return manager;
}

ConnectionMgrSPtr CMulticoreConnectionMgr::connectCore(int coreIndex, const std::string &coreId)
{
    // The empty id is tested first because the lookups would silently turn it into the primary
    // core. The first rule that matches supplies the message.
    const char *refusal = nullptr;
    if (coreId.empty()) {
        refusal = MSG_EMPTY_CORE_ID;
    } else if (!isConnected(m_strPrimaryCoreId)) {
        refusal = MSG_NO_PRIMARY_CONNECTION;
    } else if (coreIndex == 0) {
        refusal = MSG_CORE_INDEX_0_RESERVED;
    } else if (coreId == m_strPrimaryCoreId) {
        // Replacing it would detach the primary core, through which the
        // core is launched.
        refusal = MSG_PRIMARY_CORE_ID;
    }
    if (refusal != nullptr) {
        throw VELM_EXC(IllegalStateException, refusal).addData("coreIndex", coreIndex).addData("coreId", coreId);
    }

    // The old connection is given up before the launch, so a launch that raises leaves coreId
    // without an entry.
    auto existing = m_connections.find(coreId);
    if (existing != m_connections.end()) {
        // This copy keeps the manager alive after its map entry is erased, so that it can still be
        // disconnected.
        ConnectionMgrSPtr old = existing->second;
        m_connections.erase(existing);
        if (old) {
            old->disconnect();
            // The cached controllers hold the old manager; left in place, the getters would go on
            // returning them for the new connection.
            removeCore(coreId);
        }
    }

    ConnectionMgrSPtr primary = getConnectionMgr(m_strPrimaryCoreId);
    // The primary answers with the workspace that the new manager has to connect to.
    const std::string workspace = primary->launchCore(coreIndex, true);
    // The primary's library, not a new search: that may find another
    // library, or none when the primary was given its path.
    auto manager = std::make_shared<ConnectionMgr>(primary->getLibraryPath());
    manager->connectMRU(workspace, std::string(), std::string(), false);
    m_connections[coreId] = manager;
    return manager;
}

// Returns a reference to the argument or to the member, so the result is valid only as long as the
// string it came from.
const std::string &CMulticoreConnectionMgr::effectiveId(const std::string &coreId) const
{
    return coreId.empty() ? m_strPrimaryCoreId : coreId;
}

// Does not ask whether the connection is still attached: a detached manager is returned as well,
// and only a missing one raises. The exception carries both the id as given and the id it was
// resolved to.
ConnectionMgrSPtr CMulticoreConnectionMgr::getConnectionMgr(const std::string &coreId)
{
    const std::string &id = effectiveId(coreId);
    auto found = m_connections.find(id);
    if (found == m_connections.end() || !found->second) {
        throw VELM_EXC(IllegalStateException, MSG_NO_SUCH_CORE).addData("coreId", coreId).addData("effectiveCoreId", id);
    }
    return found->second;
}

// Asks the manager for its present state, since an entry in the map may be detached. An unknown id
// gives false and does not raise.
bool CMulticoreConnectionMgr::isConnected(const std::string &coreId)
{
    auto found = m_connections.find(effectiveId(coreId));
    if (found == m_connections.end() || !found->second) {
        return false;
    }
    return found->second->isAttached();
}

// The ids come in the map's string order, not in the order of connecting: "core10" stands before
// "core2".
StrVector CMulticoreConnectionMgr::getConnectedCoreIDs() const
{
    StrVector ids;
    for (const auto &entry : m_connections) {
        ids.push_back(entry.first);
    }
    return ids;
}

// Does nothing for a core that is not attached. The entry in m_connections stays, so
// getConnectionMgr() still returns the detached manager, and a later controller getter builds a
// new set on it.
void CMulticoreConnectionMgr::disconnect(const std::string &coreId, Duvalink::EDetachFlags flags1,
                                         Duvalink::EDetachFlags flags2)
{
    if (isConnected(coreId)) {
        getConnectionMgr(coreId)->disconnect(flags1, flags2);
        removeCore(coreId);
    }
}

// Controllers already handed out live on with their holders, because the maps only share
// ownership. The primary id is kept too.
void CMulticoreConnectionMgr::disconnectAll()
{
    for (const auto &entry : m_connections) {
        if (entry.second && entry.second->isAttached()) {
            entry.second->disconnect();
        }
    }
    m_connections.clear();
    m_facades.clear();
    m_ideCtrls.clear();
    m_executionCtrls.clear();
    m_loaderCtrls.clear();
    m_dataCtrls2.clear();
}

// A miss builds the whole set for the core, so the second find succeeds for whichever map was
// passed in; an unknown core raises before that.
template <class Controller>
std::shared_ptr<Controller> CMulticoreConnectionMgr::cached(std::map<std::string, std::shared_ptr<Controller>> &cache,
                                                            const std::string &coreId)
{
    // The key is the resolved id, so an empty id and the primary's own id share one set of
    // controllers.
    const std::string id = effectiveId(coreId);
    auto found = cache.find(id);
    if (found == cache.end()) {
        createControllers(id);
        found = cache.find(id);
    }
    return found->second;
}

CDebugFacadeSPtr CMulticoreConnectionMgr::getCDebugFacade(const std::string &coreId)
{
    return cached(m_facades, coreId);
}

CIDEControllerSPtr CMulticoreConnectionMgr::getCIDEController(const std::string &coreId)
{
    return cached(m_ideCtrls, coreId);
}

CExecutionControllerSPtr CMulticoreConnectionMgr::getCExecutionController(const std::string &coreId)
{
    return cached(m_executionCtrls, coreId);
}

CLoaderControllerSPtr CMulticoreConnectionMgr::getCLoaderController(const std::string &coreId)
{
    return cached(m_loaderCtrls, coreId);
}

CDataController2SPtr CMulticoreConnectionMgr::getCDataController2(const std::string &coreId)
{
    return cached(m_dataCtrls2, coreId);
}

// The lookup comes first, so an unknown core raises before a map is touched. A further kind of
// controller needs its line here, in removeCore() and in disconnectAll(), as cached() relies on
// its map being filled here.
void CMulticoreConnectionMgr::createControllers(const std::string &coreId)
{
    ConnectionMgrSPtr manager = getConnectionMgr(coreId);
    m_facades[coreId] = std::make_shared<CDebugFacade>(manager);
    m_ideCtrls[coreId] = std::make_shared<CIDEController>(manager);
    m_loaderCtrls[coreId] = std::make_shared<CLoaderController>(manager);
    m_executionCtrls[coreId] = std::make_shared<CExecutionController>(manager);
    m_dataCtrls2[coreId] = std::make_shared<CDataController2>(manager);
}

// Drops the controllers only and leaves m_connections to the caller. Erasing an id that has no
// controllers yet has no effect.
void CMulticoreConnectionMgr::removeCore(const std::string &coreId)
{
    const std::string id = effectiveId(coreId);
    m_facades.erase(id);
    m_ideCtrls.erase(id);
    m_executionCtrls.erase(id);
    m_loaderCtrls.erase(id);
    m_dataCtrls2.erase(id);
}

CHILControllerSPtr CMulticoreConnectionMgr::getCHILController()
{
    // When the primary connection is missing, the lookup raises and m_hilCtrl stays null, so a
    // later request tries again.
    if (!m_hilCtrl) {
        m_hilCtrl = std::make_shared<CHILController>(getConnectionMgr(m_strPrimaryCoreId));
    }
    return m_hilCtrl;
}

}  // namespace velm
