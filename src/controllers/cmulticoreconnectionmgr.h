// The connections of a script to a multi-core target, one IDE instance per
// core: connects the primary core first and the further cores through it,
// and hands out one set of controllers per core, made on first use and kept.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "controllers/cdatacontroller2.h"
#include "controllers/cdebugfacade.h"
#include "controllers/cexecutioncontroller.h"
#include "controllers/chilcontroller.h"
#include "controllers/cidecontroller.h"
#include "controllers/cloadercontroller.h"
#include "core/connectionmgr.h"
#include "core/cutil.h"
#include "duvalink.h"

namespace velm {

class CMulticoreConnectionMgr {
public:
    static const char *const MSG_EMPTY_CORE_ID;
    static const char *const MSG_NO_PRIMARY_CONNECTION;
    static const char *const MSG_CORE_INDEX_0_RESERVED;
    static const char *const MSG_PRIMARY_CORE_ID;
    static const char *const MSG_NO_SUCH_CORE;
    // What a recording made by connectPrimaryCore starts with.
    static const char *const LOG_HEADER;
    static const double LOG_IGNORABLE_TIME_DIFF;

    CMulticoreConnectionMgr();
    ~CMulticoreConnectionMgr();
    CMulticoreConnectionMgr(const CMulticoreConnectionMgr &) = delete;
    CMulticoreConnectionMgr &operator=(const CMulticoreConnectionMgr &) = delete;

    // Disconnects every core, then connects the primary core's instance of
    // the workspace. loggerParams: the recording's file, then its object
    // name; empty records nothing. flag selects connectMRUEx over connectMRU.
    ConnectionMgrSPtr connectPrimaryCore(const StrVector &loggerParams, const std::string &workspace, bool flag,
                                         const std::string &instanceId, const std::string &primaryCoreId,
                                         const std::string &duvalinkDllPath);
    ConnectionMgrSPtr connectPrimaryCore(const StrVector &loggerParams, const std::string &workspace, bool flag,
                                         const std::string &instanceId, const std::string &primaryCoreId);

    // Launches core coreIndex (1 and up) through the primary core and
    // connects it under coreId, replacing a connection held under that id.
    ConnectionMgrSPtr connectCore(int coreIndex, const std::string &coreId);

    // An empty coreId names the primary core in these and the getters below.
    ConnectionMgrSPtr getConnectionMgr(const std::string &coreId);
    bool isConnected(const std::string &coreId);
    // Every id connected since the last disconnectAll, also when detached.
    StrVector getConnectedCoreIDs() const;

    void disconnect(const std::string &coreId,
                    Duvalink::EDetachFlags flags1 = static_cast<Duvalink::EDetachFlags>(0),
                    Duvalink::EDetachFlags flags2 = static_cast<Duvalink::EDetachFlags>(0));
    // Forgets every connection and controller but the HIL controller.
    void disconnectAll();

    CDebugFacadeSPtr getCDebugFacade(const std::string &coreId);
    CIDEControllerSPtr getCIDEController(const std::string &coreId);
    CExecutionControllerSPtr getCExecutionController(const std::string &coreId);
    CLoaderControllerSPtr getCLoaderController(const std::string &coreId);
    CDataController2SPtr getCDataController2(const std::string &coreId);
    CDataController2SPtr getCDataEController2(const std::string &coreId) { return getCDataController2(coreId); }

    // One object for the manager's life, built on the primary core's
    // connection at the first request; once that connection is gone its
    // calls fail as calls on a detached connection do.
    CHILControllerSPtr getCHILController();

private:
    const std::string &effectiveId(const std::string &coreId) const;
    void createControllers(const std::string &coreId);
    void removeCore(const std::string &coreId);
    template <class Controller>
    std::shared_ptr<Controller> cached(std::map<std::string, std::shared_ptr<Controller>> &cache,
                                       const std::string &coreId);

    std::map<std::string, ConnectionMgrSPtr> m_connections;
    std::string m_strPrimaryCoreId;
    std::map<std::string, CDebugFacadeSPtr> m_facades;
    std::map<std::string, CIDEControllerSPtr> m_ideCtrls;
    std::map<std::string, CExecutionControllerSPtr> m_executionCtrls;
    std::map<std::string, CLoaderControllerSPtr> m_loaderCtrls;
    std::map<std::string, CDataController2SPtr> m_dataCtrls2;
    CHILControllerSPtr m_hilCtrl;
};

typedef std::shared_ptr<CMulticoreConnectionMgr> CMulticoreConnectionMgrSPtr;

}  // namespace velm
