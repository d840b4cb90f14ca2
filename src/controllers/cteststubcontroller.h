// One stub of a target-side test case: the stub handle the library gave,
// the stubbed function's name, and the stub's parameter and return-value
// variables.
#pragma once

#include <memory>
#include <string>

#include "core/wrapperbase.h"
#include "duvalink.h"

namespace velm {

class CTestStubController : public WrapperBase {
public:
    enum EStubType : int { E_SCRIPT_STUB = 0, E_RT_USER_STUB = 1, E_RT_EMPTY_STUB = 2 };

    static const char *const MSG_EMPTY_FUNCTION;
    static const char *const MSG_EMPTY_STUBBED_FUNCTION;
    static const char *const MSG_CREATION_FAILED;

    // Sends nothing; create follows.
    explicit CTestStubController(ConnectionMgrSPtr connectionMgr);
    // Creates the stub through the library operation without stub flags.
    CTestStubController(ConnectionMgrSPtr connectionMgr, const std::string &functionName);
    ~CTestStubController() override;

    // The variable under which a stub controller is recorded: made by the
    // creating constructor for the function, or by the connection-only one.
    static std::string objectName(bool isCreating, const std::string &functionName);

    void create(DuvalinkTest::EStubFlags stubFlags, const std::string &functionName);
    void createParameter(DWORD index, const std::string &name);
    void createReturnValue(const std::string &name);

    // 0 before a stub was created.
    DWORD getHandle() const { return m_dwHandle; }
    const std::string &getStubName() const { return m_strFunctionName; }
    // No operation fills it: the return value is created on the target only.
    const std::string &getRetValName() const { return m_strRetValName; }

private:
    // createStub names the stub in its line before the stub exists.
    friend class CTestCaseController;

    DWORD m_dwHandle;
    std::string m_strFunctionName;
    std::string m_strRetValName;
};

typedef std::shared_ptr<CTestStubController> CTestStubControllerSPtr;

}  // namespace velm
