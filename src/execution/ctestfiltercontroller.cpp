#include "execution/ctestfiltercontroller.h"

#include "core/iexception.h"

namespace velm {

const char *const CTestFilterController::MSG_NO_SYMBOL_INFO =
    "No symbol information found! Plesae connect to Corvane and refresh symbols.";
const char *const CTestFilterController::MSG_SCRIPT_FILTER =
    "Can not filter tests becasue test filter calls script function! Test filters which call script function can "
    "only be used from Probanta or Python scripts!";
const char *const CTestFilterController::MSG_FUNC_STORAGE_EMPTY = "Internal error: func storage is empty!";
const char *const CTestFilterController::DEFAULT_PARTITION = "<default>";
const char *const CTestFilterController::UNKNOWN_MODULE = "<unknown>";

CTestFilterController::CTestFilterController() {}

void CTestFilterController::refreshSymbols(const CTestEnvironmentConfigSPtr &, const CTestGlobalsContainerSPtr &) {}

void CTestFilterController::setDefaultCoreId(const std::string &coreId)
{
    m_defultCoreId = coreId;
}

void CTestFilterController::setDefaultPartition(const std::string &coreId, const std::string &partition)
{
    m_coreInfos[coreId].m_defaultPartition = partition;
}

void CTestFilterController::setFunctionToModuleMap(const std::string &coreId, StrStrMap &functionToModule)
{
    m_coreInfos[coreId].m_functionToModule = functionToModule;
}

bool CTestFilterController::filterTestSpec(const CTestSpecificationSPtr &, bool, const CTestFilterSPtr &filter)
{
    return !filter;
}

bool CTestFilterController::isTestExecutable(const CTestSpecificationSPtr &, const CTestFilterSPtr &)
{
    return false;
}

int CTestFilterController::countExecutableTests(const CTestSpecificationSPtr &, int, const CTestFilterSPtr &)
{
    return 0;
}

void CTestFilterController::countTestCasesInGroup(const CTestGroupSPtr &, StrSet &, StrSet &, StrSet &) {}

std::string CTestFilterController::getTestItemsForFilter(const CTestGroupSPtr &, StrVector &partitions,
                                                         StrVector &, StrVector &)
{
    partitions.clear();
    return std::string();
}

std::string CTestFilterController::toString()
{
    return std::string();
}

}  // namespace velm
