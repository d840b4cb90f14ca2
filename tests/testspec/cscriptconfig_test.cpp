// Script configuration: table, lists, time-out and the method names.
#include <gtest/gtest.h>

#include "testspec/cscriptconfig.h"
#include "testspec/ctoolsconfig.h"
#include "yaml/cyamlutil.h"
#include "testrecords.h"

using namespace velm;

namespace cscriptconfig_test {
namespace {
typedef CScriptConfig S;

TEST(CScriptConfigTest, SectionsAndConstants)
{
    // Pairs each section with its key in the file and its type. A renamed key would stop existing
    // configuration files from being read as before.
    struct {
        int id;
        const char *key;
        CTestObject::ETestObjType type;
    } const sections[] = {
        {S::E_SCRIPT_SECTION_WORKING_DIR, "workingDir", CTestObject::EYAMLScalar},
        {S::E_SCRIPT_SECTION_MODULES, "modules", CTestObject::EYAMLSeqence},
        {S::E_SCRIPT_SECTION_SYS_PATH, "sysPaths", CTestObject::EYAMLSeqence},
        {S::E_SCRIPT_SECTION_TIMEOUT, "timeout", CTestObject::EYAMLScalar},
        {S::E_SCRIPT_SECTION_EXTENSION_CLASS, "extensionClass", CTestObject::EYAMLScalar},
    };
    auto config = std::make_shared<CScriptConfig>(CTestBaseSPtr());
    for (const auto &s : sections) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(s.key, config->getTagName(s.id));
        EXPECT_EQ(s.type, config->getSectionType(s.id));
    }
    const struct {
        // A reference, so the table compares the constants themselves and makes no copies of them.
        const std::string &constant;
        const char *text;
    } names[] = {
        {S::EXT_METHOD_BEFORE_TESTS, "velm_beforeTest"},
        {S::EXT_METHOD_AFTER_REPORT_SAVE, "velm_afterReportSave"},
        {S::EXT_METHOD_GET_TEST_REPORT_CUSTOM_DATA, "velm_getTestReportCustomData"},
        {S::EXT_METHOD_CUSTOM_PREFIX, "velm_cmd_"},
        {S::EXT_METHOD_TABLE_PREFIX, "velm_table_"},
        {S::EXT_METHOD_TABLE_TYPE, "table"},
        {S::EXT_METHOD_TYPE, "customScriptMethod"},
    };
    for (const auto &n : names)
        EXPECT_EQ(n.text, n.constant);
}

TEST(CScriptConfigTest, ValuesRoundTrip)
{
    // The keys stand in the order in which toString() writes them. Otherwise the comparison after
    // parsing would fail even with equal values.
    const std::string text = "workingDir: scripts\nmodules: [a, b]\nsysPaths: [/opt/x]\ntimeout: 30\n"
                             "extensionClass: Ext\n";
    auto config = std::make_shared<CScriptConfig>(CTestBaseSPtr());
    CYAMLUtil::parseTestBase(text, config);
    EXPECT_EQ(text, config->toString());
    EXPECT_EQ("scripts", config->getWorkingDir());
    // Filled beforehand to show that getModules() replaces the contents of the vector and does not
    // append to them.
    StrVector modules{"stale"};
    config->getModules(modules);
    EXPECT_EQ((StrVector{"a", "b"}), modules);
    StrVector paths;
    config->getSysPaths(paths);
    EXPECT_EQ(StrVector{"/opt/x"}, paths);
    EXPECT_EQ(30, config->getTimeout());
    EXPECT_EQ("Ext", config->getExtensionClass());

    config->setModules(StrVector{"m1", "m2", "m3"});
    // An empty list removes the key from the text, and so does a time-out of 0 in the next line.
    // Reading the time-out without its key gives 0 again, so nothing is lost.
    config->setSysPaths(StrVector());
    config->setTimeout(0);
    config->setWorkingDir("w");
    config->setExtensionClass("Other");
    EXPECT_EQ("workingDir: w\nmodules: [m1, m2, m3]\nextensionClass: Other\n", config->toString());
    EXPECT_EQ(0, config->getTimeout());
    // A shorter list replaces the three modules completely, with no leftovers from the longer one.
    config->setModules(StrVector{"only"});
    config->getModules(modules);
    EXPECT_EQ(StrVector{"only"}, modules);
    // Negative values are neither refused nor clamped by the setter or the getter.
    config->setTimeout(-5);
    EXPECT_EQ(-5, config->getTimeout());
}

TEST(CScriptConfigTest, Failures)
{
    auto config = std::make_shared<CScriptConfig>(CTestBaseSPtr());
    // The number is larger than the greatest 32-bit int, 2147483647. Parsing accepts it because
    // the section holds plain text; the conversion happens in getTimeout(), and that is where it
    // fails.
    CYAMLUtil::parseTestBase("timeout: 3000000000\n", config);
    EXPECT_THROW(config->getTimeout(), IllegalArgumentException);
    // Text after the digits makes the whole value invalid; it is not read as 10. The message
    // repeats the text as it was set.
    config->setTagValue(S::E_SCRIPT_SECTION_TIMEOUT, "10s");
    testrec::SFailure failure = testrec::failureOf([&] { config->getTimeout(); });
    EXPECT_EQ("Integer expected: 10s", failure.message);

    // Null passes through the cast as null. Only an existing object of another class leads to the
    // exception.
    EXPECT_EQ(nullptr, CScriptConfig::cast(CTestBaseSPtr()));
    failure = testrec::failureOf([] { CScriptConfig::cast(std::make_shared<CToolsConfig>()); });
    EXPECT_EQ("Can not cast CTestBase to CScriptConfig.", failure.message);

    // From here on the setters throw while the getters keep working. The refused setModules() must
    // not leave a partly written list, so the modules read back empty.
    config->setConst(true);
    EXPECT_THROW(config->setModules(StrVector{"x"}), IllegalStateException);
    EXPECT_THROW(config->setTimeout(1), IllegalStateException);
    StrVector modules;
    config->getModules(modules);
    EXPECT_TRUE(modules.empty());
}

} // namespace
} // namespace cscriptconfig_test
