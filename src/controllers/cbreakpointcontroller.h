// Sets, deletes, enables and disables the IDE's software breakpoints (at a
// function, a source line or an address, with a condition count and a
// condition expression) and hardware breakpoints (at a symbol or an
// address, with access kind, size and data), one at a time or all at once.
#pragma once

#include <memory>
#include <string>

#include "core/wrapperbase.h"
#include "platform/wintypes.h"

namespace velm {

class CBreakpointController : public WrapperBase {
public:
    explicit CBreakpointController(ConnectionMgrSPtr connectionMgr);
    virtual ~CBreakpointController();

    int setBP(const std::string &functionName, int conditionCount = 0, const std::string &conditionExpression = "");
    int setBP(int line, const std::string &fileName, int conditionCount = 0,
              const std::string &conditionExpression = "");
    int setBP(int memArea, ADDRESS_64 address, int conditionCount = 0, const std::string &conditionExpression = "");

    int deleteBP(const std::string &functionName);
    int deleteBP(const std::string &fileName, int line);
    int deleteBP(int memArea, ADDRESS_64 address);

    int setEnabled(bool isEnabled, const std::string &functionName);
    int setEnabled(bool isEnabled, const std::string &fileName, int line);
    int setEnabled(bool isEnabled, int memArea, ADDRESS_64 address);

    int setHWBP(DWORD flags1, DWORD flags2, DWORD flags3, int memArea, ADDRESS_64 address, DWORD value);
    int setHWBP(DWORD flags1, DWORD flags2, DWORD flags3, bool isEntireObject, const std::string &symbol,
                DWORD value);
    int deleteHWBP(const std::string &symbol);
    int deleteHWBP(int memArea, ADDRESS_64 address);
    int setHWEnabled(bool isEnabled, const std::string &symbol);
    int setHWEnabled(bool isEnabled, int memArea, ADDRESS_64 address);

    int deleteAll();
    int deleteAllHWBP();
    int reapplyAll();
    int setEnabledAll(bool isEnabled);
    int setHWEnabledAll(bool isEnabled);

    // 0 or 1 (also for a missing breakpoint); throws for every other failure.
    int verifyRetVal(HRESULT result, const std::string &description);

private:
    int send(DWORD flags, int memArea, ADDRESS_64 address, const char *name, DWORD lineOrValue,
             const std::string &description, bool isDebug2 = false);
    int sendCond(DWORD flags, int memArea, ADDRESS_64 address, const char *name, DWORD line, int conditionCount,
                 const std::string &conditionExpression, const std::string &description);
};

typedef std::shared_ptr<CBreakpointController> CBreakpointControllerSPtr;

}  // namespace velm
