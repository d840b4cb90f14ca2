/*
 * Exercises variables, expressions, stubs and test case states through DuvalinkTest on a simulated
 * target that has a small C program loaded. A typical test creates a test case, gives it
 * parameters and variables, initialises and runs it, then compares the texts that expressions
 * evaluate to. Initialising must come before running, and the state is read after the run because
 * a run can end, stop, fail or go on. Refused calls are checked by their error code: 1 for a call
 * that does not fit the state, 2 for an unknown handle, 3 for a bad argument or expression.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "duvalink.h"
#include "simroot.h"
#include "testinterfacefixture.h"

namespace velm {
namespace test {
namespace testvariables_test {
namespace {

const char WS[] = "/work/ws/variables.xjrf";
// The functions are chosen for their effects: shadow has a parameter that hides the global level,
// divide fails on a zero divisor, spin does not return, and reads calls sensor so that a stub can
// step in. main calls twice(3), which is why a plain run stopped in twice shows x as 3. Changing a
// value here changes expected texts throughout the tests.
const char PROGRAM[] =
    "int level = 5;\n"
    "typedef short myshort;\n"
    "struct pair { int a; int b; };\n"
    "union word { int i; char c[4]; };\n"
    "enum color { RED, GREEN, BLUE };\n"
    "struct pair origin;\n"
    "union word w;\n"
    "enum color shade;\n"
    "myshort small;\n"
    "int twice(int x) { return 2 * x; }\n"
    "int shadow(int level) { return level + 1; }\n"
    "int divide(int a, int b) { return a / b; }\n"
    "void spin(void) { while (1) { level++; } }\n"
    "int sensor(int id) { return id; }\n"
    "int reads(int id) { return sensor(id) + 1; }\n"
    "int main(void) { return twice(3); }\n";

// Test variables lie from TEST_REGION up to but not including PERSISTENT_REGION, persistent ones
// from there up to but not including REGION_END. Each range is 0x8000 bytes long, and the address
// checks use these bounds.
const DWORD TEST_REGION = 0x200F0000;
const DWORD PERSISTENT_REGION = 0x200F8000;
const DWORD REGION_END = 0x20100000;

class TestVariablesTest : public TestInterfaceFixture {
protected:
    TestVariablesTest() : TestInterfaceFixture(WS, PROGRAM) {}
    // Creates a variable that must succeed. A failure is recorded with the interface's own reason
    // but does not stop the test, and 0 is then returned as the handle.
    DWORD variable(const char *name, const char *type, DWORD kind = DuvalinkTest::cveRegularVariable)
    {
        DWORD handle = 0;
        EXPECT_EQ(S_OK, m_test->CreateVariableEx(kind, &handle, name, type)) << lastError().m_strText;
        EXPECT_NE(0u, handle);
        return handle;
    }
    // The buffer starts empty, so a call that fails without writing gives an empty string besides
    // the recorded failure.
    std::string evaluate(const char *expression, DWORD flags = 0)
    {
        char text[1024] = "";
        EXPECT_EQ(S_OK, m_test->EvaluateExpression(flags, expression, text, sizeof(text)))
            << expression << ": " << lastError().m_strText;
        return text;
    }
    // Returns the text the call writes back, which shows the variable after the assignment and not
    // the value text passed in: modify("n,h", "200") gives "0xC8".
    std::string modify(const char *variable, const char *value, DWORD flags = 0)
    {
        char text[1024] = "";
        EXPECT_EQ(S_OK, m_test->ModifyExpression(flags, variable, text, sizeof(text), value))
            << variable << ": " << lastError().m_strText;
        return text;
    }
    // The text of the failure that evaluating the expression gives.
    std::string refused(const char *expression, DWORD flags = 0)
    {
        char text[1024] = "";
        EXPECT_NE(S_OK, m_test->EvaluateExpression(flags, expression, text, sizeof(text))) << expression;
        // The error is read directly after the refused call, before another call could replace it.
        const LastError error = lastError();
        // Code 3 is demanded of each refusal, so a test that expects code 1 or 2 has to make the
        // call itself instead of using this helper.
        EXPECT_EQ(3u, error.m_dwCode);
        return error.m_strText;
    }
    // Evaluates a cast such as "(unsigned int)&v" and parses the decimal answer. std::stoul throws
    // on an empty text and reads "0x200F0000" in base 10 as 0, so this needs a successful
    // evaluation and decimal display.
    DWORD addressOf(const char *name) { return static_cast<DWORD>(std::stoul(evaluate(("(unsigned int)&" + std::string(name)).c_str()))); }
    // Creates, prepares and starts a test case in one go. Parameters are named by position, p0, p1
    // and so on, and the return value is named ret; tests rely on these names later. The outcome
    // is left unchecked because callers want different ones, so they must read state() themselves.
    DWORD runTestCase(const char *function, const std::vector<std::string> &params, bool isDebugMode = false)
    {
        const DWORD handle = create(function);
        for (size_t i = 0; i < params.size(); ++i) {
            EXPECT_EQ(S_OK, m_test->CreateParameter(handle, static_cast<DWORD>(i), ("p" + std::to_string(i)).c_str(),
                                                    params[i].c_str()));
        }
        EXPECT_EQ(S_OK, m_test->CreateReturnValue(handle, "ret"));
        if (isDebugMode) {
            // Debug mode is chosen before the initialisation, so that it holds for the run that
            // follows.
            EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseSetDebugMode, handle));
        }
        EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseInit, handle));
        EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle));
        return handle;
    }

};

// Each type is taken from the program's types, built from them where the
// program never used it, and gives the variable its size and its values.
TEST_F(TestVariablesTest, VariableTakesTheNamedType)
{
    struct Case {
        const char *m_pszType;
        const char *m_pszTarget;  // assigned
        const char *m_pszValue;
        const char *m_pszSize;
        const char *m_pszShown;   // the variable afterwards
    };
    // The values probe size and conversion: 300 in an unsigned char leaves 300 - 256 = 44,
    // 0x100000000 needs more than 32 bits, and int [2][3] takes 2 * 3 * 4 = 24 bytes. Assigning
    // the last element, such as v[15] = 'z' (122), shows that the whole array is reachable and the
    // rest starts at zero.
    const Case cases[] = {
        {"int", "v", "-5", "4", "-5"},
        {"unsigned char", "v", "300", "1", "44"},
        {"const unsigned int", "v", "7", "4", "7"},
        {"long long", "v", "0x100000000", "8", "4294967296"},
        {"double", "v", "1.5", "8", "1.5"},
        {"char[16]", "v[15]", "'z'", "16", "{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 122}"},
        {"int [2][3]", "v[1][2]", "9", "24", "{{0, 0, 0}, {0, 0, 9}}"},
        {"int *", "v", "&level", "4", "5"},
        {"char *[2]", "v[1]", "0", "8", "{0x00000000, 0x00000000}"},
        {"struct pair", "v.b", "7", "8", "{a=0, b=7}"},
        {"union word", "v.i", "0x41", "4", "65"},
        {"enum color", "v", "BLUE", "4", "2"},
        {"myshort", "v", "-2", "2", "-2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszType);
        // A fresh test case for each type lets the name v be used again; within one test case a
        // second v is refused.
        create("twice");
        variable("v", c.m_pszType);
        modify(c.m_pszTarget, c.m_pszValue);
        EXPECT_EQ(c.m_pszSize, evaluate("sizeof(v)"));
        // The pointer is checked through its target, so &level shows 5, and the union through its
        // int member, where 0x41 shows 65. The other types are compared as a whole.
        const std::string shown = std::string(c.m_pszType) == "int *" ? evaluate("*v")
                                  : std::string(c.m_pszType) == "union word" ? evaluate("v.i")
                                                                             : evaluate("v");
        EXPECT_EQ(c.m_pszShown, shown);
        const DWORD address = addressOf("v");
        EXPECT_LE(TEST_REGION, address);
        EXPECT_GT(PERSISTENT_REGION, address);
    }
}

TEST_F(TestVariablesTest, UnknownTypeOrBadNameFailsWithCodeThreeAndItsReason)
{
    struct Case {
        const char *m_pszName;
        const char *m_pszType;
        DWORD m_dwKind;
        const char *m_pszText;
    };
    // Kinds are plain numbers here so that 3, which is no kind, can be passed too. The tag pair
    // exists but belongs to a struct, so "union pair" gets a different reason from "struct
    // nosuch", whose tag does not exist at all.
    const Case cases[] = {
        {"v", "struct nosuch", 1, "Invalid type 'struct nosuch': unknown type 'struct nosuch'."},
        {"v", "nosuch", 2, "Invalid type 'nosuch': unknown type 'nosuch'."},
        {"v", "union pair", 1, "Invalid type 'union pair': 'pair' is not a union tag."},
        {"v", "int[0]", 1, "Invalid type 'int[0]': an array needs a size from 1 to 1048576."},
        {"v", "unsigned float", 1, "Invalid type 'unsigned float': invalid combination of type specifiers."},
        {"v", "int x", 1, "Invalid type 'int x': unexpected 'x' in the type name."},
        {"v", "", 2, "Invalid type '': the type name is empty."},
        {"v", "void", 1, "A variable can not have type 'void'."},
        {"1v", "int", 1, "'1v' is not a valid variable name."},
        {"v w", "int", 2, "'v w' is not a valid variable name."},
        {"v", "int", 3, "Unknown variable kind 3."},
    };
    create("twice");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.m_pszName) + " " + c.m_pszType);
        // 99 is a marker: a refused creation must leave the caller's handle as it was.
        DWORD handle = 99;
        EXPECT_NE(S_OK, m_test->CreateVariableEx(c.m_dwKind, &handle, c.m_pszName, c.m_pszType));
        EXPECT_EQ(99u, handle);
        const LastError error = lastError();
        EXPECT_EQ(3u, error.m_dwCode);
        EXPECT_EQ(c.m_pszText, error.m_strText);
    }
    DWORD handle = 0;
    EXPECT_EQ(S_OK, m_test->CreateVariable(&handle, "v", "int"));
    // The name alone is in the way, although the second request asks for another type.
    EXPECT_NE(S_OK, m_test->CreateVariable(&handle, "v", "char"));
    EXPECT_EQ("The test case has a variable 'v' already.", lastError().m_strText);
}

TEST_F(TestVariablesTest, RegularVariableNeedsATestCase)
{
    DWORD handle = 0;
    EXPECT_NE(S_OK, m_test->CreateVariable(&handle, "v", "int"));
    EXPECT_EQ("No test case to create the variable in.", lastError().m_strText);
    // A persistent variable belongs to no test case, so it can be created where the regular one
    // was just refused.
    EXPECT_EQ(S_OK, m_test->CreateVariableEx(DuvalinkTest::cvePersistentVariable, &handle, "v", "int"));
}

// As in C, the frame where the test stands first, then the test variables,
// then the globals; efIgnoreLocalScope skips the frame but not the test
// variables.
TEST_F(TestVariablesTest, NamesResolveInTheTestScope)
{
    DuvalinkDebug *debug = m_root.query<DuvalinkDebug>(IID_DuvalinkDebug);
    // The breakpoint halts the run inside shadow, where its parameter level is in the frame. It is
    // not one of the test case's own stops, hence the unexpected stop asserted below.
    ASSERT_EQ(S_OK, debug->SetBreakpoint(DuvalinkDebug::bSymbol, 0, 0, "shadow", 0));
    const DWORD handle = runTestCase("shadow", {"40"});
    ASSERT_EQ(static_cast<DWORD>(DuvalinkTest::stateUnexpectedStop), state(handle));
    // The same name reaches two objects: the parameter with 40, and with the local scope skipped
    // the global with 5.
    EXPECT_EQ("40", evaluate("level"));
    EXPECT_EQ("5", evaluate("level", DuvalinkTest::efIgnoreLocalScope));
    EXPECT_EQ("6", modify("level", "6", DuvalinkTest::efIgnoreLocalScope));
    EXPECT_EQ("6", evaluate("level", DuvalinkTest::efIgnoreLocalScope));
    // The assignment with efIgnoreLocalScope went to the global, now 6, and left the parameter
    // alone.
    EXPECT_EQ("40", evaluate("level"));
    // A third level now stands between the frame and the globals. Skipping the frame finds this
    // new variable with its initial 0 and no longer the global with 6, while the plain name still
    // means the parameter.
    variable("level", "int");
    EXPECT_EQ("0", evaluate("level", DuvalinkTest::efIgnoreLocalScope));
    EXPECT_EQ("77", modify("level", "77"));
    EXPECT_EQ("77", evaluate("level"));
    EXPECT_EQ("0", evaluate("level", DuvalinkTest::efIgnoreLocalScope));
    EXPECT_EQ("13", modify("level", "13", DuvalinkTest::efIgnoreLocalScope));
    EXPECT_EQ("77", evaluate("level"));
    EXPECT_EQ("40", evaluate("p0"));  // no name of the frame hides it
    // Running the stopped test case again resumes it. The parameter was changed to 77 in the
    // frame, so shadow returns 77 + 1 = 78.
    EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle));
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateEnded), state(handle));
    EXPECT_EQ("78", evaluate("ret"));
    EXPECT_EQ("13", evaluate("level"));  // the run is over: the test's variable
    debug->Release();
}

// A test case that does not stand in its run sees its variables before the
// frame the CPU holds: its creation texts and the values after the run
// are the test's, not those of the function the CPU stopped in before.
TEST_F(TestVariablesTest, OutsideItsRunATestSeesItsVariablesFirst)
{
    DuvalinkDebug *debug = m_root.query<DuvalinkDebug>(IID_DuvalinkDebug);
    ASSERT_EQ(S_OK, debug->SetBreakpoint(DuvalinkDebug::bSymbol, 0, 0, "twice", 0));
    ASSERT_EQ(S_OK, debug->RunControl(DuvalinkDebug::rRun, 0, 0));
    SCPUStatus status = SCPUStatus();
    // The program runs on by itself after RunControl returns, so the status is polled until its
    // low three bits read 1. The limit of 1000 queries keeps a target that does not stop from
    // hanging the test.
    for (int query = 0; query < 1000 && (status.m_byStatus & 7) != 1; ++query) {
        ASSERT_EQ(S_OK, debug->GetStatus(0, &status));
    }
    // Confirms that the CPU stands in twice as called by main. Without this frame the later checks
    // could not tell the frame's x from the test's.
    ASSERT_EQ("3", evaluate("x"));
    // The breakpoint has to go before the test case calls twice itself, or that run would stop
    // there too instead of ending.
    ASSERT_EQ(S_OK, debug->SetBreakpoint(DuvalinkDebug::bClear | DuvalinkDebug::bSymbol, 0, 0, "twice", 0));
    const DWORD handle = create("twice");
    ASSERT_EQ(S_OK, m_test->CreateParameter(handle, 0, "x", "7"));
    ASSERT_EQ(S_OK, m_test->CreateReturnValue(handle, "ret"));
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseInit, handle));
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle));
    ASSERT_EQ(static_cast<DWORD>(DuvalinkTest::stateEnded), state(handle));
    EXPECT_EQ("14", evaluate("ret"));
    // Two objects are named x now: the CPU's frame holds 3 and the test case's parameter holds 7.
    // The test case's one must win for reading and for the assignment that follows.
    EXPECT_EQ("7", evaluate("x"));
    EXPECT_EQ("8", modify("x", "8"));
    ASSERT_EQ(S_OK, m_test->DestroyTestCase(handle));
    EXPECT_EQ("3", evaluate("x"));  // the CPU's frame again
    debug->Release();
}

// In a stub the stubbed function has not run: a stub parameter named like
// its parameter is the test's variable.
TEST_F(TestVariablesTest, AStubsVariablesComeBeforeTheStubbedFunctionsNames)
{
    const DWORD handle = create("reads");
    // The parameter of reads is called p0 here so that id names the stub's parameter alone among
    // the test's variables.
    ASSERT_EQ(S_OK, m_test->CreateParameter(handle, 0, "p0", "4"));
    ASSERT_EQ(S_OK, m_test->CreateReturnValue(handle, "ret"));
    DWORD stub = 0;
    ASSERT_EQ(S_OK, m_test->CreateStubEx(DuvalinkTest::sfeAutoBreakpoints, "sensor", &stub));
    ASSERT_EQ(S_OK, m_test->CreateStubParameter(stub, 0, "id"));
    ASSERT_EQ(S_OK, m_test->CreateStubReturnValue(stub, "sret"));
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseInit, handle));
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle));
    // reads(4) calls sensor, and the run halts at the stub before the body of sensor executes. At
    // this point the test can inspect the argument and set the result.
    ASSERT_EQ(static_cast<DWORD>(DuvalinkTest::stateStub), state(handle));
    EXPECT_EQ("4", evaluate("id"));
    EXPECT_EQ("9", modify("id", "9"));
    // Skipping the local scope gives the same 9, which shows that the assignment reached the
    // test's variable and not a name in the frame.
    EXPECT_EQ("9", evaluate("id", DuvalinkTest::efIgnoreLocalScope));
    // The value may be an expression over test variables: id is 9 by now, so sret becomes 18. The
    // resumed run hands it to reads as the result of sensor, and 18 + 1 gives the 19 checked
    // below.
    modify("sret", "id * 2");
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle));
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateEnded), state(handle));
    EXPECT_EQ("19", evaluate("ret"));
}

TEST_F(TestVariablesTest, PersistentVariableLivesAcrossTestCasesUntilDeletedAndCommitted)
{
    const DWORD first = create("twice");
    const DWORD handle = variable("counter", "int", DuvalinkTest::cvePersistentVariable);
    // Declared, it has no storage before the persistent variables are initialised.
    EXPECT_NE(std::string::npos, refused("counter").find("counter"));
    // This step gives the declared variable its storage, with an initial value of 0, and only then
    // can it be evaluated.
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlPersistentVariablesInit, 0));
    EXPECT_EQ("0", evaluate("counter"));
    modify("counter", "41");
    const DWORD address = addressOf("counter");
    EXPECT_LE(PERSISTENT_REGION, address);
    EXPECT_GT(REGION_END, address);
    ASSERT_EQ(S_OK, m_test->DestroyTestCase(first));

    // The next test case sees it, its storage untouched by the new test case's variables.
    create("divide");
    variable("other", "int");
    modify("other", "-1");
    EXPECT_EQ("41", evaluate("counter"));
    // Asking again for the same name and type hands back the existing handle instead of failing,
    // unlike a regular variable. The repeated initialisation must not reset a variable that has
    // storage already, so 41 stays.
    EXPECT_EQ(handle, variable("counter", "int", DuvalinkTest::cvePersistentVariable));
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlPersistentVariablesInit, 0));
    EXPECT_EQ("41", evaluate("counter"));
    DWORD again = 0;
    // The same name with another type is a conflict, and the existing int is kept.
    EXPECT_NE(S_OK, m_test->CreateVariableEx(DuvalinkTest::cvePersistentVariable, &again, "counter", "char"));
    EXPECT_EQ("Persistent variable 'counter' exists with type 'int'.", lastError().m_strText);

    // Deleting marks it; committing removes it; deleting it again answers 0.
    ASSERT_EQ(S_OK, m_test->DeleteVariableEx(DuvalinkTest::dvePersistentVariable, "counter"));
    // A deletion that is not yet committed leaves the variable readable with its value.
    EXPECT_EQ("41", evaluate("counter"));
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlPersistentVariablesApply, 0));
    refused("counter");
    EXPECT_EQ(S_OK, m_test->DeleteVariableEx(DuvalinkTest::dvePersistentVariable, "counter"));
    // A name that was deleted before is accepted again, but one that was not created at all is an
    // error.
    EXPECT_NE(S_OK, m_test->DeleteVariableEx(DuvalinkTest::dvePersistentVariable, "never"));
    EXPECT_EQ("No persistent variable is named 'never'.", lastError().m_strText);
    // The handle went with the committed deletion, so it now counts as unknown.
    EXPECT_NE(S_OK, m_test->DestroyVariable(handle));
    EXPECT_EQ(2u, lastError().m_dwCode);

    // Clean deletes every one at once.
    variable("a", "int", DuvalinkTest::cvePersistentVariable);
    variable("b", "char[8]", DuvalinkTest::cvePersistentVariable);
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlPersistentVariablesInit, 0));
    EXPECT_EQ("8", evaluate("sizeof(b)"));
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlPersistentVariablesClean, 0));
    refused("a");
    refused("b");
    // Cleaning the persistent variables leaves the regular one of the current test case with its
    // value.
    EXPECT_EQ("-1", evaluate("other"));
}

TEST_F(TestVariablesTest, StaleVariableHandlesAreRefusedWithCodeTwo)
{
    const DWORD first = create("twice");
    // Kept after its variable is destroyed, to be tried as a stale handle below.
    const DWORD gone = variable("v", "int");
    ASSERT_EQ(S_OK, m_test->DestroyVariable(gone));
    refused("v");
    const DWORD withCase = variable("v", "int");
    ASSERT_EQ(S_OK, m_test->DestroyTestCase(first));
    // A new test case may get the same name at the same address.
    create("twice");
    // This v shares its name with both dead ones, so a lookup by name or address would confuse
    // them. Their old handles must not reach it.
    const DWORD alive = variable("v", "int");
    modify("v", "3");
    struct Case {
        const char *m_pszName;
        DWORD m_dwHandle;
    };
    const Case cases[] = {
        {"destroyed", gone},
        {"its test case destroyed", withCase},
        {"never given out", alive + 100},
        {"zero", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        EXPECT_NE(S_OK, m_test->DestroyVariable(c.m_dwHandle));
        const LastError error = lastError();
        EXPECT_EQ(2u, error.m_dwCode);
        EXPECT_EQ("No variable has handle " + std::to_string(c.m_dwHandle) + ".", error.m_strText);
    }
    // The live variable still holds 3, so none of the refused handles destroyed it by mistake.
    EXPECT_EQ("3", evaluate("v"));
    ASSERT_EQ(S_OK, m_test->DeleteVariableEx(DuvalinkTest::dveRegularVariable, "v"));
    refused("v");
    // Deleting by name also ends the handle: it was valid a moment ago and is refused now.
    EXPECT_NE(S_OK, m_test->DestroyVariable(alive));
    EXPECT_NE(S_OK, m_test->DeleteVariableEx(DuvalinkTest::dveRegularVariable, "p0"));
    EXPECT_EQ("The test case has no variable 'p0' made by CreateVariable.", lastError().m_strText);
}

// An element outside its array is refused before anything is written; the
// memory behind the array keeps its value.
TEST_F(TestVariablesTest, ElementOutsideItsArrayIsNotWritten)
{
    create("twice");
    variable("buf", "char[4]");
    variable("grid", "int[2][3]");
    variable("after", "int");
    // The four bytes all differ and none equals the 0x55 tried below, so even a stray write of one
    // byte would change the value. In decimal it reads 287454020.
    modify("after", "0x11223344");
    struct Case {
        const char *m_pszTarget;
        const char *m_pszText;
    };
    // The limits hold for each dimension separately: grid[0][3] would still fall inside the 24
    // bytes of grid, at the place of grid[1][0], yet it is refused. Pointer arithmetic such as
    // *(buf + 9) is held to the array it started from.
    const Case cases[] = {
        {"buf[4]", "Element 4 lies outside the array of type 'char [4]' (4 elements); nothing was written."},
        {"buf[-1]", "Element -1 lies outside the array of type 'char [4]' (4 elements); nothing was written."},
        {"grid[0][3]", "Element 3 lies outside the array of type 'int [3]' (3 elements); nothing was written."},
        {"grid[2][0]", "Element 2 lies outside the array of type 'int [2][3]' (2 elements); nothing was written."},
        {"*(buf + 9)", "Element 9 lies outside the array of type 'char [4]' (4 elements); nothing was written."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszTarget);
        char text[1024] = "";
        EXPECT_NE(S_OK, m_test->ModifyExpression(0, c.m_pszTarget, text, sizeof(text), "0x55"));
        const LastError error = lastError();
        EXPECT_EQ(3u, error.m_dwCode);
        EXPECT_EQ(c.m_pszText, error.m_strText);
        // An assignment written inside an evaluated expression is a second way to write, and it
        // must meet the same check.
        EXPECT_NE(std::string::npos, refused((std::string(c.m_pszTarget) + " = 1").c_str()).find("outside"));
    }
    EXPECT_EQ("287454020", evaluate("after"));
    EXPECT_EQ("{0, 0, 0, 0}", evaluate("buf"));
    // The last valid elements, buf[3] and grid[1][2], must still be writable, so the check is not
    // one too strict. 'x' shows as 120.
    modify("buf[3]", "'x'");
    modify("grid[1][2]", "4");
    EXPECT_EQ("{0, 0, 0, 120}", evaluate("buf"));
    EXPECT_EQ("4", evaluate("*(grid[1] + 2)"));
    EXPECT_EQ("287454020", evaluate("after"));
}

TEST_F(TestVariablesTest, ExpressionFlagsAndSuffixes)
{
    const DWORD handle = create("twice");
    ASSERT_EQ(S_OK, m_test->CreateParameter(handle, 0, "x", ""));
    ASSERT_EQ(S_OK, m_test->CreateReturnValue(handle, "ret"));
    variable("f", "float");
    variable("n", "unsigned char");
    modify("f", "0.1");
    struct Case {
        const char *m_pszExpression;
        DWORD m_dwFlags;
        const char *m_pszResult;
    };
    // A float holding 0.1 differs from the double 0.1, so exact comparison gives 0 and the vague
    // one gives 1. The tolerance grows with the values: 0.5 apart passes near 1000000, while
    // 0.0001 apart fails near 0.1. Suffix ",h" turns 5 + 250 = 255 into 0xFF.
    const Case cases[] = {
        {"f == 0.1", 0, "0"},
        {"f == 0.1", DuvalinkTest::efVagueFloatEqual, "1"},
        {"f != 0.1", DuvalinkTest::efVagueFloatEqual, "0"},
        {"f == 0.1001", DuvalinkTest::efVagueFloatEqual, "0"},
        {"1000000.0 == 1000000.5", DuvalinkTest::efVagueFloatEqual, "1"},
        {"1000000.0 == 1000100.0", DuvalinkTest::efVagueFloatEqual, "0"},
        {"f < 0.1", DuvalinkTest::efVagueFloatEqual, "0"},
        {"level", DuvalinkTest::efUseRealTimeAccess, "5"},
        {"level,h", 0, "0x5"},
        {"level + 250,h", 0, "0xFF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszExpression);
        EXPECT_EQ(c.m_pszResult, evaluate(c.m_pszExpression, c.m_dwFlags));
    }
    // The suffix of a modified variable chooses how its new value shows.
    EXPECT_EQ("0xC8", modify("n,h", "200"));
    EXPECT_EQ("200", modify("n ,d", "200"));
    // The option changes the default display to hexadecimal, and an explicit suffix still wins
    // over it. It is set back to 0 below because the later checks expect decimal texts.
    ASSERT_TRUE(m_sim.setRawOption(m_pid, "/IDE/Debug.Symbols.Format.Hex", "1"));
    EXPECT_EQ("0xC8", evaluate("n"));
    EXPECT_EQ("200", evaluate("n,d"));
    ASSERT_TRUE(m_sim.setRawOption(m_pid, "/IDE/Debug.Symbols.Format.Hex", "0"));
    // 0.1 and 0.1001 were unequal under the previous precision; with 0.01 their gap of 0.0001
    // falls within the tolerance.
    ASSERT_TRUE(m_sim.setRawOption(m_pid, "/IDE/Debug.Symbols.Format.VagueFloatPrecision", "0.01"));
    EXPECT_EQ("1", evaluate("f == 0.1001", DuvalinkTest::efVagueFloatEqual));

    // efModifyParameter assigns only the test case's parameters, before the run.
    EXPECT_EQ("21", modify("x", "21", DuvalinkTest::efModifyParameter));
    char text[1024] = "";
    EXPECT_NE(S_OK, m_test->ModifyExpression(DuvalinkTest::efModifyParameter, "level", text, sizeof(text), "1"));
    LastError error = lastError();
    EXPECT_EQ(3u, error.m_dwCode);
    EXPECT_EQ("'level' is not a parameter of the test case.", error.m_strText);
    EXPECT_EQ("5", evaluate("level"));
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseInit, handle));
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle));
    // The parameter was created with an empty value text, so the 21 assigned before the run is
    // what twice receives: 2 * 21 = 42.
    EXPECT_EQ("42", evaluate("ret"));
    // After the run the same assignment fails with code 1 and not 3: x is a parameter, but the
    // moment for passing it is over.
    EXPECT_NE(S_OK, m_test->ModifyExpression(DuvalinkTest::efModifyParameter, "x", text, sizeof(text), "1"));
    error = lastError();
    EXPECT_EQ(1u, error.m_dwCode);
    EXPECT_EQ("The parameters were passed when the run started (state 4).", error.m_strText);
}

TEST_F(TestVariablesTest, InfoNamesTheTestCaseAndItsVariables)
{
    struct Info {
        DWORD m_dwValue;
        std::string m_strText;
    };
    // Asks for one information item and returns its number and text together. The preset 0xFFFF
    // shows up if the number is not written.
    auto info = [this](DWORD what) {
        Info answer = {0xFFFF, std::string()};
        char text[256] = "";
        EXPECT_EQ(S_OK, m_test->GetInfo(what, &answer.m_dwValue, text, sizeof(text))) << lastError().m_strText;
        answer.m_strText = text;
        return answer;
    };
    // Before a test case exists, item 1 answers successfully with handle 0 and an empty text.
    EXPECT_EQ(0u, info(1).m_dwValue);
    EXPECT_EQ("", info(1).m_strText);
    const DWORD handle = create("twice");
    ASSERT_EQ(S_OK, m_test->CreateParameter(handle, 0, "x", ""));
    variable("buf", "char[16]");
    variable("keep", "struct pair", DuvalinkTest::cvePersistentVariable);
    variable("gone", "int", DuvalinkTest::cvePersistentVariable);
    EXPECT_EQ(handle, info(1).m_dwValue);
    EXPECT_EQ("twice", info(1).m_strText);
    // Item 2 counts and lists what the test case can see: buf and x, sorted by name although x was
    // made first. The two persistent variables have no storage yet, so they are missing here and
    // appear in item 3 alone.
    EXPECT_EQ(2u, info(2).m_dwValue);
    EXPECT_EQ("buf: char [16]; x: int", info(2).m_strText);
    EXPECT_EQ("gone: int (not initialised); keep: struct pair (not initialised)", info(3).m_strText);
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlPersistentVariablesInit, 0));
    ASSERT_EQ(S_OK, m_test->DeleteVariableEx(DuvalinkTest::dvePersistentVariable, "gone"));
    // A deletion that is not committed keeps the variable in the count and only marks it in item
    // 3. Item 2, checked below, lists it without a mark because it is still usable.
    EXPECT_EQ(2u, info(3).m_dwValue);
    EXPECT_EQ("gone: int (deleted); keep: struct pair", info(3).m_strText);
    EXPECT_EQ("buf: char [16]; gone: int; keep: struct pair; x: int", info(2).m_strText);

    // The change count stays while the test case used last stays, and moves
    // when another one is made.
    const DWORD changes = info(DuvalinkTest::infoChanges).m_dwValue;
    // Asking twice gives the same number, so reading the count does not itself count as a change.
    EXPECT_EQ(changes, info(DuvalinkTest::infoChanges).m_dwValue);
    create("twice");
    EXPECT_NE(changes, info(DuvalinkTest::infoChanges).m_dwValue);

    DWORD value = 0;
    char cut[6] = "#####";
    // With a size of 3 the text "twice" is cut to two characters plus the terminating null. The
    // '#' at index 3 shows that nothing is written past the given size.
    EXPECT_EQ(S_OK, m_test->GetInfo(1, &value, cut, 3));
    EXPECT_EQ(std::string("tw"), cut);
    EXPECT_EQ('#', cut[3]);
    EXPECT_NE(S_OK, m_test->GetInfo(8, &value, cut, sizeof(cut)));
    EXPECT_EQ("Unknown information item 8.", lastError().m_strText);
    // The number's destination is required: a null pointer is refused with code 3 even though item
    // 1 exists.
    EXPECT_NE(S_OK, m_test->GetInfo(1, nullptr, cut, sizeof(cut)));
    EXPECT_EQ(3u, lastError().m_dwCode);
}

TEST_F(TestVariablesTest, StubAndExceptionStatus)
{
    const DWORD handle = create("reads");
    ASSERT_EQ(S_OK, m_test->CreateParameter(handle, 0, "id", "4"));
    DWORD stub = 0;
    ASSERT_EQ(S_OK, m_test->CreateStubEx(DuvalinkTest::sfeAutoBreakpoints, "sensor", &stub));
    DWORD idle = 0;
    // reads does not call twice, so this stub stays inactive and shows that the status belongs to
    // one stub and not to the whole test case.
    ASSERT_EQ(S_OK, m_test->CreateStubEx(DuvalinkTest::sfeAutoBreakpoints, "twice", &idle));
    auto stubState = [this](DWORD stubHandle) {
        DWORD value = 0;
        EXPECT_EQ(S_OK, m_test->GetStatus(DuvalinkTest::sfStub, stubHandle, &value));
        return value;
    };
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateStubNotActive), stubState(stub));
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseInit, handle));
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle));
    ASSERT_EQ(static_cast<DWORD>(DuvalinkTest::stateStub), state(handle));
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateStubActive), stubState(stub));
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateStubNotActive), stubState(idle));
    // Resuming the run leaves the stub, so its status returns to not active.
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle));
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateStubNotActive), stubState(stub));
    DWORD value = 0;
    EXPECT_NE(S_OK, m_test->GetStatus(DuvalinkTest::sfStub, stub + 50, &value));
    EXPECT_EQ(2u, lastError().m_dwCode);

    EXPECT_EQ(S_OK, m_test->GetStatus(DuvalinkTest::sfException, handle, &value));
    // A known test case without an exception answers with success and 0; only an unknown handle is
    // an error.
    EXPECT_EQ(0u, value);
    // 7 / 0 makes divide fail on the target, which gives the status a value to report.
    const DWORD failed = runTestCase("divide", {"7", "0"});
    ASSERT_EQ(static_cast<DWORD>(DuvalinkTest::stateException), state(failed));
    EXPECT_EQ(S_OK, m_test->GetStatus(DuvalinkTest::sfException, failed, &value));
    const std::string where = evaluate("velmora_test_exception");
    char hex[16];
    // The status number must appear in the exception text, so it is formatted with 0x and eight
    // uppercase digits before the search.
    std::snprintf(hex, sizeof(hex), "0x%08X", value);
    EXPECT_NE(std::string::npos, where.find(hex)) << where << " " << hex;
    EXPECT_NE(S_OK, m_test->GetStatus(DuvalinkTest::sfException, failed + 50, &value));
    EXPECT_EQ(2u, lastError().m_dwCode);
}

// Without debug mode a failed run gives the CPU back as it was before the
// run; debug mode keeps the failing function on the CPU until the test
// case is cleaned. Cleaning returns a test case to offline for another run.
TEST_F(TestVariablesTest, DebugModeKeepsTheFailingFunctionUntilCleaned)
{
    for (const bool isDebugMode : {false, true}) {
        SCOPED_TRACE(isDebugMode ? "debug mode" : "normal");
        // Read anew in each round, since these are the values the CPU must return to after
        // cleaning.
        const DWORD pcBefore = m_sim.readRegister(m_pid, "pc");
        const DWORD spBefore = m_sim.readRegister(m_pid, "sp");
        const DWORD handle = runTestCase("divide", {"7", "0"}, isDebugMode);
        ASSERT_EQ(static_cast<DWORD>(DuvalinkTest::stateException), state(handle));
        if (isDebugMode) {
            // The parameters are named p0 and p1 in the test case, so a and b can be resolved only
            // while the frame of divide is still on the CPU. That makes these names a probe for
            // whether the frame was kept.
            EXPECT_EQ("7", evaluate("a"));
            EXPECT_EQ("0", evaluate("b"));
            EXPECT_NE(pcBefore, m_sim.readRegister(m_pid, "pc"));
        } else {
            refused("b");
        }
        ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseClean, handle));
        EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateOffline), state(handle));
        EXPECT_EQ(pcBefore, m_sim.readRegister(m_pid, "pc"));
        EXPECT_EQ(spBefore, m_sim.readRegister(m_pid, "sp"));
        refused("b");
        // Cleaning also clears the recorded exception; evaluating its name still succeeds but
        // gives an empty text.
        EXPECT_EQ("", evaluate("velmora_test_exception"));
        // The divisor changes from 0 to 2 while the test case is offline. After a new
        // initialisation the same test case runs to its end, and integer division 7 / 2 gives 3.
        modify("p1", "2");
        ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseInit, handle));
        ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseRun, handle));
        EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateEnded), state(handle));
        EXPECT_EQ("3", evaluate("ret"));
        ASSERT_EQ(S_OK, m_test->DestroyTestCase(handle));
    }
}

TEST_F(TestVariablesTest, CleanRefusesARunningOrUnknownTestCase)
{
    const DWORD handle = runTestCase("spin", {});
    // spin loops forever, so the test case is still running when its state is read. This relies on
    // the run call returning without waiting for the function to end.
    ASSERT_EQ(static_cast<DWORD>(DuvalinkTest::stateRunning), state(handle));
    EXPECT_NE(S_OK, m_test->Control(DuvalinkTest::controlTestCaseClean, handle));
    LastError error = lastError();
    EXPECT_EQ(1u, error.m_dwCode);
    EXPECT_EQ("A running test case can not be cleaned; abort or pause it first.", error.m_strText);
    // The refusal left the test case running, so it can be paused now, and cleaning then succeeds
    // without the function having returned.
    ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCasePause, handle));
    EXPECT_EQ(S_OK, m_test->Control(DuvalinkTest::controlTestCaseClean, handle));
    EXPECT_EQ(static_cast<DWORD>(DuvalinkTest::stateOffline), state(handle));
    // A handle that was not given out is reported with code 2, apart from the code 1 for a known
    // test case in the wrong state.
    EXPECT_NE(S_OK, m_test->Control(DuvalinkTest::controlTestCaseClean, handle + 10));
    EXPECT_EQ(2u, lastError().m_dwCode);
}

}  // namespace
}  // namespace testvariables_test
}  // namespace test
}  // namespace velm
