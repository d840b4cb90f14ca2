// The script extension of a test file: where and how the script runs, what
// it imports, and the fixed names of the extension class's methods.
#pragma once

#include "testspec/ctestbase.h"

namespace velm {

class CScriptConfig;
typedef std::shared_ptr<CScriptConfig> CScriptConfigSPtr;

class CScriptConfig : public CTestBase {
public:
    // These ids index the tables filled in classTables(). A new id needs a row there, which gives
    // it its YAML key and value kind.
    enum ETestScriptConfigSectionIds : int {
        E_SCRIPT_SECTION_WORKING_DIR,
        E_SCRIPT_SECTION_MODULES,
        E_SCRIPT_SECTION_SYS_PATH,
        E_SCRIPT_SECTION_TIMEOUT,
        E_SCRIPT_SECTION_EXTENSION_CLASS
    };

    // Names of the extension class's methods; published, never called here.
    static const std::string EXT_METHOD_BEFORE_TESTS;
    static const std::string EXT_METHOD_AFTER_REPORT_SAVE;
    static const std::string EXT_METHOD_GET_TEST_REPORT_CUSTOM_DATA;
    static const std::string EXT_METHOD_CUSTOM_PREFIX;
    static const std::string EXT_METHOD_TABLE_PREFIX;
    static const std::string EXT_METHOD_TABLE_TYPE;
    static const std::string EXT_METHOD_TYPE;

    explicit CScriptConfig(const CTestBaseSPtr &parent);
    // Makes a new record of this class under the given parent; nothing of this record's content is
    // copied into it.
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    static CScriptConfigSPtr cast(const CTestBaseSPtr &testBase);

    std::string getWorkingDir() { return getTagValue(E_SCRIPT_SECTION_WORKING_DIR); }
    void setWorkingDir(const std::string &dir) { setTagValue(E_SCRIPT_SECTION_WORKING_DIR, dir); }
    void getModules(StrVector &modules) { getTexts(E_SCRIPT_SECTION_MODULES, modules); }
    void setModules(const StrVector &modules) { setTexts(E_SCRIPT_SECTION_MODULES, modules); }
    void getSysPaths(StrVector &paths) { getTexts(E_SCRIPT_SECTION_SYS_PATH, paths); }
    void setSysPaths(const StrVector &paths) { setTexts(E_SCRIPT_SECTION_SYS_PATH, paths); }
    // Returns 0 for an empty tag and throws IllegalArgumentException for a number outside the int
    // range.
    int getTimeout();
    void setTimeout(int timeout);
    std::string getExtensionClass() { return getTagValue(E_SCRIPT_SECTION_EXTENSION_CLASS); }
    void setExtensionClass(const std::string &name) { setTagValue(E_SCRIPT_SECTION_EXTENSION_CLASS, name); }

private:
    // Both helpers treat the section as a YAML sequence, so pass them the modules or system path
    // id and not one of the scalar sections.
    void getTexts(int section, StrVector &texts);
    void setTexts(int section, const StrVector &texts);
    // Static because the constructor needs the tables for its base class, before this object's own
    // part exists.
    static const SClassTables &classTables();
};

} // namespace velm
