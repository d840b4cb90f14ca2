// The coverage part of a test's analyzer settings: whether coverage is
// recorded, how the documents of related tests are merged, how the result
// is exported, and the expected coverage per function.
#pragma once

#include "testspec/ctestbase.h"
#include "testspec/ctestcoveragestatistics.h"

namespace velm {

// A declaration is enough for the pointer type used below. Code that works with the filter itself
// must include testspec/ctestfilter.h.
class CTestFilter;
typedef std::shared_ptr<CTestFilter> CTestFilterSPtr;
class CTestAnalyzerCoverage;
typedef std::shared_ptr<CTestAnalyzerCoverage> CTestAnalyzerCoverageSPtr;

class CTestAnalyzerCoverage : public CTestBase {
public:
    // Each id needs a row in classTables(). Ids that stand for child records, here the merge
    // filter and the statistics, also need a case in createTestBase().
    enum ECoverageSectionId : int {
        E_SECTION_IS_ACTIVE,
        E_SECTION_IS_MEASURE_ALL_FUNCTIONS,
        E_SECTION_IS_IGNORE_UNREACHABLE_CODE,
        E_SECTION_MERGE_SCOPE,
        E_SECTION_MERGE_FILTER,
        E_SECTION_EXPORT_FORMAT,
        E_SECTION_EXFMT_VARIANT,
        E_SECTION_EXPORT_FILE,
        E_SECTION_IS_ASSEMBLER_INFO,
        E_SECTION_IS_LAUNCH_VIEWER,
        E_SECTION_IS_EXPORT_MODULE_LINES,
        E_SECTION_IS_EXPORT_SOURCES,
        E_SECTION_IS_EXPORT_FUNCTION_LINES,
        E_SECTION_IS_EXPORT_ASM,
        E_SECTION_IS_EXPORT_RANGES,
        E_SECTION_EXPORT_FUNCTIONS_FILTER,
        E_SECTION_EXPORT_MODULES_FILTER,
        E_SECTION_STATISTICS
    };
    // The numbers are positions in s_exportFormats, so a format added in the middle must be added
    // at the same place in both.
    enum ECoverageExportFormat : int {
        EX_CCAsHTML,
        EX_CCAsText,
        EX_CCAsCSV,
        EX_CCAsXML,
        EX_CCAsReviewHTML,
        EX_CCAsReviewText
    };
    // Pairs with s_mergeScopes in the same way, from ENone (0, "none") to EAll (3, "all").
    enum EMergeScope : int { ENone, ESiblingsOnly, ESiblingsAndParent, EAll };

    // The parent may be left out, which makes a record that stands on its own.
    explicit CTestAnalyzerCoverage(const CTestBaseSPtr &parent = CTestBaseSPtr());
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    bool isMerged() const override;
    // Accepts the merge filter and statistics ids and throws IllegalStateException for other
    // sections. The line argument is not used.
    CTestBaseSPtr createTestBase(int section, size_t line) const override;
    // Returns null for a null pointer and throws IllegalArgumentException when the record is of
    // another class.
    static CTestAnalyzerCoverageSPtr cast(const CTestBaseSPtr &testBase);

    // The flags come back as ETristate and not as bool; compare them with E_TRUE, as
    // CStackUsageConfig::isActive() does, instead of testing them for truth.
    ETristate isActive() { return getBoolTagValue(E_SECTION_IS_ACTIVE); }
    void setActive(ETristate value) { setBoolTagValue(E_SECTION_IS_ACTIVE, value); }
    ETristate isMeasureAllFunctions() { return getBoolTagValue(E_SECTION_IS_MEASURE_ALL_FUNCTIONS); }
    void setMeasureAllFunctions(ETristate value)
    {
        setBoolTagValue(E_SECTION_IS_MEASURE_ALL_FUNCTIONS, value);
    }
    // This flag and the merge scope can be read here but have no setter in this class.
    ETristate isIgnoreNonReachableCode() { return getBoolTagValue(E_SECTION_IS_IGNORE_UNREACHABLE_CODE); }
    EMergeScope getMergeScope() { return static_cast<EMergeScope>(getEnumTagValue(E_SECTION_MERGE_SCOPE)); }
    // The filter that selects the tests whose coverage is merged; made and
    // stored on demand unless isConst.
    CTestFilterSPtr getMergeFilter(bool isConst);

    ECoverageExportFormat getExportFormat()
    {
        return static_cast<ECoverageExportFormat>(getEnumTagValue(E_SECTION_EXPORT_FORMAT));
    }
    // Refused on a const record and for a value outside the enumeration.
    void setExportFormat(ECoverageExportFormat format);
    // Free text: neither accessor checks that the variant suits the chosen export format.
    std::string getExportFormatVariant() { return getTagValue(E_SECTION_EXFMT_VARIANT); }
    void setExportFormatVariant(const std::string &variant) { setTagValue(E_SECTION_EXFMT_VARIANT, variant); }
    std::string getExportFileName() { return getTagValue(E_SECTION_EXPORT_FILE); }
    void setExportFileName(const std::string &fileName) { setTagValue(E_SECTION_EXPORT_FILE, fileName); }
    // This getter and setAssemblyInfo() work on the same section, despite the different wording of
    // their names.
    ETristate isProvideAssemblerInfo() { return getBoolTagValue(E_SECTION_IS_ASSEMBLER_INFO); }
    void setAssemblyInfo(ETristate value) { setBoolTagValue(E_SECTION_IS_ASSEMBLER_INFO, value); }
    ETristate isLaunchViewer() { return getBoolTagValue(E_SECTION_IS_LAUNCH_VIEWER); }
    void setLaunchViewer(ETristate value) { setBoolTagValue(E_SECTION_IS_LAUNCH_VIEWER, value); }
    ETristate isExportModuleLines() { return getBoolTagValue(E_SECTION_IS_EXPORT_MODULE_LINES); }
    void setExportModuleLines(ETristate value) { setBoolTagValue(E_SECTION_IS_EXPORT_MODULE_LINES, value); }
    ETristate isExportSources() { return getBoolTagValue(E_SECTION_IS_EXPORT_SOURCES); }
    void setExportSources(ETristate value) { setBoolTagValue(E_SECTION_IS_EXPORT_SOURCES, value); }
    ETristate isExportFunctionLines() { return getBoolTagValue(E_SECTION_IS_EXPORT_FUNCTION_LINES); }
    void setExportFunctionLines(ETristate value)
    {
        setBoolTagValue(E_SECTION_IS_EXPORT_FUNCTION_LINES, value);
    }
    ETristate isExportAsm() { return getBoolTagValue(E_SECTION_IS_EXPORT_ASM); }
    void setExportAsm(ETristate value) { setBoolTagValue(E_SECTION_IS_EXPORT_ASM, value); }
    ETristate isExportRanges() { return getBoolTagValue(E_SECTION_IS_EXPORT_RANGES); }
    void setExportRanges(ETristate value) { setBoolTagValue(E_SECTION_IS_EXPORT_RANGES, value); }
    // The two filters are kept as plain text and are not interpreted in this class, unlike the
    // merge filter, which is a record.
    std::string getExportFunctionsFilter() { return getTagValue(E_SECTION_EXPORT_FUNCTIONS_FILTER); }
    void setExportFunctionsFilter(const std::string &filter)
    {
        setTagValue(E_SECTION_EXPORT_FUNCTIONS_FILTER, filter);
    }
    std::string getExportModulesFilter() { return getTagValue(E_SECTION_EXPORT_MODULES_FILTER); }
    void setExportModulesFilter(const std::string &filter)
    {
        setTagValue(E_SECTION_EXPORT_MODULES_FILTER, filter);
    }

    // Pass false when the list is to be changed. The elements are typed as CTestBase, so use
    // getStatistics() or CTestCoverageStatistics::cast() to reach their own methods.
    CTestBaseListSPtr getStatisticsList(bool isConst) { return getTestBaseList(E_SECTION_STATISTICS, isConst); }
    // Throws IllegalArgumentException unless the index lies from 0 to size - 1.
    CTestCoverageStatisticsSPtr getStatistics(int index);
    // The index of the first statistic of that function, -1 when none.
    int findStatistic(const std::string &functionName);
    // Negative positions count from the end, so -1 is the last statistic. The record must not be
    // const.
    void swapStatistics(int first, int second);
    // This part's statistics become copies of the other part's.
    void assignStatistics(const CTestAnalyzerCoverageSPtr &other);

private:
    // Declared without a length, so code that walks these arrays has to stop at the closing
    // nullptr.
    static const char *const s_exportFormats[];
    static const char *const s_mergeScopes[];
    static const SClassTables &classTables();
};

} // namespace velm
