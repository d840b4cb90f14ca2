// The value text of a parameter on the simulated target: kept when the
// parameter is created, taken by its assignment, else evaluated by the run.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controllers/ctestcasecontroller.h"
#include "targetfixture.h"
#include "../support/exceptioncheck.h"

namespace velm {
namespace test {
namespace ctestcasecontroller_params_test {

using testsupport::raised;

class ParameterTextTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        load();
    }

    // square's test case with parameter x made from the text and the
    // test-local variable k made after it, initialised with k = 4.
    std::unique_ptr<CTestCaseController> prepare(const std::string &text)
    {
        auto ctrl = std::make_unique<CTestCaseController>(m_connection, "square", "ret");
        ctrl->createParameter(0, "x", text);
        ctrl->createVariable("k", "int", DuvalinkTest::cveRegularVariable);
        ctrl->init();
        ctrl->modify("k", "4");
        return ctrl;
    }
};

TEST_F(ParameterTextTest, RunTakesTheTextUnlessTheParameterWasAssigned)
{
    struct Case {
        const char *m_pszName;
        const char *m_pszText;
        const char *m_pszAssigned;  // null: not assigned
        const char *m_pszResult;
    };
    const Case cases[] = {
        {"a name made after the parameter, evaluated when the run starts", "k + 1", nullptr, "25"},
        {"a text that would not evaluate, replaced by the assignment", "${myv}", "k - 1", "9"},
        {"a text that evaluates, replaced by the assignment", "2", "k + 2", "36"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        std::unique_ptr<CTestCaseController> ctrl = prepare(c.m_pszText);
        if (c.m_pszAssigned != nullptr) {
            ctrl->modify("x", c.m_pszAssigned, DuvalinkTest::efModifyParameter);
        }
        ctrl->run();
        EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateEnded), ctrl->getStatus());
        EXPECT_EQ(c.m_pszResult, ctrl->evaluate("ret"));
        ctrl->destroy();
    }
}

TEST_F(ParameterTextTest, TextThatDoesNotEvaluateFailsWhereItIsTaken)
{
    std::unique_ptr<CTestCaseController> ctrl = prepare("nosuch + k");
    IOException assigned = raised<IOException>([&] { ctrl->modify("x", "$k", DuvalinkTest::efModifyParameter); });
    EXPECT_EQ("Method 'modify()' failed! Expression: 'x = $k'.  Ignore_local_scope: false",
              assigned.getDescription());

    IOException run = raised<IOException>([&] { ctrl->run(); });
    EXPECT_EQ("Method 'run()' failed! ", run.getDescription());
    EXPECT_EQ("Parameter 'x' can not take its value 'nosuch + k': Column 1: 'nosuch' undeclared",
              dataItem(run, "duvalinkError"));
    // Nothing ran: assigned now, the parameter passes its value.
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateInitialized), ctrl->getStatus());
    ctrl->modify("x", "k", DuvalinkTest::efModifyParameter);
    ctrl->run();
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateEnded), ctrl->getStatus());
    EXPECT_EQ("16", ctrl->evaluate("ret"));
    ctrl->destroy();
}

}  // namespace ctestcasecontroller_params_test
}  // namespace test
}  // namespace velm
