/*
 * Copies partitions, functions, modules and, on request, types from the connected cores into one
 * record per core, and answers later queries from these records. refresh has to run first. One
 * partition index applies to a core's paths, names and partition records alike, and a function
 * refers to its module by an index into the same partition's module list. An unknown core is
 * refused by getPartitions and getModules, while the methods that go through getCoreData create an
 * empty record for it.
 */
#include "execution/ctestglobalscontainer.h"

#include <sstream>

#include "core/iexception.h"

namespace velm {

const char *const CTestGlobalsContainer::MSG_NO_CORE_DATA =
    "No data for the given core ID exists. Please refresh symbols.";
const char *const CTestGlobalsContainer::MSG_NULL_CONNECTION_MGR = "Parameter 'connectionMgr' may not be null!";

CTestGlobalsContainer::CTestGlobalsContainer() {}

void CTestGlobalsContainer::refresh(const CMulticoreConnectionMgrSPtr &connectionMgr, bool isReadTypes)
{
    if (!connectionMgr) {
        VELM_THROW(IllegalArgumentException, MSG_NULL_CONNECTION_MGR);
    }
    for (const std::string &coreId : connectionMgr->getConnectedCoreIDs()) {
        // Written in place: a failing IDE call leaves this core's record as
        // far as it got, and the cores before it refreshed.
        SCoreData &core = m_coreData[coreId];
        core.m_defaultDownloadFile = connectionMgr->getCIDEController(coreId)->getDefaultDownloadFile();
        CDataController2SPtr data = connectionMgr->getCDataController2(coreId);
        data->getPartitions(core.m_partitionPaths, core.m_partitionNames);
        // Sized by the paths, so that a partition's index means the same in the record and in the
        // calls to the data controller. Records that existed before are kept and filled again.
        core.m_partitions.resize(core.m_partitionPaths.size());
        for (size_t index = 0; index < core.m_partitions.size(); ++index) {
            SPartition &partition = core.m_partitions[index];
            const int partitionIdx = static_cast<int>(index);
            data->getFunctions(partitionIdx, partition.m_functions);
            data->getModules(partitionIdx, partition.m_modules);
            // When types are not asked for, a partition that was read before keeps the types and
            // typedefs it had.
            if (isReadTypes) {
                data->getTypes(partitionIdx, partition.m_types);
                data->getTypedefs(partitionIdx, partition.m_typedefs);
            }
        }
    }
}

void CTestGlobalsContainer::getCores(StrVector &coreIds)
{
    // The ids come in sorted order and include cores whose empty record was created by
    // getCoreData.
    coreIds.clear();
    for (const auto &entry : m_coreData) {
        coreIds.push_back(entry.first);
    }
}

const CTestGlobalsContainer::SCoreData &CTestGlobalsContainer::existingCoreData(const std::string &coreId) const
{
    // Uses find because operator[] would add the missing core, which a const method cannot do and
    // a mistyped id should not cause.
    const auto found = m_coreData.find(coreId);
    if (found == m_coreData.end()) {
        VELM_THROW(IllegalArgumentException, MSG_NO_CORE_DATA).addData("coreId", coreId);
    }
    return found->second;
}

void CTestGlobalsContainer::getPartitions(const std::string &coreId, bool isPaths, StrVector &partitions)
{
    const SCoreData &core = existingCoreData(coreId);
    const StrVector &source = isPaths ? core.m_partitionPaths : core.m_partitionNames;
    // With a list {x} and the names {a, b} the result is {a, b, x}.
    partitions.insert(partitions.begin(), source.begin(), source.end());
}

void CTestGlobalsContainer::getModules(const std::string &coreId, int partitionIdx, bool isPaths,
                                       StrVector &modules)
{
    // A negative partition index becomes a huge size_t in the cast, so at() refuses it like one
    // past the end.
    const SCoreData &core = existingCoreData(coreId);
    // An index outside the records raises the vector's own out_of_range,
    // which scripts see as IOError; so do the accessors below.
    for (const CModule &module : core.m_partitions.at(static_cast<size_t>(partitionIdx)).m_modules) {
        modules.push_back(isPaths ? module.getPath() : module.getName());
    }
}

void CTestGlobalsContainer::getFunctionsForModule(const std::string &coreId, int partitionIdx, int moduleIdx,
                                                  StrVector &functions)
{
    functions.clear();
    // For an unknown core getCoreData first creates an empty record, then at() throws; the empty
    // record remains.
    const SPartition &partition = getCoreData(coreId).m_partitions.at(static_cast<size_t>(partitionIdx));
    for (const CFunction &function : partition.m_functions) {
        // With a module index of 2 just the functions that carry index 2 are listed, while -1
        // lists the whole partition.
        if (moduleIdx < 0 || function.getModuleIndex() == moduleIdx) {
            functions.push_back(function.getQualifiedName());
        }
    }
}

void CTestGlobalsContainer::getFunctionToModulesMap(const std::string &coreId, StrStrMap &functionToModule)
{
    functionToModule.clear();
    const SCoreData &core = getCoreData(coreId);
    for (size_t index = 0; index < core.m_partitionNames.size(); ++index) {
        const SPartition &partition = core.m_partitions.at(index);
        for (const CFunction &function : partition.m_functions) {
            // A function whose module index does not fit the partition's module list ends the call
            // with out_of_range, leaving the map filled as far as it got. If a qualified name
            // occurs in several partitions, the last one decides its module.
            const CModule &module = partition.m_modules.at(static_cast<size_t>(function.getModuleIndex()));
            functionToModule[function.getQualifiedName()] = module.getPath();
        }
    }
}

std::string CTestGlobalsContainer::toString()
{
    std::ostringstream text;
    text << "No of cores: " << m_coreData.size() << '\n';
    text << "No of HIL channels: " << m_hilChannels.size() << '\n';
    const SPartition none;
    for (const auto &entry : m_coreData) {
        const SCoreData &core = entry.second;
        text << "Core:" << entry.first << '\n';
        text << "   Def. download file: " << core.m_defaultDownloadFile << '\n';
        text << "   No. of partitions: " << core.m_partitionNames.size() << '\n';
        for (size_t index = 0; index < core.m_partitionNames.size(); ++index) {
            // The records follow the paths; a record edited through
            // getCoreData may hold fewer than the names.
            const SPartition &partition = index < core.m_partitions.size() ? core.m_partitions[index] : none;
            text << "  Partition: " << core.m_partitionNames[index] << '\n';
            text << "    No. of vars: " << partition.m_variables.size() << '\n';
            text << "    No. of labels: " << partition.m_labels.size() << '\n';
            text << "    No. of functions: " << partition.m_functions.size() << '\n';
            text << "    No. of modules: " << partition.m_modules.size() << '\n';
            text << "    No. of types: " << partition.m_types.size() << '\n';
            text << "    No. of typedefs: " << partition.m_typedefs.size() << '\n';
            text << "    No. of macros: " << partition.m_macros.size() << '\n';
        }
    }
    return text.str();
}

CTestGlobalsContainer::SCoreData &CTestGlobalsContainer::getCoreData(const std::string &coreId)
{
    return m_coreData[coreId];
}

const StrVector &CTestGlobalsContainer::getPartitionNames(const std::string &coreId)
{
    // The reference is to the live record, so a later refresh changes what the caller sees; a
    // caller that needs a stable list has to copy it.
    return getCoreData(coreId).m_partitionNames;
}

const ModuleVector &CTestGlobalsContainer::getModuleList(const std::string &coreId, int partitionIdx)
{
    return getCoreData(coreId).m_partitions.at(static_cast<size_t>(partitionIdx)).m_modules;
}

}  // namespace velm
