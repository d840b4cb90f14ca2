// Judges test specifications against test filters, and lists what a group's
// filter selects. Filters speak of cores, partitions, modules and functions,
// while a specification names only its function; a per-core catalogue made
// from the globals container fills in the rest.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/cutil.h"
#include "execution/ctestglobalscontainer.h"
#include "testspec/ctestenvironmentconfig.h"
#include "testspec/ctestfilter.h"
#include "testspec/ctestgroup.h"
#include "testspec/ctestspecification.h"

namespace velm {

class CTestFilterController {
public:
    static const char *const MSG_NO_SYMBOL_INFO;
    static const char *const MSG_SCRIPT_FILTER;
    static const char *const MSG_FUNC_STORAGE_EMPTY;
    // Partition of a function when none can be found, and its module.
    static const char *const DEFAULT_PARTITION;
    static const char *const UNKNOWN_MODULE;

    class CoreInfo {
    public:
        std::string m_defaultPartition;
        // qualified function name -> module path
        StrStrMap m_functionToModule;
        // partition -> module -> functions
        std::map<std::string, std::map<std::string, std::set<std::string>>> m_partitionsToModules;
    };

    CTestFilterController();

    void refreshSymbols(const CTestEnvironmentConfigSPtr &envConfig, const CTestGlobalsContainerSPtr &globals);
    void setDefaultCoreId(const std::string &coreId);
    void setDefaultPartition(const std::string &coreId, const std::string &partition);
    void setFunctionToModuleMap(const std::string &coreId, StrStrMap &functionToModule);

    bool filterTestSpec(const CTestSpecificationSPtr &testSpec, bool isMerged, const CTestFilterSPtr &filter);
    bool isTestExecutable(const CTestSpecificationSPtr &testSpec, const CTestFilterSPtr &filter);
    int countExecutableTests(const CTestSpecificationSPtr &testSpec, int depth, const CTestFilterSPtr &filter);
    // Adds what the group's test cases use to the sets; they are not cleared.
    void countTestCasesInGroup(const CTestGroupSPtr &group, StrSet &partitions, StrSet &modules,
                               StrSet &functions);
    // Clears only the partitions list; the result is always empty.
    std::string getTestItemsForFilter(const CTestGroupSPtr &group, StrVector &partitions, StrVector &modules,
                                      StrVector &functions);

    bool isEmpty() const { return m_coreInfos.empty(); }
    void clear() { m_coreInfos.clear(); }
    std::string toString();

private:
    // Core id, partition, module and function of the tested function, test
    // id and tags: of the specification itself when it is already merged,
    // otherwise merged along its bases.
    void getTestItem(const CTestSpecificationSPtr &testSpec, bool isMerged, std::string &coreId,
                     std::string &partition, std::string &module, std::string &function, std::string &testId,
                     StrVector &tags);

    std::string m_defultCoreId;
    std::map<std::string, CoreInfo> m_coreInfos;
};

typedef std::shared_ptr<CTestFilterController> CTestFilterControllerSPtr;

}  // namespace velm
