/*
 * Keeps a location as the text of its YAML sections and turns that text into typed values on
 * request. classTables describes the sections once for the whole class: key, kind of value,
 * default and, for enumerations, the accepted words. Getters convert on each call and setters
 * write text back, so no converted value is cached here. validate reports settings that do not
 * work together, and getLineDescription gathers the typed values into one CLineDescription.
 */
#include "testspec/ctestlocation.h"

#include <climits>

#include "core/iexception.h"
#include "testspec/ctestspecification.h"

namespace velm {

// The position of a word in these arrays is the number that the getters cast to the matching
// CLineDescription enum, so the words must stay in the order of that enum. The arrays are handed
// over without a count; the closing nullptr marks the end.
const char *const CTestLocation::s_resourceTypes[] = {"function", "file", "address", nullptr};
const char *const CTestLocation::s_fileLocations[] = {"localHost", "corvaneHost", nullptr};
const char *const CTestLocation::s_searchContexts[] = {"any", "code", "comment", nullptr};
const char *const CTestLocation::s_matchTypes[] = {"plain", "regEx", "testPointId", nullptr};

// Built on the first call and then shared by the records of this class. As a local static it is
// ready even for a record constructed during the static initialisation of another source file.
const CTestBase::SClassTables &CTestLocation::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        struct {
            int id;
            const char *key;
            ETestObjType type;
        } const sections[] = {
            {E_SECTION_RESOURCE_TYPE, "resourceType", EYAMLEnum},
            {E_SECTION_RESOURCE_NAME, "resourceName", EYAMLScalar},
            {E_SECTION_SRC_FILE_LOCATION, "srcFileLocation", EYAMLEnum},
            {E_SECTION_LINE, "line", EYAMLScalar},
            {E_SECTION_IS_SEARCH, "isSearch", EYAMLBool},
            {E_SECTION_LINES_RANGE, "linesRange", EYAMLScalar},
            {E_SECTION_SEARCH_CONTEXT, "searchContext", EYAMLEnum},
            {E_SECTION_MATCH_TYPE, "matchType", EYAMLEnum},
            {E_SECTION_PATTERN, "pattern", EYAMLScalar},
            {E_SECTION_LINE_OFFSET, "lineOffset", EYAMLScalar},
            {E_SECTION_NUM_STEPS, "numSteps", EYAMLScalar},
        };
        for (const auto &s : sections) {
            tables.keys[s.id] = CYAMLScalar(s.key);
            tables.types[s.id] = s.type;
        }
        // Enum defaults are positions in the word arrays. A location with none of these sections
        // reads as a function on the local host, without search, in any context, matched by test
        // point ID.
        tables.defaults[E_SECTION_RESOURCE_TYPE] = CLineDescription::E_RESOURCE_FUNCTION;
        tables.defaults[E_SECTION_SRC_FILE_LOCATION] = CLineDescription::ELocalHost;
        tables.defaults[E_SECTION_IS_SEARCH] = 0;
        tables.defaults[E_SECTION_SEARCH_CONTEXT] = CLineDescription::E_SEARCH_ANY;
        tables.defaults[E_SECTION_MATCH_TYPE] = CLineDescription::E_MATCH_TEST_POINT_ID;
        tables.enums[E_SECTION_RESOURCE_TYPE] = s_resourceTypes;
        tables.enums[E_SECTION_SRC_FILE_LOCATION] = s_fileLocations;
        tables.enums[E_SECTION_SEARCH_CONTEXT] = s_searchContexts;
        tables.enums[E_SECTION_MATCH_TYPE] = s_matchTypes;
    });
    return tables;
}

// classTables is static, so it may be called here before the base part of the object exists.
CTestLocation::CTestLocation(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestLocation::~CTestLocation() = default;

// Lets a caller that knows only the base type get a new record of this class. The contents of the
// current record are not carried over.
CTestBaseSPtr CTestLocation::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestLocation>(parent);
}

bool CTestLocation::isMerged() const
{
    return isSectionMergedInParent(CTestSpecification::E_SECTION_TEST_POINTS);
}

// An empty pointer passes through as empty, so optional sections need no check before the cast. A
// record of another class throws instead of giving an empty pointer.
CTestLocationSPtr CTestLocation::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestLocationSPtr();
    CTestLocationSPtr location = recordCast<CTestLocation>(testBase);
    if (!location)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestLocation.");
    return location;
}

// Empty text reads as 0, so a missing number and a written "0" look the same to the caller. The
// 64-bit value is checked before it is narrowed: "4294967297" would otherwise become 1.
int CTestLocation::getInt(int section)
{
    std::string text = getTagValue(section);
    if (text.empty())
        return 0;
    int64_t value = CUtil::a2l(text);
    // A number that does not fit an int would wrap into a different one.
    if (value < INT_MIN || value > INT_MAX)
        VELM_THROW(IllegalArgumentException, "Number does not fit an int: " + text);
    return static_cast<int>(value);
}

void CTestLocation::setInt(int section, int value)
{
    setTagValue(section, std::to_string(value));
}

// checkConst comes first, so that a record that must not change is refused before its text is
// touched.
void CTestLocation::setEnum(int section, int index)
{
    checkConst();
    setEnumTagValue(section, index);
}

CLineDescription::EResourceType CTestLocation::getResourceType()
{
    return static_cast<CLineDescription::EResourceType>(getEnumTagValue(E_SECTION_RESOURCE_TYPE));
}

void CTestLocation::setResourceType(CLineDescription::EResourceType type)
{
    setEnum(E_SECTION_RESOURCE_TYPE, type);
}

CLineDescription::EFileLocation CTestLocation::getSrcFileLocation()
{
    return static_cast<CLineDescription::EFileLocation>(
        getEnumTagValue(E_SECTION_SRC_FILE_LOCATION));
}

void CTestLocation::setSrcFileLocation(CLineDescription::EFileLocation location)
{
    setEnum(E_SECTION_SRC_FILE_LOCATION, location);
}

CLineDescription::ESearchContext CTestLocation::getSearchContext()
{
    return static_cast<CLineDescription::ESearchContext>(
        getEnumTagValue(E_SECTION_SEARCH_CONTEXT));
}

void CTestLocation::setSearchContext(CLineDescription::ESearchContext context)
{
    setEnum(E_SECTION_SEARCH_CONTEXT, context);
}

CLineDescription::EMatchingType CTestLocation::getMatchingType()
{
    return static_cast<CLineDescription::EMatchingType>(getEnumTagValue(E_SECTION_MATCH_TYPE));
}

void CTestLocation::setMatchingType(CLineDescription::EMatchingType type)
{
    setEnum(E_SECTION_MATCH_TYPE, type);
}

// Messages are joined into one string, and an empty string means that nothing was found. The
// numbers are converted on the way, so a range that does not fit an int throws here instead of
// being reported.
std::string CTestLocation::validate()
{
    std::string result;
    if (getLinesRange() > 0 && getSearchPattern().empty())
        result += "Warning: 'numLines' in test point location is defined, but pattern is empty. "
                  "'numLines' will be ignored.";
    // Matching by test point ID is the default, so setting only the search context to "code" is
    // enough to get this error.
    if (getSearchContext() == CLineDescription::E_SEARCH_CODE &&
        getMatchingType() == CLineDescription::E_MATCH_TEST_POINT_ID)
        result += "Error: If search context 'code' and matching type 'test-point id' are set, "
                  "test point will never be found, because test point ID can appear only in "
                  "comment.";
    return result;
}

// Makes a new object on every call from the current values. The number of steps and the runtime
// location are not part of it.
CLineDescriptionSPtr CTestLocation::getLineDescription()
{
    // Only an explicit E_TRUE turns the search on; any other state of the three-valued flag counts
    // as no search.
    return std::make_shared<CLineDescription>(
        getResourceType(), getResourceName(), getLine(), isSearch() == E_TRUE, getLinesRange(),
        getSearchContext(), getMatchingType(), getSearchPattern(), getLineOffset(),
        getSrcFileLocation());
}

} // namespace velm
