// The base of every controller: ties it to one connection, hands out the
// connection library's interfaces on every call, knows the IDE's version and
// turns failing result codes into exceptions of the family.
#pragma once

#include <memory>
#include <string>

#include "core/crecordednames.h"
#include "core/iexception.h"
#include "platform/wintypes.h"

class CDuvalinkClient;
class Duvalink;
class DuvalinkIDE;
class DuvalinkIDE2;
class DuvalinkIDE3;
class DuvalinkDebug;
class DuvalinkDebug2;
class DuvalinkProfiler;
class DuvalinkProject;
class DuvalinkTest;
class DuvalinkHIL;
class DuvalinkUMI;
namespace solvane {
class DuvalinkEclipse;
}

namespace velm {

class ConnectionMgr;
typedef std::shared_ptr<ConnectionMgr> ConnectionMgrSPtr;
class CCorvaneVersion;
class CLogger;

class WrapperBase {
public:
    // Texts of the result codes that have one of their own.
    static const char *const TXT_S_FALSE;
    static const char *const TXT_DUVALINK_S_MSG_FAIL;
    static const char *const TXT_DUVALINK_S_MSG_WARN;
    static const char *const TXT_DUVALINK_S_SIZE;
    static const char *const TXT_E_NOTIMPL;
    static const char *const TXT_E_FAIL;
    static const char *const TXT_DUVALINK_E_CONNECT_FAILED;
    static const char *const TXT_DUVALINK_E_VERSION_CONFLICT;
    static const char *const TXT_DUVALINK_E_ALREADY_CONNECTED;
    static const char *const TXT_DUVALINK_E_NOT_CONNECTED;
    static const char *const TXT_DUVALINK_E_FILE_NOT_FOUND;
    static const char *const TXT_DUVALINK_E_CAN_NOT_ACCESS;
    static const char *const TXT_DUVALINK_E_BAD_ID;
    static const char *const TXT_DUVALINK_E_NOT_SIMPLE_TYPE;
    static const char *const TXT_DUVALINK_E_ERROR;
    static const char *const TXT_DUVALINK_E_NO_BREAKPOINT;
    static const char *const TXT_DUVALINK_E_NOT_AVAILABLE;
    static const char *const TXT_DUVALINK_E_SIZE;
    static const char *const TXT_DUVALINK_E_ALREADY_EXISTS;
    static const char *const TXT_DUVALINK_E_TIMEOUT;
    static const char *const TXT_DUVALINK_E_BUSY;
    static const char *const TXT_DUVALINK_E_ROUTING;
    static const char *const TXT_DUVALINK_E_UMI_FAIL;
    static const char *const TXT_E_INVALIDARG;
    static const char *const TXT_UNKNOWN_CODE;

    // Messages of the interface getters when the client has no such interface.
    static const char *const MSG_NO_IDE;
    static const char *const MSG_NO_IDE3;
    static const char *const MSG_NO_DEBUG;
    static const char *const MSG_NO_PROFILER;
    static const char *const MSG_NO_PROJECT;
    static const char *const MSG_NO_TEST;
    static const char *const MSG_NO_HIL;
    static const char *const MSG_NO_UMI;
    static const char *const MSG_NO_ECLIPSE;
    static const char *const MSG_NULL_CONNECTION;

    explicit WrapperBase(ConnectionMgrSPtr connection);
    virtual ~WrapperBase();

    WrapperBase(const WrapperBase &) = delete;
    WrapperBase &operator=(const WrapperBase &) = delete;

    DuvalinkIDE *_getDuvalinkIDE() const;
    DuvalinkIDE2 *_getDuvalinkIDE2() const;
    DuvalinkIDE3 *_getDuvalinkIDE3() const;
    DuvalinkDebug *_getDuvalinkDebug() const;
    DuvalinkDebug2 *_getDuvalinkDebug2() const;
    DuvalinkProfiler *_getDuvalinkProfiler() const;
    DuvalinkProject *_getDuvalinkProject() const;
    DuvalinkTest *_getDuvalinkTest() const;
    DuvalinkHIL *_getDuvalinkHIL() const;
    DuvalinkUMI *_getDuvalinkUMI() const;
    solvane::DuvalinkEclipse *_getDuvalinkEclipse() const;

    // Reads the connected IDE's version; replaces the one known before.
    void initVersion();

    // True when no version is known or the IDE is at least major.minor.build;
    // otherwise false, or VersionConflictException when isThrow.
    bool checkCorvaneVersion(int major, int minor, int build, bool isThrow);

    bool isLogging() const;
    CLogger *getLogger() const;

    // The code's text, then " / " and the IDE's last message when it holds one.
    std::string resultCode2str(HRESULT code) const;

    // Throws the exception that the code selects, with the code's text, the
    // IDE's message and the caller's message; params (may be null) become data.
    [[noreturn]] void throwException(HRESULT code, const std::string &message,
                                     const StrStrMap *params, const std::string &file,
                                     int line, const std::string &method) const;

    // Adds the item "function" and every parameter; nothing when params is null.
    static void addParams(IException &e, const StrStrMap *params);

    // The IDE's last message when it reports a failure message, else empty.
    std::string getLastServerMsg() const;

    // The same for any client (the connection manager has no controller).
    static std::string resultCode2str(CDuvalinkClient *client, HRESULT code);

protected:
    // The recorder as a recorded call holds it (CLogger::Call), null without one.
    std::shared_ptr<CLogger> sharedLogger() const;

    // The object's variable name in the recordings: name while no other live
    // object of the connection holds it, else a name of its own made from
    // it; the object holds it until it goes. Every object that a recording
    // makes by a line of its own takes its name so.
    void claimObjectName(const std::string &name);
    // A name held for an object that the recording names before it exists
    // (the line that makes it comes first); the object takes it over with
    // takeObjectName.
    CRecordedNames::CClaim claimRecordedName(const std::string &name) const;
    void takeObjectName(CRecordedNames::CClaim claim);

    CDuvalinkClient *m_pClient;
    ConnectionMgrSPtr m_connectionMgr;
    // The variable name of the controller in a recorded script.
    std::string m_strObjectName;
    // Holds m_strObjectName for the object, when it took it by a claim.
    CRecordedNames::CClaim m_objectNameClaim;
    // The IDE's version read at construction; null until then.
    std::shared_ptr<CCorvaneVersion> m_corvaneVersion;
};

}  // namespace velm
