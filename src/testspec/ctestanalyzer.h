// The analyzer settings of a test: whether trace, coverage and profiler
// record during the test, which analyzer document and trigger to use, and
// the three parts with their export settings and expected values.
#pragma once

#include "testspec/ctestanalyzercoverage.h"
#include "testspec/ctestanalyzerprofiler.h"
#include "testspec/ctestanalyzertrace.h"
#include "testspec/ctestbase.h"

namespace velm {

class CTestAnalyzer;
typedef std::shared_ptr<CTestAnalyzer> CTestAnalyzerSPtr;

class CTestAnalyzer : public CTestBase {
public:
    enum EAnalyzerSectionId : int {
        E_SECTION_RUN_MODE,
        E_SECTION_DOC_FILE_NAME,
        E_SECTION_OPEN_MODE,
        E_SECTION_IS_SLOW_RUN,
        E_SECTION_TRIGGER,
        E_SECTION_IS_PREDEF_TRIGGER,
        E_SECTION_IS_SAVE_AFTER_TEST,
        E_SECTION_IS_CLOSE_AFTER_TEST,
        E_SECTION_TRACE,
        E_SECTION_COVERAGE,
        E_SECTION_PROFILER
    };
    enum ERunMode : int { M_OFF, M_START };
    enum EOpenMode : int { EUpdate, EWrite, EAppend };

    explicit CTestAnalyzer(const CTestBaseSPtr &parent);
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    bool isMerged() const override;
    CTestBaseSPtr createTestBase(int section, size_t line) const override;
    static CTestAnalyzerSPtr cast(const CTestBaseSPtr &testBase);

    ERunMode getRunMode() { return static_cast<ERunMode>(getEnumTagValue(E_SECTION_RUN_MODE)); }
    // The enum setters refuse a const record and a value outside the
    // enumeration.
    void setRunMode(ERunMode runMode);
    std::string getDocumentFileName() { return getTagValue(E_SECTION_DOC_FILE_NAME); }
    void setDocumentFileName(const std::string &fileName)
    {
        setTagValue(E_SECTION_DOC_FILE_NAME, fileName);
    }
    EOpenMode getOpenMode() { return static_cast<EOpenMode>(getEnumTagValue(E_SECTION_OPEN_MODE)); }
    void setOpenMode(EOpenMode openMode);
    ETristate isSlowRun() { return getBoolTagValue(E_SECTION_IS_SLOW_RUN); }
    void setSlowRun(ETristate value) { setBoolTagValue(E_SECTION_IS_SLOW_RUN, value); }
    std::string getTriggerName() { return getTagValue(E_SECTION_TRIGGER); }
    void setTriggerName(const std::string &name) { setTagValue(E_SECTION_TRIGGER, name); }
    ETristate isPredefinedTrigger() { return getBoolTagValue(E_SECTION_IS_PREDEF_TRIGGER); }
    void setPredefinedTrigger(ETristate value) { setBoolTagValue(E_SECTION_IS_PREDEF_TRIGGER, value); }
    ETristate isSaveAfterTest() { return getBoolTagValue(E_SECTION_IS_SAVE_AFTER_TEST); }
    void setSaveAfterTest(ETristate value) { setBoolTagValue(E_SECTION_IS_SAVE_AFTER_TEST, value); }
    ETristate isCloseAfterTest() { return getBoolTagValue(E_SECTION_IS_CLOSE_AFTER_TEST); }
    void setCloseAfterTest(ETristate value) { setBoolTagValue(E_SECTION_IS_CLOSE_AFTER_TEST, value); }

    // A part that is absent is made; it is stored only when isConst is
    // false.
    CTestAnalyzerTraceSPtr getTrace(bool isConst)
    {
        return CTestAnalyzerTrace::cast(getTestBase(E_SECTION_TRACE, isConst));
    }
    CTestAnalyzerCoverageSPtr getCoverage(bool isConst)
    {
        return CTestAnalyzerCoverage::cast(getTestBase(E_SECTION_COVERAGE, isConst));
    }
    CTestAnalyzerProfilerSPtr getProfiler(bool isConst)
    {
        return CTestAnalyzerProfiler::cast(getTestBase(E_SECTION_PROFILER, isConst));
    }

private:
    static const char *const s_runModes[];
    static const char *const s_openModes[];
    static const SClassTables &classTables();
};

} // namespace velm
