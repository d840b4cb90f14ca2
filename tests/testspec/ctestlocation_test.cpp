// Test-point locations: table, enum texts, numbers, checks and the line
// description built from them.
#include <gtest/gtest.h>

#include "core/iexception.h"
#include "testspec/ctestlocation.h"
#include "yaml/cyamlutil.h"

using namespace velm;

namespace ctestlocation_test {
namespace {
// L supplies the section ids and D the enum values, which a location shares with the line
// description it builds.
typedef CTestLocation L;
typedef CLineDescription D;

// One expected row of the section table. enumTexts holds the texts in enum order, each followed by
// a space, so a changed order fails as well as a changed word. The default is a position in that
// list: 2 for matchType is the third text, testPointId.
struct SLocationSection {
    int id;
    const char *key;
    CTestObject::ETestObjType type;
    int defaultValue; // -1: no default
    const char *enumTexts;
};

const SLocationSection LOCATION_SECTIONS[] = {
    {L::E_SECTION_RESOURCE_TYPE, "resourceType", CTestObject::EYAMLEnum, 0,
     "function file address "},
    {L::E_SECTION_RESOURCE_NAME, "resourceName", CTestObject::EYAMLScalar, -1, ""},
    {L::E_SECTION_SRC_FILE_LOCATION, "srcFileLocation", CTestObject::EYAMLEnum, 0,
     "localHost corvaneHost "},
    {L::E_SECTION_LINE, "line", CTestObject::EYAMLScalar, -1, ""},
    {L::E_SECTION_IS_SEARCH, "isSearch", CTestObject::EYAMLBool, 0, ""},
    {L::E_SECTION_LINES_RANGE, "linesRange", CTestObject::EYAMLScalar, -1, ""},
    {L::E_SECTION_SEARCH_CONTEXT, "searchContext", CTestObject::EYAMLEnum, 0, "any code comment "},
    {L::E_SECTION_MATCH_TYPE, "matchType", CTestObject::EYAMLEnum, 2, "plain regEx testPointId "},
    {L::E_SECTION_PATTERN, "pattern", CTestObject::EYAMLScalar, -1, ""},
    {L::E_SECTION_LINE_OFFSET, "lineOffset", CTestObject::EYAMLScalar, -1, ""},
    {L::E_SECTION_NUM_STEPS, "numSteps", CTestObject::EYAMLScalar, -1, ""},
};

TEST(CTestLocationTest, SectionsDefaultsAndEnumTexts)
{
    auto location = std::make_shared<CTestLocation>();
    IntVector ids;
    location->getSectionIds(ids);
    // The loop below checks only the sections it has rows for. This count is what fails when a
    // section is added to the class without a row here.
    EXPECT_EQ(11, static_cast<int>(ids.size()));
    for (const SLocationSection &s : LOCATION_SECTIONS) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(s.key, location->getTagName(s.id));
        EXPECT_EQ(s.type, location->getSectionType(s.id));
        // Rows with -1 leave the default unchecked; they do not assert that there is none.
        if (s.defaultValue >= 0) {
            EXPECT_EQ(s.defaultValue, location->getDefaultValue(s.id));
        }
        if (s.type == CTestObject::EYAMLEnum) {
            StrVector names;
            location->getEnumValues(s.id, names);
            std::string joined;
            for (const std::string &n : names)
                joined += n + " ";
            EXPECT_EQ(s.enumTexts, joined);
        }
    }
}

TEST(CTestLocationTest, FreshLocationReadsDefaults)
{
    // Nothing is set here, so each getter has to fall back to its default, and reading must not
    // store anything: the record still counts as empty afterwards.
    auto location = std::make_shared<CTestLocation>();
    EXPECT_EQ(D::E_RESOURCE_FUNCTION, location->getResourceType());
    EXPECT_EQ(D::ELocalHost, location->getSrcFileLocation());
    EXPECT_EQ(D::E_SEARCH_ANY, location->getSearchContext());
    EXPECT_EQ(D::E_MATCH_TEST_POINT_ID, location->getMatchingType());
    EXPECT_EQ(0, location->getLinesRange());
    EXPECT_EQ(0, location->getLine());
    EXPECT_EQ(E_DEFAULT, location->isSearch());
    // An empty string means no findings. The default matching by test point id is accepted here
    // because the default search context is "any", not "code".
    EXPECT_EQ("", location->validate());
    EXPECT_TRUE(location->isEmpty());

    CLineDescriptionSPtr line = location->getLineDescription();
    EXPECT_EQ(D::E_RESOURCE_FUNCTION, line->getResourceType());
    EXPECT_EQ("", line->getResourceName());
    EXPECT_EQ(0, line->getLine());
    // The location keeps three states for isSearch, but the line description has only a bool, so
    // E_DEFAULT arrives there as false.
    EXPECT_FALSE(line->isSearch());
    EXPECT_EQ(D::E_MATCH_TEST_POINT_ID, line->getMatchingType());
}

TEST(CTestLocationTest, YamlRoundTripAndLineDescription)
{
    // The text names all eleven sections in the order toString writes them, so it can be compared
    // unchanged after the round trip. The doubled backslash is C++ escaping: the pattern itself is
    // tp_\d+, and YAML keeps a backslash in a plain scalar as it is.
    const std::string text = "resourceType: file\nresourceName: main.c\nsrcFileLocation: "
                             "corvaneHost\nline: 12\nisSearch: true\nlinesRange: 4\n"
                             "searchContext: comment\nmatchType: regEx\npattern: tp_\\d+\n"
                             "lineOffset: -2\nnumSteps: 3\n";
    auto location = std::make_shared<CTestLocation>();
    CYAMLUtil::parseTestBase(text, location);
    EXPECT_EQ(text, location->toString());
    EXPECT_EQ(D::ECorvaneHost, location->getSrcFileLocation());
    EXPECT_EQ(D::E_MATCH_REG_EX, location->getMatchingType());
    EXPECT_EQ(3, location->getNumSteps());

    CLineDescriptionSPtr line = location->getLineDescription();
    EXPECT_EQ(D::E_RESOURCE_FILE, line->getResourceType());
    EXPECT_EQ("main.c", line->getResourceName());
    EXPECT_EQ(12, line->getLine());
    EXPECT_TRUE(line->isSearch());
    EXPECT_EQ(4, line->getLinesRange());
    EXPECT_EQ(D::E_SEARCH_COMMENT, line->getSearchContext());
    EXPECT_EQ(D::E_MATCH_REG_EX, line->getMatchingType());
    EXPECT_EQ("tp_\\d+", line->getSearchPattern());
    // The offset may be negative, so the sign has to survive both the parsing and the hand-over to
    // the line description.
    EXPECT_EQ(-2, line->getLineOffset());
    EXPECT_EQ(D::ECorvaneHost, line->getFileLocation());

    // The runtime location is neither written nor copied.
    location->setRuntimeLocation("main.c:14");
    EXPECT_EQ(text, location->toString());
    // copy returns a more general type, so two casts are needed to get back to the location, first
    // to the test base and then to its own class.
    EXPECT_EQ("", CTestLocation::cast(CTestBase::cast(location->copy()))->getRuntimeLocation());
}

TEST(CTestLocationTest, SettersWriteTextsAndRefuseAConstRecord)
{
    auto location = std::make_shared<CTestLocation>();
    // The calls are not in section order, yet the text is: searchContext is set second and written
    // fifth. An explicit E_FALSE is written as "isSearch: false", while an unset flag leaves no
    // key.
    location->setResourceType(D::E_RESOURCE_ADDRESS);
    location->setSearchContext(D::E_SEARCH_CODE);
    location->setMatchingType(D::E_MATCH_PLAIN);
    location->setSrcFileLocation(D::ECorvaneHost);
    location->setLine(7);
    location->setSearch(E_FALSE);
    EXPECT_EQ("resourceType: address\nsrcFileLocation: corvaneHost\nline: 7\nisSearch: false\n"
              "searchContext: code\nmatchType: plain\n",
              location->toString());

    location->setConst(true);
    // The enum values and the line differ from those stored above, so a setter that wrote first
    // and threw afterwards would change the record. The two reads after the loop check this for
    // the resource type and the matching type.
    const std::function<void()> setters[] = {
        [&] { location->setResourceType(D::E_RESOURCE_FILE); },
        [&] { location->setSrcFileLocation(D::ELocalHost); },
        [&] { location->setSearchContext(D::E_SEARCH_ANY); },
        [&] { location->setMatchingType(D::E_MATCH_REG_EX); },
        [&] { location->setLine(1); },
        [&] { location->setResourceName("f"); },
    };
    for (const auto &setter : setters)
        EXPECT_THROW(setter(), IException);
    EXPECT_EQ(D::E_RESOURCE_ADDRESS, location->getResourceType());
    EXPECT_EQ(D::E_MATCH_PLAIN, location->getMatchingType());
}

TEST(CTestLocationTest, ValidateWarnings)
{
    const std::string numLines = "Warning: 'numLines' in test point location is defined, but "
                                 "pattern is empty. 'numLines' will be ignored.";
    const std::string neverFound =
        "Error: If search context 'code' and matching type 'test-point id' are set, test point "
        "will never be found, because test point ID can appear only in comment.";
    // In the third row matchType is not in the text; its default testPointId is enough to raise
    // the error, and the fourth row shows that "plain" clears it. When both findings apply, as in
    // the last row, their texts are joined without a separator, the one about the line range
    // first.
    struct {
        const char *yaml;
        std::string expected;
    } const cases[] = {
        {"linesRange: 5\n", numLines},
        {"linesRange: 5\npattern: x\n", ""},
        {"searchContext: code\n", neverFound},
        {"searchContext: code\nmatchType: plain\n", ""},
        {"linesRange: 5\nsearchContext: code\n", numLines + neverFound},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.yaml);
        auto location = std::make_shared<CTestLocation>();
        CYAMLUtil::parseTestBase(c.yaml, location);
        EXPECT_EQ(c.expected, location->validate());
    }
}

TEST(CTestLocationTest, CastAndNumbers)
{
    EXPECT_FALSE(CTestLocation::cast(CTestBaseSPtr()));
    try {
        // The result is dropped on purpose, as only the absence of an exception counts.
        // createInstance with a null parent must still produce a record of this class.
        CTestLocation::cast(std::make_shared<CTestLocation>()->createInstance(CTestBaseSPtr()));
    } catch (const IException &) {
        ADD_FAILURE() << "own class refused";
    }
    auto location = std::make_shared<CTestLocation>();
    // setTagValue takes the text without checking that it is a number. The check comes when
    // getLine converts it, so bad input shows up at the first read.
    location->setTagValue(L::E_SECTION_LINE, "abc");
    EXPECT_THROW(location->getLine(), IException);
    // This is 2^32 + 1. Cut down to 32 bits it would become 1, a believable line number, so the
    // getter has to refuse it instead of truncating.
    location->setTagValue(L::E_SECTION_LINE, "4294967297");
    EXPECT_THROW(location->getLine(), IException);
    // The location has no parent here, so there is nothing it could have been merged from.
    EXPECT_FALSE(location->isMerged());
}

} // namespace
} // namespace ctestlocation_test
