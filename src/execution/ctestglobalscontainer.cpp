#include "execution/ctestglobalscontainer.h"

#include "core/iexception.h"

namespace velm {

const char *const CTestGlobalsContainer::MSG_NO_CORE_DATA =
    "No data for the given core ID exists. Please refresh symbols.";

CTestGlobalsContainer::CTestGlobalsContainer() {}

void CTestGlobalsContainer::refresh(const CMulticoreConnectionMgrSPtr &, bool) {}

void CTestGlobalsContainer::getCores(StrVector &coreIds)
{
    coreIds.clear();
}

void CTestGlobalsContainer::getPartitions(const std::string &, bool, StrVector &) {}

void CTestGlobalsContainer::getModules(const std::string &, int, bool, StrVector &) {}

void CTestGlobalsContainer::getFunctionsForModule(const std::string &, int, int, StrVector &functions)
{
    functions.clear();
}

void CTestGlobalsContainer::getFunctionToModulesMap(const std::string &, StrStrMap &functionToModule)
{
    functionToModule.clear();
}

std::string CTestGlobalsContainer::toString()
{
    return std::string();
}

CTestGlobalsContainer::SCoreData &CTestGlobalsContainer::getCoreData(const std::string &coreId)
{
    return m_coreData[coreId];
}

const StrVector &CTestGlobalsContainer::getPartitionNames(const std::string &coreId)
{
    return getCoreData(coreId).m_partitionNames;
}

const ModuleVector &CTestGlobalsContainer::getModuleList(const std::string &coreId, int partitionIdx)
{
    return getCoreData(coreId).m_partitions.at(static_cast<size_t>(partitionIdx)).m_modules;
}

}  // namespace velm
