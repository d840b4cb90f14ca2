// Settings of the test-authoring application kept in a test file; the
// library only stores them.
#pragma once

#include "testspec/ctestbase.h"

namespace velm {

class CToolsConfig;
typedef std::shared_ptr<CToolsConfig> CToolsConfigSPtr;

// Adds no data fields: values are kept by the base class and reached through the section ids.
class CToolsConfig : public CTestBase {
public:
    // These values index the tables filled in classTables, so a new id needs its key and type
    // there.
    enum EToolsConfigSections : int {
        E_SECTION_IS_AUTO_SET_ANALYZER_FNAME,
        E_SECTION_ANALYZER_FNAME,
        E_SECTION_IS_SET_TEST_ID_ON_PASTE
    };

    CToolsConfig();
    explicit CToolsConfig(const CTestBaseSPtr &parent);
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    static CToolsConfigSPtr cast(const CTestBaseSPtr &testBase);

    // Only E_TRUE counts, so an unset entry reads as false, which agrees with the class default of
    // 0.
    bool isAutoSetAnalyzerFName() { return getBoolTagValue(E_SECTION_IS_AUTO_SET_ANALYZER_FNAME) == E_TRUE; }
    // Takes a tristate instead of a bool, so that E_DEFAULT can be passed as well as on and off.
    void setAutoSetAnalyzerFName(ETristate value)
    {
        setBoolTagValue(E_SECTION_IS_AUTO_SET_ANALYZER_FNAME, value);
    }
    std::string getAnalyzerFName() { return getTagValue(E_SECTION_ANALYZER_FNAME); }
    void setAnalyzerFName(const std::string &name) { setTagValue(E_SECTION_ANALYZER_FNAME, name); }
    bool isSetTestIdOnPaste() { return getBoolTagValue(E_SECTION_IS_SET_TEST_ID_ON_PASTE) == E_TRUE; }

private:
    static const SClassTables &classTables();
};

} // namespace velm
