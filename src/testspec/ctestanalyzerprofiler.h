// The profiler part of a test's analyzer settings: whether the profiler
// records, how its result is exported, and the expected values per code
// area (function) and data area (variable, or one value of a state
// variable).
#pragma once

#include "testspec/ctestbase.h"
#include "testspec/ctestprofilerstatistics.h"

namespace velm {

class CTestAnalyzerProfiler;
typedef std::shared_ptr<CTestAnalyzerProfiler> CTestAnalyzerProfilerSPtr;

class CTestAnalyzerProfiler : public CTestBase {
public:
    enum EProfilerSectionIds : int {
        E_SECTION_IS_ACTIVE,
        E_SECTION_IS_MEASURE_ALL_FUNCTIONS,
        E_SECTION_EXPORT_FORMAT,
        E_SECTION_EXPORT_FILE,
        E_SECTION_IS_EXPORT_ACTIVE_AREAS_ONLY,
        E_SECTION_IS_PROFILE_AUX,
        E_SECTION_IS_SAVE_HISTORY,
        E_SECTION_CODE_AREAS,
        E_SECTION_DATA_AREAS
    };
    enum EProfilerExportFormat : int {
        EProfilerAsText,
        EProfilerAsXML,
        EProfilerAsCSV,
        EProfilerAsText1,
        EProfilerAsXMLBinaryTimeline,
        EProfilerAsBTF
    };
    // Selects one of the two area lists.
    enum EAreaType : int { DATA_AREA = 0, CODE_AREA = 1 };

    explicit CTestAnalyzerProfiler(const CTestBaseSPtr &parent = CTestBaseSPtr());
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    bool isMerged() const override;
    CTestBaseSPtr createTestBase(int section, size_t line) const override;
    static CTestAnalyzerProfilerSPtr cast(const CTestBaseSPtr &testBase);

    ETristate isActive() { return getBoolTagValue(E_SECTION_IS_ACTIVE); }
    void setActive(ETristate value) { setBoolTagValue(E_SECTION_IS_ACTIVE, value); }
    ETristate isMeasureAllFunctions() { return getBoolTagValue(E_SECTION_IS_MEASURE_ALL_FUNCTIONS); }
    void setMeasureAllFunctions(ETristate value)
    {
        setBoolTagValue(E_SECTION_IS_MEASURE_ALL_FUNCTIONS, value);
    }
    EProfilerExportFormat getExportFormat()
    {
        return static_cast<EProfilerExportFormat>(getEnumTagValue(E_SECTION_EXPORT_FORMAT));
    }
    // Refused on a const record and for a value outside the enumeration.
    void setExportFormat(EProfilerExportFormat format);
    std::string getExportFileName() { return getTagValue(E_SECTION_EXPORT_FILE); }
    void setExportFileName(const std::string &fileName) { setTagValue(E_SECTION_EXPORT_FILE, fileName); }
    // The stored value; E_DEFAULT when unset, although the class default is
    // true.
    ETristate isExportActiveAreasOnly() { return getBoolTagValue(E_SECTION_IS_EXPORT_ACTIVE_AREAS_ONLY); }
    void setExportActiveAreasOnly(ETristate value)
    {
        setBoolTagValue(E_SECTION_IS_EXPORT_ACTIVE_AREAS_ONLY, value);
    }
    ETristate isProfileAUX() { return getBoolTagValue(E_SECTION_IS_PROFILE_AUX); }
    void setProfileAUX(ETristate value) { setBoolTagValue(E_SECTION_IS_PROFILE_AUX, value); }
    ETristate isSaveHistory() { return getBoolTagValue(E_SECTION_IS_SAVE_HISTORY); }
    void setSaveHistory(ETristate value) { setBoolTagValue(E_SECTION_IS_SAVE_HISTORY, value); }

    CTestBaseListSPtr getCodeAreas(bool isConst) { return getTestBaseList(E_SECTION_CODE_AREAS, isConst); }
    CTestBaseListSPtr getDataAreas(bool isConst) { return getTestBaseList(E_SECTION_DATA_AREAS, isConst); }
    CTestBaseListSPtr getAreas(EAreaType areaType, bool isConst);
    // The section ends holding copies of the given elements, with this part
    // as their parent.
    void setCodeAreas(const CTestBaseListSPtr &areas) { setAreas(E_SECTION_CODE_AREAS, areas); }
    void setDataAreas(const CTestBaseListSPtr &areas) { setAreas(E_SECTION_DATA_AREAS, areas); }
    void assignCodeAreas(const CTestAnalyzerProfilerSPtr &other);
    void assignDataAreas(const CTestAnalyzerProfilerSPtr &other);

    // The index of the first area of that name, -1 when none. Data areas
    // with a state value never match here.
    int findArea(EAreaType areaType, const std::string &areaName);
    // The index of the first data area with that name and that state value,
    // -1 when none.
    int findArea(const std::string &areaName, const std::string &areaValue);
    CTestProfilerStatisticsSPtr getArea(EAreaType areaType, int index);
    void swapAreas(EAreaType areaType, int first, int second);

private:
    void setAreas(int section, const CTestBaseListSPtr &areas);

    static const char *const s_exportFormats[];
    static const SClassTables &classTables();
};

} // namespace velm
