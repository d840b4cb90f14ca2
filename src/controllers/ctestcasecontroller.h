// One target-side test case through the IDE's test interface: creates it
// for a function with its parameters, return value, variables and stubs,
// initialises, runs, pauses and aborts it, reads its state and evaluates
// and assigns expressions in its scope. Every library call's result goes
// through verifyRetVal.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "controllers/itestcasecontroller.h"
#include "core/wrapperbase.h"

namespace velm {

class CTestCaseController : public WrapperBase, public ITestCaseController {
public:
    // Positional parameters of the function under test are named with this
    // prefix and their zero-based index.
    static const char *const POSITION_PARAM_NAME_PREFIX;

    static const char *const MSG_EMPTY_FUNCTION;
    static const char *const MSG_EMPTY_STUBBED_FUNCTION;
    static const char *const MSG_EMPTY_USER_STUB_FUNCTION;
    static const char *const MSG_EMPTY_VARIABLE;
    static const char *const MSG_EMPTY_TYPE;
    static const char *const MSG_NO_ERROR_CODE;
    static const char *const MSG_GET_LAST_ERROR_FAILED;
    static const char *const MSG_STUB_NOT_FOUND;

    // Creates the test case for the function and its return-value variable.
    CTestCaseController(ConnectionMgrSPtr connectionMgr, const std::string &functionName,
                        const std::string &retValName);
    // Attaches to a test case that exists; 0 serves where there is none.
    CTestCaseController(ConnectionMgrSPtr connectionMgr, DWORD testCaseHandle);
    // Leaves the target-side test case in place.
    ~CTestCaseController() override;

    bool init() override;
    void clean() override;
    void destroy() override;
    DWORD getTestCaseHandle() override { return m_dwTestCaseHandle; }
    void setTestTimeout(int timeout) override;
    CTestStubControllerSPtr createStub(DuvalinkTest::EStubFlags stubFlags, const std::string &functionName) override;
    CTestStubControllerSPtr createStub(const std::string &functionName) override;
    void createUserStub(const std::string &stubbedFunction, const std::string &replacementFunction) override;
    CTestStubControllerSPtr getActiveStub() override;
    void createPersistentVariable(const std::string &name, const std::string &type) override;
    void deletePersistentVariable(const std::string &name) override;
    void commitDeletedVars() override;
    void initPersistentVars() override;
    void cleanPersistentVars() override;
    void setTestBatchNS(bool isOn) override;
    void setDebugModeOn() override;
    std::string evaluate(const std::string &expression, DWORD flags = 0) override;
    std::string modify(const std::string &variable, const std::string &value, DWORD flags = 0) override;
    // A string literal or an initialiser list is assigned element by element.
    void modifyAsString(const std::string &variable, const std::string &value, DWORD flags = 0) override;
    DWORD getStatus(DWORD statusFlags) override;
    DWORD getStatus() override;
    void run() override;
    bool waitUntilStopped(int timeout = 0, DWORD pollingInterval = 100) override;

    void abort();
    void pause();
    void createParameter(DWORD index, const std::string &name, const std::string &value);
    void createParameter(DWORD index, const std::string &name);
    void createVariable(const std::string &name, const std::string &type,
                        DuvalinkTest::ECreateVariableEx kind = DuvalinkTest::cveRegularVariable);

    std::string stubState2str(DuvalinkTest::EStubState state) const;
    const std::string &getObjectName() const { return m_strObjectName; }

    static void setTestBatch(ConnectionMgrSPtr connectionMgr, bool isOn);
    static void clearAllTests(ConnectionMgrSPtr connectionMgr);
    static std::string testState2str(DuvalinkTest::EState state);
    // Decimal, or hexadecimal after "0x" or "\x"; throws std::invalid_argument
    // and std::out_of_range as the standard conversion does.
    static int64_t s2i64(const std::string &text);
    // Nothing when result is 0; otherwise the exception that the library's
    // last error code selects.
    static void verifyRetVal(DuvalinkTest *test, unsigned long result, const std::string &message, DWORD handle,
                             const std::string &objectId);

private:
    void control(DWORD code, DWORD handle, const std::string &message);

    DWORD m_dwTestCaseHandle;
    std::map<DWORD, CTestStubControllerSPtr> m_stubs;
};

typedef std::shared_ptr<CTestCaseController> CTestCaseControllerSPtr;

}  // namespace velm
