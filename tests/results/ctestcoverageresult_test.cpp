// The coverage result of one function: criteria, totals, the rebuilt
// statistic and the two written forms.
#include <gtest/gtest.h>

#include <cmath>

#include "../testspec/testrecords.h"
#include "results/ctestcoverageresult.h"
#include "resultsupport.h"

using namespace velm;
using namespace velm::resulttest;
using velm::testrec::failureOf;
using velm::testrec::SFailure;

namespace ctestcoverageresult_test {
namespace {

typedef CTestCoverageResult R;
typedef CTestCoverageStatistics S;
// Takes the percentage as text, in the form the record stores it. The member function pointers in
// the table fit here because std::function passes the record as the object to call.
typedef std::function<void(S &, const std::string &)> Setter;
typedef std::function<bool(R &)> Predicate;

struct SCriterion {
    const char *name;
    Setter set;
    Predicate isError;
};

// Pairs each criterion's setter with its error check, so the tests can run the same cases over all
// six. The table is built once, on the first call, and every caller shares the same entries.
const std::vector<SCriterion> &criteria()
{
    static const std::vector<SCriterion> table = {
        {"bytes", &S::setCodeExecuted, &R::isBytesExecutedError},
        {"sourceLines", &S::setSourceLinesExecuted, &R::isSourceLinesExecutedError},
        {"branchesExecuted", &S::setBranchExecuted, &R::isBranchesExecutedError},
        {"branchesTaken", &S::setBranchTaken, &R::isBranchesTakenError},
        {"branchesNotTaken", &S::setBranchNotTaken, &R::isBranchesNotTakenError},
        {"branchesBoth", &S::setBranchBoth, &R::isBranchesBothError}};
    return table;
}

// The totals are plain scalars and the two statistics are records, so createTestBase accepts only
// the latter.
TEST(CoverageResult, SectionsCastAndCreation)
{
    auto result = std::make_shared<R>();
    typedef CTestObject O;
    expectSections(*result, {{R::E_SECTION_BYTES_ALL, "bytesAll", O::EYAMLScalar},
                             {R::E_SECTION_LINES_ALL, "sourceLinesAll", O::EYAMLScalar},
                             {R::E_SECTION_CONDITIONS_ALL, "branchesAll", O::EYAMLScalar},
                             {R::E_SECTION_COVERAGE_STATS_EXPECTED, "expectedStats", O::ETestBase},
                             {R::E_SECTION_COVERAGE_STATS_MEASURED, "measuredStats", O::ETestBase}});
    EXPECT_FALSE(result->isMerged());
    // A statistic created through the getter points back to its result.
    EXPECT_EQ(result, result->getExpectedCoverage(false)->getParent());
    SFailure create = failureOf([&] { result->createTestBase(R::E_SECTION_BYTES_ALL, 0); });
    EXPECT_EQ("IllegalStateException", create.kind);
    EXPECT_EQ("Can not create section in CTestCoverageResult!", create.message);
    EXPECT_EQ((std::vector<std::string>{"section=0"}), create.data);
    // A coverage statistic is a test record too, but of another class, so the cast must throw,
    // while a null pointer passes through as null.
    SFailure cast = failureOf([] { R::cast(std::make_shared<S>()); });
    EXPECT_EQ("IllegalArgumentException", cast.kind);
    EXPECT_EQ("Can not cast CTestBaseSPtr to CTestCoverageResultSPtr.", cast.message);
    EXPECT_FALSE(R::cast(CTestBaseSPtr()));
    EXPECT_EQ(result, R::cast(result));
}

TEST(CoverageResult, EveryCriterionFailsOnlyBelowItsExpectation)
{
    // Shows where the line is drawn: 99.9 against 100 fails, equal values pass. A missing or zero
    // expectation demands nothing, so even -1 against 0 passes, while a missing measurement fails
    // against 50.
    const struct {
        const char *expected;
        const char *measured;
        bool isError;
    } cases[] = {{"100", "99.9", true}, {"100", "100", false}, {"", "0", false},
                 {"", "-5", false},     {"50", "-1", true},    {"0", "-1", false},
                 {"50", "", true},      {"80", "80.5", false}, {"1", "0", true}};
    for (const SCriterion &criterion : criteria()) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(criterion.name) + " expected " + c.expected + " measured " +
                         c.measured);
            auto result = std::make_shared<R>();
            criterion.set(*result->getExpectedCoverage(false), c.expected);
            criterion.set(*result->getMeasuredCoverage(false), c.measured);
            EXPECT_EQ(c.isError, criterion.isError(*result));
            EXPECT_EQ(c.isError, result->isError());
            for (const SCriterion &other : criteria()) {
                // Compares the pointers, not the letters. This works because both loops walk the
                // same static table, so an entry has the same name pointer in each.
                if (other.name != criterion.name) {
                    EXPECT_FALSE(other.isError(*result)) << other.name;
                }
            }
        }
    }
    auto unset = std::make_shared<R>();
    unset->getMeasuredCoverage(false)->setCodeExecuted("-3");
    EXPECT_FALSE(unset->isError());
    // With nothing expected there is no error, and the errors-only form must write nothing. The
    // sequence around it gives the emitter a complete document, so "nothing" can be seen as an
    // empty list.
    EXPECT_EQ("[]\n", yamlOf([&](const IEmitterSPtr &e) {
                  e->sequenceStart();
                  unset->serializeErrorsOnly(e);
                  e->sequenceEnd();
              }));
}

TEST(CoverageResult, TotalsAndTheRebuiltStatistic)
{
    auto result = std::make_shared<R>();
    // A total that was never set reads as 0.
    EXPECT_EQ(0, result->getMeasured(R::E_SECTION_LINES_ALL));
    CCoverageStatistic2 measured(CCoverageStatistic2::EFunction);
    measured.setAreaName("f");
    measured.setBytesAll(3);
    measured.setBytesExecuted(1);
    measured.setLinesAll(5);
    measured.setLinesExecuted(1);
    measured.setConditionsAll(10);
    measured.setConditionsTrue(5);
    measured.setConditionsFalse(1);
    measured.setConditionsBoth(3);
    measured.setExecutionCount(4);
    // Stores the totals and turns the counts into percentages; 1 of 5 lines becomes 20. The end of
    // this test turns them back into counts.
    result->setMeasuredResults(measured);
    EXPECT_EQ(3, result->getMeasured(R::E_SECTION_BYTES_ALL));
    EXPECT_EQ(5, result->getMeasured(R::E_SECTION_LINES_ALL));
    EXPECT_EQ(10, result->getMeasured(R::E_SECTION_CONDITIONS_ALL));
    EXPECT_EQ("f", result->getMeasuredCoverage(true)->getFunctionName());

    // Counts are rebuilt as total times percentage, rounded to the nearest whole with halves going
    // up: 3 at 50 is 1.5 and gives 2, 5 at 10 is 0.5 and gives 1, 4 at 12.4 is 0.496 and gives 0.
    const struct {
        int all;
        const char *percentage;
        int executed;
    } rounding[] = {{3, "50", 2}, {5, "10", 1}, {3, "0", 0}, {7, "100", 7}, {4, "12.4", 0}};
    for (const auto &r : rounding) {
        SCOPED_TRACE(std::to_string(r.all) + " at " + r.percentage);
        auto rebuilt = std::make_shared<R>();
        // All three totals get the same value, so one expected count holds for bytes, lines and
        // conditions alike.
        rebuilt->setMeasured(R::E_SECTION_BYTES_ALL, r.all);
        rebuilt->setMeasured(R::E_SECTION_LINES_ALL, r.all);
        rebuilt->setMeasured(R::E_SECTION_CONDITIONS_ALL, r.all);
        S &m = *rebuilt->getMeasuredCoverage(false);
        m.setFunctionName("g");
        for (const SCriterion &criterion : criteria())
            criterion.set(m, r.percentage);
        CCoverageStatistic2SPtr statistic = rebuilt->getMeasuredResults();
        EXPECT_EQ(CCoverageStatistic2::EFunction, statistic->getAreaType());
        EXPECT_EQ("g", statistic->getAreaName());
        EXPECT_EQ(r.all, statistic->getBytesAll());
        EXPECT_EQ(r.executed, statistic->getBytesExecuted());
        EXPECT_EQ(r.executed, statistic->getLinesExecuted());
        EXPECT_EQ(r.executed, statistic->getConditionsTrue());
        EXPECT_EQ(r.executed, statistic->getConditionsFalse());
        EXPECT_EQ(r.executed, statistic->getConditionsBoth());
        EXPECT_EQ(0, statistic->getCallCount());
    }
    // The counts survive the way through percentages: 1 of 5 lines is 20 percent, and 20 percent
    // of 5 is 1 again. The execution count is kept too.
    CCoverageStatistic2SPtr back = result->getMeasuredResults();
    EXPECT_EQ(4, back->getExecutionCount());
    EXPECT_EQ(1, back->getLinesExecuted());
}

// The full form writes fractions and absolute counts for all criteria; the errors-only form writes
// percentages, and just for the criteria that failed.
TEST(CoverageResult, WrittenFormsUseSinglePrecision)
{
    auto result = std::make_shared<R>();
    result->setMeasured(R::E_SECTION_BYTES_ALL, 10);
    result->setMeasured(R::E_SECTION_LINES_ALL, 4);
    result->setMeasured(R::E_SECTION_CONDITIONS_ALL, 3);
    S &expected = *result->getExpectedCoverage(false);
    S &measured = *result->getMeasuredCoverage(false);
    expected.setFunctionName("f");
    measured.setFunctionName("measured name is not written");
    // Only source lines have an expectation, and 75 is below 80, so this is the single failing
    // criterion. The others are written with expected 0.
    expected.setSourceLinesExecuted("80");
    measured.setSourceLinesExecuted("75");
    measured.setCodeExecuted("80");
    // A negative percentage is written as it is, -0.01 as a fraction, while its count comes out as
    // 0: 3 times -0.01 is -0.03, which rounds to 0.
    measured.setBranchTaken("-1");

    std::string full = yamlOf([&](const IEmitterSPtr &e) { result->serialize(e); });
    // "expected" is the fraction in double precision, "measuredRel" the
    // single-precision fraction widened: 0.8f is not 0.8.
    typedef std::vector<std::pair<std::string, double>> Doubles;
    // Collects the numbers as they are handed to the emitter, because the text shows 0.8 for both
    // precisions and would hide the difference.
    const Doubles doubles = doublesOf([&](const IEmitterSPtr &e) { result->serialize(e); });
    const Doubles expectedDoubles = {
        {"expected", 0.0},  {"measuredRel", static_cast<double>(0.8f)},
        {"expected", 0.8},  {"measuredRel", 0.75},
        {"expected", 0.0},  {"measuredRel", 0.0},
        {"expected", 0.0},  {"measuredRel", static_cast<double>(-0.01f)},
        {"expected", 0.0},  {"measuredRel", 0.0},
        {"expected", 0.0},  {"measuredRel", 0.0}};
    // Guards the comparison below: if both values were equal, it could not tell single from double
    // precision.
    ASSERT_NE(0.8, static_cast<double>(0.8f));
    EXPECT_EQ(expectedDoubles, doubles);
    // 80 percent of 10 bytes gives the absolute count 8; for the lines further down, 75 percent of
    // 4 gives 3.
    EXPECT_NE(std::string::npos, full.find("bytesExecuted:\n  expected: 0\n  measuredRel: 0.8\n  measuredAbs: 8\n"))
        << full;
    EXPECT_NE(std::string::npos, full.find("sourceLinesExecuted:\n  expected: 0.8\n  measuredRel: 0.75\n  measuredAbs: 3\n"))
        << full;
    EXPECT_NE(std::string::npos, full.find("funcName: f\nisError: true\nisBytesExecutedError: false\n"
                                           "isSourceLinesExecutedError: true\n")) << full;
    EXPECT_NE(std::string::npos, full.find("bytesAll: 10\nsourceLinesAll: 4\nbranchesAll: 3\n")) << full;
    EXPECT_NE(std::string::npos, full.find("branchesTaken:\n  expected: 0\n  measuredRel: -0.01\n  measuredAbs: 0\n"))
        << full;

    // The absolute count is -1 here although the total of 4 lines is known, so a reader must not
    // take it for a measured number.
    EXPECT_EQ("funcName: f\nsourceLinesExecuted:\n  expected: 80\n  measuredRel: 75\n  measuredAbs: -1\n",
              yamlOf([&](const IEmitterSPtr &e) { result->serializeErrorsOnly(e); }));
    EXPECT_EQ((Doubles{{"expected", 80.0}, {"measuredRel", 75.0}}),
              doublesOf([&](const IEmitterSPtr &e) { result->serializeErrorsOnly(e); }));
    // Only the percentages travel in single precision; errors-only writes
    // them as they are.
    measured.setSourceLinesExecuted("79.9");
    EXPECT_EQ((Doubles{{"expected", 80.0}, {"measuredRel", static_cast<double>(79.9f)}}),
              doublesOf([&](const IEmitterSPtr &e) { result->serializeErrorsOnly(e); }));
}

} // namespace
} // namespace ctestcoverageresult_test
