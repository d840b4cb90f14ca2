/*
 * Evaluates the built-in filter criteria against the data of one test and maps the filter's YAML
 * keys to sections. filterAll runs the checks from core through functions and test ids to tags,
 * and stops at the first that fails. Partitions, modules, functions and ids are patterns that must
 * match the whole text, while core ids and tags are compared for equality. A script filter is only
 * stored here, and filterAll throws for it.
 */
#include "testspec/ctestfilter.h"

#include <algorithm>

#include "core/cboundedregex.h"
#include "core/iexception.h"

namespace velm {

namespace {

const char *const INVALID_REGEX_MSG = "Invalid regular expression! Make sure you use '/' in paths!";

// True when the pattern matches the whole text. Patterns meet names and ids
// that users write, of any length, so they go through the bounded matcher.
bool matchesWhole(const std::string &pattern, const std::string &text)
{
    // A malformed pattern is reported through getError and turned into an exception here. Patterns
    // are compiled only when a check reaches them, so a bad one that stands behind a matching one
    // in the same list goes unnoticed for that test.
    CBoundedRegexSPtr regex = CBoundedRegex::get(pattern);
    if (!regex->getError().empty())
        throw VELM_EXC(IllegalArgumentException, INVALID_REGEX_MSG)
            .addData("regEx", pattern)
            .addData("filteredText", text)
            .addData("exception", regex->getError());
    return regex->matchesWhole(text);
}

bool contains(const StrVector &texts, const std::string &text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace

// Indexed by EFilterTypes, so the order must follow that enum: "builtIn" is 0, "script" is 1. The
// table receives only a pointer, and the null entry marks the end.
const char *const CTestFilter::s_filterTypes[] = {"builtIn", "script", nullptr};

const CTestBase::SClassTables &CTestFilter::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        const struct {
            int section;
            const char *key;
            ETestObjType type;
        } sections[] = {
            {E_SECTION_FILTER_ID, "filterId", EYAMLScalar},
            {E_SECTION_FILTER_TYPE, "type", EYAMLEnum},
            {E_SECTION_CORE_ID, "coreId", EYAMLScalar},
            {E_SECTION_PARTITIONS, "partitions", EYAMLSeqence},
            {E_SECTION_MODULES, "modules", EYAMLSeqence},
            {E_SECTION_INCLUDED_IDS, "includedIds", EYAMLSeqence},
            {E_SECTION_EXCLUDED_IDS, "excludedIds", EYAMLSeqence},
            {E_SECTION_INCLUDED_FUNCTIONS, "includedFunctions", EYAMLSeqence},
            {E_SECTION_EXCLUDED_FUNCTIONS, "excludedFunctions", EYAMLSeqence},
            {E_SECTION_MUST_HAVE_ALL_TAGS, "mustHaveAllTags", EYAMLSeqence},
            {E_SECTION_MUST_HAVE_ONE_OF_TAGS, "mustHaveOneOfTags", EYAMLSeqence},
            {E_SECTION_MUST_NOT_HAVE_ALL_TAGS, "mustNotHaveAllTags", EYAMLSeqence},
            {E_SECTION_MUST_NOT_HAVE_ONE_OF_TAGS, "mustNotHaveOneOfTags", EYAMLSeqence},
            {E_SECTION_IS_OR_TAGS_1, "isOr1", EYAMLBool},
            {E_SECTION_IS_OR_TAGS_2, "isOr2", EYAMLBool},
            {E_SECTION_IS_OR_TAGS_3, "isOr3", EYAMLBool},
            {E_SECTION_SCRIPT_FUNCTION, "scriptFunction", EYAMLScalar},
            {E_SECTION_SCRIPT_FUNCTION_PARAMS, "scriptFunctionParams", EYAMLSeqence},
        };
        // Each row carries its own section index, so the order of rows is free, but a new section
        // needs a row here to get its key and type.
        for (const auto &section : sections) {
            tables.keys[section.section] = CYAMLScalar(section.key);
            tables.types[section.section] = section.type;
        }
        // A filter without a "type" key counts as built-in.
        tables.defaults[E_SECTION_FILTER_TYPE] = BUILT_IN_FILTER;
        tables.enums[E_SECTION_FILTER_TYPE] = s_filterTypes;
    });
    return tables;
}

CTestFilter::CTestFilter(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestFilter::~CTestFilter() = default;

CTestBaseSPtr CTestFilter::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestFilter>(parent);
}

CTestFilterSPtr CTestFilter::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestFilterSPtr();
    CTestFilterSPtr filter = recordCast<CTestFilter>(testBase);
    if (!filter)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestFilter.");
    return filter;
}

CTestFilter::EFilterTypes CTestFilter::getFilterType()
{
    return static_cast<EFilterTypes>(getEnumTagValue(E_SECTION_FILTER_TYPE));
}

void CTestFilter::setFilterType(EFilterTypes filterType)
{
    checkConst();
    setEnumTagValue(E_SECTION_FILTER_TYPE, filterType);
}

void CTestFilter::getList(int section, StrVector &texts)
{
    // The temporary pointer lives until the end of this statement, long enough for the texts to be
    // copied out of an unset section's fresh object.
    getYAMLObj(section, true)->getSequence().getStrVector(texts);
}

int CTestFilter::findMatch(int section, const std::string &text)
{
    // An unset section comes as a fresh object that this pointer keeps alive.
    CYAMLObjectSPtr sequence = getYAMLObj(section, true);
    const CYAMLObjectVector &patterns = sequence->getSequence().getElements();
    for (size_t k = 0; k < patterns.size(); ++k) {
        if (matchesWhole(patterns[k]->getScalar().getValue(), text))
            return static_cast<int>(k);
    }
    return -1;
}

bool CTestFilter::filterAll(const std::string &testCoreId, const std::string &defaultCoreId,
                            const std::string &partition, const std::string &module,
                            const std::string &qualifiedFunctionName, const std::string &testId,
                            const StrVector &tags)
{
    if (getFilterType() != BUILT_IN_FILTER)
        VELM_THROW(IllegalArgumentException,
                   std::string("Method ") + VELM_FUNC + " may be called ony for built-in filter type!");

    // The filter's own core id wins over the default. The test's core id is compared as given, so
    // the caller must have resolved an empty one beforehand.
    std::string coreId = getCoreId();
    if (coreId.empty())
        coreId = defaultCoreId;
    if (coreId != testCoreId)
        return false;

    if (!filterFunction(partition, module, qualifiedFunctionName))
        return false;

    // An empty list would give -1 and reject every test, hence the check for emptiness first.
    // Exclusion comes after and overrides inclusion: with included "a.*" and excluded "ab", the id
    // "ab" is rejected and "ac" passes.
    if (!isSectionEmpty(E_SECTION_INCLUDED_IDS) && findMatch(E_SECTION_INCLUDED_IDS, testId) < 0)
        return false;
    if (findMatch(E_SECTION_EXCLUDED_IDS, testId) >= 0)
        return false;

    return filterTags(tags);
}

bool CTestFilter::filterQualifier(const StrVector &patterns, const std::string &text)
{
    // An empty text passes even if patterns are set, so a test whose partition or module is not
    // known is not dropped for it.
    if (patterns.empty() || text.empty())
        return true;
    for (const std::string &pattern : patterns) {
        if (matchesWhole(pattern, text))
            return true;
    }
    return false;
}

bool CTestFilter::filterFunction(const std::string &partition, const std::string &module,
                                 const std::string &functionName)
{
    StrVector patterns;
    getPartitions(patterns);
    if (!filterQualifier(patterns, partition))
        return false;
    getModules(patterns);
    if (!filterQualifier(patterns, module))
        return false;

    // A leading quote makes the first and last characters go, so that patterns are written without
    // quotes: "f1" in quotes has four characters and substr(1, 2) leaves f1. A lone quote becomes
    // an empty name.
    std::string name = functionName;
    if (!name.empty() && name[0] == '"')
        name = name.size() < 2 ? std::string() : name.substr(1, name.size() - 2);

    // Unlike partitions and modules, an empty name is still matched against the patterns here, so
    // it fails unless one of them matches empty text.
    if (!isSectionEmpty(E_SECTION_INCLUDED_FUNCTIONS) &&
        findMatch(E_SECTION_INCLUDED_FUNCTIONS, name) < 0)
        return false;
    return findMatch(E_SECTION_EXCLUDED_FUNCTIONS, name) < 0;
}

bool CTestFilter::filterTags(const StrVector &tags)
{
    StrVector listed;

    getMustHaveAllTags(listed);
    // True for an empty list, as all_of and none_of are on an empty range; the two any_of
    // conditions below need an explicit test for that.
    bool hasAll = std::all_of(listed.begin(), listed.end(),
                              [&tags](const std::string &tag) { return contains(tags, tag); });

    getMustHaveOneOfTags(listed);
    bool hasOne = listed.empty() ||
                  std::any_of(listed.begin(), listed.end(),
                              [&tags](const std::string &tag) { return contains(tags, tag); });

    getMustNotHaveAllTags(listed);
    bool hasNone = std::none_of(listed.begin(), listed.end(),
                                [&tags](const std::string &tag) { return contains(tags, tag); });

    getMustNotHaveOneOfTags(listed);
    // Fails only when the test carries every listed tag: with [a, b] listed, a test tagged a
    // passes and one tagged a and b does not.
    bool missesOne = listed.empty() ||
                     std::any_of(listed.begin(), listed.end(),
                                 [&tags](const std::string &tag) { return !contains(tags, tag); });

    // The switches apply strictly from left to right, without precedence of "and" over "or". If
    // the first two conditions fail, hasNone holds with isOr2 set, and missesOne fails with isOr3
    // unset, the result goes false, true, false. An empty list counts as true, so joining it with
    // "or" makes the result up to that point true.
    bool result = isOrTags1() ? (hasAll || hasOne) : (hasAll && hasOne);
    result = isOrTags2() ? (result || hasNone) : (result && hasNone);
    result = isOrTags3() ? (result || missesOne) : (result && missesOne);
    return result;
}

} // namespace velm
