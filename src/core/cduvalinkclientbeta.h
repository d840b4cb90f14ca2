// The client with the further interfaces of the library: coverage, test,
// hardware-in-the-loop, device programming and analyzer.
#pragma once

#include "core/cduvalinkclient.h"

class CDuvalinkClientBeta : public CDuvalinkClient {
public:
    // Forwards the test interface; the operations that make, drive or end
    // a test case (all but the reads of errors, states and information and
    // the evaluation and assignment of expressions) ask the target guard
    // first.
    class CTestFwd : public DuvalinkTest {
    public:
        explicit CTestFwd(CDuvalinkClient *client) : m_pClient(client) {}

        void setInner(DuvalinkTest *inner) { m_pInner = inner; }
        DuvalinkTest *getInner() const { return m_pInner; }

        HRESULT QueryInterface(const IID &iid, void **ppObject) override;
        DWORD AddRef() override;
        DWORD Release() override;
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

    private:
        // E_FAIL once the library's interface is given back.
        template <typename Call>
        HRESULT forwarded(Call call);
        // Asks the target guard about the operation, then forwards it.
        template <typename Call>
        HRESULT changing(const char *operation, Call call);

        CDuvalinkClient *m_pClient;
        DuvalinkTest *m_pInner = nullptr;
    };

    explicit CDuvalinkClientBeta(BYTE option = 0);
    ~CDuvalinkClientBeta() override;

    DuvalinkCoverage *getDuvalinkCoverage() const { return m_pCoverage; }
    // The forwarder while the library gives the interface, else null.
    DuvalinkTest *getDuvalinkTest() const { return m_testFwd.getInner() != nullptr ? &m_testFwd : nullptr; }
    DuvalinkHIL *getDuvalinkHIL() const { return m_pHIL; }
    DuvalinkUMI *getDuvalinkUMI() const { return m_pUMI; }
    DuvalinkAnalyzer *getDuvalinkAnalyzer() const { return m_pAnalyzer; }

protected:
    void queryInterfaces(Duvalink *root) override;
    void releaseInterfaces() override;

private:
    void releaseOwnInterfaces();

    DuvalinkCoverage *m_pCoverage;
    DuvalinkTest *m_pTest;
    DuvalinkHIL *m_pHIL;
    DuvalinkUMI *m_pUMI;
    DuvalinkAnalyzer *m_pAnalyzer;
    // Handed out as the test interface; a getter's const does not make the
    // interface's operations const.
    mutable CTestFwd m_testFwd;
};
