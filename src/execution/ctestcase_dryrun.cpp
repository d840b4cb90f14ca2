// The dry run: what a run measured and evaluated becomes the specification's
// new expectations.
#include "execution/ctestcase.h"

#include <cmath>
#include <cstdlib>

#include "core/cutil.h"
#include "core/iexception.h"
#include "results/cprofilertestresult.h"
#include "results/ctestcoverageresult.h"
#include "testspec/ctestanalyzerprofiler.h"
#include "testspec/ctestcoveragestatistics.h"
#include "testspec/ctestprofilerstatistics.h"
#include "testspec/ctestprofilertime.h"

namespace velm {

namespace {

// Writes what a run measured back into a test specification as its new expectations. applyDryRun
// is the entry: it checks the records, parses the profiler tolerance and then applies assignments,
// coverage and profiler values in that order, the last two only if the dry run asks for them. The
// coverage and profiler steps add no new expectations; they overwrite those that the specification
// already has and for which a measurement exists. Each step returns whether it wrote something,
// and applyDryRun combines these answers.
typedef CTestProfilerStatistics Stats;
typedef CTestProfilerTime Time;

const char *const MSG_BAD_PERCENTAGE = "Measured coverage percentage is not a number in range!";
const char *const MSG_BAD_PROFILER_NUMBER = "Dry-run profiler multiplier or offset is not a finite number!";
// Far beyond any percentage, and small enough that the counts behind it
// stay inside 64 bits.
const double MAX_PERCENTAGE = 1e6;

// Code and data areas differ in one section: call time for code, outside time for data.
// applyProfilerAreas takes a reference to an array of exactly four entries, so a longer table does
// not compile until that parameter is changed.
const Stats::EProfilerStatisticsSectionId CODE_TIMES[] = {Stats::E_SECTION_NET_TIME, Stats::E_SECTION_GROSS_TIME,
                                                          Stats::E_SECTION_CALL_TIME, Stats::E_SECTION_PERIOD_TIME};
const Stats::EProfilerStatisticsSectionId DATA_TIMES[] = {Stats::E_SECTION_NET_TIME, Stats::E_SECTION_GROSS_TIME,
                                                          Stats::E_SECTION_OUTSIDE_TIME,
                                                          Stats::E_SECTION_PERIOD_TIME};
const Time::EProfilerTimeSectionId TIME_STATISTICS[] = {
    Time::E_SECTION_MIN_TIME,       Time::E_SECTION_MAX_TIME,       Time::E_SECTION_AVERAGE_TIME,
    Time::E_SECTION_TOTAL_TIME,     Time::E_SECTION_MIN_START_TIME, Time::E_SECTION_MIN_END_TIME,
    Time::E_SECTION_MAX_START_TIME, Time::E_SECTION_MAX_END_TIME};

// Hundredths as text with exactly two decimals.
std::string hundredthsText(int64_t hundredths)
{
    // The sign is handled apart from the digits, because the integer division would lose it for
    // small values: -5 splits into 0 and 5 and becomes "-0.05". A value of 2905 gives "29.05",
    // with the zero put in for cents below ten.
    const int64_t magnitude = hundredths < 0 ? -hundredths : hundredths;
    const int64_t cents = magnitude % 100;
    return std::string(hundredths < 0 ? "-" : "") + std::to_string(magnitude / 100) + (cents < 10 ? ".0" : ".") +
           std::to_string(cents);
}

// The measured percentage truncated to two decimals. It is computed from
// the count behind it, in integers, so that 29 of 100 stays 29.00 rather
// than becoming 28.99 through the binary fraction; without a total (the
// analyzer's "-1") the percentage text is truncated as it stands. Empty
// when nothing was measured.
std::string truncatedPercentage(const std::string &measuredText, int total)
{
    if (measuredText.empty())
        return std::string();
    const double percentage = CUtil::a2d(measuredText);
    // The comparison is negated so that NaN is refused too: each ordered comparison with NaN is
    // false, so a plain > test would let it pass.
    if (!(std::fabs(percentage) <= MAX_PERCENTAGE))
        throw VELM_EXC(IllegalArgumentException, MSG_BAD_PERCENTAGE).addData("percentage", measuredText);
    if (total > 0) {
        // Rounding recovers the whole count from a rounded percentage, and the integer division
        // then cuts off. For "66.67" of 3 the product is 2.0001, so the count is 2 and 20000 / 3
        // gives 6666, shown as "66.66".
        const int64_t executed = std::llround(percentage * total / 100.0);
        return hundredthsText(executed * 10000 / total);
    }
    // The small bias keeps a text such as "0.29" from flooring to 0.28.
    return hundredthsText(static_cast<int64_t>(std::floor(percentage * 100.0 + 1e-6)));
}

// Returns false before touching the target when nothing was recorded. The target's variables are
// fetched for writing only after that, so that no empty section is added for nothing.
bool applyAssignments(const CTestSpecificationSPtr &targetSpec, const CTestSpecificationSPtr &runSpec,
                      const CTestResultSPtr &result)
{
    if (result->isSectionEmpty(CTestResult::E_SECTION_DRY_RUN_ASSIGNMENTS))
        return false;
    const CYAMLMap &assignments = result->getYAMLObj(CTestResult::E_SECTION_DRY_RUN_ASSIGNMENTS, true)->getMap();
    if (assignments.isEmpty())
        return false;
    CYAMLMap &variables = targetSpec->getYAMLObj(CTestSpecification::E_SECTION_INIT, false)->getMap();
    // A derived specification that inherits its variables would otherwise
    // keep only the recorded ones.
    if (variables.isEmpty())
        variables.assign(runSpec->getYAMLObj(CTestSpecification::E_SECTION_INIT, true)->getMap());
    // Recorded values win over those already there and the rest stays: with a = 1 and b = 2 copied
    // from the run and b = 5 recorded, the target ends with a = 1 and b = 5.
    for (const std::string &variable : assignments.getKeys())
        variables.setValue(variable, assignments.getValue(variable));
    return true;
}

// Goes through the criteria as a table of getter, setter and total, so that one loop serves them
// all. The result says that a value was written, not that it differs from the old one.
bool applyCoverage(const CTestSpecificationSPtr &targetSpec, const CTestResultSPtr &result)
{
    typedef CTestCoverageResult Result;
    typedef void (CTestCoverageStatistics::*Setter)(const std::string &);
    typedef std::string (CTestCoverageStatistics::*Getter)();
    struct SCriterion {
        Getter text;
        Setter set;
        Result::ESectionCoverageResult total;
        bool isBranch;
    };
    static const SCriterion criteria[] = {
        {&CTestCoverageStatistics::getBytesExecutedText, &CTestCoverageStatistics::setCodeExecuted,
         Result::E_SECTION_BYTES_ALL, false},
        {&CTestCoverageStatistics::getSourceLinesExecutedText, &CTestCoverageStatistics::setSourceLinesExecuted,
         Result::E_SECTION_LINES_ALL, false},
        {&CTestCoverageStatistics::getBranchExecutedText, &CTestCoverageStatistics::setBranchExecuted,
         Result::E_SECTION_CONDITIONS_ALL, true},
        {&CTestCoverageStatistics::getBranchTakenText, &CTestCoverageStatistics::setBranchTaken,
         Result::E_SECTION_CONDITIONS_ALL, true},
        {&CTestCoverageStatistics::getBranchNotTakenText, &CTestCoverageStatistics::setBranchNotTaken,
         Result::E_SECTION_CONDITIONS_ALL, true},
        {&CTestCoverageStatistics::getBranchBothText, &CTestCoverageStatistics::setBranchBoth,
         Result::E_SECTION_CONDITIONS_ALL, true}};

    StrCoverageTestResultsMap measuredResults;
    result->getCoverageResults(measuredResults);
    // Read as stored: a section that is not there has nothing to update, and
    // reading it for writing would add an empty one that hides the inherited
    // section.
    CTestBaseListSPtr statistics = targetSpec->getCoverage(true)->getStatisticsList(true);
    bool isChanged = false;
    for (int i = 0; i < statistics->size(); i++) {
        CTestCoverageStatisticsSPtr expected = CTestCoverageStatistics::cast(statistics->get(i));
        auto found = measuredResults.find(expected->getFunctionName());
        if (found == measuredResults.end() || !found->second)
            continue;
        CTestCoverageResultSPtr measuredResult = found->second;
        CTestCoverageStatisticsSPtr measured = measuredResult->getMeasuredCoverage(true);
        // Without measured conditions there is nothing to base a branch percentage on, so the
        // branch expectations are left as they are.
        const bool hasBranches = measuredResult->getMeasured(Result::E_SECTION_CONDITIONS_ALL) > 0;
        for (const SCriterion &criterion : criteria) {
            if (criterion.isBranch && !hasBranches)
                continue;
            if (((*expected).*criterion.text)().empty())
                continue;
            const std::string text = truncatedPercentage(((*measured).*criterion.text)(),
                                                         measuredResult->getMeasured(criterion.total));
            if (text.empty())
                continue;
            ((*expected).*criterion.set)(text);
            isChanged = true;
        }
    }
    return isChanged;
}

// Empty text counts as 0. A conversion error is caught only to add the name of the setting, and
// the bare throw passes on the same exception object. Infinity and NaN are refused, as they would
// spread into the limits computed from them.
double dryRunNumber(const std::string &text, const char *what)
{
    if (text.empty())
        return 0;
    double value = 0;
    try {
        value = CUtil::a2d(text);
    } catch (IException &e) {
        e.addData("dryRunSection", what);
        throw;
    }
    if (!std::isfinite(value))
        throw VELM_EXC(IllegalArgumentException, MSG_BAD_PROFILER_NUMBER)
            .addData("dryRunSection", what)
            .addData("value", text);
    return value;
}

// Index 0 is the lower and index 1 the upper bound of a limit. Areas without a result, time
// sections that are empty and bounds without text stay as they are.
bool applyProfilerAreas(const CTestBaseListSPtr &areas, const StrProfilerTestResultsMap &measuredResults,
                        const Stats::EProfilerStatisticsSectionId (&timeSections)[4],
                        const std::string &downloadFile, double multiplier, double offset)
{
    bool isChanged = false;
    for (int i = 0; i < areas->size(); i++) {
        CTestProfilerStatisticsSPtr area = CTestProfilerStatistics::cast(areas->get(i));
        // Results of state-variable areas are kept per state value; for
        // every other area this is the qualified name.
        auto found = measuredResults.find(area->getQualifiedAreaNameForStateVar(downloadFile));
        if (found == measuredResults.end() || !found->second)
            continue;
        const CProfilerTestResult &measured = *found->second;
        for (Stats::EProfilerStatisticsSectionId timeSection : timeSections) {
            if (area->isSectionEmpty(timeSection))
                continue;
            CTestProfilerTimeSPtr limits = area->getTime(timeSection, true);
            for (Time::EProfilerTimeSectionId statistic : TIME_STATISTICS) {
                const std::string measuredText = measured.getMeasuredTime(timeSection, statistic);
                // A slash is treated as no measurement and must be sorted out before the
                // conversion to a number.
                if (measuredText == "/")
                    continue;
                const double value = CUtil::a2d(measuredText);
                // With multiplier 0.1 and offset 50, a measured 1000 has a deviation of 150 and
                // gives 850 to 1150. The lower bound stops at 0: a measured 100 with multiplier
                // 0.5 and offset 80 deviates by 130 and gives 0 to 230.
                const double deviation = value * multiplier + offset;
                const double low = value - deviation < 0 ? 0 : value - deviation;
                const double high = value + deviation;
                if (!limits->getTime(statistic, 0).empty()) {
                    limits->setTime(statistic, CUtil::d2a(low, 0), 0);
                    isChanged = true;
                }
                if (!limits->getTime(statistic, 1).empty()) {
                    limits->setTime(statistic, CUtil::d2a(high, 0), 1);
                    isChanged = true;
                }
            }
        }
        const std::string hits = measured.getMeasuredHits();
        if (hits == "/")
            continue;
        // Hits get no tolerance: a measured 7 replaces each bound that is set, so a range with two
        // bounds becomes 7 to 7.
        for (int index = 0; index < 2; index++) {
            if (!area->getHits(index).empty()) {
                area->setHits(hits, index);
                isChanged = true;
            }
        }
    }
    return isChanged;
}

bool applyProfiler(const CTestSpecificationSPtr &targetSpec, const CTestResultSPtr &result, double multiplier,
                   double offset)
{
    const std::string downloadFile = result->getDefaultDownloadFile();
    CTestAnalyzerProfilerSPtr profiler = targetSpec->getProfiler(true);

    StrProfilerTestResultsMap measuredResults;
    result->getProfilerCodeResults(measuredResults);
    bool isChanged = applyProfilerAreas(profiler->getCodeAreas(true), measuredResults, CODE_TIMES, downloadFile,
                                        multiplier, offset);
    result->getProfilerDataResults(measuredResults);
    // The |= operator evaluates its right side even if isChanged is already true. Written with ||
    // the data areas would be skipped after a change in the code areas.
    isChanged |= applyProfilerAreas(profiler->getDataAreas(true), measuredResults, DATA_TIMES, downloadFile,
                                    multiplier, offset);
    return isChanged;
}

}  // namespace

// Returns false for a null result before the two specifications are checked. Recorded assignments
// are applied without asking the dry-run section, whose switches read here govern coverage and
// profiler alone.
bool CTestCase::applyDryRun(CTestSpecificationSPtr &targetSpec, CTestSpecificationSPtr &runSpec,
                            CTestResultSPtr &result)
{
    if (!result)
        return false;
    CTestBase::requireRecord(targetSpec, "targetSpec");
    CTestBase::requireRecord(runSpec, "runSpec");

    CTestDryRunSPtr dryRun = runSpec->getDryRun(true);
    const bool isUpdateProfiler = dryRun->isUpdateProfiler() == E_TRUE;
    // Read before anything is written, so that a bad text changes nothing.
    double multiplier = 0;
    double offset = 0;
    if (isUpdateProfiler) {
        multiplier = dryRunNumber(dryRun->getProfilerMultiplier(), "profilerMultiplier");
        offset = dryRunNumber(dryRun->getProfilerOffset(), "profilerOffset");
    }

    bool isChanged = applyAssignments(targetSpec, runSpec, result);
    if (dryRun->isUpdateCoverage() == E_TRUE)
        isChanged |= applyCoverage(targetSpec, result);
    if (isUpdateProfiler)
        isChanged |= applyProfiler(targetSpec, result, multiplier, offset);
    return isChanged;
}

}  // namespace velm
