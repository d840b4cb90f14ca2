// Arguments after a variadic function's named parameters, given to a test
// case of the test interface: each goes as the type of the expression that
// gives its value, promoted as a call through "..." passes it, however the
// value comes (the text the parameter was created with, or an assignment to
// it after init, as CExecutionController::call gives it), so that the
// function gets what a compiled call and gcc -m32 give it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../support/variadiccalls.h"
#include "compilerrun.h"
#include "duvalink.h"
#include "testinterfacefixture.h"

namespace velm {
namespace test {
namespace variadic_arguments_test {
namespace {

using variadiccalls::SCall;

const char WS[] = "/work/ws/variadic.xjrf";

const std::string &program()
{
    static const std::string text = std::string(variadiccalls::PROGRAM) + "int main(void) { return 0; }\n";
    return text;
}

// Each call compiled into a program of the target leaves the value the row
// names, as gcc -m32 does where it runs here.
TEST(VariadicCallRowsTest, CompiledCallsGiveWhatGccGives)
{
    for (const SCall &call : variadiccalls::calls()) {
        SCOPED_TRACE(call.m_pszName);
        const std::string source = std::string(variadiccalls::PROGRAM) + "long long r;\nint main(void)\n{\n    r = " +
                                   variadiccalls::callText(call) + ";\n    return 0;\n}\n";
        compilerrun::expectAsGcc(source, std::atoll(call.m_pszResult));
    }
}

class VariadicArgumentsTest : public TestInterfaceFixture {
protected:
    VariadicArgumentsTest() : TestInterfaceFixture(WS, program().c_str()) {}

    static std::string parameterName(size_t index) { return "arg" + std::to_string(index); }

    // Runs the test case to its end; its return value's text.
    std::string runToEnd(DWORD handle)
    {
        EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle)) << lastError().m_strText;
        EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateEnded), state(handle)) << lastError().m_strText;
        char text[1024] = "";
        EXPECT_EQ(S_OK, m_test->EvaluateExpression(0, "ret", text, sizeof(text))) << lastError().m_strText;
        return text;
    }

    std::string modify(const std::string &variable, const std::string &value)
    {
        char text[1024] = "";
        EXPECT_EQ(S_OK, m_test->ModifyExpression(0, variable.c_str(), text, sizeof(text), value.c_str()))
            << variable << " = " << value << ": " << lastError().m_strText;
        return text;
    }
};

// The runner's way (the value as the parameter's creation text, taken at
// the run) and call's (created empty, assigned after init) pass alike.
TEST_F(VariadicArgumentsTest, EveryWayOfGivingTheArgumentsPassesWhatCPasses)
{
    for (bool isAssigned : {false, true}) {
        for (const SCall &call : variadiccalls::calls()) {
            SCOPED_TRACE(std::string(call.m_pszName) + (isAssigned ? ", assigned after init" : ", as creation texts"));
            const DWORD handle = create(call.m_pszFunction);
            for (size_t i = 0; i < call.m_args.size(); ++i) {
                const std::string text = isAssigned ? std::string() : call.m_args[i];
                ASSERT_EQ(S_OK, m_test->CreateParameter(handle, static_cast<DWORD>(i), parameterName(i).c_str(),
                                                        text.c_str()))
                    << lastError().m_strText;
            }
            ASSERT_EQ(S_OK, m_test->CreateReturnValue(handle, "ret"));
            ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseInit, handle));
            if (isAssigned) {
                for (size_t i = 0; i < call.m_args.size(); ++i) {
                    modify(parameterName(i), call.m_args[i]);
                }
            }
            EXPECT_EQ(call.m_pszResult, runToEnd(handle));
            EXPECT_EQ(S_OK, m_test->DestroyTestCase(handle));
        }
    }
}

// An argument takes the type of the value given last (an assignment that
// fails changes nothing), and a creation text that names a variable made
// only after the parameter takes that variable's type at the run.
TEST_F(VariadicArgumentsTest, TheArgumentsTypeIsTheTypeOfItsLatestValue)
{
    DWORD handle = create("second_int");
    ASSERT_EQ(S_OK, m_test->CreateParameter(handle, 0, "arg0", "1"));
    ASSERT_EQ(S_OK, m_test->CreateParameter(handle, 1, "arg1", "3"));
    ASSERT_EQ(S_OK, m_test->CreateParameter(handle, 2, "arg2", "7"));
    ASSERT_EQ(S_OK, m_test->CreateReturnValue(handle, "ret"));
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseInit, handle));
    EXPECT_EQ("12884901888", modify("arg1", "(long long)0x300000000"));
    char text[1024] = "";
    EXPECT_EQ(E_FAIL, m_test->ModifyExpression(0, "arg1", text, sizeof(text), "nosuch"));
    EXPECT_EQ("307", runToEnd(handle));
    EXPECT_EQ(S_OK, m_test->DestroyTestCase(handle));

    handle = create("after_double");
    ASSERT_EQ(S_OK, m_test->CreateParameter(handle, 0, "arg0", "1"));
    ASSERT_EQ(S_OK, m_test->CreateParameter(handle, 1, "arg1", "later"));
    ASSERT_EQ(S_OK, m_test->CreateParameter(handle, 2, "arg2", "7"));
    DWORD variable = 0;
    ASSERT_EQ(S_OK, m_test->CreateVariable(&variable, "later", "double"));
    ASSERT_EQ(S_OK, m_test->CreateReturnValue(handle, "ret"));
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseInit, handle));
    modify("later", "1.5");
    EXPECT_EQ("1507", runToEnd(handle));
    EXPECT_EQ(S_OK, m_test->DestroyTestCase(handle));
}

}  // namespace
}  // namespace variadic_arguments_test
}  // namespace test
}  // namespace velm
