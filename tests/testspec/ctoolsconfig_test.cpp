// Tools configuration: table, accessors and YAML form.
#include <gtest/gtest.h>

#include "testspec/cstackusageconfig.h"
#include "testspec/ctoolsconfig.h"
#include "yaml/cyamlutil.h"
#include "testrecords.h"

using namespace velm;

namespace ctoolsconfig_test {
namespace {
// Takes the tools configuration from its section table through loading, changing and writing to
// casting and locking. The first test looks at an untouched object; the second carries one object
// through all steps, so their order matters.
typedef CToolsConfig T;

TEST(CToolsConfigTest, SectionsAndDefaults)
{
    struct {
        int id;
        const char *key;
        CTestObject::ETestObjType type;
    } const sections[] = {
        {T::E_SECTION_IS_AUTO_SET_ANALYZER_FNAME, "isAutoSetAnalyzerFName", CTestObject::EYAMLBool},
        {T::E_SECTION_ANALYZER_FNAME, "analyzerFName", CTestObject::EYAMLScalar},
        {T::E_SECTION_IS_SET_TEST_ID_ON_PASTE, "isSetTestIdOnPaste", CTestObject::EYAMLBool},
    };
    auto config = std::make_shared<CToolsConfig>();
    for (const auto &s : sections) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(s.key, config->getTagName(s.id));
        EXPECT_EQ(s.type, config->getSectionType(s.id));
        EXPECT_EQ(0, config->getDefaultValue(s.id));
    }
    // The default constructor leaves the object without a parent, and the getters on unset
    // sections fall back to false or empty text.
    EXPECT_EQ(nullptr, config->getParent());
    EXPECT_FALSE(config->isAutoSetAnalyzerFName());
    EXPECT_FALSE(config->isSetTestIdOnPaste());
    EXPECT_EQ("", config->getAnalyzerFName());
}

TEST(CToolsConfigTest, ReadWriteAndCast)
{
    auto config = std::make_shared<CToolsConfig>();
    CYAMLUtil::parseTestBase("isAutoSetAnalyzerFName: true\nanalyzerFName: a.trd\nisSetTestIdOnPaste: true\n",
                             config);
    EXPECT_TRUE(config->isAutoSetAnalyzerFName());
    EXPECT_EQ("a.trd", config->getAnalyzerFName());
    EXPECT_TRUE(config->isSetTestIdOnPaste());
    // Changed values stay at their place in the output, and the paste flag, not set again, keeps
    // its loaded value.
    config->setAutoSetAnalyzerFName(E_FALSE);
    config->setAnalyzerFName("b.trd");
    EXPECT_EQ("isAutoSetAnalyzerFName: false\nanalyzerFName: b.trd\nisSetTestIdOnPaste: true\n", config->toString());

    EXPECT_EQ(nullptr, CToolsConfig::cast(CTestBaseSPtr()));
    testrec::SFailure failure = testrec::failureOf([] { CToolsConfig::cast(std::make_shared<CStackUsageConfig>()); });
    EXPECT_EQ("IllegalArgumentException", failure.kind);
    EXPECT_EQ("Can not cast CTestBase to CToolsConfig.", failure.message);
    // The new object takes config as its parent but none of its three values.
    CTestBaseSPtr made = config->createInstance(config);
    EXPECT_EQ(config, CToolsConfig::cast(made)->getParent());
    EXPECT_TRUE(made->isEmpty());

    // Locking comes last, because setters throw from here on.
    config->setConst(true);
    EXPECT_THROW(config->setAnalyzerFName("c"), IllegalStateException);
}

} // namespace
} // namespace ctoolsconfig_test
