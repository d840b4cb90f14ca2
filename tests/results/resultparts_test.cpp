// The four parts of a test result: log, stack usage, expression and test
// point results.
#include <gtest/gtest.h>

#include "../testspec/testrecords.h"
#include "results/clogresult.h"
#include "results/cstackusageresult.h"
#include "results/ctestexprresult.h"
#include "results/ctestpointresult.h"
#include "resultsupport.h"

using namespace velm;
using namespace velm::resulttest;
using velm::testrec::failureOf;
using velm::testrec::SFailure;

namespace {

// Checks the four records that hang below a test point result through their public calls: which
// sections they declare, how they convert to text, and when they count as errors or as holding
// data. Most tests walk a local table of cases, and SCOPED_TRACE names the failing row. The
// records share one base class, so sections are read back either through typed getters or as raw
// tag text, and both views must agree. The serializing test comes last and compares whole YAML
// text and parts of the XML with what the setters put in.
typedef CTestObject O;

// The rows pin down the section constant, the tag name used in files and the YAML type together,
// so renaming a tag or changing its type fails here before stored results become unreadable.
TEST(ResultParts, SectionTables)
{
    const struct {
        const char *name;
        CTestBaseSPtr record;
        std::vector<SSectionRow> rows;
    } classes[] = {
        {"CLogResult", std::make_shared<CLogResult>(CTestBaseSPtr()),
         {{CLogResult::E_SECTION_BEFORE_ASSIGN, "before", O::EYAMLMap},
          {CLogResult::E_SECTION_AFTER_ASSIGN, "after", O::EYAMLMap}}},
        {"CStackUsageResult", std::make_shared<CStackUsageResult>(),
         {{CStackUsageResult::E_SECTION_USAGE_BEFORE_TEST, "usageBeforeTest", O::EYAMLScalar},
          {CStackUsageResult::E_SECTION_PROBANTA_USAGE, "probantaUsage", O::EYAMLScalar},
          {CStackUsageResult::E_SECTION_APPLICATION_USAGE, "applicationUsage", O::EYAMLScalar},
          {CStackUsageResult::E_SECTION_MAX_EXPECTED_SIZE, "maxLimit", O::EYAMLScalar}}},
        {"CTestExprResult", std::make_shared<CTestExprResult>(),
         {{CTestExprResult::E_SECTION_EXPR_RESULT_EXPR, "expr", O::EYAMLScalar},
          {CTestExprResult::E_SECTION_EXPR_RESULT_SUBEXPRS, "subExpr", O::EYAMLMap},
          {CTestExprResult::E_SECTION_EXPR_RESULT_IS_ERROR, "isError", O::EYAMLBool}}},
        {"CTestPointResult", std::make_shared<CTestPointResult>(),
         {{CTestPointResult::E_SECTION_TEST_POINT_ID, "tpIdOrStubbedFunc", O::EYAMLScalar},
          {CTestPointResult::E_SECTION_LOCATION, "location", O::EYAMLScalar},
          {CTestPointResult::E_SECTION_EXEC_STATUS, "execStatus", O::EYAMLEnum},
          {CTestPointResult::E_SECTION_HIT_NO, "hitNo", O::EYAMLScalar},
          {CTestPointResult::E_SECTION_STEP_IDX, "stepIdx", O::EYAMLScalar},
          {CTestPointResult::E_SECTION_LOG_RESULT, "log", O::ETestBase},
          {CTestPointResult::E_SECTION_SCRIPT_INFO_VAR, "scriptOut", O::EYAMLScalar},
          {CTestPointResult::E_SECTION_SCRIPT_RET_VAL, "scriptErr", O::EYAMLScalar},
          {CTestPointResult::E_SECTION_EXPR_ERRORS, "exprErrors", O::EYAMLMap}}}};
    for (const auto &c : classes) {
        SCOPED_TRACE(c.name);
        expectSections(*c.record, c.rows);
        // Only the part after the last colon is compared, so a namespace prefix does not matter. A
        // name without a colon also works: rfind gives npos, and npos + 1 wraps to 0, which keeps
        // the whole string.
        EXPECT_EQ(c.name, c.record->getClassName().substr(c.record->getClassName().rfind(':') + 1));
        // A new instance made through the base interface, with no parent, must be of the same
        // class as the record that made it.
        EXPECT_TRUE(c.record->createInstance(CTestBaseSPtr())->getClassName() ==
                    c.record->getClassName());
    }
    StrVector names;
    CTestPointResult point;
    point.getEnumValues(CTestPointResult::E_SECTION_EXEC_STATUS, names);
    // The order counts as well as the spelling: these are the texts written for the execution
    // status.
    EXPECT_EQ((StrVector{"executed", "conditionFalse", "hitCountFalse"}), names);
}

// A cast has three outcomes: the matching class passes, a null pointer passes without an
// exception, and another class throws with a fixed message.
TEST(ResultParts, CastsRefuseOtherClassesWithTheirMessage)
{
    // A stack usage record is the wrong class for three of the rows. It is the right one for its
    // own row, which therefore takes the log as its wrong input.
    const CTestBaseSPtr other = std::make_shared<CStackUsageResult>();
    const CTestBaseSPtr log = std::make_shared<CLogResult>(CTestBaseSPtr());
    const struct {
        const char *message;
        std::function<void(const CTestBaseSPtr &)> cast;
        CTestBaseSPtr wrong;
        CTestBaseSPtr right;
    } casts[] = {
        {"Can not cast CTestBase to CLogResult.", [](const CTestBaseSPtr &b) { CLogResult::cast(b); },
         other, log},
        {"Can not cast CTestBase to CStackUsageResult.",
         [](const CTestBaseSPtr &b) { CStackUsageResult::cast(b); }, log, other},
        {"Can not cast CTestBaseSPtr to CTestExprResult.",
         [](const CTestBaseSPtr &b) { CTestExprResult::cast(b); }, other,
         std::make_shared<CTestExprResult>()},
        {"Can not cast CTestBase to CTestPointResult.",
         [](const CTestBaseSPtr &b) { CTestPointResult::cast(b); }, other,
         std::make_shared<CTestPointResult>()}};
    for (const auto &c : casts) {
        SCOPED_TRACE(c.message);
        SFailure failure = failureOf([&] { c.cast(c.wrong); });
        EXPECT_EQ("IllegalArgumentException", failure.kind);
        // The text is compared exactly, and the wording is not uniform: the expression class says
        // CTestBaseSPtr where the other three say CTestBase.
        EXPECT_EQ(c.message, failure.message);
        EXPECT_EQ("nothing thrown", failureOf([&] { c.cast(c.right); }).kind);
        EXPECT_EQ("nothing thrown", failureOf([&] { c.cast(CTestBaseSPtr()); }).kind);
    }
    // Null in gives null out, so callers have to test the result before using it.
    EXPECT_FALSE(CLogResult::cast(CTestBaseSPtr()));
    // The cast hands back the same object, not a copy, so changes made through the result reach
    // the original.
    EXPECT_EQ(log, CLogResult::cast(log));
}

TEST(ResultParts, TestPointMakesOnlyItsLog)
{
    auto point = std::make_shared<CTestPointResult>();
    // The point has no log yet; asking with false creates one and makes the point its parent.
    CLogResultSPtr log = point->getLogResult(false);
    ASSERT_TRUE(log);
    EXPECT_EQ(point, log->getParent());
    // The log is the child record a point can create. A scalar section such as the location is
    // refused, and the exception carries the section number as data, here 1.
    SFailure failure = failureOf([&] { point->createTestBase(CTestPointResult::E_SECTION_LOCATION, 0); });
    EXPECT_EQ("IllegalStateException", failure.kind);
    EXPECT_EQ("Can not create section in CTestPoint!", failure.message);
    EXPECT_EQ((std::vector<std::string>{"section=1"}), failure.data);
}

// Usage is an error only when it is greater than the limit: 101 against 100 fails, 100 against 100
// passes. Zero is a real limit, so 1 against 0 fails, while NO_MAXIMUM turns the check off and
// leaves the limit's text empty.
TEST(ResultParts, StackUsageLimits)
{
    const struct {
        ADDRESS_64 maxLimit;
        ADDRESS_64 applicationUsage;
        bool isError;
        const char *maxText;
    } cases[] = {{CStackUsageResult::NO_MAXIMUM, 0xfffffff0u, false, ""},
                 {CStackUsageResult::NO_MAXIMUM, 5, false, ""},
                 {100, 101, true, "100"},
                 {100, 100, false, "100"},
                 {0, 1, true, "0"},
                 {0, 0, false, "0"},
                 // Compared as signed numbers: all bits set reads as -1.
                 {100, 0xffffffffu, false, "100"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.maxLimit) + " " + std::to_string(c.applicationUsage));
        CStackUsageResult usage;
        // The argument order is easy to mix up: the limit comes second, ahead of the three usages,
        // and the application usage is last. The distinct values 11 and 22 would expose swapped
        // fields.
        usage.setValues(7, c.maxLimit, 11, 22, c.applicationUsage);
        EXPECT_EQ(c.isError, usage.isError());
        EXPECT_EQ(c.maxText, usage.getTagValue(CStackUsageResult::E_SECTION_MAX_EXPECTED_SIZE));
        EXPECT_EQ(11, usage.getUsageBeforeTest());
        EXPECT_EQ(22, usage.getProbantaUsage());
        // The stored text keeps the unsigned value even where the comparison reads it as negative:
        // 0xffffffff is written as 4294967295.
        EXPECT_EQ(std::to_string(c.applicationUsage),
                  usage.getTagValue(CStackUsageResult::E_SECTION_APPLICATION_USAGE));
    }
    // Values that were never set read as -1, which keeps them apart from a measured 0, and a
    // record without values is no error.
    CStackUsageResult fresh;
    EXPECT_EQ(-1, fresh.getUsageBeforeTest());
    EXPECT_EQ(-1, fresh.getProbantaUsage());
    EXPECT_EQ(-1, fresh.getApplicationUsage());
    EXPECT_EQ(-1, fresh.getMaxExpectedSize());
    EXPECT_FALSE(fresh.isError());
    EXPECT_TRUE(fresh.isEmpty());
}

TEST(ResultParts, ExpressionResult)
{
    // Shared ownership is needed here, because toUIString throws on an object that no shared_ptr
    // owns, as the end of this test shows.
    auto expr = std::make_shared<CTestExprResult>();
    expr->setExpression("a + b == 3");
    EXPECT_EQ("a + b == 3\n", expr->toUIString());
    expr->addSubexpression("a", "1");
    expr->addSubexpression("b", "5");
    // Adding a known subexpression replaces its value but keeps its place: a becomes 2 and still
    // comes before b, and the count stays at 2.
    expr->addSubexpression("a", "2");
    EXPECT_EQ("a + b == 3\n    a = 2\n    b = 5\n", expr->toUIString());
    EXPECT_EQ(2, expr->getSubexpressions(true).size());
    EXPECT_FALSE(expr->isError());
    expr->setError(true);
    EXPECT_TRUE(expr->isError());
    expr->setError(false);
    EXPECT_FALSE(expr->isError());
    // Resetting the error flag stores an explicit false, so the isError line is still written.
    EXPECT_EQ("expr: a + b == 3\nsubExpr:\n  a: 2\n  b: 5\nisError: false\n", expr->toString());

    CTestExprResult unowned;
    // A stack object has no owner from which a shared pointer to itself could be obtained, hence
    // bad_weak_ptr.
    EXPECT_THROW(unowned.toUIString(), std::bad_weak_ptr);
}

// Script errors and expression errors are independent, and either one makes the point an error.
// Script output and logged variables count as data but not as errors.
TEST(ResultParts, TestPointResultPredicates)
{
    const struct {
        const char *name;
        std::function<void(CTestPointResult &)> fill;
        bool isScriptError;
        bool isExprError;
        bool hasData;
    } cases[] = {
        {"empty", [](CTestPointResult &) {}, false, false, false},
        {"where and how only",
         [](CTestPointResult &p) {
             // Identity, location, status and counters describe the hit itself, so hasData stays
             // false even with all of them set.
             p.setId("tp1");
             p.setLocation("main.c:12");
             p.setExecStatus(CTestPointResult::CONDITION_FALSE);
             p.setHitNoAndStepIdx(3, -1);
         },
         false, false, false},
        {"script output", [](CTestPointResult &p) { p.setScriptInfoVar("info"); }, false, false, true},
        {"script error", [](CTestPointResult &p) { p.setScriptRetVal("failed"); }, true, false, true},
        {"expression error", [](CTestPointResult &p) { p.addExpressionError("x == 1", "x is 2"); },
         false, true, true},
        {"log", [](CTestPointResult &p) { p.getLogResult(false)->add("x", "2", CLogResult::E_SECTION_AFTER_ASSIGN); },
         false, false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto point = std::make_shared<CTestPointResult>();
        c.fill(*point);
        EXPECT_EQ(c.isScriptError, point->isScriptError());
        EXPECT_EQ(c.isExprError, point->isExprError());
        EXPECT_EQ(c.isScriptError || c.isExprError, point->isError());
        EXPECT_EQ(c.hasData, point->hasData());
    }
}

TEST(ResultParts, TestPointResultValues)
{
    auto point = std::make_shared<CTestPointResult>();
    EXPECT_EQ(CTestPointResult::EXECUTED, point->getExecStatus());
    EXPECT_EQ(0, point->getHitNo());
    EXPECT_EQ(0, point->getStepIdx());
    // Asking with true also yields a log that has a parent, yet the section still counts as empty
    // afterwards.
    EXPECT_FALSE(point->getLogResult(true)->getParent() == nullptr);
    EXPECT_TRUE(point->isSectionEmpty(CTestPointResult::E_SECTION_LOG_RESULT));
    point->setHitNoAndStepIdx(3, -1);
    EXPECT_EQ("3", point->getTagValue(CTestPointResult::E_SECTION_HIT_NO));
    EXPECT_EQ("-1", point->getTagValue(CTestPointResult::E_SECTION_STEP_IDX));
    EXPECT_EQ(3, point->getHitNo());
    EXPECT_EQ(-1, point->getStepIdx());
    // EXECUTED is already the default, so it comes last: each step then has to change the stored
    // status.
    for (CTestPointResult::EExecStatus status :
         {CTestPointResult::HIT_COUNT_FALSE, CTestPointResult::CONDITION_FALSE, CTestPointResult::EXECUTED}) {
        point->setExecStatus(status);
        EXPECT_EQ(status, point->getExecStatus());
    }
    // The stale entries prove that the output vectors are cleared even when there is nothing to
    // report.
    StrVector expressions{"stale"}, errors{"stale"};
    point->getExpressionErrors(expressions, errors);
    EXPECT_TRUE(expressions.empty());
    EXPECT_TRUE(errors.empty());
    point->addExpressionError("b", "2");
    point->addExpressionError("a", "1");
    point->addExpressionError("b", "3");
    point->getExpressionErrors(expressions, errors);
    // The two vectors run in parallel by index. The second b overwrote 2 with 3 in its first
    // position, so b pairs with 3 and a with 1.
    EXPECT_EQ((StrVector{"b", "a"}), expressions);
    EXPECT_EQ((StrVector{"3", "1"}), errors);
}

TEST(ResultParts, LogKeepsTheOrderOfFirstLogging)
{
    auto log = std::make_shared<CLogResult>(CTestBaseSPtr());
    StrVector variables{"stale"}, values{"stale"};
    log->getLog(variables, values, CLogResult::E_SECTION_BEFORE_ASSIGN);
    EXPECT_TRUE(variables.empty());
    EXPECT_TRUE(values.empty());
    log->add("y", "1", CLogResult::E_SECTION_BEFORE_ASSIGN);
    log->add("x", "2", CLogResult::E_SECTION_BEFORE_ASSIGN);
    log->add("y", "3", CLogResult::E_SECTION_BEFORE_ASSIGN);
    // The two sections are separate maps: z must not show up among the variables logged before the
    // assignment.
    log->add("z", "4", CLogResult::E_SECTION_AFTER_ASSIGN);
    log->getLog(variables, values, CLogResult::E_SECTION_BEFORE_ASSIGN);
    EXPECT_EQ((StrVector{"y", "x"}), variables);
    EXPECT_EQ((StrVector{"3", "2"}), values);
    // The vectors still hold y and x from the previous call, so finding z alone shows that they
    // are replaced, not appended to.
    log->getLog(variables, values, CLogResult::E_SECTION_AFTER_ASSIGN);
    EXPECT_EQ((StrVector{"z"}), variables);
}

TEST(ResultParts, WrittenForms)
{
    auto point = std::make_shared<CTestPointResult>();
    point->setId("stubbed");
    point->setExecStatus(CTestPointResult::HIT_COUNT_FALSE);
    point->setHitNoAndStepIdx(2, 0);
    // Sections that were never set, such as location and log, are left out, whereas a step index
    // set to 0 is written.
    EXPECT_EQ("tpIdOrStubbedFunc: stubbed\nexecStatus: hitCountFalse\nhitNo: 2\nstepIdx: 0\n",
              yamlOf([&](const IEmitterSPtr &e) { point->serialize(e); }));
    point->getLogResult(false)->add("x", "1", CLogResult::E_SECTION_BEFORE_ASSIGN);
    point->addExpressionError("x > 0", "x is 1");
    // This text is also the reference for the second serialization below, so it has to be taken
    // before the maps are switched to element form.
    const std::string xml = xmlOf([&](const IEmitterSPtr &e) { point->serialize(e); });
    EXPECT_NE(std::string::npos, xml.find("<execStatus>hitCountFalse</execStatus>")) << xml;
    // Logged variables and expression errors are pairs, so that names that
    // are no XML element names are written safely.
    EXPECT_NE(std::string::npos, xml.find("<key>x</key>")) << xml;
    // An expression could not serve as an element name, but as key text it only needs its special
    // characters escaped.
    EXPECT_NE(std::string::npos, xml.find("<key>x &gt; 0</key>")) << xml;
    EXPECT_EQ(std::string::npos, xml.find("<x>")) << xml;
    // Maps read from a file may be in element form; writing turns them back.
    CLogResultSPtr log = point->getLogResult(false);
    log->getYAMLObj(CLogResult::E_SECTION_BEFORE_ASSIGN, false)->getMap().setPairFormat(false);
    point->getYAMLObj(CTestPointResult::E_SECTION_EXPR_ERRORS, false)->getMap().setPairFormat(false);
    // Identical output shows that serializing put both maps back into pair form, the one inside
    // the nested log included.
    EXPECT_EQ(xml, xmlOf([&](const IEmitterSPtr &e) { point->serialize(e); }));

    CStackUsageResult usage;
    // With NO_MAXIMUM no maxLimit line is written, and the first argument does not appear in the
    // output either.
    usage.setValues(0, CStackUsageResult::NO_MAXIMUM, 1, 2, 3);
    EXPECT_EQ("usageBeforeTest: 1\nprobantaUsage: 2\napplicationUsage: 3\n",
              yamlOf([&](const IEmitterSPtr &e) { usage.serialize(e); }));
}

} // namespace
