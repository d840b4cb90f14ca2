// The dry run written back into a specification: recorded assignments,
// measured coverage and profiler values with multiplier and offset, from
// results built by hand and from a real run on the simulator.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ctestcase_runfixture.h"
#include "controllers/cdebugfacade.h"
#include "controllers/cloadercontroller.h"
#include "core/iexception.h"
#include "execution/ctestcase.h"
#include "results/cprofilertestresult.h"
#include "results/ctestcoverageresult.h"
#include "results/ctestresult.h"
#include "testspec/ctestanalyzerprofiler.h"
#include "testspec/ctestcoveragestatistics.h"
#include "testspec/ctestprofilerstatistics.h"
#include "testspec/ctestprofilertime.h"
#include "testspec/ctestspecification.h"
#include "testspec/ctypeadapters.h"

namespace velm {
namespace ctestcase_dryrun_test {

typedef CTestProfilerStatistics Stats;
typedef CTestProfilerTime Time;
// Pairs in a vector keep the order in which they are listed, and resultWith() records them in that
// order.
typedef std::vector<std::pair<std::string, std::string>> Assignments;

// Completes area names that carry no download file: f becomes "f,,app.elf", which is the form the
// profiler results have to be keyed with.
const char *const DOWNLOAD_FILE = "app.elf";

CTestSpecificationSPtr parse(const std::string &yaml)
{
    return CTestSpecification::parseTestSpec(yaml);
}

// Built on an empty specification pointer, since applyDryRun is given the target and the run
// specification separately and the result only has to bring the recorded and measured values.
CTestResultSPtr resultWith(const Assignments &assignments)
{
    auto result = std::make_shared<CTestResult>(CTestSpecificationSPtr());
    for (const auto &assignment : assignments)
        result->addDryRunAssignment(assignment.first, assignment.second);
    result->setDefaultDownloadFile(DOWNLOAD_FILE);
    return result;
}

StrVector initKeys(CTestSpecificationSPtr spec)
{
    return spec->getInitKeys();
}

StrVector initValues(CTestSpecificationSPtr spec)
{
    StrVector values;
    spec->getInitValues(values);
    return values;
}

CTestResultSPtr coverageResult(const CCoverageStatistic2 &measured)
{
    CTestResultSPtr result = resultWith({});
    auto coverage = std::make_shared<CTestCoverageResult>(result);
    coverage->setMeasuredResults(measured);
    StrCoverageTestResultsMap coverageResults;
    // The key is the area name set in the measured statistic, so it has to equal the func of the
    // target's statistics entry for applyDryRun to find it.
    coverageResults[measured.getAreaName()] = coverage;
    result->setAnalyzerResults("", "", "", "", coverageResults, {}, {});
    return result;
}

// Bytes and lines get the same counts, so the code and sourceLines percentages have to come out
// equal. The condition counts are left alone; a test that needs branches sets them itself.
CCoverageStatistic2 functionStatistic(const std::string &name, int all, int executed)
{
    CCoverageStatistic2 statistic(CCoverageStatistic2::EFunction);
    statistic.setAreaName(name);
    statistic.setBytesAll(all);
    statistic.setBytesExecuted(executed);
    statistic.setLinesAll(all);
    statistic.setLinesExecuted(executed);
    return statistic;
}

CTestCoverageStatisticsSPtr expectedCoverage(CTestSpecificationSPtr spec, int index)
{
    return CTestCoverageStatistics::cast(spec->getCoverage(true)->getStatisticsList(true)->get(index));
}

// Links the section numbers of the specification to the time kinds of the measurement. Everything
// not listed ends as outside time, so a new section needs a case of its own here.
CProfilerStatistics2::ETimeType timeType(Stats::EProfilerStatisticsSectionId section)
{
    switch (section) {
    case Stats::E_SECTION_NET_TIME:
        return CProfilerStatistics2::ENetTimes;
    case Stats::E_SECTION_GROSS_TIME:
        return CProfilerStatistics2::EGrossTimes;
    case Stats::E_SECTION_CALL_TIME:
        return CProfilerStatistics2::ECallTimes;
    case Stats::E_SECTION_PERIOD_TIME:
        return CProfilerStatistics2::EPeriodTimes;
    default:
        return CProfilerStatistics2::EOutsideTimes;
    }
}

// Measured statistics whose every time is distinct: base + 10 * time kind
// + statistic.
CProfilerStatistics2 distinctTimes(int64_t base, uint32_t hits)
{
    CProfilerStatistics2 measured;
    measured.setNumHits(hits);
    for (int type = 0; type < CProfilerStatistics2::NUM_TIME_TYPES; type++) {
        CProfilerStatistics2::STimeStats &times =
            measured.getTimeRef(static_cast<CProfilerStatistics2::ETimeType>(type));
        // The step of 10 must stay larger than the spread of the statistic numbers, or two times
        // could coincide. With base 1000, the kind numbered 2 starts at 1020.
        const int64_t kind = base + 10 * type;
        // The list is positional and follows the member order of STimeStats, with the total first;
        // a changed order there would silently swap the values.
        times = {kind + Time::E_SECTION_TOTAL_TIME,     kind + Time::E_SECTION_MIN_TIME,
                 kind + Time::E_SECTION_MIN_START_TIME, kind + Time::E_SECTION_MIN_END_TIME,
                 kind + Time::E_SECTION_MAX_TIME,       kind + Time::E_SECTION_MAX_START_TIME,
                 kind + Time::E_SECTION_MAX_END_TIME,   kind + Time::E_SECTION_AVERAGE_TIME};
    }
    return measured;
}

// Results for the areas of a specification, each keyed as the run keys it.
CTestResultSPtr profilerResult(CTestSpecificationSPtr spec,
                               const std::vector<std::pair<std::string, CProfilerStatistics2>> &codeAreas,
                               const std::vector<std::pair<std::string, CProfilerStatistics2>> &dataAreas)
{
    CTestResultSPtr result = resultWith({});
    // Finds the area of the specification whose qualified name, completed with DOWNLOAD_FILE,
    // equals the key. A key that no area matches gets an empty expectation, so a result can also
    // be built for an area the specification does not list.
    auto expectedArea = [&](CTestBaseListSPtr areas, const std::string &key) {
        for (int i = 0; i < areas->size(); i++) {
            CTestProfilerStatisticsSPtr area = Stats::cast(areas->get(i));
            if (area->getQualifiedAreaNameForStateVar(DOWNLOAD_FILE) == key)
                return area;
        }
        return std::make_shared<Stats>();
    };
    StrProfilerTestResultsMap code;
    for (const auto &entry : codeAreas)
        code[entry.first] = std::make_shared<CProfilerTestResult>(
            expectedArea(spec->getProfiler(true)->getCodeAreas(true), entry.first), entry.second, true);
    StrProfilerTestResultsMap data;
    for (const auto &entry : dataAreas)
        data[entry.first] = std::make_shared<CProfilerTestResult>(
            expectedArea(spec->getProfiler(true)->getDataAreas(true), entry.first), entry.second, true);
    result->setAnalyzerResults("", "", "", "", {}, code, data);
    return result;
}

CTestProfilerStatisticsSPtr area(CTestSpecificationSPtr spec, bool isCode, int index)
{
    CTestAnalyzerProfilerSPtr profiler = spec->getProfiler(true);
    return Stats::cast((isCode ? profiler->getCodeAreas(true) : profiler->getDataAreas(true))->get(index));
}

// Index 0 is the low limit and 1 the high one. A limit the YAML leaves out reads as an empty text,
// which is how the tests see that none was added.
std::pair<std::string, std::string> limits(CTestProfilerStatisticsSPtr area,
                                           Stats::EProfilerStatisticsSectionId section,
                                           Time::EProfilerTimeSectionId statistic)
{
    CTestProfilerTimeSPtr time = area->getTime(section, true);
    return {time->getTime(statistic, 0), time->getTime(statistic, 1)};
}

TEST(DryRunApply, NullResultChangesNothing)
{
    CTestSpecificationSPtr target = parse("func: [f]\n");
    // The run specification has variables and the coverage flag set, so it is the missing result
    // alone that keeps the target unchanged.
    CTestSpecificationSPtr run = parse("init: {a: 1}\ndryRun: {isUpdateCoverage: true}\n");
    const std::string before = target->toString();
    CTestResultSPtr none;
    EXPECT_FALSE(CTestCase::applyDryRun(target, run, none));
    EXPECT_EQ(before, target->toString());
}

TEST(DryRunApply, MissingSpecificationIsRefused)
{
    CTestSpecificationSPtr spec = parse("func: [f]\n");
    CTestSpecificationSPtr none;
    CTestResultSPtr result = resultWith({{"a", "1"}});
    // Each pass leaves out one of the two pointers while the result does hold an assignment. spec
    // takes the remaining role, once as run and once as target.
    for (bool isTargetMissing : {true, false}) {
        SCOPED_TRACE(isTargetMissing ? "target" : "run");
        try {
            if (isTargetMissing)
                CTestCase::applyDryRun(none, spec, result);
            else
                CTestCase::applyDryRun(spec, none, result);
            FAIL() << "no exception";
        } catch (const IllegalArgumentException &e) {
            EXPECT_EQ("A record is required, but the pointer is empty!", e.getDescription());
        }
    }
    // Had the target been written before the check, the recorded variable a would now stand in the
    // specification.
    EXPECT_TRUE(initKeys(spec).empty());
}

TEST(DryRunApply, AssignmentsUpdateTheVariables)
{
    struct SCase {
        const char *label;
        const char *target;
        const char *run;
        Assignments recorded;
        StrVector keys;
        StrVector values;
        bool isChanged;
    };
    // A target without variables first takes over those of the run, then the recorded ones replace
    // or extend them: a=1, b=2 with b=7, c=9 recorded gives 1, 7, 9. A target with variables of
    // its own takes only the recorded ones: b=0, x=5 with c=3, b=4 gives b=4, x=5, c=3. With
    // nothing recorded, not even the copy is made.
    const SCase cases[] = {
        {"nothing recorded leaves an empty section empty", "func: [f]\n", "init: {a: '1'}\n", {}, {}, {}, false},
        {"nothing recorded leaves the variables", "init: {a: '5'}\n", "init: {a: '1'}\n", {}, {"a"}, {"5"}, false},
        {"an empty section gets the run's variables first", "func: [f]\n", "init: {a: '1', b: '2'}\n",
         {{"b", "7"}, {"c", "9"}}, {"a", "b", "c"}, {"1", "7", "9"}, true},
        {"own variables are kept, the run's are not copied", "init: {b: '0', x: '5'}\n", "init: {a: '1'}\n",
         {{"c", "3"}, {"b", "4"}}, {"b", "x", "c"}, {"4", "5", "3"}, true},
        {"an empty run section adds only the recorded", "func: [f]\n", "func: [f]\n", {{"z", "0x10"}}, {"z"},
         {"0x10"}, true},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.label);
        CTestSpecificationSPtr target = parse(c.target);
        CTestSpecificationSPtr run = parse(c.run);
        const std::string runBefore = run->toString();
        CTestResultSPtr result = resultWith(c.recorded);
        EXPECT_EQ(c.isChanged, CTestCase::applyDryRun(target, run, result));
        EXPECT_EQ(c.keys, initKeys(target));
        EXPECT_EQ(c.values, initValues(target));
        // The copy is the target's own: the run specification keeps its values.
        EXPECT_EQ(runBefore, run->toString());
    }
}

TEST(DryRunApply, CoveragePercentagesAreTruncatedFromTheCounts)
{
    struct SCase {
        int all;
        int executed;
        const char *text;
    };
    // The second decimal is cut, not rounded: 2 of 3 is 66.66, and 999999 of 1000000 stays at
    // 99.99, so 100.00 is seen only with everything executed. 29 of 100 guards the arithmetic, as
    // 29 / 100.0 * 100 lies slightly below 29 in floating point and would be cut to 28.99. With
    // nothing to count, the text is -1.00 and is written all the same.
    const SCase cases[] = {{100, 29, "29.00"},     {3, 2, "66.66"},         {3, 3, "100.00"},
                           {3, 1, "33.33"},        {10000, 29, "0.29"},      {100, 57, "57.00"},
                           {7, 0, "0.00"},         {1000000, 1, "0.00"},     {1000000, 999999, "99.99"},
                           {40000, 11597, "28.99"}, {0, 0, "-1.00"}};
    for (const SCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.executed) + " of " + std::to_string(c.all));
        // The fields need a value beforehand, since a percentage only replaces an expectation that
        // is there. The 1 and 2 differ from all expected texts, so a field left alone is noticed.
        CTestSpecificationSPtr target =
            parse("analyzer:\n  coverage:\n    statistics:\n    - func: f\n      code: 1\n      sourceLines: 2\n");
        CTestSpecificationSPtr run = parse("dryRun: {isUpdateCoverage: true}\n");
        CTestResultSPtr result = coverageResult(functionStatistic("f", c.all, c.executed));
        EXPECT_TRUE(CTestCase::applyDryRun(target, run, result));
        EXPECT_EQ(c.text, expectedCoverage(target, 0)->getBytesExecutedText());
        EXPECT_EQ(c.text, expectedCoverage(target, 0)->getSourceLinesExecutedText());
    }
}

TEST(DryRunApply, CoverageWritesOnlyFieldsThatHoldAValue)
{
    const char *const allFields = "      code: 1\n      sourceLines: 1\n      branches: 1\n      taken: 1\n"
                                  "      notTaken: 1\n      both: 1\n";
    struct SCase {
        const char *label;
        std::string statistics;
        const char *update;
        int conditionsAll;
        StrVector texts; // code, sourceLines, branches, taken, notTaken, both
        bool isChanged;
    };
    // Code and lines are 5 of 10, hence 50.00. With 4 conditions the counts are 1 true, 2 false
    // and 1 both, which gives 25.00, 50.00 and 25.00. Fields without an expected value stay empty,
    // and when there is nothing to replace the return value is false.
    const SCase cases[] = {
        {"every field", std::string("    - func: f\n") + allFields, "true", 4,
         {"50.00", "50.00", "100.00", "25.00", "50.00", "25.00"}, true},
        {"branches only with a branch measured", std::string("    - func: f\n") + allFields, "true", 0,
         {"50.00", "50.00", "1", "1", "1", "1"}, true},
        {"some fields", "    - func: f\n      sourceLines: 1\n      taken: 1\n", "true", 4,
         {"", "50.00", "", "25.00", "", ""}, true},
        {"no expected value is no change", "    - func: f\n", "true", 4, {"", "", "", "", "", ""}, false},
        {"a function without result is skipped", std::string("    - func: g\n") + allFields, "true", 4,
         {"1", "1", "1", "1", "1", "1"}, false},
        {"update flag off", std::string("    - func: f\n") + allFields, "false", 4,
         {"1", "1", "1", "1", "1", "1"}, false},
        {"update flag unset", std::string("    - func: f\n") + allFields, nullptr, 4,
         {"1", "1", "1", "1", "1", "1"}, false},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.label);
        CTestSpecificationSPtr target = parse("analyzer:\n  coverage:\n    statistics:\n" + c.statistics);
        // A null update leaves the dryRun section out altogether, which has to act like a flag set
        // to false.
        CTestSpecificationSPtr run =
            parse(c.update ? std::string("dryRun: {isUpdateCoverage: ") + c.update + "}\n" : "func: [f]\n");
        CCoverageStatistic2 measured = functionStatistic("f", 10, 5);
        measured.setConditionsAll(c.conditionsAll);
        // Integer division: 4 conditions give 1, 2 and 1, while 0 gives 0 throughout, so no branch
        // is measured and the four branch fields keep their 1.
        measured.setConditionsTrue(c.conditionsAll / 4);
        measured.setConditionsFalse(c.conditionsAll / 2);
        measured.setConditionsBoth(c.conditionsAll / 4);
        CTestResultSPtr result = coverageResult(measured);
        EXPECT_EQ(c.isChanged, CTestCase::applyDryRun(target, run, result));
        CTestCoverageStatisticsSPtr expected = expectedCoverage(target, 0);
        const StrVector texts = {expected->getBytesExecutedText(),  expected->getSourceLinesExecutedText(),
                                 expected->getBranchExecutedText(), expected->getBranchTakenText(),
                                 expected->getBranchNotTakenText(), expected->getBranchBothText()};
        EXPECT_EQ(c.texts, texts);
    }
}

// A function that the recording did not hold has a result with expected
// values only: there is no measured percentage to write, so the old
// expectation stays rather than becoming 0.
TEST(DryRunApply, CoverageOfAnUnrecordedFunctionStays)
{
    CTestSpecificationSPtr target =
        parse("analyzer:\n  coverage:\n    statistics:\n    - func: f\n      code: 80\n      sourceLines: 70\n");
    CTestSpecificationSPtr run = parse("dryRun: {isUpdateCoverage: true}\n");
    CTestResultSPtr result = resultWith({});
    auto unrecorded = std::make_shared<CTestCoverageResult>(result);
    // Only the expected side is filled and setMeasuredResults is never called, which is what sets
    // this result apart from one made by coverageResult().
    unrecorded->getExpectedCoverage(false)->assign(expectedCoverage(target, 0));
    result->setAnalyzerResults("", "", "", "", {{"f", unrecorded}}, {}, {});
    // The area does have a result under its name, so the false comes from the missing measurement
    // and not from a failed lookup.
    EXPECT_FALSE(CTestCase::applyDryRun(target, run, result));
    EXPECT_EQ("80", expectedCoverage(target, 0)->getBytesExecutedText());
    EXPECT_EQ("70", expectedCoverage(target, 0)->getSourceLinesExecutedText());
}

TEST(DryRunApply, ProfilerLimitsFromMultiplierAndOffset)
{
    struct SCase {
        const char *label;
        const char *multiplier; // nullptr: not in the section
        const char *offset;
        int64_t measured; // -1: not measured
        const char *limitsYaml;
        const char *low;
        const char *high;
        bool isChanged;
    };
    // Low is the measured value minus its multiplier share minus the offset, high is the same
    // added. For 10 with 0.5 and 3 that is 10 - 5 - 3 = 2 and 10 + 5 + 3 = 18. For 5 with offset
    // 10 the low side would be -5 and is held at 0. For 3 with 0.25 the limits 2.25 and 3.75 are
    // written as 2 and 4. Only limits that already have a value are replaced.
    const SCase cases[] = {
        {"defaults make both the measured value", nullptr, nullptr, 1000, "[1, 2]", "1000", "1000", true},
        {"empty texts count as 0", "''", "''", 1000, "[1, 2]", "1000", "1000", true},
        {"multiplier 0.1", "0.1", "0", 1000, "[1, 2]", "900", "1100", true},
        {"offset 10 keeps the low limit at 0", nullptr, "10", 5, "[1, 2]", "0", "15", true},
        {"multiplier and offset add", "0.5", "3", 10, "[1, 2]", "2", "18", true},
        {"no decimals are written", "0.25", nullptr, 3, "[1, 2]", "2", "4", true},
        {"only the low limit", "0.1", nullptr, 1000, "[7]", "900", "", true},
        {"only the high limit", "0.1", nullptr, 1000, "['', 7]", "", "1100", true},
        {"not measured", "0.1", nullptr, -1, "[1, 2]", "1", "2", false},
        {"no limits", "0.1", nullptr, 1000, "[]", "", "", false},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.label);
        CTestSpecificationSPtr target = parse(std::string("analyzer:\n  profiler:\n    codeAreas:\n    - name: f\n"
                                                          "      netTime: {max: ") +
                                              c.limitsYaml + "}\n");
        std::string dryRun = "dryRun:\n  isUpdateProfiler: true\n";
        // A null pointer leaves the line out, so that the default is tested apart from an empty
        // text or a 0 that is written down.
        if (c.multiplier)
            dryRun += std::string("  profilerMultiplier: ") + c.multiplier + "\n";
        if (c.offset)
            dryRun += std::string("  profilerOffset: ") + c.offset + "\n";
        CTestSpecificationSPtr run = parse(dryRun);
        CProfilerStatistics2 measured;
        // Only the largest net time is set, the one statistic the target has limits for. With -1
        // it counts as not measured, and the old limits stay.
        measured.getTimeRef(CProfilerStatistics2::ENetTimes).max = c.measured;
        CTestResultSPtr result = profilerResult(target, {{"f,,app.elf", measured}}, {});
        EXPECT_EQ(c.isChanged, CTestCase::applyDryRun(target, run, result));
        EXPECT_EQ(std::make_pair(std::string(c.low), std::string(c.high)),
                  limits(area(target, true, 0), Stats::E_SECTION_NET_TIME, Time::E_SECTION_MAX_TIME));
    }
}

TEST(DryRunApply, ProfilerHitLimitsBecomeTheMeasuredCount)
{
    struct SCase {
        const char *hitsYaml;
        const char *low;
        const char *high;
        bool isChanged;
    };
    // Both limits become exactly the 4 hits measured, as far as they exist. With the multiplier
    // and offset given below, a time of 4 would instead turn into 0 and 9.
    const SCase cases[] = {{"[1, 2]", "4", "4", true},
                           {"[1]", "4", "", true},
                           {"['', 9]", "", "4", true},
                           {"[]", "", "", false}};
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.hitsYaml);
        CTestSpecificationSPtr target =
            parse(std::string("analyzer:\n  profiler:\n    codeAreas:\n    - name: f\n      hits: ") + c.hitsYaml +
                  "\n");
        // The multiplier and offset apply to times only.
        CTestSpecificationSPtr run =
            parse("dryRun: {isUpdateProfiler: true, profilerMultiplier: '0.5', profilerOffset: '3'}\n");
        CProfilerStatistics2 measured;
        measured.setNumHits(4);
        CTestResultSPtr result = profilerResult(target, {{"f,,app.elf", measured}}, {});
        EXPECT_EQ(c.isChanged, CTestCase::applyDryRun(target, run, result));
        EXPECT_EQ(c.low, area(target, true, 0)->getHits(0));
        EXPECT_EQ(c.high, area(target, true, 0)->getHits(1));
    }
}

// Code areas take the net, gross, call and period times, data areas the
// net, gross, outside and period times; each with its eight statistics.
TEST(DryRunApply, ProfilerTimeKindsOfCodeAndDataAreas)
{
    std::string limitsYaml;
    // Every kind is given limits in both sorts of area, although each sort takes only four of the
    // five. The fifth shows that its old limits stay.
    for (const char *kind : {"netTime", "grossTime", "callTime", "periodTime", "outsideTime"}) {
        limitsYaml += std::string("      ") + kind + ": {";
        // Empty before the first statistic and a comma after it, which makes one valid flow
        // mapping such as {min: [1, 1], minStart: [1, 1]}.
        const char *separator = "";
        for (const char *statistic : {"min", "minStart", "minEnd", "max", "maxStart", "maxEnd", "total", "average"}) {
            limitsYaml += std::string(separator) + statistic + ": [1, 1]";
            separator = ", ";
        }
        limitsYaml += "}\n";
    }
    CTestSpecificationSPtr target = parse("analyzer:\n  profiler:\n    codeAreas:\n    - name: f\n" + limitsYaml +
                                          "    dataAreas:\n    - name: v\n" + limitsYaml);
    CTestSpecificationSPtr run = parse("dryRun: {isUpdateProfiler: true}\n");
    // The bases 1000 and 5000 lie far enough apart that a data value written into a code area, or
    // the reverse, cannot go unnoticed.
    CTestResultSPtr result =
        profilerResult(target, {{"f,,app.elf", distinctTimes(1000, 1)}}, {{"v,,app.elf", distinctTimes(5000, 1)}});
    EXPECT_TRUE(CTestCase::applyDryRun(target, run, result));

    const Stats::EProfilerStatisticsSectionId kinds[] = {Stats::E_SECTION_NET_TIME, Stats::E_SECTION_GROSS_TIME,
                                                         Stats::E_SECTION_CALL_TIME, Stats::E_SECTION_PERIOD_TIME,
                                                         Stats::E_SECTION_OUTSIDE_TIME};
    for (bool isCode : {true, false}) {
        for (Stats::EProfilerStatisticsSectionId kind : kinds) {
            // The kind left out differs: outside time for code areas, call time for data areas.
            const bool isUpdated = isCode ? kind != Stats::E_SECTION_OUTSIDE_TIME : kind != Stats::E_SECTION_CALL_TIME;
            // Walks the section numbers, so it checks those from the minimum to the average; a
            // statistic numbered outside that range would not be looked at.
            for (int statistic = Time::E_SECTION_MIN_TIME; statistic <= Time::E_SECTION_AVERAGE_TIME; statistic++) {
                SCOPED_TRACE(std::string(isCode ? "code" : "data") + " kind " + std::to_string(kind) + " statistic " +
                             std::to_string(statistic));
                // Repeats the formula of distinctTimes(), so a value taken from the wrong kind or
                // statistic shows as another number. Without multiplier and offset low and high
                // are equal. The kind that is not updated keeps the 1 from the YAML.
                const std::string value =
                    isUpdated ? std::to_string((isCode ? 1000 : 5000) + 10 * timeType(kind) + statistic) : "1";
                EXPECT_EQ(std::make_pair(value, value),
                          limits(area(target, isCode, 0), kind, static_cast<Time::EProfilerTimeSectionId>(statistic)));
            }
        }
    }
}

// Areas find their results by the names the run keys them with: the
// qualified name, and for a state variable the name with "%" and the value.
TEST(DryRunApply, ProfilerAreasMatchTheirOwnResults)
{
    // f has to be completed with the default download file, while g names its own and must keep
    // it. The area called missing gets no result. The three state entries share a name and differ
    // only in their value.
    CTestSpecificationSPtr target = parse("analyzer:\n  profiler:\n"
                                          "    codeAreas:\n"
                                          "    - {name: f, netTime: {min: [1, 1]}}\n"
                                          "    - {name: missing, netTime: {min: [1, 1]}}\n"
                                          "    - {name: 'g,,other.elf', netTime: {min: [1, 1]}}\n"
                                          "    dataAreas:\n"
                                          "    - {name: state, netTime: {min: [1, 1]}}\n"
                                          "    - {name: state, value: '3', netTime: {min: [1, 1]}}\n"
                                          "    - {name: state, value: '4', netTime: {min: [1, 1]}}\n");
    CTestSpecificationSPtr run = parse("dryRun: {isUpdateProfiler: true}\n");
    // There is a result for state itself and one for its value 3, but none for 4. Each base is
    // different, so the number written tells which result was used.
    CTestResultSPtr result = profilerResult(
        target, {{"f,,app.elf", distinctTimes(100, 1)}, {"g,,other.elf", distinctTimes(200, 1)}},
        {{"state,,app.elf", distinctTimes(300, 1)}, {"state,,app.elf%3", distinctTimes(400, 1)}});
    EXPECT_TRUE(CTestCase::applyDryRun(target, run, result));
    // The expected number is the bare base, which holds because the net time and the minimum add
    // nothing in distinctTimes(). State with value 4 keeps its 1: it must not fall back on the
    // result of the plain state area.
    const struct {
        bool isCode;
        int index;
        const char *min;
    } expected[] = {{true, 0, "100"}, {true, 1, "1"}, {true, 2, "200"}, {false, 0, "300"}, {false, 1, "400"},
                    {false, 2, "1"}};
    for (const auto &e : expected) {
        SCOPED_TRACE(std::string(e.isCode ? "code " : "data ") + std::to_string(e.index));
        EXPECT_EQ(std::make_pair(std::string(e.min), std::string(e.min)),
                  limits(area(target, e.isCode, e.index), Stats::E_SECTION_NET_TIME, Time::E_SECTION_MIN_TIME));
    }
}

TEST(DryRunApply, ProfilerNotUpdatedWithoutTheFlag)
{
    // The flag set to false and a run without any dryRun section have to behave alike. The result
    // does hold times and hits for f, so only the flag prevents the update.
    for (const char *dryRun : {"dryRun: {isUpdateProfiler: false}\n", "func: [f]\n"}) {
        SCOPED_TRACE(dryRun);
        CTestSpecificationSPtr target =
            parse("analyzer:\n  profiler:\n    codeAreas:\n    - {name: f, netTime: {min: [1, 2]}, hits: [1, 2]}\n");
        CTestSpecificationSPtr run = parse(dryRun);
        CTestResultSPtr result = profilerResult(target, {{"f,,app.elf", distinctTimes(100, 5)}}, {});
        const std::string before = target->toString();
        EXPECT_FALSE(CTestCase::applyDryRun(target, run, result));
        EXPECT_EQ(before, target->toString());
    }
}

// A multiplier or offset that is no number is refused before anything is
// written, the recorded assignments included.
TEST(DryRunApply, BadMultiplierOrOffsetChangesNothing)
{
    // The two messages belong to two checks. "ten", "x5" and 1e999, which is too large for a
    // double, fail in the conversion. "nan" and "inf" do convert and are stopped by the test for a
    // finite number.
    const struct {
        const char *dryRun;
        const char *section;
        const char *message;
    } cases[] = {{"dryRun: {isUpdateProfiler: true, profilerMultiplier: ten}\n", "profilerMultiplier",
                  "Conversion from string to double failed!"},
                 {"dryRun: {isUpdateProfiler: true, profilerOffset: x5}\n", "profilerOffset",
                  "Conversion from string to double failed!"},
                 {"dryRun: {isUpdateProfiler: true, profilerMultiplier: nan}\n", "profilerMultiplier",
                  "Dry-run profiler multiplier or offset is not a finite number!"},
                 {"dryRun: {isUpdateProfiler: true, profilerOffset: '1e999'}\n", "profilerOffset",
                  "Conversion from string to double failed!"},
                 {"dryRun: {isUpdateProfiler: true, profilerOffset: inf}\n", "profilerOffset",
                  "Dry-run profiler multiplier or offset is not a finite number!"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dryRun);
        CTestSpecificationSPtr target =
            parse("init: {a: '1'}\nanalyzer:\n  profiler:\n    codeAreas:\n    - {name: f, hits: [1, 2]}\n");
        CTestSpecificationSPtr run = parse(c.dryRun);
        CTestResultSPtr result = profilerResult(target, {{"f,,app.elf", distinctTimes(100, 5)}}, {});
        // Would change a from 1 to 2 if the assignments were applied ahead of the check; the
        // comparison of the whole text below would then fail.
        result->addDryRunAssignment("a", "2");
        const std::string before = target->toString();
        try {
            CTestCase::applyDryRun(target, run, result);
            FAIL() << "no exception";
        } catch (const IllegalArgumentException &e) {
            EXPECT_EQ(c.message, e.getDescription());
            // Both options can raise the same message, so the data of the exception has to name
            // the section that is wrong.
            EXPECT_NE(std::string::npos, e.getData().find(c.section)) << e.getData();
        }
        EXPECT_EQ(before, target->toString());
    }
}

// A measured percentage that a script wrote by hand is refused when it is
// no number in range, rather than overflowing the counts.
TEST(DryRunApply, BadMeasuredPercentageIsRefused)
{
    // nan compares false with everything, so a plain comparison against bounds does not catch it.
    // The two large values are finite but far beyond what an integer count can hold.
    for (const char *percentage : {"nan", "1e300", "-1e300"}) {
        SCOPED_TRACE(percentage);
        CTestSpecificationSPtr target =
            parse("analyzer:\n  coverage:\n    statistics:\n    - func: f\n      code: 80\n");
        CTestSpecificationSPtr run = parse("dryRun: {isUpdateCoverage: true}\n");
        CTestResultSPtr result = coverageResult(functionStatistic("f", 10, 5));
        StrCoverageTestResultsMap coverage;
        // The map filled here is a local one, but its entries are shared pointers, and the test
        // relies on them leading to the result's own objects, so that the text set through them is
        // what applyDryRun reads.
        result->getCoverageResults(coverage);
        coverage["f"]->getMeasuredCoverage(false)->setCodeExecuted(percentage);
        try {
            CTestCase::applyDryRun(target, run, result);
            FAIL() << "no exception";
        } catch (const IllegalArgumentException &e) {
            EXPECT_EQ("Measured coverage percentage is not a number in range!", e.getDescription());
        }
        EXPECT_EQ("80", expectedCoverage(target, 0)->getBytesExecutedText());
    }
}

// The runner's steps as a script performs them, finished with the dry-run
// flag.
CTestResultSPtr runStepsWithDryRun(CTestCase &runner, CTestSpecificationSPtr &run)
{
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns a result. A failed preparation is therefore reported, but the steps go
    // on.
    EXPECT_TRUE(runner.runTest_init_target(run, false, false));
    runner.runTest_init_test(true, false, 0);
    runner.runTest_exec_begin();
    bool isContinue = false;
    bool isFirstPass = true;
    // A pass ends when waitForStop reports the stop, and langSpecific says whether one more is
    // needed. The second argument of loopStart is false on the first pass only.
    do {
        runner.runTest_exec_loopStart(run, !isFirstPass, isContinue);
        isFirstPass = false;
        while (!runner.runTest_exec_waitForStop(run, 0)) {
        }
        isContinue = runner.runTest_exec_langSpecific();
    } while (isContinue);
    runner.runTest_exec_end();
    StrVector results;
    StrVector mergeList;
    // The true is what sets this apart from a plain run: it makes the finish evaluate the dryRun
    // assignments and record them in the result.
    runner.runTest_finalize(results, true, mergeList);
    return runner.getTestResults();
}

// The runner's program downloaded as a file, as a user's target has it.
class DryRunOnTarget : public test::TargetFixture {
protected:
    void SetUp() override
    {
        test::TargetFixture::SetUp();
        // The file has to be in the folder before the download, because the download list refers
        // to it by its bare name.
        m_folder.write(PROGRAM_FILE, test::readText(test::runnerProgramPath()));
        CDebugFacade facade(m_connection);
        CLoaderController &loader = facade.getLoaderController();
        // Cleared first, so that the runner's program is the only entry of the primary list that
        // gets downloaded.
        loader.clearDownloadList(CLoaderController::DLIST_PRIMARY);
        loader.addToDownloadList(CLoaderController::DLIST_PRIMARY, PROGRAM_FILE, false, "");
        facade.download();
        // Created last, when the program is already on the target.
        m_runner = std::make_shared<CTestCase>(m_connection);
    }

    static constexpr const char *PROGRAM_FILE = "runner.c";
    CTestCaseSPtr m_runner;
};

// A dry run by the runner's steps: the assignments are evaluated on the
// target and written into a derived specification that inherits its
// variables, which is then saved.
TEST_F(DryRunOnTarget, StepsRecordAndApplyTheAssignments)
{
    // helper returns 20 for 4, so expected becomes 20 + 1 = 21 and scale becomes 5 * 2 = 10. total
    // has no assignment and keeps its 0. The derived test has nothing but an id, so function,
    // variables and dryRun section all come from its parent.
    CTestSpecificationSPtr stored = parse("func: [helper, [4], rv]\n"
                                          "locals:\n  expected: int\n"
                                          "init:\n  scale: 5\n  total: 0\n"
                                          "dryRun:\n  assign:\n    expected: rv + 1\n    scale: scale * 2\n"
                                          "tests:\n"
                                          "- id: derived\n");
    CTestSpecificationSPtr derived = CTestSpecification::cast(stored->getChildren(true)->get(0));
    // The merged specification carries what derived inherits and is the one that runs, while
    // derived itself stays bare and is later the target of the update.
    CTestSpecificationSPtr run = derived->merge();
    // This is a precondition of the test: only a target without variables of its own takes over
    // those of the run.
    ASSERT_TRUE(initKeys(derived).empty());

    CTestResultSPtr result = runStepsWithDryRun(*m_runner, run);

    EXPECT_TRUE(CTestCase::applyDryRun(derived, run, result));
    // The variables of the run come first in their own order, and expected, which only the dry run
    // assigned, is added at the end. The parent's list is checked as well, since the copy must not
    // reach it.
    EXPECT_EQ((StrVector{"scale", "total", "expected"}), initKeys(derived));
    EXPECT_EQ((StrVector{"10", "0", "21"}), initValues(derived));
    EXPECT_EQ((StrVector{"scale", "total"}), initKeys(stored));
    // The parent is the one turned into text, because derived is a node inside it: what
    // applyDryRun wrote there has to appear under the child's id.
    const std::string saved = stored->toString();
    EXPECT_NE(std::string::npos, saved.find("- id: derived\n  init:\n    scale: 10\n    total: 0\n    expected: 21\n"))
        << saved;

    // runTest finishes without the dry run: nothing is recorded to apply.
    CTestSpecificationSPtr again = derived->merge();
    StrVector results;
    m_runner->runTest(again, results);
    result = m_runner->getTestResults();
    const std::string before = derived->toString();
    EXPECT_FALSE(CTestCase::applyDryRun(derived, again, result));
    EXPECT_EQ(before, derived->toString());
}

}  // namespace ctestcase_dryrun_test
}  // namespace velm
