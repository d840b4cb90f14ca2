// Criteria that select test specifications: either built in (core,
// partitions, modules, functions, test ids and tags), evaluated here, or a
// script function with its parameters, which the caller runs.
#pragma once

#include <string>

#include "core/cutil.h"
#include "testspec/ctestbase.h"

namespace velm {

class CTestFilter;
typedef std::shared_ptr<CTestFilter> CTestFilterSPtr;

class CTestFilter : public CTestBase {
public:
    enum ETestFilterSectionIds : int {
        E_SECTION_FILTER_ID,
        E_SECTION_FILTER_TYPE,
        E_SECTION_CORE_ID,
        E_SECTION_PARTITIONS,
        E_SECTION_MODULES,
        E_SECTION_INCLUDED_IDS,
        E_SECTION_EXCLUDED_IDS,
        E_SECTION_INCLUDED_FUNCTIONS,
        E_SECTION_EXCLUDED_FUNCTIONS,
        E_SECTION_MUST_HAVE_ALL_TAGS,
        E_SECTION_MUST_HAVE_ONE_OF_TAGS,
        E_SECTION_MUST_NOT_HAVE_ALL_TAGS,
        E_SECTION_MUST_NOT_HAVE_ONE_OF_TAGS,
        E_SECTION_IS_OR_TAGS_1,
        E_SECTION_IS_OR_TAGS_2,
        E_SECTION_IS_OR_TAGS_3,
        E_SECTION_SCRIPT_FUNCTION,
        E_SECTION_SCRIPT_FUNCTION_PARAMS
    };
    enum EFilterTypes : int { BUILT_IN_FILTER, SCRIPT_FILTER };

    explicit CTestFilter(const CTestBaseSPtr &parent = CTestBaseSPtr());
    ~CTestFilter() override;

    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    static CTestFilterSPtr cast(const CTestBaseSPtr &testBase);

    std::string getFilterId() { return getTagValue(E_SECTION_FILTER_ID); }
    void setFilterId(const std::string &filterId) { setTagValue(E_SECTION_FILTER_ID, filterId); }
    EFilterTypes getFilterType();
    void setFilterType(EFilterTypes filterType);

    std::string getCoreId() { return getTagValue(E_SECTION_CORE_ID); }
    void getPartitions(StrVector &partitions) { getList(E_SECTION_PARTITIONS, partitions); }
    void getModules(StrVector &modules) { getList(E_SECTION_MODULES, modules); }

    // List setters take the YAML text of a sequence, for example "[a, b.*]".
    void getIncludedIds(StrVector &ids) { getList(E_SECTION_INCLUDED_IDS, ids); }
    void setIncludedIds(const std::string &yamlList) { setTagValue(E_SECTION_INCLUDED_IDS, yamlList); }
    void getExcludedIds(StrVector &ids) { getList(E_SECTION_EXCLUDED_IDS, ids); }
    void setExcludedIds(const std::string &yamlList) { setTagValue(E_SECTION_EXCLUDED_IDS, yamlList); }
    void getIncludedFunctions(StrVector &functions)
    {
        getList(E_SECTION_INCLUDED_FUNCTIONS, functions);
    }
    void setIncludedFunctions(const std::string &yamlList)
    {
        setTagValue(E_SECTION_INCLUDED_FUNCTIONS, yamlList);
    }
    void getExcludedFunctions(StrVector &functions)
    {
        getList(E_SECTION_EXCLUDED_FUNCTIONS, functions);
    }
    void setExcludedFunctions(const std::string &yamlList)
    {
        setTagValue(E_SECTION_EXCLUDED_FUNCTIONS, yamlList);
    }

    void getMustHaveAllTags(StrVector &tags) { getList(E_SECTION_MUST_HAVE_ALL_TAGS, tags); }
    void setMustHaveAllTags(const std::string &yamlList)
    {
        setTagValue(E_SECTION_MUST_HAVE_ALL_TAGS, yamlList);
    }
    void getMustHaveOneOfTags(StrVector &tags) { getList(E_SECTION_MUST_HAVE_ONE_OF_TAGS, tags); }
    void setMustHaveOneOfTags(const std::string &yamlList)
    {
        setTagValue(E_SECTION_MUST_HAVE_ONE_OF_TAGS, yamlList);
    }
    void getMustNotHaveAllTags(StrVector &tags) { getList(E_SECTION_MUST_NOT_HAVE_ALL_TAGS, tags); }
    void setMustNotHaveAllTags(const std::string &yamlList)
    {
        setTagValue(E_SECTION_MUST_NOT_HAVE_ALL_TAGS, yamlList);
    }
    void getMustNotHaveOneOfTags(StrVector &tags)
    {
        getList(E_SECTION_MUST_NOT_HAVE_ONE_OF_TAGS, tags);
    }
    void setMustNotHaveOneOfTags(const std::string &yamlList)
    {
        setTagValue(E_SECTION_MUST_NOT_HAVE_ONE_OF_TAGS, yamlList);
    }

    // Each switch joins its tag condition with "or" only when it holds true.
    bool isOrTags1() { return getBoolTagValue(E_SECTION_IS_OR_TAGS_1) == E_TRUE; }
    void setOrTags1(bool isOr) { setBoolTagValue(E_SECTION_IS_OR_TAGS_1, isOr ? E_TRUE : E_FALSE); }
    bool isOrTags2() { return getBoolTagValue(E_SECTION_IS_OR_TAGS_2) == E_TRUE; }
    void setOrTags2(bool isOr) { setBoolTagValue(E_SECTION_IS_OR_TAGS_2, isOr ? E_TRUE : E_FALSE); }
    bool isOrTags3() { return getBoolTagValue(E_SECTION_IS_OR_TAGS_3) == E_TRUE; }
    void setOrTags3(bool isOr) { setBoolTagValue(E_SECTION_IS_OR_TAGS_3, isOr ? E_TRUE : E_FALSE); }

    std::string getScriptFunction() { return getTagValue(E_SECTION_SCRIPT_FUNCTION); }
    void setScriptFunction(const std::string &name) { setTagValue(E_SECTION_SCRIPT_FUNCTION, name); }
    void getScriptFunctionParams(StrVector &params)
    {
        getList(E_SECTION_SCRIPT_FUNCTION_PARAMS, params);
    }
    void setScriptFunctionParams(const std::string &yamlList)
    {
        setTagValue(E_SECTION_SCRIPT_FUNCTION_PARAMS, yamlList);
    }

    // True when the test passes the built-in filter; the caller looks up the
    // partition and module of the tested function.
    bool filterAll(const std::string &testCoreId, const std::string &defaultCoreId,
                   const std::string &partition, const std::string &module,
                   const std::string &qualifiedFunctionName, const std::string &testId,
                   const StrVector &tags);
    // True when the text is empty, the list is empty, or some pattern
    // matches the whole text.
    static bool filterQualifier(const StrVector &patterns, const std::string &text);
    bool filterFunction(const std::string &partition, const std::string &module,
                        const std::string &functionName);
    bool filterTags(const StrVector &tags);

private:
    void getList(int section, StrVector &texts);
    // Index of the first element of the section that matches the whole
    // text, or -1.
    int findMatch(int section, const std::string &text);
    static const SClassTables &classTables();
    static const char *const s_filterTypes[];
};

} // namespace velm
