/*
 * Stores the stack measurement settings of a core as YAML tags and reads the numeric ones back
 * with a fallback. The constructors pass a table of keys, kinds and defaults to CTestBase, which
 * the accessors then address by section id. Base, end and pattern are read through number(), where
 * the caller supplies the value for an unset tag.
 */
#include "testspec/cstackusageconfig.h"

#include "core/iexception.h"

namespace velm {

const CTestBase::SClassTables &CStackUsageConfig::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        struct {
            int id;
            const char *key;
            ETestObjType type;
        } const sections[] = {
            {E_SECTION_CORE_ID, "coreId", EYAMLScalar},
            {E_SECTION_IS_ACTIVE, "isActive", EYAMLBool},
            {E_SECTION_BASE, "baseAddr", EYAMLScalar},
            {E_SECTION_END, "endAddr", EYAMLScalar},
            {E_SECTION_PATTERN, "pattern", EYAMLScalar},
        };
        for (const auto &s : sections) {
            tables.keys[s.id] = CYAMLScalar(s.key);
            tables.types[s.id] = s.type;
        }
        // The active flag is the one section with a table default; the numeric sections get their
        // fallback from number().
        tables.defaults[E_SECTION_IS_ACTIVE] = 0;
    });
    return tables;
}

CStackUsageConfig::CStackUsageConfig() : CStackUsageConfig(CTestBaseSPtr()) {}

CStackUsageConfig::CStackUsageConfig(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestBaseSPtr CStackUsageConfig::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CStackUsageConfig>(parent);
}

CStackUsageConfigSPtr CStackUsageConfig::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CStackUsageConfigSPtr();
    CStackUsageConfigSPtr record = recordCast<CStackUsageConfig>(testBase);
    if (!record)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CStackUsageConfig.");
    return record;
}

DWORD CStackUsageConfig::number(int section, DWORD whenEmpty)
{
    // Trimmed before the test, so a tag holding just blanks counts as unset: getPattern() then
    // yields 0xCC and nothing is parsed.
    std::string text = CUtil::trim(getTagValue(section));
    return text.empty() ? whenEmpty : CUtil::aOrHex2u(text);
}

} // namespace velm
