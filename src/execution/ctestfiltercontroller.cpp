/*
 * Keeps, per core, a catalogue of partitions, modules and functions, and uses it to judge test
 * specifications against filters and to list the functions that a group's filters select.
 * refreshSymbols fills the catalogue from the globals container; the setters replace single values
 * of it. For judging, filterTestSpec has getTestItem resolve a specification to core, partition,
 * module and function, stores an answer it had to merge on the specification, and passes it to the
 * filter. countTestCasesInGroup reads that stored answer and throws when it is absent, so
 * specifications must have been filtered before their group is counted.
 */
#include "execution/ctestfiltercontroller.h"

#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "core/cpath.h"
#include "core/cutil.h"
#include "core/iexception.h"
#include "core/argumentcheck.h"

namespace velm {

const char *const CTestFilterController::MSG_NO_SYMBOL_INFO =
    "No symbol information found! Plesae connect to Corvane and refresh symbols.";
const char *const CTestFilterController::MSG_SCRIPT_FILTER =
    "Can not filter tests becasue test filter calls script function! Test filters which call script function can "
    "only be used from Probanta or Python scripts!";
const char *const CTestFilterController::MSG_FUNC_STORAGE_EMPTY = "Internal error: func storage is empty!";
const char *const CTestFilterController::DEFAULT_PARTITION = "<default>";
const char *const CTestFilterController::UNKNOWN_MODULE = "<unknown>";

namespace {

// Key of a module without a path in the catalogue.
const char *const UNKNOWN_MODULE_KEY = "<unknown>\\";

// A function's name with its parameter list, without the module and partition
// that the IDE may have qualified it with: the catalogue keys functions by
// partition and module already, and tests and filters name them plainly.
std::string plainFunctionName(const std::string &qualifiedName)
{
    std::string module, name, signature, partition;
    // A name the parser refuses counts as its own plain name, so one odd symbol does not stop a
    // whole refresh.
    try {
        CUtil::parseQualifiedFuncName(qualifiedName, module, name, signature, partition);
    } catch (const IException &) {
        return qualifiedName;
    }
    // Falling back to the input on an empty name keeps empty keys out of the catalogue. For a name
    // "f" with the signature "(int)" the result is "f(int)", whatever module and partition came
    // with it.
    return name.empty() ? qualifiedName : name + signature;
}

// Adds the plain name of every qualified function name whose plain name
// belongs to one module only, so that a test naming the function plainly
// finds its module.
void addPlainFunctionNames(StrStrMap &functionToModule)
{
    // Two passes are needed: whether a plain name is ambiguous is known only after the whole map
    // has been read, and adding entries during the first loop would make it visit its own
    // additions.
    std::map<std::string, std::string> plainToModule;
    std::set<std::string> ambiguous;
    for (const auto &entry : functionToModule) {
        const std::string plain = plainFunctionName(entry.first);
        if (plain == entry.first) {
            continue;
        }
        const auto inserted = plainToModule.emplace(plain, entry.second);
        // emplace keeps the first module seen. The same name with the same module again is
        // harmless; with another module it is ambiguous: "f" seen for a.c and then for b.c gets no
        // plain entry at all.
        if (!inserted.second && inserted.first->second != entry.second) {
            ambiguous.insert(plain);
        }
    }
    for (const auto &entry : plainToModule) {
        if (ambiguous.count(entry.first) == 0) {
            // emplace does not overwrite, so a function that was listed plainly from the start
            // keeps its own module.
            functionToModule.emplace(entry.first, entry.second);
        }
    }
}

// An IDE that gives a module's folder as its path gets the module's name
// appended, so that the modules of one folder stay apart.
std::string modulePath(const CModule &module)
{
    std::string path = module.getPath();
    // A path "src/" with the module name "main.c" becomes "src/main.c". An empty path stays empty
    // even if the module has a name, and the caller relies on that to recognise a module without a
    // path.
    if (!path.empty() && (path.back() == '/' || path.back() == '\\')) {
        path += module.getName();
    }
    return path;
}

}  // namespace

CTestFilterController::CTestFilterController() {}

void CTestFilterController::refreshSymbols(const CTestEnvironmentConfigSPtr &envConfig,
                                           const CTestGlobalsContainerSPtr &globals)
{
    VELM_REQUIRE_ARGUMENT(envConfig);
    VELM_REQUIRE_ARGUMENT(globals);
    // Asking for the empty id yields the core that tests without a core id belong to. This
    // replaces a value given earlier through setDefaultCoreId.
    m_defultCoreId = envConfig->getConfiguredCoreID("");

    StrVector coreIds;
    envConfig->getCoreIds(coreIds);
    // Without configured cores the loop still runs once, and the symbols are filed under the empty
    // core id.
    if (coreIds.empty()) {
        coreIds.push_back("");
    }

    for (const std::string &coreId : coreIds) {
        CoreInfo &coreInfo = m_coreInfos[coreId];
        std::string folder, fileName, baseName, extension;
        // The default partition is the bare file name: "out/app.elf" gives "app.elf". A core the
        // container does not know yields an empty record instead of an error, and so contributes
        // no functions.
        CPath::splitPath(globals->getCoreData(coreId).m_defaultDownloadFile, folder, fileName, baseName, extension);
        coreInfo.m_defaultPartition = fileName;
        // Made here rather than by the container, so that its modules are
        // named as the catalogue names them.
        coreInfo.m_functionToModule.clear();

        // A copy: the accessors below may add records to the container.
        const StrVector partitionNames = globals->getPartitionNames(coreId);
        StrVector functions;
        for (size_t partitionIdx = 0; partitionIdx < partitionNames.size(); ++partitionIdx) {
            const int partition = static_cast<int>(partitionIdx);
            // The reference stays valid during the inner loop: getFunctionsForModule looks up the
            // same core, whose record exists by now, and so adds nothing to the container.
            const ModuleVector &modules = globals->getModuleList(coreId, partition);
            for (size_t moduleIdx = 0; moduleIdx < modules.size(); ++moduleIdx) {
                const std::string path = modulePath(modules[moduleIdx]);
                const std::string moduleKey = path.empty() ? std::string(UNKNOWN_MODULE_KEY) : path;
                globals->getFunctionsForModule(coreId, partition, static_cast<int>(moduleIdx), functions);
                // Modules without functions get no entry, because operator[] below would otherwise
                // create an empty one.
                if (functions.empty()) {
                    continue;
                }
                std::set<std::string> &known =
                    coreInfo.m_partitionsToModules[partitionNames[partitionIdx]][moduleKey];
                for (const std::string &function : functions) {
                    // The two maps are keyed differently on purpose. The set holds plain names,
                    // since partition and module are already the outer keys; the lookup map holds
                    // the name as the container gives it, with an empty path for a module without
                    // one, which getTestItem later turns into UNKNOWN_MODULE. If a qualified name
                    // occurs twice, the later module wins.
                    known.insert(plainFunctionName(function));
                    coreInfo.m_functionToModule[function] = path;
                }
            }
        }
        // Runs after the partition loop, because a plain name has to be unique across the whole
        // core and not just within one partition.
        addPlainFunctionNames(coreInfo.m_functionToModule);
    }
}

void CTestFilterController::setDefaultCoreId(const std::string &coreId)
{
    // A later refreshSymbols overwrites this value, so call it after the refresh.
    m_defultCoreId = coreId;
}

void CTestFilterController::setDefaultPartition(const std::string &coreId, const std::string &partition)
{
    // Creates the core's record if there is none, after which isEmpty returns false. A later
    // refresh of the same core replaces the value.
    m_coreInfos[coreId].m_defaultPartition = partition;
}

void CTestFilterController::setFunctionToModuleMap(const std::string &coreId, StrStrMap &functionToModule)
{
    // Replaces the whole map and adds no plain names, so getTestItem finds a module only under a
    // key that equals the test's function text exactly.
    m_coreInfos[coreId].m_functionToModule = functionToModule;
}

void CTestFilterController::getTestItem(const CTestSpecificationSPtr &testSpec, bool isMerged,
                                        std::string &coreId, std::string &partition, std::string &module,
                                        std::string &function, std::string &testId, StrVector &tags)
{
    CTestSpecificationSPtr source = testSpec;
    if (!isMerged) {
        // The sections are merged into a separate object, and only the four that a filter looks
        // at: core id, test id, function and tags.
        source = std::make_shared<CTestSpecification>(testSpec);
        testSpec->mergeYAMLSection(source, CTestSpecification::E_SECTION_CORE_ID);
        testSpec->mergeYAMLSection(source, CTestSpecification::E_SECTION_ID);
        testSpec->mergeFunction(source);
        testSpec->mergeYAMLSection(source, CTestSpecification::E_SECTION_TAGS);
    }

    // Kept unparsed, because the module lookup below needs the text as the test wrote it.
    const std::string functionText = source->getFunctionUnderTest(true)->getName();
    coreId = source->getCoreId();
    if (coreId.empty()) {
        coreId = m_defultCoreId;
    }

    std::string name, signature;
    // Unlike in plainFunctionName, a parser exception is not caught here and reaches the caller.
    CUtil::parseQualifiedFuncName(functionText, module, name, signature, partition);
    function = name + signature;

    // Looked up without adding: judging a test must not make an empty
    // catalogue look filled.
    std::map<std::string, CoreInfo>::const_iterator coreInfo = m_coreInfos.find(coreId);
    const bool isCoreKnown = coreInfo != m_coreInfos.end();
    // A partition named in the test wins, then the core's default, then DEFAULT_PARTITION. For a
    // test of "f" on a core whose default is "app.elf", the partition becomes "app.elf".
    if (partition.empty()) {
        if (isCoreKnown) {
            partition = coreInfo->second.m_defaultPartition;
        }
        if (partition.empty()) {
            partition = DEFAULT_PARTITION;
        }
    }
    // A module written in the test is taken as it is, without a lookup. Otherwise the map decides,
    // and a name that is absent or has an empty path ends as UNKNOWN_MODULE.
    if (module.empty()) {
        if (isCoreKnown) {
            StrStrMap::const_iterator found = coreInfo->second.m_functionToModule.find(functionText);
            if (found != coreInfo->second.m_functionToModule.end()) {
                module = found->second;
            }
        }
        if (module.empty()) {
            module = UNKNOWN_MODULE;
        }
    }

    testId = source->getTestId();
    source->getTags(tags);
}

bool CTestFilterController::filterTestSpec(const CTestSpecificationSPtr &testSpec, bool isMerged,
                                           const CTestFilterSPtr &filter)
{
    // Without a filter everything passes, even a test whose run flag is off, and nothing is stored
    // on the specification; countTestCasesInGroup cannot rely on such a call.
    if (!filter) {
        return true;
    }
    VELM_REQUIRE_ARGUMENT(testSpec);
    if (testSpec->getRunFlag() == E_FALSE) {
        return false;
    }

    std::string coreId, partition, module, function, testId;
    StrVector tags;
    // A stored answer is used without asking the catalogue again, so symbols refreshed since then
    // do not alter it.
    if (testSpec->hasMergedFilterInfo()) {
        testSpec->getMergedFilterInfo(coreId, partition, module, function, testId, tags);
    } else {
        getTestItem(testSpec, isMerged, coreId, partition, module, function, testId, tags);
        // The answer for an already merged specification is not stored; it is worked out anew at
        // the next call.
        if (!isMerged) {
            testSpec->setMergedFilterInfo(coreId, partition, module, function, testId, tags);
        }
    }
    return filter->filterAll(coreId, m_defultCoreId, partition, module, function, testId, tags);
}

bool CTestFilterController::isTestExecutable(const CTestSpecificationSPtr &testSpec, const CTestFilterSPtr &filter)
{
    VELM_REQUIRE_ARGUMENT(testSpec);
    if (testSpec->getRunFlag() == E_FALSE || testSpec->isEmptyExceptDerived()) {
        return false;
    }
    if (!filter) {
        return true;
    }
    // Throws instead of returning false, so that a script filter is not mistaken for one that
    // rejects the test. The check follows the run flag, so a disabled or empty test returns false
    // without an exception.
    if (filter->getFilterType() == CTestFilter::SCRIPT_FILTER) {
        throw VELM_EXC(IllegalArgumentException, MSG_SCRIPT_FILTER)
            .addData("filterScriptFunction", filter->getScriptFunction());
    }
    return filterTestSpec(testSpec, false, filter);
}

int CTestFilterController::countExecutableTests(const CTestSpecificationSPtr &testSpec, int depth,
                                                const CTestFilterSPtr &filter)
{
    // A depth of 0 counts the specification alone, 1 adds its direct derived ones. With two
    // derived specifications that have one child each, depth 1 gives at most 3 and depth 2 at most
    // 5. A base that is not executable still has its derived specifications counted.
    int count = isTestExecutable(testSpec, filter) ? 1 : 0;
    if (depth >= 1) {
        const int derivedCount = testSpec->getNoOfDerivedSpecs();
        for (int idx = 0; idx < derivedCount; ++idx) {
            count += countExecutableTests(testSpec->getDerivedTestSpec(idx), depth - 1, filter);
        }
    }
    return count;
}

void CTestFilterController::countTestCasesInGroup(const CTestGroupSPtr &group, StrSet &partitions,
                                                  StrSet &modules, StrSet &functions)
{
    VELM_REQUIRE_ARGUMENT(group);
    for (const CTestGroupSPtr &ownerGroup : group->getTestOwnerGroups()) {
        if (ownerGroup->isBelongsToFilterGroup()) {
            CTestSpecificationSPtr testSpec = ownerGroup->getOwnedTestSpec();
            std::string coreId, partition, module, function, testId;
            StrVector tags;
            // The null test comes first, so the stored answer is read only from an existing
            // specification. Resolving it here instead would need a merge, which counting leaves
            // to filterTestSpec.
            if (!testSpec || !testSpec->getMergedFilterInfo(coreId, partition, module, function, testId, tags)) {
                throw VELM_EXC(IllegalStateException, MSG_FUNC_STORAGE_EMPTY)
                    .addData("testId", testSpec ? testSpec->getTestId() : std::string())
                    .addData("groupId", group->getId())
                    .addData("funcName", testSpec ? testSpec->getFunctionUnderTest(true)->getName() : std::string());
            }
            // Being sets, these count a partition, module or function once however many tests use
            // it. The function is added in qualified form, so equal names in two modules remain
            // two entries.
            partitions.insert(partition);
            modules.insert(module);
            functions.insert(CUtil::getQualifiedName(module, function, partition));
        }
        // Owner groups are descended into whether or not they belong to the filter group; the flag
        // decides only about their own test.
        countTestCasesInGroup(ownerGroup, partitions, modules, functions);
    }

    CTestBaseListSPtr children = group->getChildren(true);
    for (const CTestBaseSPtr &child : children->getElements()) {
        countTestCasesInGroup(CTestGroup::cast(child), partitions, modules, functions);
    }
}

std::string CTestFilterController::getTestItemsForFilter(const CTestGroupSPtr &group, StrVector &partitions,
                                                         StrVector &modules, StrVector &functions)
{
    partitions.clear();
    VELM_REQUIRE_ARGUMENT(group);

    std::string coreId = group->getFilter(true)->getCoreId();
    if (coreId.empty()) {
        coreId = m_defultCoreId;
    }
    std::map<std::string, CoreInfo>::const_iterator coreInfo = m_coreInfos.find(coreId);
    // A core without a record is an error here, while getTestItem falls back to placeholders: a
    // list made without symbols would look like a filter that selects nothing.
    if (coreInfo == m_coreInfos.end()) {
        throw VELM_EXC(IllegalArgumentException, MSG_NO_SYMBOL_INFO).addData("coreId", coreId);
    }

    // The group's filter, then those of its ancestors up to the first one
    // that is not a group.
    std::vector<CTestFilterSPtr> filters;
    filters.push_back(group->getFilter(true));
    for (CTestGroupSPtr ancestor = group->getParentGroup(); ancestor; ancestor = ancestor->getParentGroup()) {
        filters.push_back(ancestor->getFilter(true));
    }

    for (const auto &partitionEntry : coreInfo->second.m_partitionsToModules) {
        const std::string &partition = partitionEntry.first;
        bool isPartitionSelected = false;
        for (const auto &moduleEntry : partitionEntry.second) {
            const std::string &module = moduleEntry.first;
            bool isModuleSelected = false;
            for (const std::string &function : moduleEntry.second) {
                // A function has to pass the group's own filter and those of its ancestors, so a
                // child group can narrow its parent's choice but not widen it. The first refusal
                // ends the check.
                bool isSelected = true;
                for (const CTestFilterSPtr &filter : filters) {
                    if (!filter->filterFunction(partition, module, function)) {
                        isSelected = false;
                        break;
                    }
                }
                if (isSelected) {
                    functions.push_back(CUtil::getQualifiedName(module, function, partition));
                    isModuleSelected = true;
                }
            }
            // A module is listed if at least one of its functions was selected, and a partition
            // likewise. A module found in two partitions is therefore listed twice. The order is
            // that of the sorted maps.
            if (isModuleSelected) {
                modules.push_back(module);
                isPartitionSelected = true;
            }
        }
        if (isPartitionSelected) {
            partitions.push_back(partition);
        }
    }
    return std::string();
}

std::string CTestFilterController::toString()
{
    std::ostringstream text;
    text << "CTestFilterController:\n";
    text << "  m_defultCoreId: " << m_defultCoreId << "\n";
    for (const auto &coreEntry : m_coreInfos) {
        const CoreInfo &coreInfo = coreEntry.second;
        text << "  coreId: " << coreEntry.first << "\n";
        text << "  CoreInfo:\n";
        text << "    m_defaultPartition: " << coreInfo.m_defaultPartition << "\n";
        text << "    <func,,partition>: <module>:\n";
        for (const auto &functionEntry : coreInfo.m_functionToModule) {
            text << "      " << functionEntry.first << ": " << functionEntry.second << "\n";
        }
        text << "    m_partitionsToModules.size(): " << coreInfo.m_partitionsToModules.size();
    }
    return text.str();
}

}  // namespace velm
