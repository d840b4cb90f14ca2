// Parameters that name host variables or persistent variables: they get
// their values only in the variables section, after the parameters were
// created, so the run must pass what the assignment gave them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/iexception.h"
#include "execution/ctestcase.h"
#include "results/ctestexprresult.h"
#include "results/ctestresult.h"
#include "testspec/ctestspecification.h"
#include "../controllers/targetfixture.h"

namespace velm {
namespace test {
namespace ctestcase_paramvars_test {

// helper hands its argument back unchanged, so the return value of a run shows exactly which value
// was passed as the parameter.
const char HELPER_PROGRAM[] =
    "int helper(int x) { return x; }\n"
    "int main(void) { return helper(1); }\n";

class ParameterVariablesTest : public TargetFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first: load and the runner both work on what the base
        // fixture provides, such as m_connection.
        TargetFixture::SetUp();
        load(HELPER_PROGRAM);
        m_runner = std::make_shared<CTestCase>(m_connection);
    }

    // Made once per test, so the second case runs on a runner that has already been through the
    // first.
    CTestCaseSPtr m_runner;
};

TEST_F(ParameterVariablesTest, ParameterTakesTheValueOfAVariableAssignedInTheVariablesSection)
{
    struct Case {
        const char *m_pszName;
        const char *m_pszYaml;
        const char *m_pszResult;
    };
    // In the first row the assignment is an expression: '2 + 3' must reach helper as 5, so rv is
    // 5. In the second, pv is declared as an int and set to 7 before the call passes it.
    const Case cases[] = {
        {"a host variable", "func: [helper, ['${myv}'], rv]\ninit: {'${myv}': '2 + 3'}\n"
                            "assert: {expressions: [rv == 5]}",
         "5"},
        {"a persistent variable", "func: [helper, [pv], rv]\npersistVars: {decl: {pv: int}}\ninit: {pv: 7}\n"
                                  "assert: {expressions: [rv == 7]}",
         "7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        CTestSpecificationSPtr testSpec = CTestSpecification::parseTestSpec(c.m_pszYaml);
        StrVector results;
        // An exception is recorded as a failure of this case only, and the loop goes on to the
        // next; the ASSERT checks below leave the whole test instead.
        try {
            m_runner->runTest(testSpec, results);
        } catch (const IException &e) {
            ADD_FAILURE() << e.toString();
            continue;
        }
        CTestResultSPtr result = m_runner->getTestResults();
        ASSERT_TRUE(result);
        EXPECT_EQ(c.m_pszResult, m_runner->getHostVars()->getValue("${_rv}"));
        EXPECT_FALSE(result->isException()) << result->getExceptionString();
        EXPECT_FALSE(result->isError());
        CTestBaseListSPtr asserts = result->getAssertResults(true);
        // One expression in the YAML gives one result; the count is asserted first because get(0)
        // needs an entry.
        ASSERT_EQ(1, asserts->size());
        EXPECT_FALSE(CTestExprResult::cast(asserts->get(0))->isError());
    }
}

}  // namespace ctestcase_paramvars_test
}  // namespace test
}  // namespace velm
