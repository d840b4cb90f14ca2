// Stack-usage configuration of one core: table, numbers and expressions.
#include <gtest/gtest.h>

#include "testspec/cstackusageconfig.h"
#include "testspec/ctoolsconfig.h"
#include "yaml/cyamlutil.h"
#include "testrecords.h"

using namespace velm;

namespace cstackusageconfig_test {
namespace {
typedef CStackUsageConfig S;

// Only fills the configuration. Numbers are converted later by the getters, so a text such as
// 0x100000000 passes here and fails in getBase().
CStackUsageConfigSPtr parsed(const std::string &yaml)
{
    auto config = std::make_shared<CStackUsageConfig>();
    CYAMLUtil::parseTestBase(yaml, config);
    return config;
}

TEST(CStackUsageConfigTest, SectionsAndDefaults)
{
    struct {
        int id;
        const char *key;
        CTestObject::ETestObjType type;
    } const sections[] = {
        {S::E_SECTION_CORE_ID, "coreId", CTestObject::EYAMLScalar},
        {S::E_SECTION_IS_ACTIVE, "isActive", CTestObject::EYAMLBool},
        {S::E_SECTION_BASE, "baseAddr", CTestObject::EYAMLScalar},
        {S::E_SECTION_END, "endAddr", CTestObject::EYAMLScalar},
        {S::E_SECTION_PATTERN, "pattern", CTestObject::EYAMLScalar},
    };
    auto config = std::make_shared<CStackUsageConfig>();
    for (const auto &s : sections) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(s.key, config->getTagName(s.id));
        EXPECT_EQ(s.type, config->getSectionType(s.id));
    }
    // The default of a bool section is a number, and 0 makes isActive() answer false.
    EXPECT_EQ(0, config->getDefaultValue(S::E_SECTION_IS_ACTIVE));
    EXPECT_FALSE(config->isActive());
    // An address that is not set reads as 0xFFFFFFFF. An explicit 4294967295 gives the same value,
    // so the number alone does not tell the two apart.
    EXPECT_EQ(0xFFFFFFFFu, config->getBase());
    EXPECT_EQ(0xFFFFFFFFu, config->getEnd());
    // The default pattern is 204, which is 0xCC.
    EXPECT_EQ(204u, config->getPattern());
    EXPECT_EQ("", config->getCoreId());
}

TEST(CStackUsageConfigTest, NumbersAndExpressions)
{
    // Covers decimal and hexadecimal texts and the blanks around them. Spaces, tabs and line
    // breaks at both ends are removed, so ' 0x2000 ' gives the expression "0x2000" and the number
    // 8192. A value of blanks only counts as not set and gives the default. The order of the keys
    // in the text does not matter.
    struct {
        const char *yaml;
        const char *baseExpr;
        DWORD base;
        DWORD end;
        DWORD pattern;
    } const cases[] = {
        {"baseAddr: ' 0x2000 '\n", "0x2000", 8192, 0xFFFFFFFF, 204},
        {"baseAddr: 4096\nendAddr: \"\\t0x10\\n\"\npattern: 0xAA\n", "4096", 4096, 16, 0xAA},
        {"baseAddr: '   '\npattern: ' '\n", "", 0xFFFFFFFF, 0xFFFFFFFF, 204},
        {"pattern: 7\nendAddr: 4294967295\n", "", 0xFFFFFFFF, 0xFFFFFFFF, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.yaml);
        CStackUsageConfigSPtr config = parsed(c.yaml);
        EXPECT_EQ(c.baseExpr, config->getBaseExpr());
        EXPECT_EQ(c.base, config->getBase());
        EXPECT_EQ(c.end, config->getEnd());
        EXPECT_EQ(c.pattern, config->getPattern());
    }
    // An expression with a symbol is available as trimmed text, and its inner spaces stay. Only
    // the numeric getter refuses it.
    CStackUsageConfigSPtr config = parsed("endAddr: ' stack_end + 4 '\n");
    EXPECT_EQ("stack_end + 4", config->getEndExpr());
    EXPECT_THROW(config->getEnd(), IllegalArgumentException);
    // One more than a 32-bit DWORD can hold. The getter throws instead of cutting the value down
    // to 0.
    EXPECT_THROW(parsed("baseAddr: 0x100000000\n")->getBase(), IllegalArgumentException);
}

TEST(CStackUsageConfigTest, SettersWriteDecimalTexts)
{
    auto config = std::make_shared<CStackUsageConfig>();
    config->setCoreId("core1");
    config->setActive(E_TRUE);
    // The setters store decimal text whatever notation the caller used: 0x2000 is written as 8192
    // and 0xAB as 171.
    config->setBase(4096);
    config->setEnd(0x2000);
    config->setPattern(0xAB);
    EXPECT_EQ("coreId: core1\nisActive: true\nbaseAddr: 4096\nendAddr: 8192\npattern: 171\n", config->toString());
    EXPECT_EQ(4096u, config->getBase());
    EXPECT_EQ(0x2000u, config->getEnd());
    EXPECT_EQ(0xABu, config->getPattern());
    EXPECT_TRUE(config->isActive());

    EXPECT_EQ(nullptr, CStackUsageConfig::cast(CTestBaseSPtr()));
    testrec::SFailure failure = testrec::failureOf([] { CStackUsageConfig::cast(std::make_shared<CToolsConfig>()); });
    EXPECT_EQ("Can not cast CTestBase to CStackUsageConfig.", failure.message);
    // The constructor argument becomes the parent; it is not a source to copy from.
    auto child = std::make_shared<CStackUsageConfig>(config);
    EXPECT_EQ(config, child->getParent());
    // Set last, because a const configuration refuses the setters used above.
    config->setConst(true);
    EXPECT_THROW(config->setBase(1), IllegalStateException);
}

} // namespace
} // namespace cstackusageconfig_test
