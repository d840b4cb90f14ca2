// The trace part of the analyzer settings.
#include <gtest/gtest.h>

#include "testrecords.h"
#include "testspec/ctestanalyzertrace.h"
#include "yaml/cyamlutil.h"

using namespace velm;
using namespace velm::testrec;

namespace {

typedef CTestAnalyzerTrace T;

CTestAnalyzerTraceSPtr parseTrace(const std::string &text)
{
    auto trace = std::make_shared<T>(CTestBaseSPtr());
    // The record starts as a root, with a null parent, and parseTestBase fills it in place, so the
    // pointer returned is the one passed in.
    CYAMLUtil::parseTestBase(text, trace);
    return trace;
}

TEST(AnalyzerTrace, KeysKindsDefaultsAndEnumTexts)
{
    struct SCase {
        int id;
        const char *key;
        CTestObject::ETestObjType type;
        // A negative number means that no default is compared: the loop calls getDefaultValue just
        // for 0 and above, so exportFile with -1 is checked for key and kind alone.
        int defaultValue;
    };
    const SCase cases[] = {{T::E_SECTION_IS_ACTIVE, "isActive", CTestObject::EYAMLBool, 0},
                           {T::E_SECTION_EXPORT_FORMAT, "exportFormat", CTestObject::EYAMLEnum, 3},
                           {T::E_SECTION_EXPORT_FILE, "exportFile", CTestObject::EYAMLScalar, -1}};
    auto trace = std::make_shared<T>(CTestBaseSPtr());
    IntVector ids;
    trace->getSectionIds(ids);
    ASSERT_EQ(3u, ids.size());
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.key, trace->getTagName(c.id));
        EXPECT_EQ(c.type, trace->getSectionType(c.id));
        if (c.defaultValue >= 0) {
            EXPECT_EQ(c.defaultValue, trace->getDefaultValue(c.id));
        }
    }
    StrVector texts;
    trace->getEnumValues(T::E_SECTION_EXPORT_FORMAT, texts);
    // The position in this list is the number of the enum value, so the default 3 in the table
    // above stands for "XML"; reordering the texts would change what the default reads as.
    EXPECT_EQ((StrVector{"Text", "CSV", "Binary", "XML"}), texts);
}

TEST(AnalyzerTrace, UnsetReadsAndEnumTextsInYaml)
{
    auto trace = parseTrace("isActive: true\n");
    EXPECT_EQ(E_TRUE, trace->isActive());
    EXPECT_EQ(T::EX_TrcAsXML, trace->getExportFormat());
    EXPECT_EQ("", trace->getExportFileName());
    // A section that is not set reads as E_DEFAULT and is not turned into the table's default of
    // 0.
    EXPECT_EQ(E_DEFAULT, std::make_shared<T>(CTestBaseSPtr())->isActive());

    trace->setExportFormat(T::EX_TrcAsBinary);
    trace->setExportFileName("trace.bin");
    const std::string text = "isActive: true\nexportFormat: Binary\nexportFile: trace.bin\n";
    EXPECT_EQ(text, trace->toString());
    auto back = parseTrace("exportFormat: CSV  # short\n");
    EXPECT_EQ(T::EX_TrcAsCSV, back->getExportFormat());
    EXPECT_EQ("exportFormat: CSV  # short\n", back->toString());
    EXPECT_EQ(text, parseTrace(text)->toString());
}

TEST(AnalyzerTrace, SettersAndCastRefuse)
{
    auto trace = std::make_shared<T>(CTestBaseSPtr());
    // The four texts have the numbers 0 to 3, so 4 is the first one past the end, and the refused
    // call must leave the section unset.
    SFailure range = failureOf([&] { trace->setExportFormat(static_cast<T::ETraceExportFormat>(4)); });
    EXPECT_EQ("IllegalArgumentException", range.kind);
    EXPECT_FALSE(trace->isSectionSet(T::E_SECTION_EXPORT_FORMAT));

    trace->setConst(true);
    EXPECT_EQ("IllegalStateException", failureOf([&] { trace->setExportFormat(T::EX_TrcAsText); }).kind);
    EXPECT_EQ(T::EX_TrcAsXML, trace->getExportFormat());

    SFailure cast = failureOf([] { T::cast(std::make_shared<CRecord>()); });
    EXPECT_EQ("IllegalArgumentException", cast.kind);
    EXPECT_EQ("Can not cast CTestBase to CTestAnalyzerTrace.", cast.message);
    // A null pointer casts to null without a failure; it is the non-null record of another class
    // that is refused.
    EXPECT_FALSE(T::cast(CTestBaseSPtr()));
}

} // namespace
