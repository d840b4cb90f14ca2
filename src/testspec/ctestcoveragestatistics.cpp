/*
 * Keeps the coverage figures of one function as text and converts them at the edges.
 * setMeasuredValues turns measured counters into percentage texts, the getters turn texts back
 * into numbers, and values read from a file land in the same sections. An unset figure reads as 0,
 * whereas a figure with nothing to measure is stored as -1.
 */
#include "testspec/ctestcoveragestatistics.h"

#include "analyzers/ccoveragestatistic2.h"
#include "core/cutil.h"
#include "core/iexception.h"

namespace velm {

namespace {

// The cast comes before the division, so 3 of 4 gives 75; in integers 3 / 4 would be 0. A total of
// 0 would divide by zero and yields "-1" instead, which keeps "nothing to measure" apart from
// "nothing executed".
std::string percentageText(int64_t executed, int32_t total)
{
    if (total == 0)
        return "-1";
    return CUtil::d2a(static_cast<double>(executed) / total * 100);
}

} // namespace

const CTestBase::SClassTables &CTestCoverageStatistics::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        static const struct {
            int id;
            const char *key;
        } scalars[] = {{E_SECTION_FUNC_NAME, "func"},         {E_SECTION_BYTES_EXECUTED, "code"},
                       {E_SECTION_SOURCE_LINES_EXECUTED, "sourceLines"},
                       {E_SECTION_BRANCH_EXECUTED, "branches"}, {E_SECTION_BRANCH_TAKEN, "taken"},
                       {E_SECTION_BRANCH_NOT_TAKEN, "notTaken"}, {E_SECTION_BRANCH_BOTH, "both"},
                       {E_SECTION_EXECUTION_COUNT, "execCount"}};
        for (const auto &s : scalars) {
            tables.keys.emplace(s.id, CYAMLScalar(s.key));
            tables.types[s.id] = EYAMLScalar;
        }
        // Still has a key and a type so that files that hold it can be read; parsingEnd then
        // empties it.
        tables.keys.emplace(E_SECTION_MC_DC, CYAMLScalar("mcDc"));
        tables.types[E_SECTION_MC_DC] = EYAMLBool;
        tables.deprecatedIds.insert(E_SECTION_MC_DC);
    });
    return tables;
}

CTestCoverageStatistics::CTestCoverageStatistics(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestBaseSPtr CTestCoverageStatistics::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestCoverageStatistics>(parent);
}

void CTestCoverageStatistics::parsingEnd()
{
    setTagValue(E_SECTION_MC_DC, "");
}

// Null gives null; a record of another class raises, so a null result means only that there was no
// record.
CTestCoverageStatisticsSPtr CTestCoverageStatistics::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestCoverageStatisticsSPtr();
    CTestCoverageStatisticsSPtr record = recordCast<CTestCoverageStatistics>(testBase);
    if (!record)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestCoverageStatistics.");
    return record;
}

// May return -1 for a measured function without lines or branches, so callers must not assume a
// range of 0 to 100.
float CTestCoverageStatistics::percentage(int section)
{
    std::string text = getTagValue(section);
    return text.empty() ? 0.0f : static_cast<float>(CUtil::a2d(text));
}

// Empty text skips the check, as percentage accepts it and reads it as 0.
void CTestCoverageStatistics::setPercentage(int section, const std::string &text)
{
    if (!text.empty())
        CUtil::a2d(text); // a bad text raises before anything is stored
    setTagValue(section, text);
}

int64_t CTestCoverageStatistics::getExecutionCount()
{
    std::string text = getTagValue(E_SECTION_EXECUTION_COUNT);
    return text.empty() ? 0 : CUtil::a2l(text);
}

// Overwrites every section but the deprecated one. The four branch figures share one total: with 4
// conditions, of which 1 was only true, 1 only false and 1 both, executed is 75 and the other
// three are 25 each. Without conditions all four become "-1".
void CTestCoverageStatistics::setMeasuredValues(const CCoverageStatistic2 &measured)
{
    const int32_t conditions = measured.getConditionsAll();
    setTagValue(E_SECTION_FUNC_NAME, measured.getAreaName());
    setTagValue(E_SECTION_BYTES_EXECUTED,
                percentageText(measured.getBytesExecuted(), measured.getBytesAll()));
    setTagValue(E_SECTION_SOURCE_LINES_EXECUTED,
                percentageText(measured.getLinesExecuted(), measured.getLinesAll()));
    // Summed in 64 bits: three 32-bit counts may exceed the 32-bit range.
    const int64_t executedOutcomes = static_cast<int64_t>(measured.getConditionsTrue()) +
                                     measured.getConditionsFalse() + measured.getConditionsBoth();
    setTagValue(E_SECTION_BRANCH_EXECUTED, percentageText(executedOutcomes, conditions));
    setTagValue(E_SECTION_BRANCH_TAKEN, percentageText(measured.getConditionsTrue(), conditions));
    setTagValue(E_SECTION_BRANCH_NOT_TAKEN, percentageText(measured.getConditionsFalse(), conditions));
    setTagValue(E_SECTION_BRANCH_BOTH, percentageText(measured.getConditionsBoth(), conditions));
    setTagValue(E_SECTION_EXECUTION_COUNT, std::to_string(measured.getExecutionCount()));
}

} // namespace velm
