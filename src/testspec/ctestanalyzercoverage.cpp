/*
 * Holds the coverage settings of a test and manages its list of expected results per function.
 * Plain options are YAML tags described by the class tables, while the merge filter and the
 * statistics are child records whose classes createTestBase() chooses. Lookups work on the list
 * requested as const; swapping requests it as writable after a const check. A statistic is
 * addressed by its position in the list, so an index found earlier is stale once the list has been
 * reordered.
 */
#include "testspec/ctestanalyzercoverage.h"

#include "core/iexception.h"
#include "testspec/ctestanalyzer.h"
#include "testspec/ctestfilter.h"
#include "testspec/ctestspecification.h"

namespace velm {

// Same order as ECoverageExportFormat: EX_CCAsXML is 3 and "XML" is the entry at position 3. These
// texts are also the values in the YAML files, so rewording one changes what existing files mean.
const char *const CTestAnalyzerCoverage::s_exportFormats[] = {
    "HTML", "Text", "CSV", "XML", "Review (HTML)", "Review (Text)", nullptr};
const char *const CTestAnalyzerCoverage::s_mergeScopes[] = {"none", "siblingsOnly",
                                                            "siblingsAndParent", "all", nullptr};

const CTestBase::SClassTables &CTestAnalyzerCoverage::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        static const struct {
            int id;
            const char *key;
            ETestObjType type;
        } sections[] = {{E_SECTION_IS_ACTIVE, "isActive", EYAMLBool},
                        {E_SECTION_IS_MEASURE_ALL_FUNCTIONS, "isMeasureAllFunctions", EYAMLBool},
                        {E_SECTION_IS_IGNORE_UNREACHABLE_CODE, "isIgnoreNonReachableCode", EYAMLBool},
                        {E_SECTION_MERGE_SCOPE, "mergeScope", EYAMLEnum},
                        {E_SECTION_MERGE_FILTER, "mergeFilter", ETestBase},
                        {E_SECTION_EXPORT_FORMAT, "exportFormat", EYAMLEnum},
                        {E_SECTION_EXFMT_VARIANT, "formatVariant", EYAMLScalar},
                        {E_SECTION_EXPORT_FILE, "exportFile", EYAMLScalar},
                        {E_SECTION_IS_ASSEMBLER_INFO, "isAssemblerInfo", EYAMLBool},
                        {E_SECTION_IS_LAUNCH_VIEWER, "isLaunchViewer", EYAMLBool},
                        {E_SECTION_IS_EXPORT_MODULE_LINES, "isExportModuleLines", EYAMLBool},
                        {E_SECTION_IS_EXPORT_SOURCES, "isExportSources", EYAMLBool},
                        {E_SECTION_IS_EXPORT_FUNCTION_LINES, "isExportFunctionLines", EYAMLBool},
                        {E_SECTION_IS_EXPORT_ASM, "isExportAsm", EYAMLBool},
                        {E_SECTION_IS_EXPORT_RANGES, "isExportRanges", EYAMLBool},
                        {E_SECTION_EXPORT_FUNCTIONS_FILTER, "exportFunctionsFilter", EYAMLScalar},
                        {E_SECTION_EXPORT_MODULES_FILTER, "exportModulesFilter", EYAMLScalar},
                        {E_SECTION_STATISTICS, "statistics", ETestBaseList}};
        for (const auto &s : sections) {
            tables.keys.emplace(s.id, CYAMLScalar(s.key));
            tables.types[s.id] = s.type;
        }
        // An unset format reads as XML and an unset scope as "none". The bool sections get no
        // default in this table.
        tables.defaults[E_SECTION_EXPORT_FORMAT] = EX_CCAsXML;
        tables.defaults[E_SECTION_MERGE_SCOPE] = ENone;
        tables.enums[E_SECTION_EXPORT_FORMAT] = s_exportFormats;
        tables.enums[E_SECTION_MERGE_SCOPE] = s_mergeScopes;
    });
    return tables;
}

CTestAnalyzerCoverage::CTestAnalyzerCoverage(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestBaseSPtr CTestAnalyzerCoverage::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestAnalyzerCoverage>(parent);
}

bool CTestAnalyzerCoverage::isMerged() const
{
    // Asks about the analyzer section of the test specification and not about a coverage section,
    // so coverage shares the merge state of the analyzer around it.
    return isSectionMergedInParent(CTestSpecification::E_SECTION_ANALYZER);
}

CTestBaseSPtr CTestAnalyzerCoverage::createTestBase(int section, size_t) const
{
    CTestBaseSPtr self = std::const_pointer_cast<CTestBase>(shared_from_this());
    switch (section) {
    // Called per list element as well as for single records: the statistics section yields one
    // CTestCoverageStatistics, which the list then holds.
    case E_SECTION_STATISTICS:
        return std::make_shared<CTestCoverageStatistics>(self);
    case E_SECTION_MERGE_FILTER:
        return std::make_shared<CTestFilter>(self);
    default:
        throw VELM_EXC(IllegalStateException,
                       "Can not create section in velm::CTestAnalyzerCoverage::createTestBase!")
            .addData("section", section);
    }
}

CTestAnalyzerCoverageSPtr CTestAnalyzerCoverage::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestAnalyzerCoverageSPtr();
    CTestAnalyzerCoverageSPtr record = recordCast<CTestAnalyzerCoverage>(testBase);
    if (!record)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestAnalyzerCoverage.");
    return record;
}

CTestFilterSPtr CTestAnalyzerCoverage::getMergeFilter(bool isConst)
{
    // Defined here and not in the header because cast() needs the full CTestFilter class, which
    // the header merely declares.
    return CTestFilter::cast(getTestBase(E_SECTION_MERGE_FILTER, isConst));
}

void CTestAnalyzerCoverage::setExportFormat(ECoverageExportFormat format)
{
    checkConst();
    enum2Str(E_SECTION_EXPORT_FORMAT, format); // rejects values outside the enumeration
    setEnumTagValue(E_SECTION_EXPORT_FORMAT, format);
}

CTestCoverageStatisticsSPtr CTestAnalyzerCoverage::getStatistics(int index)
{
    CTestBaseListSPtr statistics = getStatisticsList(true);
    // Valid positions are 0 to size - 1. A negative index is refused here, although
    // swapStatistics() takes one as counted from the end.
    if (index < 0 || index >= statistics->size())
        throw VELM_EXC(IllegalArgumentException, "Invalid index for coverage statistics!")
            .addData("idx", index)
            .addData("statSize", statistics->size());
    return CTestCoverageStatistics::cast(statistics->get(index));
}

int CTestAnalyzerCoverage::findStatistic(const std::string &functionName)
{
    CTestBaseListSPtr statistics = getStatisticsList(true);
    for (int i = 0; i < statistics->size(); ++i) {
        // The name must match exactly, including case. With two statistics for one function, the
        // one nearer the start of the list is found.
        if (CTestCoverageStatistics::cast(statistics->get(i))->getFunctionName() == functionName)
            return i;
    }
    return -1;
}

void CTestAnalyzerCoverage::swapStatistics(int first, int second)
{
    checkConst();
    CTestBaseListSPtr statistics = getStatisticsList(false);
    // Both records are fetched before the list changes. The local pointers keep them alive while
    // they are out of the list.
    CTestBaseSPtr firstStat = statistics->get(first);
    CTestBaseSPtr secondStat = statistics->get(second);
    // Positions counted from the end are fixed now: insertion would take
    // them as "append".
    if (first < 0)
        first += statistics->size();
    if (second < 0)
        second += statistics->size();
    // Replacing one place at a time keeps the other index valid, since the length is restored
    // before it is used. With A, B, C and positions 0 and 2, the list goes B, C, then C, B, C,
    // then C, B, and ends as C, B, A. Removing both records first would shift the later position
    // by one.
    statistics->remove(first);
    statistics->add(first, secondStat);
    statistics->remove(second);
    statistics->add(second, firstStat);
}

void CTestAnalyzerCoverage::assignStatistics(const CTestAnalyzerCoverageSPtr &other)
{
    // The section id limits the copy to the statistics; export and merge settings of this part
    // stay as they are.
    assignListSection(E_SECTION_STATISTICS, other);
}

} // namespace velm
