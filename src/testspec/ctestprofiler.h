// The top-level "profiler" section of older test files: the shared analyzer
// document settings, the profiler settings and the expected values per code
// and data area. Kept only so that old files load.
#pragma once

#include "testspec/ctesttrace.h"

namespace velm {

class CTestProfiler;
typedef std::shared_ptr<CTestProfiler> CTestProfilerSPtr;

class CTestProfiler : public CTestTrace {
public:
    enum : int {
        SECTION_IS_PROFILE_AUX = 9,
        SECTION_IS_SAVE_HISTORY,
        SECTION_IS_EXPORT_ACTIVE_ONLY,
        SECTION_CODE_AREAS,
        SECTION_DATA_AREAS
    };
    // Numbered as the area types of the analyzer's profiler section.
    enum : int { AREA_DATA = 0, AREA_CODE = 1 };

    explicit CTestProfiler(const CTestBaseSPtr &parent);
    ~CTestProfiler() override;

    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    CTestBaseSPtr createTestBase(int section, size_t line) const override;
    static CTestProfilerSPtr cast(const CTestBaseSPtr &testBase);

    CTestBaseListSPtr getAreas(int areaType, bool isConst);

private:
    static const char *const s_exportFormats[];
    static const SClassTables &classTables();
};

} // namespace velm
