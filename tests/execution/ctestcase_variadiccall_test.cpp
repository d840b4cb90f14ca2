// A variadic function called with arguments after its named parameters
// gets what C passes, whichever way the SDK calls it: CExecutionController's
// call (which creates its parameters empty and assigns them after init) and
// a test's func through runTest (which creates them with their texts) give
// the value that gcc -m32 gives for the same call.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../controllers/targetfixture.h"
#include "../support/variadiccalls.h"
#include "controllers/cexecutioncontroller.h"
#include "core/iexception.h"
#include "execution/ctestcase.h"
#include "results/ctestresult.h"
#include "testspec/ctestspecification.h"

namespace velm {
namespace test {
namespace ctestcase_variadiccall_test {
namespace {

using variadiccalls::SCall;

// A test's func of the call, every argument quoted as YAML text.
std::string funcOf(const SCall &call)
{
    std::string yaml = std::string("func: [") + call.m_pszFunction + ", [";
    for (size_t i = 0; i < call.m_args.size(); ++i) {
        yaml += (i == 0 ? "\"" : ", \"") + call.m_args[i] + "\"";
    }
    return yaml + "], rv]";
}

class VariadicCallTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        load(std::string(variadiccalls::PROGRAM) + "int main(void) { return 0; }\n");
    }
};

TEST_F(VariadicCallTest, CallAndATestsFuncPassWhatCPasses)
{
    CExecutionController exec(m_connection);
    CTestCaseSPtr runner = std::make_shared<CTestCase>(m_connection);
    for (const SCall &call : variadiccalls::calls()) {
        SCOPED_TRACE(call.m_pszName);
        try {
            EXPECT_EQ(call.m_pszResult, exec.call(call.m_pszFunction, call.m_args));
        } catch (const IException &e) {
            ADD_FAILURE() << "call: " << e.toString();
        }
        CTestSpecificationSPtr testSpec = CTestSpecification::parseTestSpec(funcOf(call));
        StrVector results;
        try {
            runner->runTest(testSpec, results);
        } catch (const IException &e) {
            ADD_FAILURE() << "runTest: " << e.toString();
            continue;
        }
        CTestResultSPtr result = runner->getTestResults();
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->isException()) << result->getExceptionString();
        EXPECT_EQ(call.m_pszResult, runner->getHostVars()->getValue("${_rv}"));
    }
}

}  // namespace
}  // namespace ctestcase_variadiccall_test
}  // namespace test
}  // namespace velm
