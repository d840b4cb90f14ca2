// Target initialisation before each test case: table and accessors.
#include <gtest/gtest.h>

#include "testspec/ctestcasetargetinitconfig.h"
#include "testspec/ctoolsconfig.h"
#include "yaml/cyamlutil.h"
#include "testrecords.h"

using namespace velm;

namespace ctestcasetargetinitconfig_test {
namespace {
// Checks the four settings that apply when a test case is initialised: their YAML keys, section
// types and defaults, then reading, changing and writing them. Text is parsed into a config
// object, the getters and setters work on that object, and toString shows which values are really
// stored. Casting and the const state are checked last.
typedef CTestCaseTargetInitConfig T;

TEST(CTestCaseTargetInitConfigTest, SectionsAndDefaults)
{
    struct {
        int id;
        const char *key;
        CTestObject::ETestObjType type;
    } const sections[] = {
        {T::E_TEST_CASE_SECTION_IS_DL_ON_TC_INIT, "downloadOnTCInit", CTestObject::EYAMLBool},
        {T::E_TEST_CASE_SECTION_IS_RESET_ON_TC_INIT, "resetOnTCInit", CTestObject::EYAMLBool},
        {T::E_TEST_CASE_SECTION_IS_RUN_ON_TC_INIT, "runOnTCInit", CTestObject::EYAMLBool},
        {T::E_TEST_CASE_SECTION_STOP_FUNC_ON_TC_INIT, "stopFunctionOnTCInit", CTestObject::EYAMLScalar},
    };
    auto config = std::make_shared<CTestCaseTargetInitConfig>(CTestBaseSPtr());
    for (const auto &s : sections) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(s.key, config->getTagName(s.id));
        EXPECT_EQ(s.type, config->getSectionType(s.id));
        EXPECT_EQ(0, config->getDefaultValue(s.id));
    }
    // Empty YAML stores nothing, so the getters answer false or "". isEmpty is asked after them,
    // which also shows that reading a missing value does not store its default.
    CYAMLUtil::parseTestBase("{}", config);
    EXPECT_FALSE(config->isDownloadOnTCInit());
    EXPECT_FALSE(config->isResetOnTCInit());
    EXPECT_FALSE(config->isRunOnTCInit());
    EXPECT_EQ("", config->getStopFunctionOnTCInit());
    EXPECT_TRUE(config->isEmpty());
}

TEST(CTestCaseTargetInitConfigTest, FlagsAndStopFunction)
{
    auto config = std::make_shared<CTestCaseTargetInitConfig>(CTestBaseSPtr());
    CYAMLUtil::parseTestBase("downloadOnTCInit: true\nresetOnTCInit: false\nrunOnTCInit: true\n"
                             "stopFunctionOnTCInit: main\n",
                             config);
    EXPECT_TRUE(config->isDownloadOnTCInit());
    EXPECT_FALSE(config->isResetOnTCInit());
    EXPECT_TRUE(config->isRunOnTCInit());
    EXPECT_EQ("main", config->getStopFunctionOnTCInit());
    // E_DEFAULT removes the entry, so runOnTCInit is missing from the text below, while E_FALSE
    // writes an explicit "false". The getter returns false in both cases.
    config->setRunOnTCInit(E_DEFAULT);
    config->setResetOnTCInit(E_TRUE);
    config->setDownloadOnTCInit(E_FALSE);
    config->setStopFunctionOnTCInit("init");
    EXPECT_FALSE(config->isRunOnTCInit());
    EXPECT_EQ("downloadOnTCInit: false\nresetOnTCInit: true\nstopFunctionOnTCInit: init\n", config->toString());

    // A null pointer casts to null without a failure; only an object of another class throws.
    EXPECT_EQ(nullptr, CTestCaseTargetInitConfig::cast(CTestBaseSPtr()));
    testrec::SFailure failure =
        testrec::failureOf([] { CTestCaseTargetInitConfig::cast(std::make_shared<CToolsConfig>()); });
    EXPECT_EQ("Can not cast CTestBase to CTestCaseTargetInitConfig.", failure.message);
    // This has to come after the other changes, since a setter throws once the object is const.
    config->setConst(true);
    EXPECT_THROW(config->setRunOnTCInit(E_TRUE), IllegalStateException);
}

} // namespace
} // namespace ctestcasetargetinitconfig_test
