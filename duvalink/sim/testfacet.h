// DuvalinkTest of a root object: target-side test cases of the attached
// IDE instance. The last error that GetLastError reports belongs to this
// connection.
#pragma once

#include <cstdint>
#include <string>

#include "facet.h"
#include "simulator.h"

namespace duvasim {

namespace test {
class TestCases;
struct Stub;
struct SystemTest;
class Variables;
struct TestCase;
}
namespace target {
class Target;
}

class TestFacet : public Facet<DuvalinkTest> {
public:
    explicit TestFacet(Session &session) : Facet<DuvalinkTest>(session) {}

    HRESULT GetLastError(DWORD reserved, DWORD *errorCode, char *buffer, DWORD size) override;
    HRESULT CreateTestCase(DWORD *handle, const char *functionName) override;
    HRESULT DestroyTestCase(DWORD handle) override;
    HRESULT CreateParameter(DWORD handle, DWORD index, const char *name, const char *value) override;
    HRESULT CreateReturnValue(DWORD handle, const char *name) override;
    HRESULT CreateVariable(DWORD *handle, const char *name, const char *type) override;
    HRESULT DestroyVariable(DWORD handle) override;
    HRESULT CreateStub(DWORD *stubHandle, const char *functionName) override;
    HRESULT DestroyStub(DWORD stubHandle) override;
    HRESULT CreateStubParameter(DWORD stubHandle, DWORD index, const char *name) override;
    HRESULT CreateStubReturnValue(DWORD stubHandle, const char *name) override;
    HRESULT EvaluateExpression(DWORD flags, const char *expression, char *result, DWORD size) override;
    HRESULT ModifyExpression(DWORD flags, const char *variable, char *result, DWORD size,
                             const char *value) override;
    HRESULT Control(DWORD code, DWORD handle) override;
    HRESULT GetStatus(DWORD flags, DWORD handle, DWORD *value) override;
    HRESULT CreateRealtimeStub(DWORD *handle, const char *text) override;
    HRESULT CreateUserStub(DWORD *handle, const char *stubbedFunction, const char *replacement) override;
    HRESULT GetInfo(DWORD what, DWORD *value, char *buffer, DWORD size) override;
    HRESULT CreateVariableEx(DWORD kind, DWORD *handle, const char *name, const char *type) override;
    HRESULT DeleteVariableEx(DWORD kind, const char *name) override;
    HRESULT SetTestCaseTimeOut(DWORD timeOut) override;
    HRESULT CreateStubEx(DWORD flags, const char *functionName, DWORD *stubHandle) override;

    // The connection goes (detached, lost or released): the runs of its
    // test cases that are still in progress, which no one can resume or end
    // any more, are aborted and give the CPU back, so that the next client
    // finds it stopped, as its status then tells.
    void abortRunsOfClient();

private:
    // Journals the call like every operation; false gives the result to
    // return, and a planned failure leaves its message as the error text.
    bool enter(const char *operation, const Args &args, HRESULT &result);
    HRESULT succeed();
    HRESULT fail(DWORD code, const std::string &text);
    HRESULT notBuilt(const char *operation, const Args &args);
    test::TestCases &testCases();
    // Calls the function: arguments from the parameter variables, the
    // return onto the startup code's halt.
    HRESULT startRun(test::TestCase &testCase, target::Target &target);
    // Assigns each parameter its creation text unless it was assigned since.
    HRESULT assignCreationTexts(test::TestCase &testCase);
    // Gives the parameter at index the value of a C expression in the
    // test's scope: the one door of every way a parameter gets its value
    // (its creation text at the run, an assignment to its name), so that
    // each passes what a C call passes. False with the reason in text.
    bool assignParameter(test::TestCase &testCase, DWORD index, const std::string &value, DWORD flags,
                         std::string &text);
    // The storage of an argument after a variadic function's named
    // parameters for a value text: of the type of the text's expression,
    // decayed and promoted as a call through "..." passes it, made anew when
    // the type changes (int, or the type it had, when the text names nothing
    // yet). False with the reason in text.
    bool typeExtraArgument(test::TestCase &testCase, const std::string &name, const std::string &value, DWORD flags,
                           std::string &text);
    // True for an index past the named parameters of the test's function.
    bool isExtraArgument(const test::TestCase &testCase, DWORD index);
    // Runs one slice and takes the state that the stop gives.
    void advance(test::TestCase &testCase, target::Target &target);
    void storeResult(test::TestCase &testCase, target::Target &target);
    // At the end address: empty when the CPU came there by the function's
    // return, else what took it there.
    std::string foreignEnd(const test::TestCase &testCase, target::Target &target);
    HRESULT createStub(DWORD flags, const char *functionName, DWORD *stubHandle);
    HRESULT addVariable(test::TestCase &testCase, const std::string &name, uint32_t type);
    // True when the CPU stands on one of the test case's stubs; its
    // parameter variables then hold the call's arguments.
    bool enterStub(test::TestCase &testCase, target::Target &target);
    // The stub's return value to the caller, as the function would return it.
    void returnFromStub(test::TestCase &testCase, target::Target &target);
    // Gives the caller its stack back.
    void finishRun(test::TestCase &testCase, target::Target &target);

    // The system test on handle 0 and the user stubs (test/systemtest.cpp).
    test::SystemTest &systemTest();
    // The test case that stubs, user stubs and expressions belong to: the
    // one used last, else the system test's.
    test::TestCase *currentCase();
    test::TestCase *findStub(DWORD stubHandle, test::Stub *&stub);
    // A test resumed where the CPU stands (after a step of the debugger, or
    // at a system test's begin stop point) meets the stub or user stub there
    // first; true when it stands in a stub now.
    bool isAtStub(test::TestCase &testCase, target::Target &target);
    void setHooks(const test::TestCase &testCase, target::Target &target);
    HRESULT createUserStub(DWORD *handle, const char *stubbedFunction, const char *replacement);
    HRESULT systemTestControl(DWORD code, DWORD handle);
    void advanceSystemTest(target::Target &target);
    HRESULT systemTestStatus(DWORD *value);
    void endSystemTest(target::Target &target);

    // Test variables and persistent variables.
    test::Variables &variables();
    HRESULT createVariable(DWORD kind, DWORD *handle, const char *name, const char *type);
    HRESULT controlPersistent(DWORD code);
    HRESULT cleanTestCase(DWORD handle);
    HRESULT getStubOrExceptionStatus(DWORD flags, DWORD handle, DWORD *value);
    // Before a run: where the CPU stands, to give back when the run ends.
    void saveCaller(test::TestCase &testCase, target::Target &target);
    // A failed run gives the CPU back unless the test case is in debug
    // mode, which keeps the failing function on the CPU until cleaned.
    void endFailedRun(test::TestCase &testCase, target::Target &target);
    void restoreCaller(test::TestCase &testCase, target::Target &target);
    // Stops a run that still holds the CPU and gives the CPU back.
    void releaseCpu(test::TestCase &testCase, target::Target &target);

    DWORD m_dwError = errorOK;
    std::string m_strError;
};

}  // namespace duvasim
