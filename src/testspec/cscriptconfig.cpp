/*
 * Gives typed access to the script settings of a test file on top of the YAML storage that
 * CTestBase manages. One table, built on first use and handed to the base by the constructor, ties
 * section ids to YAML keys and value kinds, so the accessors work by id alone. Lists go through a
 * shared pair of helpers, and the time-out is converted between text and int.
 */
#include "testspec/cscriptconfig.h"

#include <climits>

#include "core/iexception.h"

namespace velm {

const std::string CScriptConfig::EXT_METHOD_BEFORE_TESTS = "velm_beforeTest";
const std::string CScriptConfig::EXT_METHOD_AFTER_REPORT_SAVE = "velm_afterReportSave";
const std::string CScriptConfig::EXT_METHOD_GET_TEST_REPORT_CUSTOM_DATA = "velm_getTestReportCustomData";
const std::string CScriptConfig::EXT_METHOD_CUSTOM_PREFIX = "velm_cmd_";
const std::string CScriptConfig::EXT_METHOD_TABLE_PREFIX = "velm_table_";
const std::string CScriptConfig::EXT_METHOD_TABLE_TYPE = "table";
const std::string CScriptConfig::EXT_METHOD_TYPE = "customScriptMethod";

const CTestBase::SClassTables &CScriptConfig::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        struct {
            int id;
            const char *key;
            ETestObjType type;
        } const sections[] = {
            {E_SCRIPT_SECTION_WORKING_DIR, "workingDir", EYAMLScalar},
            {E_SCRIPT_SECTION_MODULES, "modules", EYAMLSeqence},
            {E_SCRIPT_SECTION_SYS_PATH, "sysPaths", EYAMLSeqence},
            {E_SCRIPT_SECTION_TIMEOUT, "timeout", EYAMLScalar},
            {E_SCRIPT_SECTION_EXTENSION_CLASS, "extensionClass", EYAMLScalar},
        };
        for (const auto &s : sections) {
            tables.keys[s.id] = CYAMLScalar(s.key);
            tables.types[s.id] = s.type;
        }
    });
    return tables;
}

CScriptConfig::CScriptConfig(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestBaseSPtr CScriptConfig::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CScriptConfig>(parent);
}

CScriptConfigSPtr CScriptConfig::cast(const CTestBaseSPtr &testBase)
{
    // Null in gives null out, while a record of another class throws, so callers can tell absent
    // from wrong.
    if (!testBase)
        return CScriptConfigSPtr();
    CScriptConfigSPtr record = recordCast<CScriptConfig>(testBase);
    if (!record)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CScriptConfig.");
    return record;
}

int CScriptConfig::getTimeout()
{
    std::string text = getTagValue(E_SCRIPT_SECTION_TIMEOUT);
    if (text.empty())
        return 0;
    // Held in 64 bits so that the range check can still see a number such as 4294967297, which
    // would read as 1 once cut down to 32 bits.
    int64_t value = CUtil::a2l(text);
    // A time-out that does not fit an int would wrap into a different one.
    if (value < INT_MIN || value > INT_MAX)
        VELM_THROW(IllegalArgumentException, "Number does not fit an int: " + text);
    return static_cast<int>(value);
}

void CScriptConfig::setTimeout(int timeout)
{
    // Zero is written as empty text, which getTimeout() reads back as 0, so a time-out of 0 and an
    // unset one are the same.
    setTagValue(E_SCRIPT_SECTION_TIMEOUT, timeout == 0 ? std::string() : std::to_string(timeout));
}

void CScriptConfig::getTexts(int section, StrVector &texts)
{
    getYAMLObj(section, true)->getSequence().getStrVector(texts);
}

void CScriptConfig::setTexts(int section, const StrVector &texts)
{
    checkConst();
    CYAMLSequence &sequence = getYAMLObj(section, false)->getSequence();
    // The length is set before the entries are written: going from five texts to two drops the
    // surplus, and going up makes room for setValue().
    sequence.resize(static_cast<int>(texts.size()));
    for (size_t k = 0; k < texts.size(); ++k)
        sequence.setValue(static_cast<int>(k), texts[k]);
}

} // namespace velm
