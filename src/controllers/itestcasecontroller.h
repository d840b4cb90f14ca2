// What the test runner holds of a target-side test: a unit test case for
// one function (CTestCaseController) or the system test (CSystemTestController).
#pragma once

#include <memory>
#include <string>

#include "duvalink.h"
#include "platform/wintypes.h"

namespace velm {

class CTestStubController;
typedef std::shared_ptr<CTestStubController> CTestStubControllerSPtr;

class ITestCaseController {
public:
    virtual ~ITestCaseController() = default;

    virtual bool init() = 0;
    virtual void clean() = 0;
    virtual void destroy() = 0;
    virtual DWORD getTestCaseHandle() = 0;
    virtual void setTestTimeout(int timeout) = 0;
    virtual CTestStubControllerSPtr createStub(DuvalinkTest::EStubFlags stubFlags, const std::string &functionName) = 0;
    virtual CTestStubControllerSPtr createStub(const std::string &functionName) = 0;
    virtual void createUserStub(const std::string &stubbedFunction, const std::string &replacementFunction) = 0;
    virtual CTestStubControllerSPtr getActiveStub() = 0;
    virtual void createPersistentVariable(const std::string &name, const std::string &type) = 0;
    virtual void deletePersistentVariable(const std::string &name) = 0;
    virtual void commitDeletedVars() = 0;
    virtual void initPersistentVars() = 0;
    virtual void cleanPersistentVars() = 0;
    virtual void setTestBatchNS(bool isOn) = 0;
    virtual void setDebugModeOn() = 0;
    virtual std::string evaluate(const std::string &expression, DWORD flags = 0) = 0;
    virtual std::string modify(const std::string &variable, const std::string &value, DWORD flags = 0) = 0;
    virtual void modifyAsString(const std::string &variable, const std::string &value, DWORD flags = 0) = 0;
    virtual DWORD getStatus(DWORD statusFlags) = 0;
    virtual DWORD getStatus() = 0;
    virtual void run() = 0;
    // True once the test case no longer runs; false when more than timeout
    // milliseconds passed (0 or less waits without limit).
    virtual bool waitUntilStopped(int timeout = 0, DWORD pollingInterval = 100) = 0;
};

typedef std::shared_ptr<ITestCaseController> ITestCaseControllerSPtr;

}  // namespace velm
