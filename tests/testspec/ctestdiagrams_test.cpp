// The diagrams section: its two records, their tables and enumeration
// texts, the configurations list and the output-name conversion on reading.
#include <gtest/gtest.h>

#include "mergingparent.h"
#include "testrecords.h"
#include "testspec/ctestdiagrams.h"
#include "yaml/cyamlutil.h"

using namespace velm;
using namespace velm::testrec;

namespace ctestdiagrams_test {
namespace {

// Two records are exercised here, the diagrams section and one entry of its list, with short
// aliases for reaching their section ids and enumerators. Tests either build a record with
// make_shared, to see its unset behaviour, or read one from YAML text through parse(), and then
// compare the getters with the text that toString() writes back. Getters that take a bool are
// called with true for reading and with false when the result is to be changed, and the creation
// test depends on that difference. Each test builds its own records, so their order does not
// matter.
typedef CTestDiagrams D;
typedef CTestDiagramConfig C;

// Fills an empty record from the text and hands it back. Parser exceptions pass through to the
// caller, which the check of a misspelled enumeration text relies on.
template <class Record>
std::shared_ptr<Record> parse(const std::string &text)
{
    auto record = std::make_shared<Record>();
    CYAMLUtil::parseTestBase(text, record);
    return record;
}

TEST(CTestDiagramsTest, SectionsKindsDefaultsAndEnumTexts)
{
    // One row per section of a configuration. An empty names list marks a section that is no
    // enumeration, for which getEnumValues is expected to throw rather than deliver an empty list.
    // The order of names matters, because the whole vector is compared.
    struct {
        int id;
        const char *key;
        CTestObject::ETestObjType type;
        int defaultValue;
        std::vector<std::string> names;
    } const sections[] = {
        {C::E_SECTION_DIAG_CFG_IS_ACTIVE, "isActive", CTestObject::EYAMLBool, 0, {}},
        {C::E_SECTION_DIAG_CFG_DIAG_TYPE, "diagramType", CTestObject::EYAMLEnum, 0,
         {"flowChart", "sequenceDiagram", "callGraph", "staticCallGraph", "flameGraph", "custom",
          "customAsync"}},
        {C::E_SECTION_DIAG_CFG_SCRIPT, "script", CTestObject::EYAMLScalar, 0, {}},
        {C::E_SECTION_DIAG_CFG_PARAMS, "params", CTestObject::EYAMLSeqence, 0, {}},
        {C::E_SECTION_DIAG_CFG_OUT_FILE_NAME, "outFile", CTestObject::EYAMLScalar, 0, {}},
        {C::E_SECTION_DIAG_CFG_IS_ADD_TO_REPORT, "isAddToReport", CTestObject::EYAMLBool, 0, {}},
        {C::E_SECTION_DIAG_CFG_VIEWER_TYPE, "viewer", CTestObject::EYAMLEnum, 0,
         {"multiPage", "singlePage", "externalApp", "none"}},
        {C::E_SECTION_DIAG_CFG_DATA_FORMAT, "dataFormat", CTestObject::EYAMLEnum, 0,
         {"byExtension", "bitmap", "SVG"}},
        {C::E_SECTION_DIAG_CFG_EXTERNAL_VIEWER, "externalViewer", CTestObject::EYAMLScalar, 0, {}},
    };
    auto config = std::make_shared<CTestDiagramConfig>();
    for (const auto &s : sections) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(s.key, config->getTagName(s.id));
        EXPECT_EQ(s.type, config->getSectionType(s.id));
        EXPECT_EQ(s.id, config->getSectionId(s.key));
        // params is a sequence and is not asked for a default, so the 0 in its row is a filler
        // that nothing compares.
        if (s.type != CTestObject::EYAMLSeqence) {
            EXPECT_EQ(s.defaultValue, config->getDefaultValue(s.id));
        }
        // Declared inside the loop so that each row starts with an empty vector and the comparison
        // does not depend on whether getEnumValues clears what it is given.
        StrVector names;
        if (s.names.empty()) {
            EXPECT_THROW(config->getEnumValues(s.id, names), IllegalArgumentException);
        } else {
            // The call delivers two results: it returns the first text and stores the full list.
            // For viewer it returns "multiPage" and the vector holds four texts.
            EXPECT_EQ(s.names[0], config->getEnumValues(s.id, names));
            EXPECT_EQ(s.names, names);
        }
    }
    IntVector ids;
    config->getSectionIds(ids);
    // Nine ids for the nine rows above. A section added to the record without a row here makes
    // this count fail.
    EXPECT_EQ(9u, ids.size());

    auto diagrams = std::make_shared<CTestDiagrams>();
    EXPECT_EQ("isActive", diagrams->getTagName(D::E_SECTION_DIAG_IS_ACTIVE));
    EXPECT_EQ(CTestObject::EYAMLBool, diagrams->getSectionType(D::E_SECTION_DIAG_IS_ACTIVE));
    EXPECT_EQ(0, diagrams->getDefaultValue(D::E_SECTION_DIAG_IS_ACTIVE));
    EXPECT_EQ("diagrams", diagrams->getTagName(D::E_SECTION_DIAG_CONFIGS));
    EXPECT_EQ(CTestObject::ETestBaseList, diagrams->getSectionType(D::E_SECTION_DIAG_CONFIGS));
    // The vector still holds the nine ids of the configuration, so it is emptied before it is used
    // for the other record.
    ids.clear();
    diagrams->getSectionIds(ids);
    EXPECT_EQ((IntVector{0, 1}), ids);
    // Both pointers are converted to the base type because a braced list in a range-based for
    // needs one common element type.
    for (const CTestBaseSPtr &record : {CTestBaseSPtr(diagrams), CTestBaseSPtr(config)}) {
        IntVector deprecated;
        record->getDeprecatedSectionIds(deprecated);
        EXPECT_TRUE(deprecated.empty());
    }
}

// An unset flag reads as E_DEFAULT, which keeps "not given" apart from an explicit false, while
// unset enumerations read as their first value and unset names as empty text.
TEST(CTestDiagramsTest, UnsetConfigurationReadsAsDefaults)
{
    auto config = std::make_shared<CTestDiagramConfig>();
    EXPECT_EQ(E_DEFAULT, config->isActive());
    EXPECT_EQ(C::EFlowChart, config->getDiagramType());
    EXPECT_EQ("", config->getScriptName());
    EXPECT_EQ(0, config->getParameters(true)->size());
    EXPECT_EQ("", config->getOutputFileName());
    EXPECT_EQ(E_DEFAULT, config->isAddToReport());
    EXPECT_EQ(C::EMultipage, config->getViewerType());
    EXPECT_EQ(C::EByExtension, config->getViewFormat());
    EXPECT_EQ("", config->getExternalViewerName());
    // Checked after the getters on purpose: the record must still be empty, so none of the reads,
    // getParameters(true) included, may have stored a section.
    EXPECT_TRUE(config->isEmpty());
    EXPECT_EQ("{}\n", config->toString());
}

TEST(CTestDiagramsTest, EnumTextsReadAsTheirValues)
{
    // The text is a whole document and serves twice, as input and as the expected output, so it
    // needs its closing line break. The section selects which getter is compared with the value.
    struct {
        const char *text;
        int section;
        int value;
    } const cases[] = {
        {"diagramType: flowChart\n", C::E_SECTION_DIAG_CFG_DIAG_TYPE, C::EFlowChart},
        {"diagramType: sequenceDiagram\n", C::E_SECTION_DIAG_CFG_DIAG_TYPE, C::ESequenceDiagram},
        {"diagramType: callGraph\n", C::E_SECTION_DIAG_CFG_DIAG_TYPE, C::ERuntimeCallGraph},
        {"diagramType: staticCallGraph\n", C::E_SECTION_DIAG_CFG_DIAG_TYPE, C::EStaticCallGraph},
        {"diagramType: flameGraph\n", C::E_SECTION_DIAG_CFG_DIAG_TYPE, C::EFlameGraph},
        {"diagramType: custom\n", C::E_SECTION_DIAG_CFG_DIAG_TYPE, C::ECustom},
        {"diagramType: customAsync\n", C::E_SECTION_DIAG_CFG_DIAG_TYPE, C::ECustomAsync},
        {"viewer: multiPage\n", C::E_SECTION_DIAG_CFG_VIEWER_TYPE, C::EMultipage},
        {"viewer: singlePage\n", C::E_SECTION_DIAG_CFG_VIEWER_TYPE, C::ESinglePage},
        {"viewer: externalApp\n", C::E_SECTION_DIAG_CFG_VIEWER_TYPE, C::EExternal},
        {"viewer: none\n", C::E_SECTION_DIAG_CFG_VIEWER_TYPE, C::ENone},
        {"dataFormat: byExtension\n", C::E_SECTION_DIAG_CFG_DATA_FORMAT, C::EByExtension},
        {"dataFormat: bitmap\n", C::E_SECTION_DIAG_CFG_DATA_FORMAT, C::EBitmap},
        {"dataFormat: SVG\n", C::E_SECTION_DIAG_CFG_DATA_FORMAT, C::ESVG},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        auto config = parse<CTestDiagramConfig>(c.text);
        // The three getters return different enumeration types, so each result is converted to int
        // to give the conditional one type. The last branch takes every section that is not one of
        // the first two; a row for a further enumeration needs its own branch.
        int value = c.section == C::E_SECTION_DIAG_CFG_DIAG_TYPE ? int(config->getDiagramType())
                    : c.section == C::E_SECTION_DIAG_CFG_VIEWER_TYPE ? int(config->getViewerType())
                                                                      : int(config->getViewFormat());
        EXPECT_EQ(c.value, value);
        EXPECT_EQ(c.text, config->toString());
    }
    // Enumeration texts are case sensitive: "multipage" differs from the accepted "multiPage" in
    // one letter and is rejected while reading.
    SFailure bad = failureOf([] { parse<CTestDiagramConfig>("viewer: multipage\n"); });
    EXPECT_EQ("ParserException", bad.kind);
}

TEST(CTestDiagramsTest, SectionRoundTripWithConfigurations)
{
    // The first entry sets all nine sections in table order, the second just one, so the round
    // trip covers a full and a sparse configuration as well as an end-of-line comment.
    const std::string text = "isActive: true\ndiagrams:\n"
                             "- isActive: true\n  diagramType: custom\n  script: draw.py\n"
                             "  params:\n  - -v\n  - --size=3\n  outFile: out/${_testId}.svg  # per test\n"
                             "  isAddToReport: true\n  viewer: externalApp\n  dataFormat: SVG\n"
                             "  externalViewer: inkscape\n"
                             "- diagramType: flameGraph\n";
    auto diagrams = parse<CTestDiagrams>(text);
    EXPECT_EQ(text, diagrams->toString());
    EXPECT_EQ(E_TRUE, diagrams->isActive());
    CTestBaseListSPtr configs = diagrams->getConfigurations(true);
    // An assertion that ends the test, because the entries 0 and 1 are fetched below and must
    // exist.
    ASSERT_EQ(2, configs->size());
    CTestDiagramConfigSPtr first = CTestDiagramConfig::cast(configs->get(0));
    EXPECT_EQ(diagrams, first->getParent());
    EXPECT_EQ(E_TRUE, first->isActive());
    EXPECT_EQ(C::ECustom, first->getDiagramType());
    EXPECT_EQ("draw.py", first->getScriptName());
    StrVector params;
    first->getParameters(true)->getStrVector(params);
    EXPECT_EQ((StrVector{"-v", "--size=3"}), params);
    // The comment behind the value is not part of the name, although toString() above still wrote
    // it. The variable is already in its new spelling and stays as it is.
    EXPECT_EQ("out/${_testId}.svg", first->getOutputFileName());
    EXPECT_EQ(E_TRUE, first->isAddToReport());
    EXPECT_EQ(C::EExternal, first->getViewerType());
    EXPECT_EQ(C::ESVG, first->getViewFormat());
    EXPECT_EQ("inkscape", first->getExternalViewerName());
    EXPECT_EQ(C::EFlameGraph, CTestDiagramConfig::cast(configs->get(1))->getDiagramType());
    // The copy is compared by content, so nested configurations have to be copied along with the
    // section.
    EXPECT_TRUE(diagrams->equalsData(CTestBase::cast(diagrams->copy())));
}

TEST(CTestDiagramsTest, OldTestIdVariableInOutputNameIsConverted)
{
    // The second row shows that each occurrence is replaced: "d/${_testID}-${_testID}.svg" changes
    // twice and keeps the text between. The fourth shows that the whole variable name has to
    // match, since "${_testIDs}" merely begins like the old one and is left alone.
    struct {
        const char *outFile;
        const char *converted;
    } const cases[] = {
        {"${_testID}.png", "${_testId}.png"},
        {"d/${_testID}-${_testID}.svg", "d/${_testId}-${_testId}.svg"},
        {"${_testId}.png", "${_testId}.png"},
        {"${_testIDs}.png", "${_testIDs}.png"},
        {"plain.png", "plain.png"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.outFile);
        auto config = parse<CTestDiagramConfig>(std::string("outFile: ") + c.outFile + "  # keep\n");
        EXPECT_EQ(c.converted, config->getOutputFileName());
        // Replacing the value must not disturb what surrounds it, so the two spaces and the
        // comment behind it are expected back unchanged.
        EXPECT_EQ(std::string("outFile: ") + c.converted + "  # keep\n", config->toString());
    }
    // Without an output name nothing is stored.
    auto config = parse<CTestDiagramConfig>("script: s.py\n");
    EXPECT_FALSE(config->isSectionSet(C::E_SECTION_DIAG_CFG_OUT_FILE_NAME));
}

TEST(CTestDiagramsTest, ConfigurationsListAndParametersCreatedOnlyForWriting)
{
    auto diagrams = std::make_shared<CTestDiagrams>();
    // Reading an unset list yields an empty stand-alone one. The section stays unset, and a second
    // call returns a different object, so nothing put into such a list would reach the record.
    CTestBaseListSPtr constList = diagrams->getConfigurations(true);
    EXPECT_TRUE(constList->isEmpty());
    EXPECT_FALSE(diagrams->isSectionSet(D::E_SECTION_DIAG_CONFIGS));
    EXPECT_NE(constList, diagrams->getConfigurations(true));

    // Asking with false creates the list and stores it in the record. From here on a read returns
    // that same object.
    CTestBaseListSPtr list = diagrams->getConfigurations(false);
    EXPECT_TRUE(diagrams->isSectionSet(D::E_SECTION_DIAG_CONFIGS));
    EXPECT_EQ(list, diagrams->getConfigurations(true));
    // createTestBase builds an entry and sets its parent but leaves the list alone; the add below
    // is what puts the entry in.
    CTestBaseSPtr config = diagrams->createTestBase(D::E_SECTION_DIAG_CONFIGS, 3);
    EXPECT_EQ(diagrams, config->getParent());
    list->add(-1, config);
    // Parameters read from an entry without any are read-only. Adding to them throws, which keeps
    // a caller from losing a value in a sequence that belongs to no record.
    CSequenceAdapterSPtr constParams = CTestDiagramConfig::cast(config)->getParameters(true);
    EXPECT_EQ("IllegalStateException", failureOf([&] { constParams->add(-1, "lost"); }).kind);
    CTestDiagramConfig::cast(config)->getParameters(false)->add(-1, "-x");
    EXPECT_EQ("diagrams:\n- params:\n  - -x\n", diagrams->toString());
}

TEST(CTestDiagramsTest, CastsAndCreationFailures)
{
    // Data lists the details attached to the exception as "key=value" texts, here the number of
    // the section that can not be created. The name is used for the trace alone.
    struct {
        const char *name;
        std::function<void()> action;
        const char *kind;
        const char *message;
        std::vector<std::string> data;
    } const cases[] = {
        {"diagrams cast", [] { CTestDiagrams::cast(std::make_shared<CTestDiagramConfig>()); },
         "IllegalArgumentException", "Can not cast CTestBase to CTestDiagrams.", {}},
        {"config cast", [] { CTestDiagramConfig::cast(std::make_shared<CTestDiagrams>()); },
         "IllegalArgumentException", "Can not cast CTestBase to CTestDiagramConfig.", {}},
        {"diagrams bool section",
         [] { std::make_shared<CTestDiagrams>()->createTestBase(D::E_SECTION_DIAG_IS_ACTIVE, 0); },
         "IllegalStateException", "Can not create section in CTestDiagrams!", {"section=0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SFailure failure = failureOf(c.action);
        EXPECT_EQ(c.kind, failure.kind);
        EXPECT_EQ(c.message, failure.message);
        EXPECT_EQ(c.data, failure.data);
    }
    // Casting a null pointer yields null instead of an exception, unlike casting a record of the
    // wrong type.
    EXPECT_FALSE(CTestDiagrams::cast(CTestBaseSPtr()));
    EXPECT_FALSE(CTestDiagramConfig::cast(CTestBaseSPtr()));
    auto parent = std::make_shared<CTestDiagrams>();
    // The argument of createInstance becomes the parent of the new record. The object it is called
    // on just decides the type.
    EXPECT_EQ(parent, CTestDiagrams::cast(parent->createInstance(parent))->getParent());
    auto config = std::make_shared<CTestDiagramConfig>();
    EXPECT_EQ(parent, CTestDiagramConfig::cast(config->createInstance(parent))->getParent());
}

TEST(CTestDiagramsTest, MergedAsTheDiagramsOfTheSpecification)
{
    // The first and third rows have the same merged set and differ in isSpecification, so the kind
    // of parent alone turns the result. The second keeps the kind and changes the set.
    struct {
        const char *name;
        std::set<int> merged;
        bool isSpecification;
        bool expected;
    } const cases[] = {
        {"diagrams taken from the base", {30}, true, true},
        {"other sections taken", {20, 29}, true, false},
        {"parent not a specification", {30}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto spec = std::make_shared<CMergingParent>(c.merged, c.isSpecification);
        auto diagrams = std::make_shared<CTestDiagrams>(spec);
        EXPECT_EQ(c.expected, diagrams->isMerged());
        EXPECT_EQ(c.expected, std::make_shared<CTestDiagramConfig>(spec)->isMerged());
        // A configuration in the list belongs to the diagrams record.
        CTestBaseSPtr config = diagrams->createTestBase(D::E_SECTION_DIAG_CONFIGS, 0);
        // Expected even in the first row, where the diagrams record itself counts as merged: an
        // entry does not take over the answer of the record that holds it.
        EXPECT_FALSE(config->isMerged());
    }
    // Without a parent there is nothing to be merged from, and the question must be answered
    // without failing.
    EXPECT_FALSE(std::make_shared<CTestDiagrams>()->isMerged());
}

} // namespace
} // namespace ctestdiagrams_test
