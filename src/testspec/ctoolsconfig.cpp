/*
 * Defines the sections in which the application's settings are stored: two switches and a file
 * name. The tables are built once and handed to the base class by each constructor, and the base
 * class then does the storing by section id.
 */
#include "testspec/ctoolsconfig.h"

#include "core/iexception.h"

namespace velm {

const CTestBase::SClassTables &CToolsConfig::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        tables.keys[E_SECTION_IS_AUTO_SET_ANALYZER_FNAME] = CYAMLScalar("isAutoSetAnalyzerFName");
        tables.keys[E_SECTION_ANALYZER_FNAME] = CYAMLScalar("analyzerFName");
        tables.keys[E_SECTION_IS_SET_TEST_ID_ON_PASTE] = CYAMLScalar("isSetTestIdOnPaste");
        tables.types[E_SECTION_IS_AUTO_SET_ANALYZER_FNAME] = EYAMLBool;
        tables.types[E_SECTION_ANALYZER_FNAME] = EYAMLScalar;
        tables.types[E_SECTION_IS_SET_TEST_ID_ON_PASTE] = EYAMLBool;
        // Both switches are off by default; the file name gets no default here.
        tables.defaults[E_SECTION_IS_AUTO_SET_ANALYZER_FNAME] = 0;
        tables.defaults[E_SECTION_IS_SET_TEST_ID_ON_PASTE] = 0;
    });
    return tables;
}

// Delegates with an empty parent, so a free-standing record uses the same tables as one inside a
// test file.
CToolsConfig::CToolsConfig() : CToolsConfig(CTestBaseSPtr()) {}

CToolsConfig::CToolsConfig(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestBaseSPtr CToolsConfig::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CToolsConfig>(parent);
}

CToolsConfigSPtr CToolsConfig::cast(const CTestBaseSPtr &testBase)
{
    // Empty input passes through as empty, while a record of another type raises
    // IllegalArgumentException below.
    if (!testBase)
        return CToolsConfigSPtr();
    CToolsConfigSPtr record = recordCast<CToolsConfig>(testBase);
    if (!record)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CToolsConfig.");
    return record;
}

} // namespace velm
