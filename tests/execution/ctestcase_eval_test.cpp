// Expressions of a test: the verdict, the listing of sub-expressions, the
// explicit display formats, preconditions, assertions and dry-run
// assignments; on a controller with fixed answers and on the simulator.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "controllers/ctestcasecontroller.h"
#include "execution/ctestcase.h"
#include "results/ctestexprresult.h"
#include "testspec/cteststub.h"
#include "testspec/ctypeadapters.h"
#include "../controllers/targetfixture.h"
#include "../support/exceptioncheck.h"
#include "ctestcase_runfixture.h"

namespace velm {

// Reaches the runner's evaluation, which scripts reach only through a run.
class CTestCaseEvalAccess {
public:
    // Passes an empty string, a null pointer and 0 for the last three parameters, so these tests
    // cover evaluation without them. Messages are appended to errors, one per expression, and
    // whatever the caller already put there stays in front.
    static CTestBaseListSPtr evaluate(CTestCase &testCase, ITestCaseControllerSPtr ctrl, const StrVector &exprs,
                                      StrVector &errors, bool isDetail)
    {
        return testCase.evaluateExpressions(ctrl, exprs, errors, isDetail, "", CTestBaseSPtr(), 0);
    }
    // The display mode decides which second format the listing asks for. With hex off, x is asked
    // for as "x" and "x,h"; with hex on, the second query is "x,d". The fixtures set it explicitly
    // so that their expected texts don't depend on a default.
    static void setHexDisplay(CTestCase &testCase, bool isHex) { testCase.m_isHexDisplay = isHex; }
    // Must be called before preconditions(), assertions() and dryRun(). Those take no result
    // argument: what they evaluate is read back from the result object installed here.
    static void setTest(CTestCase &testCase, const CTestSpecificationSPtr &spec, const CTestResultSPtr &result)
    {
        testCase.m_testSpec = spec;
        testCase.m_testResult = result;
    }
    static void preconditions(CTestCase &testCase, ITestCaseControllerSPtr ctrl)
    {
        testCase.evaluatePreconditions(ctrl);
    }
    // Returns one text per assertion, in the order of the section, with an empty text where the
    // assertion holds or is itself empty.
    static StrVector assertions(CTestCase &testCase, ITestCaseControllerSPtr ctrl)
    {
        return testCase.evaluateAssertions(ctrl);
    }
    static void dryRun(CTestCase &testCase, ITestCaseControllerSPtr ctrl, CTestDryRunSPtr dryRun)
    {
        testCase.evaluateDryRunAssignments(ctrl, dryRun);
    }
    static std::string nonAscii(const std::string &value) { return CTestCase::replaceNonAsciiChars(value); }
    static std::string stepSection(const CTestEvalAssignStepSPtr &step) { return CTestCase::stepSection(step); }
    // The fixed "e" stands in for the expression's text. It matters only when the value can't be
    // read as a number, because the exception then carries it as its "expression" item.
    static bool isTrue(const std::string &value) { return CTestCase::isExpressionTrue("e", value); }
};

namespace {

using test::dataItem;
using testsupport::raised;

// A target-side test case that answers from a table and remembers what it
// was asked; an expression not in the table cannot be evaluated.
class FakeTestCase : public ITestCaseController {
public:
    // The key is the exact text of the query, with the format suffix included: "x", "x,h" and
    // "x,d" are three separate entries. Nothing is parsed or normalised, so a query that differs
    // by one blank counts as unknown.
    std::map<std::string, std::string> m_values;
    // Queries in the order they arrive, failed ones included. Tests clear it when they want to
    // look at a single evaluation.
    std::vector<std::string> m_asked;
    // Flags of the queries, parallel to m_asked until a test clears that list. This one is not
    // cleared between the rows of a table, so one loop at the end can check the flags of the whole
    // test.
    std::vector<DWORD> m_flags;

    std::string evaluate(const std::string &expression, DWORD flags) override
    {
        // Recording comes before the lookup, so a query that ends in the exception below still
        // leaves its trace.
        m_asked.push_back(expression);
        m_flags.push_back(flags);
        auto found = m_values.find(expression);
        if (found == m_values.end())
            VELM_THROW(IllegalExpressionException, "Can not evaluate!").addData("expression", expression);
        return found->second;
    }

    // From here on come the overrides that the interface demands but evaluation must not touch. A
    // call to one of them fails the test through unused() and then continues with a default value.
    bool init() override { return unused<bool>(); }
    void clean() override { unused<void>(); }
    void destroy() override { unused<void>(); }
    DWORD getTestCaseHandle() override { return unused<DWORD>(); }
    void setTestTimeout(int) override { unused<void>(); }
    CTestStubControllerSPtr createStub(DuvalinkTest::EStubFlags, const std::string &) override
    {
        return unused<CTestStubControllerSPtr>();
    }
    CTestStubControllerSPtr createStub(const std::string &) override { return unused<CTestStubControllerSPtr>(); }
    void createUserStub(const std::string &, const std::string &) override { unused<void>(); }
    CTestStubControllerSPtr getActiveStub() override { return unused<CTestStubControllerSPtr>(); }
    void createPersistentVariable(const std::string &, const std::string &) override { unused<void>(); }
    void deletePersistentVariable(const std::string &) override { unused<void>(); }
    void commitDeletedVars() override { unused<void>(); }
    void initPersistentVars() override { unused<void>(); }
    void cleanPersistentVars() override { unused<void>(); }
    void setTestBatchNS(bool) override { unused<void>(); }
    void setDebugModeOn() override { unused<void>(); }
    std::string modify(const std::string &, const std::string &, DWORD) override { return unused<std::string>(); }
    void modifyAsString(const std::string &, const std::string &, DWORD) override { unused<void>(); }
    DWORD getStatus(DWORD) override { return unused<DWORD>(); }
    DWORD getStatus() override { return unused<DWORD>(); }
    void run() override { unused<void>(); }
    bool waitUntilStopped(int, DWORD) override { return unused<bool>(); }

private:
    // One template serves the different return types, void included, since "return T();" is valid
    // C++ for void as well. ADD_FAILURE is used because it does not return from the function; the
    // fatal assertions of GoogleTest can only stand in functions that return void.
    template <class T>
    T unused()
    {
        ADD_FAILURE() << "the evaluation must only evaluate";
        return T();
    }
};

typedef std::shared_ptr<FakeTestCase> FakeTestCaseSPtr;

// The sub-expressions of a result as "name = value" lines.
std::vector<std::string> listed(const CTestBaseSPtr &result)
{
    CTestExprResultSPtr expr = CTestExprResult::cast(result);
    // The lines keep the order in which the adapter hands out its keys, and the tests compare
    // whole vectors. A change in the order of the listing therefore fails them, just as a wrong
    // value does.
    CMapAdapter subexpressions = expr->getSubexpressions(true);
    StrVector keys;
    subexpressions.getKeys(keys);
    std::vector<std::string> lines;
    for (const std::string &key : keys)
        lines.push_back(key + " = " + subexpressions.getValue(key));
    return lines;
}

// Runs the real runner code against FakeTestCase. The runner is built on the connection of the
// base fixture, but the expressions go to m_fake, which is passed in with each evaluation.
class EvalTest : public test::TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        m_hostVars = std::make_shared<CTestHostVars>();
        // The key is the complete placeholder, with the dollar sign and braces, not just the bare
        // name.
        m_hostVars->setValue("${limit}", "10");
        m_testCase.reset(new CTestCase(m_connection, m_hostVars));
        CTestCaseEvalAccess::setHexDisplay(*m_testCase, false);
        m_fake = std::make_shared<FakeTestCase>();
        // The entries for "(x = 5)", "f(a)" and "i++" are there on purpose. If the listing did
        // evaluate them, they would succeed and show up as extra lines, whereas a missing entry
        // would only raise an error that the listing may swallow. The bare name "f" is absent,
        // which makes it the failing identifier of the "f(a) > 2" rows.
        m_fake->m_values = {
            {"x", "3"}, {"x,h", "0x03"}, {"x,d", "3"}, {"y", "4"}, {"y,h", "0x04"}, {"y,d", "4"},
            {"c", "97 'a'"}, {"c,h", "0x61 'a'"}, {"a", "2"}, {"a,h", "0x02"}, {"a,d", "2"},
            {"p->next->v", "5"}, {"p->next->v,h", "0x05"}, {"ns::v", "6"}, {"ns::v,h", "0x06"},
            {"arr[i]", "7"}, {"arr[i],h", "0x07"}, {"arr[i+1]", "8"}, {"arr[i+1],h", "0x08"},
            {"x + y", "7"}, {"x + y,h", "0x07"}, {"x + x", "6"}, {"x + x,h", "0x06"},
            {"(x = 5)", "5"}, {"(x = 5),h", "0x05"}, {"f(a)", "1"}, {"f(a),h", "0x01"},
            {"i++", "1"}, {"i++,h", "0x01"}, {"i", "0"}, {"i,h", "0x00"},
            {"name", "caf\xc3\xa9\x7f"}, {"name,h", "{0x63}"},
        };
    }

    CTestBaseListSPtr evaluate(const StrVector &exprs, StrVector &errors, bool isDetail)
    {
        return CTestCaseEvalAccess::evaluate(*m_testCase, m_fake, exprs, errors, isDetail);
    }

    CTestHostVarsSPtr m_hostVars;
    std::unique_ptr<CTestCase> m_testCase;
    FakeTestCaseSPtr m_fake;
};

// One row of OneTable. The listing is compared in order, and an empty errorText also means that
// the result must not be marked as an error.
struct ExprCase {
    const char *label;
    std::string written;
    // Stored in the fake's table just before the row is evaluated, so it decides the verdict: "0"
    // makes the expression false, "1" or "0.5" makes it true.
    std::string value;  // of the whole expression as the fake answers it
    bool isDetail;
    std::vector<std::string> listing;
    std::string errorText;
};

// Formats after "@@" are handed out to the listed sub-expressions from left to right. For "x + y
// == 9 @@ d  h ", x takes d and shows 3, y takes h and shows 0x04, and x + y finds none left and
// shows both forms, 7 (0x07). In "f(a) > 2 @@ d" the name f can't be evaluated and uses up no
// format, so d goes to a.
TEST_F(EvalTest, OneTable)
{
    // With isDetail the error text starts with the expression and indents the listing by four
    // blanks; without it, the text is the listing alone. A true expression keeps its listing but
    // has an empty error text, as the row "x == 3" shows.
    const ExprCase cases[] = {
        {"false assertion", "x == 5", "0", true, {"x = 3 (0x03)"}, "x == 5\n    x = 3 (0x03)"},
        {"false step expectation", "x == 5", "0", false, {"x = 3 (0x03)"}, "x = 3 (0x03)"},
        {"true expression has no error text", " \tx == 3\r\n", "1", true, {"x = 3 (0x03)"}, ""},
        {"explicit formats", "x + y == 9 @@ d  h ", "0", true, {"x = 3", "y = 0x04", "x + y = 7 (0x07)"},
         "x + y == 9\n    x = 3\n    y = 0x04\n    x + y = 7 (0x07)"},
        {"literals contribute no identifiers", "x == 0x1Fu && y > 2u && c == 'a' && \"s1 t\"", "0", false,
         {"x = 3 (0x03)", "y = 4 (0x04)", "c = 97 'a' (0x61 'a')"}, "x = 3 (0x03)\ny = 4 (0x04)\nc = 97 'a' (0x61 'a')"},
        {"member and scope", "p->next->v < ns::v", "1", false, {"p->next->v = 5 (0x05)", "ns::v = 6 (0x06)"}, ""},
        {"an index with an operator breaks the identifier", "arr[i] == arr[i+1]", "0", false,
         {"arr[i] = 7 (0x07)", "arr[i+1] = 8 (0x08)"}, "arr[i] = 7 (0x07)\narr[i+1] = 8 (0x08)"},
        {"a call is not evaluated for the listing", "f(a) > 2", "0", false, {"a = 2 (0x02)"}, "a = 2 (0x02)"},
        {"a failing identifier leaves its format", "f(a) > 2 @@ d", "0", false, {"a = 2"}, "a = 2"},
        {"repeated sub-expression", "x + x == 7", "0", false, {"x = 3 (0x03)", "x + x = 6 (0x06)"},
         "x = 3 (0x03)\nx + x = 6 (0x06)"},
        {"an assignment is not evaluated for the listing", "(x = 5) && y == 3", "0", false,
         {"x = 3 (0x03)", "y = 4 (0x04)"}, "x = 3 (0x03)\ny = 4 (0x04)"},
        {"an increment is not evaluated for the listing", "i++ < 0", "0", false, {"i = 0 (0x00)"},
         "i = 0 (0x00)"},
        {"host variables", "${limit} > x", "1", true, {"x = 3 (0x03)"}, ""},
        {"non-ASCII values", "name == 0", "0", false, {"name = caf??\\x7f ({0x63})"}, "name = caf??\\x7f ({0x63})"},
        {"fraction is true", "x == 0.5", "0.5", false, {"x = 3 (0x03)"}, ""},
    };
    for (const ExprCase &c : cases) {
        SCOPED_TRACE(c.label);
        // Without this, the checks at the end of the loop would also see the queries of earlier
        // rows.
        m_fake->m_asked.clear();
        // When there is no "@@", find() returns npos and substr() keeps the whole text.
        std::string expression = c.written.substr(0, c.written.find("@@"));
        // Repeats the preparation expected of the runner, because the fake only knows exact texts.
        // "${limit} > x" becomes "10 > x", and " \tx == 3\r\n" becomes "x == 3".
        expression = CUtil::trim(CUtil::replace(expression, "${limit}", "10"));
        m_fake->m_values[expression] = c.value;
        // The entry put in beforehand shows that the evaluation appends: it must still be at index
        // 0 afterwards, with the message of this row at index 1.
        StrVector errors{"earlier"};
        CTestBaseListSPtr results = evaluate({c.written}, errors, c.isDetail);
        ASSERT_EQ(1, results->size());
        CTestExprResultSPtr result = CTestExprResult::cast(results->get(0));
        EXPECT_EQ(expression, result->getExpression());
        EXPECT_EQ(c.listing, listed(result));
        const std::string &expectedError = c.errorText;
        ASSERT_EQ(2u, errors.size());
        EXPECT_EQ("earlier", errors[0]);
        EXPECT_EQ(expectedError, errors[1]);
        EXPECT_EQ(!expectedError.empty(), result->isError());
        // The order matters for expressions that change the target. If the verdict came first, the
        // listing would show values from after the change and not those the verdict was based on.
        EXPECT_EQ(expression, m_fake->m_asked.back()) << "the verdict comes last";
        // Compares only the beginning of the query, which also catches a form with a suffix such
        // as "i++,h". The whole expression may start with a side effect too, as "i++ < 0" does, so
        // it is the one query allowed to match.
        for (const std::string &asked : m_fake->m_asked) {
            for (const char *sideEffect : {"(x = 5)", "i++", "f(a)"}) {
                if (asked.compare(0, std::string(sideEffect).size(), sideEffect) == 0) {
                    EXPECT_EQ(expression, asked) << "evaluated for the listing: " << asked;
                }
            }
        }
    }
    // The rule holds for the queries of the listing as well as for the verdicts, over the rows of
    // the whole table.
    for (DWORD flags : m_fake->m_flags)
        EXPECT_EQ(1u, flags);
}

// Callers match messages to expressions by index, so an empty expression can't simply be dropped.
// It gets a result without an expression text and an empty message; here the message for "x == 5"
// stays at index 1. Blanks alone count as empty.
TEST_F(EvalTest, EmptyExpressionsKeepThePositions)
{
    m_fake->m_values["x == 5"] = "0";
    StrVector errors;
    CTestBaseListSPtr results = evaluate({"  ", "x == 5", ""}, errors, true);
    ASSERT_EQ(3, results->size());
    EXPECT_EQ((StrVector{"", "x == 5\n    x = 3 (0x03)", ""}), errors);
    for (int i : {0, 2}) {
        CTestExprResultSPtr empty = CTestExprResult::cast(results->get(i));
        EXPECT_FALSE(empty->isError());
        EXPECT_EQ("", empty->getExpression());
        // The tag reads as E_DEFAULT, so an expression that was not evaluated can still be told
        // apart from one that was evaluated and held.
        EXPECT_EQ(E_DEFAULT, empty->getBoolTagValue(CTestExprResult::E_SECTION_EXPR_RESULT_IS_ERROR));
    }
    EXPECT_TRUE(CTestExprResult::cast(results->get(1))->isError());
}

TEST_F(EvalTest, HexDisplayAsksForDecimal)
{
    CTestCaseEvalAccess::setHexDisplay(*m_testCase, true);
    m_fake->m_values["x == 5"] = "0";
    // Replaces the decimal answer of the fixture, as a target in hex mode would answer. The value
    // in brackets then comes from "x,d", which gives "x = 0x03 (3)".
    m_fake->m_values["x"] = "0x03";
    StrVector errors;
    evaluate({"x == 5"}, errors, false);
    EXPECT_EQ((StrVector{"x = 0x03 (3)"}), errors);
}

TEST_F(EvalTest, TruthRule)
{
    // The number at the start of the value decides, and text after it is ignored: "0 '\\0'" is
    // false. The integer part is not enough, since 0.5 and -0.25 are true while 0.0 and 0e5 are
    // false. A number beyond the 64-bit range, such as the one with twenty nines, must count as
    // true and not fail.
    const std::pair<const char *, bool> cases[] = {
        {"1", true},     {"0", false},    {"-1", true},      {"0.5", true},   {"0.0", false},
        {"0x10", true},  {"0x00", false}, {"\\x01", true},  {"1e-3", true},  {"0e5", false},
        {"99999999999999999999", true},   {"0 '\\0'", false}, {"-0.25", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(c.second, CTestCaseEvalAccess::isTrue(c.first));
    }
    // A value that doesn't start with a number has no truth value. It raises an exception rather
    // than counting as false, and the exception keeps both the value and the expression for the
    // message.
    NumberFormatException e = raised<NumberFormatException>([] { CTestCaseEvalAccess::isTrue("{1, 2}"); });
    EXPECT_EQ("invalid stoll argument", e.getDescription());
    EXPECT_EQ("{1, 2}", dataItem(e, "value"));
    EXPECT_EQ("e", dataItem(e, "expression"));
}

// An expression that can't be judged is different from one that is false: it throws, and the
// expressions after it get no verdict. In the first case neither comparison is in the table, and
// the exception names "x == 1", the first one.
TEST_F(EvalTest, FailuresEndTheEvaluation)
{
    StrVector errors;
    // The whole expression cannot be evaluated.
    IllegalExpressionException bad =
        raised<IllegalExpressionException>([&] { evaluate({"x == 1", "x == 2"}, errors, true); });
    EXPECT_EQ("x == 1", dataItem(bad, "expression"));
    // Its value is no number.
    m_fake->m_values["x == 1"] = "{1, 2}";
    EXPECT_THROW(evaluate({"x == 1"}, errors, true), NumberFormatException);
    // An unknown host variable.
    IllegalArgumentException unknown =
        raised<IllegalArgumentException>([&] { evaluate({"${nope} == 1"}, errors, true); });
    // The placeholder is reported as written. It is not passed on to the target as if it were part
    // of the expression.
    EXPECT_EQ("${nope}", dataItem(unknown, "hostVarName"));
}

TEST_F(EvalTest, AFailureNamesTheSectionAndTheExpression)
{
    CTestSpecificationSPtr spec = CTestSpecification::parseTestSpec(
        "id: t\nfunc: [f]\npreCondition:\n  expressions: [x == 3, nosuch > 1]\n"
        "assert:\n  expressions: ['', x == 3, q == 1]\ndryRun:\n  assign: {z: x, w: q + 1}\n");
    CTestResultSPtr result = std::make_shared<CTestResult>(spec);
    CTestCaseEvalAccess::setTest(*m_testCase, spec, result);
    // Lets the first precondition and the second assertion pass, so that the failure comes from
    // the later expression that the table names.
    m_fake->m_values["x == 3"] = "1";
    struct {
        const char *section;
        std::function<void()> evaluation;
        const char *expression;
    } cases[] = {
        {"preCondition, expression 2, line 4", [&] { CTestCaseEvalAccess::preconditions(*m_testCase, m_fake); },
         "nosuch > 1"},
        {"assert, expression 3, line 6", [&] { CTestCaseEvalAccess::assertions(*m_testCase, m_fake); }, "q == 1"},
        {"dryRun, assign w, line 8", [&] { CTestCaseEvalAccess::dryRun(*m_testCase, m_fake, spec->getDryRun(true)); },
         "q + 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.section);
        IllegalExpressionException e = raised<IllegalExpressionException>(c.evaluation);
        // Location and expression are added as data items, while the type and the description of
        // the exception remain those thrown by the fake.
        EXPECT_EQ("Can not evaluate!", e.getDescription()) << "the target's message stays";
        EXPECT_EQ(c.section, dataItem(e, "testSection"));
        EXPECT_EQ(c.expression, dataItem(e, "expression"));
    }
}

// A step has no name of its own, so it is found through its owner and its position counted from 1:
// index 1 of the stub g is "step 2".
TEST_F(EvalTest, StepsAreNamedByTheirStubOrTestPoint)
{
    CTestSpecificationSPtr spec = CTestSpecification::parseTestSpec(
        "id: t\nfunc: [f]\nstubs:\n- stubbedFunc: g\n  assignSteps:\n  - assign: {r: 1}\n  - assign: {r: 2}\n"
        "testPoints:\n- tpId: tp1\n  steps:\n  - expect: [x == 1]\n");
    CTestBaseListSPtr stubSteps = spec->getStub("g")->getAssignmentSteps(true);
    EXPECT_EQ("stubs, g, step 2", CTestCaseEvalAccess::stepSection(CTestEvalAssignStep::cast(stubSteps->get(1))));
    CTestBaseListSPtr pointSteps = spec->getTestPoint("tp1")->getSteps(true);
    EXPECT_EQ("testPoints, tp1, step 1", CTestCaseEvalAccess::stepSection(CTestEvalAssignStep::cast(pointSteps->get(0))));
    // In a merged test the steps are copies that keep their owner.
    CTestSpecificationSPtr merged = spec->merge();
    EXPECT_EQ("stubs, g, step 1", CTestCaseEvalAccess::stepSection(CTestEvalAssignStep::cast(
                                      merged->getStub("g")->getAssignmentSteps(true)->get(0))));
}

TEST_F(EvalTest, NonAsciiCharacters)
{
    EXPECT_EQ("plain ~", CTestCaseEvalAccess::nonAscii("plain ~"));
    // 0x7f is the first character to be escaped, while "~", which is 0x7e, stays as it is. The
    // literal is split before the b because b is a hex digit and would otherwise become part of
    // the escape \x7f.
    EXPECT_EQ("a\\x7fb\\x80\\xff", CTestCaseEvalAccess::nonAscii("a\x7f" "b\x80\xff"));
}

TEST_F(EvalTest, PreconditionsAssertionsAndDryRun)
{
    CTestSpecificationSPtr spec = CTestSpecification::parseTestSpec(
        "id: t\nfunc: [f]\npreCondition:\n  expressions:\n  - x == 3\n  - x == 4\n"
        "assert:\n  expressions:\n  - y == 4\n  - ''\n  - y > ${limit}\n"
        "dryRun:\n  assign:\n    z: x + y\n    w: ${limit}\n");
    CTestResultSPtr result = std::make_shared<CTestResult>(spec);
    CTestCaseEvalAccess::setTest(*m_testCase, spec, result);
    // "${limit}" gets the answer 11 here although the host variable is 10. That difference reveals
    // who replaced it: the assertion must reach the target as "y > 10", while the dry run must ask
    // for "${limit}" itself and store 11.
    m_fake->m_values.insert({{"x == 3", "1"}, {"x == 4", "0"}, {"y == 4", "1"}, {"y > 10", "0"}, {"${limit}", "11"}});

    // A precondition that is false does not throw. It is recorded in the result as an error, with
    // its listing, and the caller has to look there.
    CTestCaseEvalAccess::preconditions(*m_testCase, m_fake);
    CTestBaseListSPtr pre = result->getPreConditionResults(true);
    ASSERT_EQ(2, pre->size());
    EXPECT_FALSE(CTestExprResult::cast(pre->get(0))->isError());
    EXPECT_TRUE(CTestExprResult::cast(pre->get(1))->isError());
    EXPECT_EQ((std::vector<std::string>{"x = 3 (0x03)"}), listed(pre->get(1)));

    StrVector errors = CTestCaseEvalAccess::assertions(*m_testCase, m_fake);
    // The empty assertion in the middle keeps its place, so the failed one is at index 2 both here
    // and in the stored results.
    EXPECT_EQ((StrVector{"", "", "y > 10\n    y = 4 (0x04)"}), errors);
    CTestBaseListSPtr asserted = result->getAssertResults(true);
    ASSERT_EQ(3, asserted->size());
    EXPECT_EQ("y > 10", CTestExprResult::cast(asserted->get(2))->getExpression());

    // Dry-run values are evaluated as written, in the section's order.
    m_fake->m_asked.clear();
    CTestCaseEvalAccess::dryRun(*m_testCase, m_fake, spec->getDryRun(true));
    EXPECT_EQ((std::vector<std::string>{"x + y", "${limit}"}), m_fake->m_asked);
    CMapAdapter assignments(result, CTestResult::E_SECTION_DRY_RUN_ASSIGNMENTS, true);
    StrVector keys;
    assignments.getKeys(keys);
    // z comes before w as in the YAML text, so neither the evaluation nor the stored map sorts the
    // names.
    EXPECT_EQ((StrVector{"z", "w"}), keys);
    EXPECT_EQ("7", assignments.getValue("z"));
    EXPECT_EQ("11", assignments.getValue("w"));
}

// The same evaluation against a function that really ran on the target.
class EvalOnTargetTest : public test::TargetFixture {
protected:
    // Runs scale to its end with x = 3, so that rv and the globals of the program hold real values
    // for the tests to read.
    void SetUp() override
    {
        TargetFixture::SetUp();
        std::ifstream file(std::string(VELM_SOURCE_DIR) + "/tests/fixtures/execution/eval.c");
        std::stringstream source;
        source << file.rdbuf();
        m_sim.loadProgram(m_ide.processId, "eval.c", source.str());
        m_hostVars = std::make_shared<CTestHostVars>();
        m_testCase.reset(new CTestCase(m_connection, m_hostVars));
        CTestCaseEvalAccess::setHexDisplay(*m_testCase, false);
        // The controller is created before the first ASSERT. A fatal failure in SetUp skips the
        // test body, but GoogleTest still calls TearDown, which uses m_ctrl.
        m_ctrl = std::make_shared<CTestCaseController>(m_connection, "scale", "rv");
        m_ctrl->createParameter(0, "x", "3");
        ASSERT_TRUE(m_ctrl->init());
        m_ctrl->run();
        ASSERT_EQ(static_cast<DWORD>(DuvalinkTest::stateEnded), m_ctrl->getStatus());
    }
    void TearDown() override
    {
        m_ctrl->clean();
        m_ctrl->destroy();
    }

    // Starts with an empty error list, so index i belongs to expression i. If the evaluation
    // throws, results keeps its previous content.
    StrVector evaluate(const StrVector &exprs, CTestBaseListSPtr &results)
    {
        StrVector errors;
        results = CTestCaseEvalAccess::evaluate(*m_testCase, m_ctrl, exprs, errors, true);
        return errors;
    }

    CTestHostVarsSPtr m_hostVars;
    std::unique_ptr<CTestCase> m_testCase;
    CTestCaseControllerSPtr m_ctrl;
};

TEST_F(EvalOnTargetTest, VerdictsAndListings)
{
    CTestBaseListSPtr results;
    StrVector errors = evaluate({"rv == 7", "rv == 6", "ratio", "ratio * 2 > counter @@ d", "(int)ratio < rv"},
                                results);
    ASSERT_EQ(5u, errors.size());
    EXPECT_EQ("rv == 7\n    rv = 6 (0x6)", errors[0]);
    EXPECT_EQ("", errors[1]);
    EXPECT_EQ("", errors[2]) << "0.75 is true";
    EXPECT_EQ("", errors[3]);
    EXPECT_EQ((std::vector<std::string>{"ratio = 0.75", "counter = 1 (0x1)", "ratio * 2 = 1.5 (1.5)"}),
              listed(results->get(3)));
    EXPECT_EQ("", errors[4]);
    EXPECT_EQ((std::vector<std::string>{"ratio = 0.75 (0.75)", "rv = 6 (0x6)", "(int)ratio = 0 (0x0)"}), listed(results->get(4)));
    // The whole expression cannot be evaluated: no verdict.
    EXPECT_THROW(evaluate({"nosuch + rv"}, results), IException);
}

// counter starts at 1 and rv at 6. One evaluation leaves 2 and 8; a second run of counter++ for
// the listing would leave 3 and also make the comparison with 1 false. The listing shows 1 and 6
// because it is made before the verdict.
TEST_F(EvalOnTargetTest, SubexpressionsThatChangeTheTargetRunOnce)
{
    CTestBaseListSPtr results;
    StrVector errors = evaluate({"counter++ == 1 && (rv = 8) == 8"}, results);
    EXPECT_EQ("", errors[0]);
    EXPECT_EQ("2", m_ctrl->evaluate("counter"));
    EXPECT_EQ("8", m_ctrl->evaluate("rv"));
    EXPECT_EQ((std::vector<std::string>{"counter = 1 (0x1)", "rv = 6 (0x6)"}), listed(results->get(0)));
}

// What a run that ends in an error of the target tells: the target's own
// message, and where in the test the expression stands.
class EvalRunTest : public test::RunnerFixture {};

TEST_F(EvalRunTest, AnErrorOfTheTargetNamesTheSectionAndTheExpression)
{
    struct {
        const char *label;
        // A std::string rather than a literal, because the last row builds its text from the path
        // of the runner's program.
        std::string yaml;
        const char *message;
        const char *section;
        const char *expression;
    } cases[] = {
        // YAML reads &p as an anchor on an empty parameter.
        {"parameter read as an anchor", "id: t\nfunc: [addOne, [&p], rv]\n", "The expression is empty.",
         "func, parameter 1, line 2", ""},
        {"second parameter in a block list", "id: t\nfunc:\n  func: useHelper\n  params:\n  - 1\n  - q\n",
         "'q' undeclared", "func, parameter 2, line 6", "q"},
        {"assertion", "id: t\nfunc: [addOne, [1], rv]\nassert:\n  expressions: [rv == 2, q == 1]\n",
         "'q' undeclared", "assert, expression 2, line 4", "q == 1"},
        {"precondition", "id: t\nfunc: [addOne, [1], rv]\npreCondition:\n  expressions: [q > 0]\n",
         "'q' undeclared", "preCondition, expression 1, line 4", "q > 0"},
        {"init", "id: t\nfunc: [addOne, [1], rv]\ninit:\n  total: q + 1\n", "'q' undeclared", "init, total, line 4",
         "q + 1"},
        {"stub assignment", "id: t\nfunc: [useHelper, [1, 2], rv]\nstubs:\n- stubbedFunc: helper\n"
         "  retValName: r\n  assignSteps:\n  - assign: {r: q}\n",
         "'q' undeclared", "stubs, helper, step 1, assign r, line 7", "q"},
        {"stub expectation", "id: t\nfunc: [useHelper, [1, 2], rv]\nstubs:\n- stubbedFunc: helper\n"
         "  params: [x]\n  retValName: r\n  assignSteps:\n  - expect: [x == 1, q]\n",
         "'q' undeclared", "stubs, helper, step 1, expression 2, line 8", "q"},
        {"log", "id: t\nfunc: [addOne, [1], rv]\nlog:\n  before: [total, q]\n", "'q' undeclared",
         "log, before, expression 2, line 4", "q"},
        // What the test names that the program does not have: each with its line.
        {"stub of a function that does not exist", "id: t\nfunc: [useHelper, [1, 2], rv]\nstubs:\n- stubbedFunc: nosuch\n",
         "Function 'nosuch' not found.", "stubs, line 4", "nosuch"},
        {"stub in the old form", "id: t\nfunc: [useHelper, [1, 2], rv]\nstubs:\n- func: [nosuch, r]\n",
         "Function 'nosuch' not found.", "stubs, line 4", "nosuch"},
        {"user stub", "id: t\nfunc: [useHelper, [1, 2], rv]\nuserStubs:\n- func: nosuch\n  replacementFunc: helper\n",
         "Function 'nosuch' not found.", "userStubs, line 4", "nosuch"},
        {"function under test that does not exist", "id: t\nfunc: [nosuch, [1], rv]\n",
         "Function 'nosuch' not found.", "func, line 2", "nosuch"},
        {"function under test in a block mapping", "id: t\nfunc:\n  func: nosuch\n  params: [1]\n",
         "Function 'nosuch' not found.", "func, line 3", "nosuch"},
        {"a parameter more than the function takes", "id: t\nfunc: [addOne, [1, 2], rv]\n",
         "Function 'addOne' has no parameter 1.", "func, parameter 2, line 2", "2"},
        {"a stub parameter more than the function takes",
         "id: t\nfunc: [useHelper, [1, 2], rv]\nstubs:\n- stubbedFunc: helper\n  params: [x, y]\n",
         "Function 'helper' has no parameter 1.", "stubs, line 4", "helper"},
        {"stub hit limit that is no number",
         "id: t\nfunc: [useHelper, [1, 2], rv]\nstubs:\n- stubbedFunc: helper\n  hitLimits:\n    min: 0\n"
         "    max: none\n",
         "Integer expected: none", "stubs, helper, hitLimits, max, line 7", "none"},
        {"test point hit limit that is no number", "id: t\nfunc: [addOne, [1], rv]\ntestPoints:\n- tpId: tp\n"
         "  location: {resourceType: function, resourceName: addOne}\n  hitLimits: {min: one}\n",
         "Integer expected: one", "testPoints, tp, hitLimits, min, line 6", "one"},
        {"local variable of an unknown type", "id: t\nfunc: [addOne, [1], rv]\nlocals:\n  v: nosuch_t\n",
         "nosuch_t", "locals, v, line 4", "nosuch_t"},
        {"test point on a line without code", "id: t\nfunc: [addOne, [1], rv]\ntestPoints:\n- tpId: tp\n"
         "  location: {resourceType: file, resourceName: '" + test::runnerProgramPath() + "', line: 3}\n",
         CTestCase::MSG_TEST_POINT_WITHOUT_CODE, "testPoints, line 4", "tp"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        IException e = raised<IException>([&] { run(c.yaml); });
        // The message only has to occur somewhere in the text, since what() may hold more than the
        // target's own words. Section and expression must match exactly.
        EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << e.what();
        EXPECT_EQ(c.section, dataItem(e, "testSection")) << e.what();
        EXPECT_EQ(c.expression, dataItem(e, "expression")) << e.what();
        // The result that the run leaves holds the same text.
        CTestResultSPtr result = m_runner->getTestResults();
        // Stops here if the run left no result, because the next check dereferences it.
        ASSERT_TRUE(result != nullptr);
        EXPECT_NE(std::string::npos, result->getExceptionString().find(std::string("__testSection__: ") + c.section))
            << result->getExceptionString();
    }
}

// A stub of a function the program does not have names the function the
// test most likely meant, when one is near enough.
TEST_F(EvalRunTest, AStubOfAMissingFunctionNamesANearName)
{
    struct {
        const char *stubbed;
        const char *nearName;
    } cases[] = {
        {"helpr", "helper"},      // a letter missing
        {"adOne", "addOne"},
        {"useHelpre", "useHelper"},  // two letters swapped
        {"nosuch", "<none>"},
        {"h", "<none>"},          // too short to guess
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stubbed);
        IException e = raised<IException>([&] {
            run(std::string("id: t\nfunc: [useHelper, [1, 2], rv]\nstubs:\n- stubbedFunc: ") + c.stubbed + "\n");
        });
        EXPECT_EQ(c.nearName, dataItem(e, "nearName")) << e.what();
        EXPECT_EQ("stubs, line 4", dataItem(e, "testSection")) << e.what();
    }
}

// So does a misspelt function under test.
TEST_F(EvalRunTest, AMissingFunctionUnderTestNamesANearName)
{
    struct {
        const char *function;
        const char *nearName;
    } cases[] = {
        {"adOne", "addOne"},
        {"helpre", "helper"},
        {"nosuch", "<none>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.function);
        IException e = raised<IException>([&] { run(std::string("id: t\nfunc: [") + c.function + ", [1], rv]\n"); });
        EXPECT_EQ(c.nearName, dataItem(e, "nearName")) << e.what();
        EXPECT_EQ("func, line 2", dataItem(e, "testSection")) << e.what();
        EXPECT_EQ(c.function, dataItem(e, "expression")) << e.what();
    }
}

// The target names the parameter it refused counted from 0; the failure
// says how many the function takes and how many the test gives.
TEST_F(EvalRunTest, TooManyParametersAreCounted)
{
    // The hint gives the totals, not the number of the first parameter refused: four values for
    // useHelper are reported as 4 although the third is already too many. The wording follows the
    // count the function takes, "1 parameter" but "2 parameters".
    struct {
        const char *label;
        const char *yaml;
        const char *hint;
    } cases[] = {
        {"one more", "id: t\nfunc: [addOne, [1, 2], rv]\n", "'addOne' takes 1 parameter, the test gives 2"},
        {"two more", "id: t\nfunc: [useHelper, [1, 2, 3, 4], rv]\n", "'useHelper' takes 2 parameters, the test gives 4"},
        {"stub", "id: t\nfunc: [useHelper, [1, 2], rv]\nstubs:\n- stubbedFunc: helper\n  params: [x, y, z]\n",
         "'helper' takes 1 parameter, the test gives 3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        IException e = raised<IException>([&] { run(c.yaml); });
        EXPECT_EQ(c.hint, dataItem(e, "hint")) << e.what();
    }
}

}  // namespace
}  // namespace velm
