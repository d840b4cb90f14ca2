/*
 * Asks the root object for the further interfaces, gives them back, and stands between callers and
 * the test interface. queryInterfaces fills the pointers and hands the test one to m_testFwd;
 * releaseOwnInterfaces takes both away again. Calls on m_testFwd that return an HRESULT go through
 * forwarded, which answers E_FAIL while no test interface is held. Those that go through changing
 * first ask the client's target guard, under an operation name that says what is about to happen.
 */
#include "core/cduvalinkclientbeta.h"

namespace {

// Pairs a code of Control with the text given to the target guard. The names are string literals,
// so a pointer to one stays valid after the lookup.
struct SControlName {
    DWORD code;
    const char *name;
};

// Every code of Control makes, drives or ends test cases, their batch or
// their persistent variables.
const SControlName CONTROL_NAMES[] = {
    {DuvalinkTest::controlReset, "DuvalinkTest::Control(controlReset)"},
    {DuvalinkTest::controlTestCaseInit, "DuvalinkTest::Control(controlTestCaseInit)"},
    {DuvalinkTest::controlTestCaseClean, "DuvalinkTest::Control(controlTestCaseClean)"},
    {DuvalinkTest::controlTestCaseRun, "DuvalinkTest::Control(controlTestCaseRun)"},
    {DuvalinkTest::controlTestCaseAbort, "DuvalinkTest::Control(controlTestCaseAbort)"},
    {DuvalinkTest::controlTestCasePause, "DuvalinkTest::Control(controlTestCasePause)"},
    {DuvalinkTest::controlTestCaseSetDebugMode, "DuvalinkTest::Control(controlTestCaseSetDebugMode)"},
    {DuvalinkTest::controlTestBatchBegin, "DuvalinkTest::Control(controlTestBatchBegin)"},
    {DuvalinkTest::controlTestBatchEnd, "DuvalinkTest::Control(controlTestBatchEnd)"},
    {DuvalinkTest::controlPersistentVariablesInit, "DuvalinkTest::Control(controlPersistentVariablesInit)"},
    {DuvalinkTest::controlPersistentVariablesClean, "DuvalinkTest::Control(controlPersistentVariablesClean)"},
    {DuvalinkTest::controlPersistentVariablesApply, "DuvalinkTest::Control(controlPersistentVariablesApply)"},
    {DuvalinkTest::controlSystemTest, "DuvalinkTest::Control(controlSystemTest)"},
    {DuvalinkTest::controlSystemTestInit, "DuvalinkTest::Control(controlSystemTestInit)"},
    {DuvalinkTest::controlSystemTestClean, "DuvalinkTest::Control(controlSystemTestClean)"},
    {DuvalinkTest::controlSystemTestRun, "DuvalinkTest::Control(controlSystemTestRun)"},
    {DuvalinkTest::controlSystemTestStop, "DuvalinkTest::Control(controlSystemTestStop)"},
};

// Scans the table and gives the name of the first entry with this code, never null. A code that is
// not in the table gets the plain "DuvalinkTest::Control", so the guard is asked about it too; a
// new code needs an entry only to be named precisely.
const char *controlName(DWORD code)
{
    for (const SControlName &each : CONTROL_NAMES) {
        if (each.code == code) {
            return each.name;
        }
    }
    return "DuvalinkTest::Control";
}

}  // namespace

// All pointers start null, so the getters give null until queryInterfaces has run. The forwarder
// only stores this pointer here and does not call the client while it is still being built.
CDuvalinkClientBeta::CDuvalinkClientBeta(BYTE option)
    : CDuvalinkClient(option),
      m_pCoverage(nullptr),
      m_pTest(nullptr),
      m_pHIL(nullptr),
      m_pUMI(nullptr),
      m_pAnalyzer(nullptr),
      m_testFwd(this)
{
}

// The base destructor only reaches the base's releaseInterfaces.
CDuvalinkClientBeta::~CDuvalinkClientBeta()
{
    // Calls the non-virtual helper rather than releaseInterfaces, which would also run the base's
    // release that the base destructor does itself.
    releaseOwnInterfaces();
}

void CDuvalinkClientBeta::queryInterfaces(Duvalink *root)
{
    // This override replaces the base's version, so without this call the base's own interfaces
    // would not be asked for.
    CDuvalinkClient::queryInterfaces(root);
    queryInterface(root, IID_DuvalinkCoverage, m_pCoverage);
    queryInterface(root, IID_DuvalinkTest, m_pTest);
    // Must follow the query that fills m_pTest. If that pointer is null, getDuvalinkTest gives
    // null as well and the forwarder keeps answering E_FAIL.
    m_testFwd.setInner(m_pTest);
    queryInterface(root, IID_DuvalinkHIL, m_pHIL);
    queryInterface(root, IID_DuvalinkUMI, m_pUMI);
    queryInterface(root, IID_DuvalinkAnalyzer, m_pAnalyzer);
}

void CDuvalinkClientBeta::releaseInterfaces()
{
    CDuvalinkClient::releaseInterfaces();
    releaseOwnInterfaces();
}

// Gives back just what this class asked for. It can run twice on one object, from
// releaseInterfaces and later from the destructor, so each step has to cope with pointers already
// given back.
void CDuvalinkClientBeta::releaseOwnInterfaces()
{
    releaseInterface(m_pCoverage);
    // Comes before the release of m_pTest, so that the forwarder does not keep a pointer to an
    // interface that was given back.
    m_testFwd.setInner(nullptr);
    releaseInterface(m_pTest);
    releaseInterface(m_pHIL);
    releaseInterface(m_pUMI);
    releaseInterface(m_pAnalyzer);
}

// The call is a lambda that uses m_pInner, so it may run only after the null test here. On E_FAIL
// nothing was called and the caller's output arguments are left as they were.
template <typename Call>
HRESULT CDuvalinkClientBeta::CTestFwd::forwarded(Call call)
{
    return m_pInner != nullptr ? call() : E_FAIL;
}

// The guard comes first, even when no interface is held, so its objection is seen before any
// E_FAIL. Nothing it might return is looked at: only an exception from it keeps the operation from
// being forwarded.
template <typename Call>
HRESULT CDuvalinkClientBeta::CTestFwd::changing(const char *operation, Call call)
{
    m_pClient->getTargetGuard().requireChangeAllowed(operation);
    return forwarded(call);
}

HRESULT CDuvalinkClientBeta::CTestFwd::QueryInterface(const IID &iid, void **ppObject)
{
    return forwarded([&] { return m_pInner->QueryInterface(iid, ppObject); });
}

// The count is that of the library's interface. The forwarder has none of its own, as it is a
// member of the client and lives as long as the client does.
DWORD CDuvalinkClientBeta::CTestFwd::AddRef()
{
    return m_pInner != nullptr ? m_pInner->AddRef() : 0;
}

DWORD CDuvalinkClientBeta::CTestFwd::Release()
{
    // Leaves m_pInner set whatever count comes back, so callers must pair this with their own
    // AddRef.
    return m_pInner != nullptr ? m_pInner->Release() : 0;
}

HRESULT CDuvalinkClientBeta::CTestFwd::GetLastError(DWORD reserved, DWORD *errorCode, char *buffer, DWORD size)
{
    return forwarded([&] { return m_pInner->GetLastError(reserved, errorCode, buffer, size); });
}

HRESULT CDuvalinkClientBeta::CTestFwd::CreateTestCase(DWORD *handle, const char *functionName)
{
    // Capturing by reference is enough, since the lambda runs before changing returns.
    return changing("DuvalinkTest::CreateTestCase", [&] { return m_pInner->CreateTestCase(handle, functionName); });
}

HRESULT CDuvalinkClientBeta::CTestFwd::DestroyTestCase(DWORD handle)
{
    return changing("DuvalinkTest::DestroyTestCase", [&] { return m_pInner->DestroyTestCase(handle); });
}

HRESULT CDuvalinkClientBeta::CTestFwd::CreateParameter(DWORD handle, DWORD index, const char *name,
                                                       const char *value)
{
    return changing("DuvalinkTest::CreateParameter",
                    [&] { return m_pInner->CreateParameter(handle, index, name, value); });
}

HRESULT CDuvalinkClientBeta::CTestFwd::CreateReturnValue(DWORD handle, const char *name)
{
    return changing("DuvalinkTest::CreateReturnValue", [&] { return m_pInner->CreateReturnValue(handle, name); });
}

HRESULT CDuvalinkClientBeta::CTestFwd::CreateVariable(DWORD *handle, const char *name, const char *type)
{
    return changing("DuvalinkTest::CreateVariable", [&] { return m_pInner->CreateVariable(handle, name, type); });
}

HRESULT CDuvalinkClientBeta::CTestFwd::DestroyVariable(DWORD handle)
{
    return changing("DuvalinkTest::DestroyVariable", [&] { return m_pInner->DestroyVariable(handle); });
}

HRESULT CDuvalinkClientBeta::CTestFwd::CreateStub(DWORD *stubHandle, const char *functionName)
{
    return changing("DuvalinkTest::CreateStub", [&] { return m_pInner->CreateStub(stubHandle, functionName); });
}

HRESULT CDuvalinkClientBeta::CTestFwd::DestroyStub(DWORD stubHandle)
{
    return changing("DuvalinkTest::DestroyStub", [&] { return m_pInner->DestroyStub(stubHandle); });
}

HRESULT CDuvalinkClientBeta::CTestFwd::CreateStubParameter(DWORD stubHandle, DWORD index, const char *name)
{
    return changing("DuvalinkTest::CreateStubParameter",
                    [&] { return m_pInner->CreateStubParameter(stubHandle, index, name); });
}

HRESULT CDuvalinkClientBeta::CTestFwd::CreateStubReturnValue(DWORD stubHandle, const char *name)
{
    return changing("DuvalinkTest::CreateStubReturnValue",
                    [&] { return m_pInner->CreateStubReturnValue(stubHandle, name); });
}

HRESULT CDuvalinkClientBeta::CTestFwd::EvaluateExpression(DWORD flags, const char *expression, char *result,
                                                          DWORD size)
{
    return forwarded([&] { return m_pInner->EvaluateExpression(flags, expression, result, size); });
}

HRESULT CDuvalinkClientBeta::CTestFwd::ModifyExpression(DWORD flags, const char *variable, char *result, DWORD size,
                                                        const char *value)
{
    return forwarded([&] { return m_pInner->ModifyExpression(flags, variable, result, size, value); });
}

HRESULT CDuvalinkClientBeta::CTestFwd::Control(DWORD code, DWORD handle)
{
    // The code picks the operation's name: controlTestCaseRun is announced as
    // "DuvalinkTest::Control(controlTestCaseRun)". The code itself goes on unchanged, listed or
    // not.
    return changing(controlName(code), [&] { return m_pInner->Control(code, handle); });
}

HRESULT CDuvalinkClientBeta::CTestFwd::GetStatus(DWORD flags, DWORD handle, DWORD *value)
{
    return forwarded([&] { return m_pInner->GetStatus(flags, handle, value); });
}

HRESULT CDuvalinkClientBeta::CTestFwd::CreateRealtimeStub(DWORD *handle, const char *text)
{
    return changing("DuvalinkTest::CreateRealtimeStub", [&] { return m_pInner->CreateRealtimeStub(handle, text); });
}

HRESULT CDuvalinkClientBeta::CTestFwd::CreateUserStub(DWORD *handle, const char *stubbedFunction,
                                                      const char *replacement)
{
    return changing("DuvalinkTest::CreateUserStub",
                    [&] { return m_pInner->CreateUserStub(handle, stubbedFunction, replacement); });
}

HRESULT CDuvalinkClientBeta::CTestFwd::GetInfo(DWORD what, DWORD *value, char *buffer, DWORD size)
{
    // A read, so the guard is not asked.
    return forwarded([&] { return m_pInner->GetInfo(what, value, buffer, size); });
}

HRESULT CDuvalinkClientBeta::CTestFwd::CreateVariableEx(DWORD kind, DWORD *handle, const char *name,
                                                        const char *type)
{
    return changing("DuvalinkTest::CreateVariableEx",
                    [&] { return m_pInner->CreateVariableEx(kind, handle, name, type); });
}

HRESULT CDuvalinkClientBeta::CTestFwd::DeleteVariableEx(DWORD kind, const char *name)
{
    // The guard hears the same name for every kind, unlike Control, where the code selects it.
    return changing("DuvalinkTest::DeleteVariableEx", [&] { return m_pInner->DeleteVariableEx(kind, name); });
}

HRESULT CDuvalinkClientBeta::CTestFwd::SetTestCaseTimeOut(DWORD timeOut)
{
    // Names no test case, yet counts as a change and asks the guard.
    return changing("DuvalinkTest::SetTestCaseTimeOut", [&] { return m_pInner->SetTestCaseTimeOut(timeOut); });
}

HRESULT CDuvalinkClientBeta::CTestFwd::CreateStubEx(DWORD flags, const char *functionName, DWORD *stubHandle)
{
    return changing("DuvalinkTest::CreateStubEx",
                    [&] { return m_pInner->CreateStubEx(flags, functionName, stubHandle); });
}
