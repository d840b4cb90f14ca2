// The top-level "coverage" section of older test files: the shared
// analyzer document settings, the coverage export settings and the expected
// coverage per function. Kept only so that old files load.
#pragma once

#include "testspec/ctesttrace.h"

namespace velm {

class CTestCoverage;
typedef std::shared_ptr<CTestCoverage> CTestCoverageSPtr;

class CTestCoverage : public CTestTrace {
public:
    enum : int {
        SECTION_IS_ASSEMBLER_INFO = 14,
        SECTION_FORMAT_VARIANT,
        SECTION_IS_LAUNCH_VIEWER,
        SECTION_IS_EXPORT_MODULE_LINES,
        SECTION_IS_EXPORT_SOURCES,
        SECTION_IS_EXPORT_FUNCTION_LINES,
        SECTION_IS_EXPORT_ASM,
        SECTION_IS_EXPORT_RANGES,
        SECTION_EXPORT_FUNCTIONS_FILTER,
        SECTION_EXPORT_MODULES_FILTER,
        SECTION_STATISTICS,
        SECTION_RANGESET,             // old name of the trigger
        SECTION_IS_DECISION_COVERAGE, // dropped after reading
        SECTION_BITMAP_FILE           // dropped after reading
    };

    explicit CTestCoverage(const CTestBaseSPtr &parent);
    ~CTestCoverage() override;

    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    // Brings the old names and values into the form the conversion into the
    // analyzer section expects, and checks the open mode.
    void parsingEnd() override;
    CTestBaseSPtr createTestBase(int section, size_t line) const override;
    static CTestCoverageSPtr cast(const CTestBaseSPtr &testBase);

private:
    static const char *const s_exportFormats[];
    static const SClassTables &classTables();
};

} // namespace velm
