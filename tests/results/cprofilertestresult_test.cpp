// The profiler check of one area: limits, folds, hits and the written forms.
#include <gtest/gtest.h>

#include "../testspec/testrecords.h"
#include "results/cprofilertestresult.h"
#include "resultsupport.h"

using namespace velm;
using namespace velm::resulttest;
using velm::testrec::failureOf;
using velm::testrec::SFailure;

namespace {

// Puts lower and upper limits on one area's times and hits, sets measured numbers against them and
// checks the resulting verdicts. A test fills an expected area through limits() and setLimit(),
// takes measured blocks from measuredAll() or fills them by hand, and builds a result from the
// two. The verdict is then asked for one value, folded over a scope, over a time type or over the
// whole area, and looked up again in the YAML the result writes. Limits go in before the result is
// built, because the result keeps its own copy of the expected area. The order of SCOPES and TIMES
// carries meaning, since loops and expected tables are indexed by it.
typedef CProfilerTestResult P;
typedef CTestProfilerStatistics Stats;
typedef CTestProfilerTime Time;
typedef CProfilerStatistics2 M;

// The order is a contract: byScope and statusKeys are read by the same index, and
// MeasuredValueReadsTheRightBlockAndMember expects SCOPES[s] to read measured block s. The hits
// section is left out because it is no time scope; asking for a time under it throws.
const Stats::EProfilerStatisticsSectionId SCOPES[] = {
    Stats::E_SECTION_NET_TIME, Stats::E_SECTION_GROSS_TIME, Stats::E_SECTION_CALL_TIME,
    Stats::E_SECTION_PERIOD_TIME, Stats::E_SECTION_OUTSIDE_TIME};
// Position t is the offset that MeasuredValueReadsTheRightBlockAndMember expects for a time type,
// from 0 for the minimum to 7 for the average. The measured block is initialised in another order,
// with the total first, so the two lists must not be matched by position.
const Time::EProfilerTimeSectionId TIMES[] = {
    Time::E_SECTION_MIN_TIME,     Time::E_SECTION_MIN_START_TIME, Time::E_SECTION_MIN_END_TIME,
    Time::E_SECTION_MAX_TIME,     Time::E_SECTION_MAX_START_TIME, Time::E_SECTION_MAX_END_TIME,
    Time::E_SECTION_TOTAL_TIME,   Time::E_SECTION_AVERAGE_TIME};

CTestProfilerStatisticsSPtr limits(const std::string &name)
{
    // Each call makes a new object with no bounds set, so limits of one case can't leak into the
    // next, and an area straight from here passes whatever was measured.
    auto expected = std::make_shared<Stats>();
    expected->setAreaName(name);
    return expected;
}

// Index 0 is the lower bound and index 1 the upper. Bounds are text, so a unit or digit grouping
// may be given, and an empty text leaves that side open. Calls for different times of one scope
// add up: the fold test sets net minimum and net maximum one after the other and needs both.
void setLimit(const CTestProfilerStatisticsSPtr &expected, Stats::EProfilerStatisticsSectionId scope,
              Time::EProfilerTimeSectionId time, const std::string &low, const std::string &high)
{
    CTestProfilerTimeSPtr t = expected->getTime(scope, false);
    t->setTime(time, low, 0);
    t->setTime(time, high, 1);
}

// Every measured time is 100, the hit count 4.
M measuredAll(int64_t value = 100)
{
    M measured;
    // The 4 and the 7 come back in WrittenForms as "measuredTime: 4" under hits and
    // "measuredValue: 7", so changing them here changes the expected texts there.
    measured.setNumHits(4);
    measured.setAreaValue(7);
    // Each block has to be filled, since a value left alone stays at -1 and would fall below a
    // lower limit such as "0".
    for (int b = 0; b < M::NUM_TIME_TYPES; ++b)
        measured.getTimeRef(static_cast<M::ETimeType>(b)) = {value, value, value, value,
                                                              value, value, value, value};
    return measured;
}

// Both bounds belong to the permitted range: with 10 to 20, the values 10 and 20 pass, 9 gives
// ERR_MIN and 21 gives ERR_MAX. Units are converted before comparing, so "1us" to "2us" refuses
// 999, takes 2000 and refuses 2001. An incoming code is merged and never cleared: ERR_MIN with 25
// against 10 to 20 becomes ERR_BOTH, and ERR_MIN with 15 stays ERR_MIN.
TEST(ProfilerTestResult, VerifyLimitsOverCodesLimitsAndValues)
{
    const struct {
        P::ProfilerErrCode incoming;
        const char *low;
        const char *high;
        int64_t measured;
        P::ProfilerErrCode result;
    } cases[] = {
        {P::ERR_NONE, "", "", 5, P::ERR_NONE},        {P::ERR_NONE, "10", "", 9, P::ERR_MIN},
        {P::ERR_NONE, "10", "", 10, P::ERR_NONE},     {P::ERR_NONE, "10", "20", 20, P::ERR_NONE},
        {P::ERR_NONE, "10", "20", 21, P::ERR_MAX},    {P::ERR_NONE, "", "20", 21, P::ERR_MAX},
        {P::ERR_NONE, "", "20", -1, P::ERR_NONE},     {P::ERR_NONE, "0", "", -1, P::ERR_MIN},
        {P::ERR_NONE, "0", "", 0, P::ERR_NONE},       {P::ERR_MIN, "10", "20", 15, P::ERR_MIN},
        {P::ERR_MIN, "10", "20", 5, P::ERR_MIN},      {P::ERR_MIN, "10", "20", 25, P::ERR_BOTH},
        {P::ERR_MAX, "10", "20", 5, P::ERR_BOTH},     {P::ERR_MAX, "10", "20", 25, P::ERR_MAX},
        {P::ERR_MAX, "", "", 25, P::ERR_MAX},         {P::ERR_BOTH, "10", "20", 5, P::ERR_BOTH},
        {P::ERR_BOTH, "10", "20", 25, P::ERR_BOTH},   {P::ERR_BOTH, "10", "20", 15, P::ERR_BOTH},
        {P::ERR_NONE, "1us", "2us", 999, P::ERR_MIN}, {P::ERR_NONE, "1us", "2us", 2000, P::ERR_NONE},
        {P::ERR_NONE, "1us", "2us", 2001, P::ERR_MAX}, {P::ERR_NONE, "1_000", "", 999, P::ERR_MIN}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(P::errCode2Str(c.incoming)) + " [" + c.low + ", " + c.high +
                     "] " + std::to_string(c.measured));
        auto expected = limits("f");
        // One time of one scope gets limits although measuredAll gives the same number to all of
        // them; the others have no bounds and add nothing, so the fold over the area must equal
        // the single verdict merged with the incoming code.
        setLimit(expected, Stats::E_SECTION_CALL_TIME, Time::E_SECTION_MAX_END_TIME, c.low, c.high);
        const P result(expected, measuredAll(c.measured), true);
        // validateError takes no start code, so its verdict can be compared with the row's result
        // only where the row starts from ERR_NONE.
        if (c.incoming == P::ERR_NONE) {
            EXPECT_EQ(c.result,
                      result.validateError(Stats::E_SECTION_CALL_TIME, Time::E_SECTION_MAX_END_TIME));
        }
        EXPECT_EQ(c.result, result.validateAllTimes(c.incoming));
    }
}

TEST(ProfilerTestResult, FoldsVisitTheirOrderAndMergeToBoth)
{
    auto expected = limits("f");
    // Net: one value below its low limit, another above its high limit.
    setLimit(expected, Stats::E_SECTION_NET_TIME, Time::E_SECTION_MIN_TIME, "200", "");
    // With 100 measured, the minimum is below 200 and the maximum above 50, so the net scope
    // collects ERR_MIN and ERR_MAX and must fold to ERR_BOTH.
    setLimit(expected, Stats::E_SECTION_NET_TIME, Time::E_SECTION_MAX_TIME, "", "50");
    // Gross: the average too high only.
    setLimit(expected, Stats::E_SECTION_GROSS_TIME, Time::E_SECTION_AVERAGE_TIME, "", "99");
    // Period: the total too low only.
    setLimit(expected, Stats::E_SECTION_PERIOD_TIME, Time::E_SECTION_TOTAL_TIME, "101", "");
    const P result(expected, measuredAll(), true);

    // In the order of SCOPES: net fails on both sides, gross has 100 above 99, call has no limits,
    // period has 100 below 101, outside has no limits.
    const P::ProfilerErrCode byScope[] = {P::ERR_BOTH, P::ERR_MAX, P::ERR_NONE, P::ERR_MIN, P::ERR_NONE};
    for (size_t s = 0; s < 5; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(byScope[s], result.validateTimeScopeForAllTimeTypes(SCOPES[s]));
    }
    // The fold in the other direction, one time type across the scopes. No time type is limited in
    // more than one scope here, so ERR_BOTH can't appear, although net as a scope gives it.
    const struct {
        Time::EProfilerTimeSectionId time;
        P::ProfilerErrCode code;
    } byTime[] = {{Time::E_SECTION_MIN_TIME, P::ERR_MIN},      {Time::E_SECTION_MAX_TIME, P::ERR_MAX},
                  {Time::E_SECTION_AVERAGE_TIME, P::ERR_MAX},  {Time::E_SECTION_TOTAL_TIME, P::ERR_MIN},
                  {Time::E_SECTION_MIN_START_TIME, P::ERR_NONE}, {Time::E_SECTION_MAX_END_TIME, P::ERR_NONE}};
    for (const auto &t : byTime) {
        SCOPED_TRACE(t.time);
        EXPECT_EQ(t.code, result.validateTimeTypeForAllScopes(t.time));
    }
    EXPECT_EQ(P::ERR_BOTH, result.validateAllTimes(P::ERR_NONE));
    EXPECT_TRUE(result.isError());

    // Each start code against areas that fail low only, high only or not.
    auto lowOnly = limits("low");
    // The failing value sits in the outside scope, the last of SCOPES, so a fold that ended before
    // the last scope would miss it. The high-only area fails in the net scope, the first one.
    setLimit(lowOnly, Stats::E_SECTION_OUTSIDE_TIME, Time::E_SECTION_AVERAGE_TIME, "101", "");
    auto highOnly = limits("high");
    setLimit(highOnly, Stats::E_SECTION_NET_TIME, Time::E_SECTION_TOTAL_TIME, "", "99");
    // The start code counts like one more verdict: lowOnly from ERR_MAX gives ERR_BOTH, lowOnly
    // from ERR_MIN stays ERR_MIN, and an area without limits hands the start code back unchanged.
    const struct {
        CTestProfilerStatisticsSPtr expected;
        P::ProfilerErrCode start;
        P::ProfilerErrCode result;
    } starts[] = {{limits("none"), P::ERR_NONE, P::ERR_NONE}, {limits("none"), P::ERR_MIN, P::ERR_MIN},
                  {limits("none"), P::ERR_MAX, P::ERR_MAX},   {limits("none"), P::ERR_BOTH, P::ERR_BOTH},
                  {lowOnly, P::ERR_NONE, P::ERR_MIN},         {lowOnly, P::ERR_MIN, P::ERR_MIN},
                  {lowOnly, P::ERR_MAX, P::ERR_BOTH},         {lowOnly, P::ERR_BOTH, P::ERR_BOTH},
                  {highOnly, P::ERR_NONE, P::ERR_MAX},        {highOnly, P::ERR_MIN, P::ERR_BOTH},
                  {highOnly, P::ERR_MAX, P::ERR_MAX},         {highOnly, P::ERR_BOTH, P::ERR_BOTH}};
    for (const auto &s : starts) {
        SCOPED_TRACE(s.expected->getAreaName() + " from " + P::errCode2Str(s.start));
        EXPECT_EQ(s.result, P(s.expected, measuredAll(), true).validateAllTimes(s.start));
    }
}

// A time that was not measured is held as -1 and compared like any other number: it breaks a lower
// limit of 0 and keeps an upper limit of 10. Only the text form sets it apart, by writing "/".
TEST(ProfilerTestResult, UnmeasuredValuesTakePartAsMinusOne)
{
    auto expected = limits("f");
    setLimit(expected, Stats::E_SECTION_PERIOD_TIME, Time::E_SECTION_TOTAL_TIME, "0", "");
    setLimit(expected, Stats::E_SECTION_NET_TIME, Time::E_SECTION_MAX_TIME, "", "10");
    M measured;
    // One member of the net block is set and its neighbours stay at -1, so the block is partly
    // measured: the minimum reads "3" while the net maximum still reads -1.
    measured.getTimeRef(M::ENetTimes).min = 3;
    const P result(expected, measured, true);
    EXPECT_EQ(P::ERR_MIN, result.validateError(Stats::E_SECTION_PERIOD_TIME, Time::E_SECTION_TOTAL_TIME));
    EXPECT_EQ(P::ERR_NONE, result.validateError(Stats::E_SECTION_NET_TIME, Time::E_SECTION_MAX_TIME));
    EXPECT_EQ("/", result.getMeasuredTime(Stats::E_SECTION_PERIOD_TIME, Time::E_SECTION_TOTAL_TIME));
    EXPECT_EQ("3", result.getMeasuredTime(Stats::E_SECTION_NET_TIME, Time::E_SECTION_MIN_TIME));
    EXPECT_EQ(-1, result.getMeasuredValue(Stats::E_SECTION_NET_TIME, Time::E_SECTION_MAX_TIME));
    // A result without hits still writes "0"; the "/" for hits appears only when there is no
    // result, as in WithoutResult.
    EXPECT_EQ("0", result.getMeasuredHits());
}

TEST(ProfilerTestResult, MeasuredValueReadsTheRightBlockAndMember)
{
    M measured;
    for (int b = 0; b < M::NUM_TIME_TYPES; ++b) {
        // The hundreds name the block and the units the time type, so a mix-up shows in the
        // number: the call scope is s = 2, the maximum is t = 3, and the value read must be 303.
        const int64_t base = 100 * (b + 1);
        // The braces follow the member order of the block, total first and average last, while the
        // added digits follow TIMES. That is why the first entry carries 6.
        measured.getTimeRef(static_cast<M::ETimeType>(b)) = {base + 6, base + 0, base + 1, base + 2,
                                                              base + 3, base + 4, base + 5, base + 7};
    }
    const P result(limits("f"), measured, true);
    for (int s = 0; s < 5; ++s)
        for (int t = 0; t < 8; ++t) {
            SCOPED_TRACE(std::to_string(s) + "/" + std::to_string(t));
            EXPECT_EQ(100 * (s + 1) + t, result.getMeasuredValue(SCOPES[s], TIMES[t]));
        }
    // The hits section belongs to the same enumeration as the scopes, so the compiler accepts it
    // here and the refusal has to come at run time, with the id in the data.
    SFailure scope = failureOf([&] {
        result.getMeasuredValue(Stats::E_SECTION_HITS, Time::E_SECTION_MIN_TIME);
    });
    EXPECT_EQ("IllegalArgumentException", scope.kind);
    EXPECT_EQ("Unknown CTestProfilerStatistics time scope!", scope.message);
    EXPECT_EQ((std::vector<std::string>{"statsId=7"}), scope.data);
    SFailure time = failureOf([&] {
        // The cast produces an id that none of the time sections answers to, which is the way to
        // reach the second refusal. The scope is valid, so the message must be about the time
        // type.
        result.getMeasuredValue(Stats::E_SECTION_NET_TIME, static_cast<Time::EProfilerTimeSectionId>(8));
    });
    EXPECT_EQ("Unknown CTestProfilerTime time type!", time.message);
    EXPECT_EQ((std::vector<std::string>{"timeId=8"}), time.data);
}

// The constructor without measured data gives a result that still answers for its area value,
// which comes from the expected side, and writes "/" for hits and times. Whatever needs a measured
// number to reach a verdict throws and names the area.
TEST(ProfilerTestResult, WithoutResult)
{
    auto expected = limits("g");
    expected->setAreaValue("3");
    const P result(expected, true);
    EXPECT_FALSE(result.isResultSet());
    EXPECT_TRUE(result.isValueSet());
    EXPECT_EQ("3", result.getValue());
    EXPECT_EQ("/", result.getMeasuredHits());
    EXPECT_EQ("/", result.getMeasuredTime(Stats::E_SECTION_NET_TIME, Time::E_SECTION_MIN_TIME));
    const char *const noResult =
        "Can not return measured value, because there was no results for this profiler area!";
    // Each entry is one call that must end in the same exception. The two writing entries open a
    // map because the result writes keys into it; they need no mapEnd, since the exception leaves
    // first.
    const std::vector<std::pair<const char *, std::function<void()>>> checks = {
        {"validateError", [&] { result.validateError(Stats::E_SECTION_NET_TIME, Time::E_SECTION_MIN_TIME); }},
        {"scope fold", [&] { result.validateTimeScopeForAllTimeTypes(Stats::E_SECTION_GROSS_TIME); }},
        {"time fold", [&] { result.validateTimeTypeForAllScopes(Time::E_SECTION_TOTAL_TIME); }},
        {"all", [&] { result.validateAllTimes(P::ERR_NONE); }},
        {"isError", [&] { result.isError(); }},
        {"serialize", [&] { yamlOf([&](const IEmitterSPtr &e) { e->mapStart(); result.serialize(e); }); }},
        {"errors only", [&] { yamlOf([&](const IEmitterSPtr &e) { e->mapStart(); result.serializeErrorsOnly(e); }); }}};
    for (const auto &check : checks) {
        SCOPED_TRACE(check.first);
        SFailure failure = failureOf(check.second);
        EXPECT_EQ("IllegalStateException", failure.kind);
        EXPECT_EQ(noResult, failure.message);
        EXPECT_EQ((std::vector<std::string>{"areaName=g", "areaValue=3"}), failure.data);
    }
    // The copy of the limits is the result's own.
    expected->setAreaName("changed");
    EXPECT_EQ("g", const_cast<P &>(result).getExpectedResult()->getAreaName());
}

// Unlike the time checks, the hits check works without a result: a missing result counts as 0
// hits, so a lower limit of 1 fails and one of 0 passes. The bounds are inclusive here too, with 1
// and 3 passing and 4 failing against 1 to 3.
TEST(ProfilerTestResult, ValidateHits)
{
    const struct {
        const char *low;
        const char *high;
        bool hasResult;
        // Used only where hasResult is true; the rows without a result reach the constructor that
        // takes no measured data.
        uint32_t hits;
        P::ProfilerErrCode code;
    } cases[] = {{"", "", false, 0, P::ERR_NONE},  {"", "", true, 100, P::ERR_NONE},
                 {"1", "", false, 0, P::ERR_MIN},  {"0", "", false, 0, P::ERR_NONE},
                 {"", "3", false, 0, P::ERR_NONE}, {"1", "3", true, 0, P::ERR_MIN},
                 {"1", "3", true, 1, P::ERR_NONE}, {"1", "3", true, 3, P::ERR_NONE},
                 {"1", "3", true, 4, P::ERR_MAX},  {"", "3", true, 4, P::ERR_MAX},
                 {"5", "", true, 4, P::ERR_MIN}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("[") + c.low + ", " + c.high + "] " +
                     (c.hasResult ? std::to_string(c.hits) : "no result"));
        auto expected = limits("f");
        expected->setHits(c.low, 0);
        expected->setHits(c.high, 1);
        M measured;
        measured.setNumHits(c.hits);
        const P result = c.hasResult ? P(expected, measured, true) : P(expected, true);
        EXPECT_EQ(c.code, result.validateHits());
    }
}

TEST(ProfilerTestResult, WrittenForms)
{
    auto expected = limits("f");
    setLimit(expected, Stats::E_SECTION_NET_TIME, Time::E_SECTION_MIN_TIME, "200", "");
    // A limit that holds, 100 against at most 300. The call scope stays ERR_NONE and appears as a
    // bare key in the errors-only text, so having limits isn't enough to get rows.
    setLimit(expected, Stats::E_SECTION_CALL_TIME, Time::E_SECTION_MAX_TIME, "", "300");
    expected->setHits("1", 0);
    M measured = measuredAll();
    const P result(expected, measured, false);
    const std::string full = yamlOf([&](const IEmitterSPtr &e) {
        e->mapStart();
        result.serialize(e);
        e->mapEnd();
    });
    // Position 0 means the text must start like this; what follows the first empty row, maxTime,
    // is not compared. The top keys repeat the verdict of each scope before the list gives the
    // rows.
    EXPECT_EQ(0u, full.find("isError: true\nnetTimeStatus: ERR_MIN\ngrossTimeStatus: ERR_NONE\n"
                            "callTimeStatus: ERR_NONE\nperiodTimeStatus: ERR_NONE\n"
                            "outsideTimeStatus: ERR_NONE\nhitsStatus: ERR_NONE\n"
                            "measuredProfilerResults:\n- measuredValue: 7\n  isError: true\n"
                            "  netTimeStatus:\n    minTime:\n      expectedLowerBound: 200\n"
                            "      expectedUpperBound:\n      measuredTime: 100\n      result: ERR_MIN\n"
                            "    maxTime:\n"))
        << full;

    const std::string errorsOnly = yamlOf([&](const IEmitterSPtr &e) {
        e->mapStart();
        result.serializeErrorsOnly(e);
        e->mapEnd();
    });
    // Compared as a whole. One failing time makes the net scope list all eight time keys, with
    // rows under minTime only. The hits block is written although it passed, and the status lines
    // that open the full form are absent.
    EXPECT_EQ("measuredProfilerResults:\n- measuredValue: 7\n  isError: true\n"
              "  netTimeStatus:\n    minTime:\n      expectedLowerBound: 200\n"
              "      expectedUpperBound:\n      measuredTime: 100\n      result: ERR_MIN\n"
              "    maxTime:\n    averageTime:\n    totalTime:\n    minStartTime:\n"
              "    minEndTime:\n    maxStartTime:\n    maxEndTime:\n"
              "  grossTimeStatus:\n  callTimeStatus:\n  periodTimeStatus:\n"
              "  outsideTimeStatus:\n"
              "  hits:\n    expectedLowerBound: 1\n    expectedUpperBound:\n"
              "    measuredTime: 4\n    result: ERR_NONE\n",
              errorsOnly);

    auto hitsOnly = limits("h");
    hitsOnly->setHits("1", 0);
    hitsOnly->setAreaValue("STATE_A");
    // There is no result, yet writing succeeds: the lower hits limit is broken by the assumed 0
    // hits, so there is an error to write. In WithoutResult the same call throws, and that area
    // has no hits limit.
    const P missing(hitsOnly, true);
    EXPECT_EQ("specifiedValue: STATE_A\nmeasuredProfilerResults:\n- hits:\n"
              "    expectedLowerBound: 1\n    expectedUpperBound:\n"
              "    measuredTime: 0\n    result: ERR_MIN\n",
              yamlOf([&](const IEmitterSPtr &e) {
                  e->mapStart();
                  missing.serializeErrorsOnly(e);
                  e->mapEnd();
              }));
}

// The written forms read every time value once and fold the verdicts
// themselves: their statuses must be those of the folds, also where one
// kind fails on both sides.
TEST(ProfilerTestResult, WrittenStatusesAreThoseOfTheFolds)
{
    auto expected = limits("f");
    setLimit(expected, Stats::E_SECTION_NET_TIME, Time::E_SECTION_MIN_TIME, "200", "");
    setLimit(expected, Stats::E_SECTION_NET_TIME, Time::E_SECTION_MAX_TIME, "", "50");
    setLimit(expected, Stats::E_SECTION_GROSS_TIME, Time::E_SECTION_AVERAGE_TIME, "", "99");
    setLimit(expected, Stats::E_SECTION_PERIOD_TIME, Time::E_SECTION_TOTAL_TIME, "101", "");
    const char *const statusKeys[] = {"netTimeStatus", "grossTimeStatus", "callTimeStatus",
                                      "periodTimeStatus", "outsideTimeStatus"};
    // By the limits above, net fails on both sides, gross is too high, call holds, period is too
    // low and outside holds, so each of the four codes comes up. The passing result covers the
    // text without an error.
    const P failing(expected, measuredAll(), true);
    const P passing(limits("g"), measuredAll(), true);
    for (const P *result : {&failing, &passing}) {
        SCOPED_TRACE(result == &failing ? "failing" : "passing");
        std::string statuses = std::string("isError: ") + (result->isError() ? "true" : "false") + "\n";
        std::string errorsOnlyStatuses;
        for (size_t s = 0; s < 5; ++s) {
            const P::ProfilerErrCode code = result->validateTimeScopeForAllTimeTypes(SCOPES[s]);
            statuses += std::string(statusKeys[s]) + ": " + P::errCode2Str(code) + "\n";
            // Builds the expected outline: a scope that passed adds its key alone, a failing one
            // adds its key and the first row key after it.
            errorsOnlyStatuses += std::string("  ") + statusKeys[s] + (code == P::ERR_NONE ? ":\n" : ":\n    minTime:");
        }
        const std::string full = yamlOf([&](const IEmitterSPtr &e) {
            e->mapStart();
            result->serialize(e);
            e->mapEnd();
        });
        EXPECT_EQ(0u, full.find(statuses)) << full;
        // With true as the last constructor argument the list item opens with isError; the result
        // built with false in WrittenForms opens with measuredValue instead.
        EXPECT_NE(std::string::npos,
                  full.find(std::string("- isError: ") +
                            (result->validateAllTimes(P::ERR_NONE) != P::ERR_NONE ? "true" : "false")))
            << full;

        // Errors only: a kind without error is an empty key, a failing one
        // lists its rows.
        std::string errorsOnly = yamlOf([&](const IEmitterSPtr &e) {
            e->mapStart();
            result->serializeErrorsOnly(e);
            e->mapEnd();
        });
        std::string kinds;
        for (size_t s = 0; s < 5; ++s) {
            const size_t at = errorsOnly.find(std::string("  ") + statusKeys[s] + ":\n");
            // Stops here if the key is missing, because the offsets below would be worked out from
            // npos.
            ASSERT_NE(std::string::npos, at) << errorsOnly;
            const size_t lineEnd = errorsOnly.find('\n', at) + 1;
            // 12 is the length of "    minTime:", four blanks and eight characters. Comparing at
            // the start of the next line tells a scope with rows from a bare key, which is
            // followed by the next key at a smaller indent.
            kinds += errorsOnly.substr(at, lineEnd - at) +
                     (errorsOnly.compare(lineEnd, 12, "    minTime:") == 0 ? "    minTime:" : "");
        }
        EXPECT_EQ(errorsOnlyStatuses, kinds) << errorsOnly;
    }
}

} // namespace
