// A snapshot of the target's symbols per core, read from the IDE in one pass,
// so that filtering and grouping test cases need not ask the IDE again for
// every test.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controllers/cfunction.h"
#include "controllers/chilchannel.h"
#include "controllers/cmodule.h"
#include "controllers/cmulticoreconnectionmgr.h"
#include "controllers/ctype.h"
#include "controllers/ctypedef.h"
#include "controllers/cvariable.h"
#include "core/cutil.h"

namespace velm {

class CTestGlobalsContainer {
public:
    static const char *const MSG_NO_CORE_DATA;
    static const char *const MSG_NULL_CONNECTION_MGR;

    // One download file of a core. Only functions, modules, types and
    // typedefs are read; the other lists stay empty.
    struct SPartition {
        VariableVector m_variables;
        VariableVector m_labels;
        FunctionVector m_functions;
        ModuleVector m_modules;
        TypeVector m_types;
        TypedefVector m_typedefs;
        StrVector m_macros;
        StrVector m_other;
    };

    struct SCoreData {
        std::string m_defaultDownloadFile;
        StrVector m_partitionPaths;
        StrVector m_partitionNames;
        std::vector<SPartition> m_partitions;
    };

    CTestGlobalsContainer();

    // Reads the symbols of every connected core; records of cores no longer
    // connected stay as they were.
    void refresh(const CMulticoreConnectionMgrSPtr &connectionMgr, bool isReadTypes);

    void getCores(StrVector &coreIds);
    // Inserts at the front of the list, which is not cleared.
    void getPartitions(const std::string &coreId, bool isPaths, StrVector &partitions);
    // Appends to the list, which is not cleared.
    void getModules(const std::string &coreId, int partitionIdx, bool isPaths, StrVector &modules);
    // A negative module index lists every function of the partition.
    void getFunctionsForModule(const std::string &coreId, int partitionIdx, int moduleIdx, StrVector &functions);
    void getFunctionToModulesMap(const std::string &coreId, StrStrMap &functionToModule);

    std::string toString();

#ifndef SWIG
    // For the filter controller; an unknown core gets an empty record.
    SCoreData &getCoreData(const std::string &coreId);
    const StrVector &getPartitionNames(const std::string &coreId);
    const ModuleVector &getModuleList(const std::string &coreId, int partitionIdx);
#endif

private:
    // Refuses an unknown core instead of creating its record.
    const SCoreData &existingCoreData(const std::string &coreId) const;

    HILChannelVector m_hilChannels;
    std::map<std::string, SCoreData> m_coreData;
};

typedef std::shared_ptr<CTestGlobalsContainer> CTestGlobalsContainerSPtr;

}  // namespace velm
