// The system test: the application runs on the target under the IDE's test
// control. Starts, initialises and stops it with the system-test control
// codes and hands every other operation to a test-case controller for
// handle 0.
#pragma once

#include <memory>
#include <string>

#include "controllers/ctestcasecontroller.h"

namespace velm {

// Offers the same ITestCaseController operations as CTestCaseController, so code written against
// that interface can drive a whole application as well as a single test case. Of the public
// operations only stop() lies outside the interface and needs this type.
class CSystemTestController : public WrapperBase, public ITestCaseController {
public:
    explicit CSystemTestController(ConnectionMgrSPtr connectionMgr);
    ~CSystemTestController() override;

    bool init() override;
    void clean() override;
    void destroy() override;
    DWORD getTestCaseHandle() override;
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
    // Default arguments come from the type that a call is made through, not from the object, so
    // the ones here repeat the values in CTestCaseController. Change both together.
    std::string evaluate(const std::string &expression, DWORD flags = 0) override;
    std::string modify(const std::string &variable, const std::string &value, DWORD flags = 0) override;
    void modifyAsString(const std::string &variable, const std::string &value, DWORD flags = 0) override;
    DWORD getStatus(DWORD statusFlags) override;
    DWORD getStatus() override;
    void run() override;
    bool waitUntilStopped(int timeout = 0, DWORD pollingInterval = 100) override;

    void stop();

private:
    // Takes no handle, unlike the method of the same name in CTestCaseController.
    void control(DWORD code, const std::string &message);

    // Keeps the map of stubs that createStub() fills and getActiveStub() searches, so both calls
    // have to reach this same instance.
    CTestCaseControllerSPtr m_inner;
};

typedef std::shared_ptr<CSystemTestController> CSystemTestControllerSPtr;

}  // namespace velm
