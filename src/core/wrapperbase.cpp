/*
 * Gives checked access to the interfaces of a connected Corvane and turns the result codes of its
 * calls into typed exceptions. Construction takes the client from the connection and then asks the
 * IDE for its version, so a wrapper exists only once that query has succeeded. The interface
 * getters return a usable pointer or throw IOException. A failed code goes to throwException(),
 * which looks it up in CODE_TABLE for a text and an exception class and adds the IDE's last
 * message if there is one. Logger and recorded object names come from the shared connection.
 */
#include "core/wrapperbase.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "core/ccorvaneversion.h"
#include "core/cduvalinkclient.h"
#include "core/cduvalinkclientbeta.h"
#include "core/cduvalinkclienteclipse.h"
#include "core/clogger.h"
#include "core/connectionmgr.h"
#include "duvalink.h"

namespace velm {

// CODE_TABLE refers to these texts by address, except for TXT_UNKNOWN_CODE, which serves the codes
// the table does not list.
const char *const WrapperBase::TXT_S_FALSE = "Operation failed with error code S_FALSE.";
const char *const WrapperBase::TXT_DUVALINK_S_MSG_FAIL = "DUVALINK_S_MSG_FAIL.";
const char *const WrapperBase::TXT_DUVALINK_S_MSG_WARN =
    "DUVALINK_S_MSG_WARN: The call passed with a warning.";
const char *const WrapperBase::TXT_DUVALINK_S_SIZE =
    "DUVALINK_S_SIZE: Function succeeded but could not return all the data due to output buffer "
    "size limitation.";
const char *const WrapperBase::TXT_E_NOTIMPL =
    "E_NOTIMPL: The requested operation is not implemented.";
const char *const WrapperBase::TXT_E_FAIL = "E_FAIL: velmora.connect call failed.";
const char *const WrapperBase::TXT_DUVALINK_E_CONNECT_FAILED =
    "DUVALINK_E_CONNECT_FAILED: The server is not reachable on the specified IP address and port.";
const char *const WrapperBase::TXT_DUVALINK_E_VERSION_CONFLICT =
    "DUVALINK_E_VERSION_CONFLICT: The client and server versions are incompatible.";
const char *const WrapperBase::TXT_DUVALINK_E_ALREADY_CONNECTED =
    "DUVALINK_E_ALREADY_CONNECTED: The Duvalink object is already attached.";
const char *const WrapperBase::TXT_DUVALINK_E_NOT_CONNECTED =
    "DUVALINK_E_NOT_CONNECTED: The Duvalink object is not attached.";
const char *const WrapperBase::TXT_DUVALINK_E_FILE_NOT_FOUND =
    "DUVALINK_E_FILE_NOT_FOUND: File not found.";
const char *const WrapperBase::TXT_DUVALINK_E_CAN_NOT_ACCESS =
    "DUVALINK_E_CAN_NOT_ACCESS: Evaluation required a memory access which could not be performed.";
const char *const WrapperBase::TXT_DUVALINK_E_BAD_ID =
    "DUVALINK_E_BAD_ID: Expression could not be evaluated.";
const char *const WrapperBase::TXT_DUVALINK_E_NOT_SIMPLE_TYPE =
    "DUVALINK_E_NOT_SIMPLE_TYPE: Expression does not evaluate to a simple type.";
const char *const WrapperBase::TXT_DUVALINK_E_ERROR =
    "DUVALINK_E_ERROR: Error occurred while performing the requested operation.";
const char *const WrapperBase::TXT_DUVALINK_E_NO_BREAKPOINT =
    "DUVALINK_E_NO_BREAKPOINT: No breakpoint was found at the specified address.";
const char *const WrapperBase::TXT_DUVALINK_E_NOT_AVAILABLE =
    "DUVALINK_E_NOT_AVAILABLE: The requested operation is not available.";
const char *const WrapperBase::TXT_DUVALINK_E_SIZE = "DUVALINK_E_SIZE: Parameter size invalid.";
const char *const WrapperBase::TXT_DUVALINK_E_ALREADY_EXISTS =
    "DUVALINK_E_ALREADY_EXISTS: Operation failed because an object with the same name already "
    "exists.";
const char *const WrapperBase::TXT_DUVALINK_E_TIMEOUT = "DUVALINK_E_TIMEOUT: Timeout occurred.";
const char *const WrapperBase::TXT_DUVALINK_E_BUSY =
    "DUVALINK_E_BUSY: Action has been executed on a document, which is still performing previous "
    "action, for example loading a content. Try to call waitUntilLoaded() on a document object "
    "before executing the failed duvalink call.";
// Ends in a newline, so whatever resultCode2str() or throwException() appends starts on the next
// line.
const char *const WrapperBase::TXT_DUVALINK_E_ROUTING =
    "DUVALINK_E_ROUTING: can not access Corvane. Check if it is still up and running.\n";
const char *const WrapperBase::TXT_DUVALINK_E_UMI_FAIL = "UMI operation error.";
const char *const WrapperBase::TXT_E_INVALIDARG = "E_INVALIDARG: Invalid parameter.";
// A prefix: codeText() puts the code's hexadecimal digits right behind it.
const char *const WrapperBase::TXT_UNKNOWN_CODE = "Error code unknown to velmora.connect facade: ";

const char *const WrapperBase::MSG_NO_IDE =
    "IDE interface is not available. Make sure that application is connected to Corvane (see "
    "ConnectionMgr.connect...())!";
const char *const WrapperBase::MSG_NO_IDE3 =
    "IDE3 interface is not available. Make sure that application is connected to Corvane (see "
    "ConnectionMgr.connect...()), and that Corvane is at least versin 9.9!";
const char *const WrapperBase::MSG_NO_DEBUG =
    "Debug interface is not available. Make sure that application is connected to Corvane (see "
    "ConnectionMgr.connect...())!";
const char *const WrapperBase::MSG_NO_PROFILER =
    "Profiler interface is not available. Make sure that application is connected to Corvane (see "
    "ConnectionMgr.connect...())!";
const char *const WrapperBase::MSG_NO_PROJECT =
    "'Project' interface is not available. Make sure that application is connected to Corvane "
    "(see ConnectionMgr.connect...())!";
const char *const WrapperBase::MSG_NO_TEST =
    "'Test' interface is not available. Make sure that application is connected to Corvane (see "
    "ConnectionMgr.connect...())!";
const char *const WrapperBase::MSG_NO_HIL =
    "HIL interface is not available. Make sure that application is connected to Corvane (see "
    "ConnectionMgr.connect...())!";
const char *const WrapperBase::MSG_NO_UMI =
    "UMI interface is not available. Make sure that application is connected to Corvane (see "
    "ConnectionMgr.connect...())!";
const char *const WrapperBase::MSG_NO_ECLIPSE =
    "'Eclipse' interface is not available. Make sure that application is connected to Corvane!";
const char *const WrapperBase::MSG_NULL_CONNECTION =
    "It is not allowed to initialize velmora.connect class with null connection!";

namespace {

const char *const MSG_NO_VERSION = "Can not get Corvane version.";
const char *const MSG_NO_VERSION_INFO = "F. getCorvaneVersion() did not return version info.";
const char *const MSG_INVALID_VERSION = "Invalid Corvane version!";
// Joins the parts of an error text: the code's text, the IDE's last message and the caller's
// message.
const char *const CODE_SEPARATOR = " / ";
const DWORD IDE_INFO_SIZE = 544;
const DWORD IDE_INFO_WANT_VERSION = 1;

// Selects the exception class in the switch of throwException(). A new kind needs a case there,
// otherwise it ends up as an IOException.
enum EExceptionKind {
    KIND_IO,
    KIND_WARNING,
    KIND_FEATURE_NOT_IMPLEMENTED,
    KIND_VERSION_CONFLICT,
    KIND_FILE_NOT_FOUND,
    KIND_MEMORY_ACCESS,
    KIND_PARSER,
    KIND_BREAKPOINT,
    KIND_ILLEGAL_SIZE,
    KIND_ILLEGAL_STATE,
    KIND_TIMEOUT,
    KIND_INTERRUPTED
};

// text is the address of a TXT_ member, not the string itself, so it takes one more dereference to
// read it.
struct SCodeEntry {
    DWORD code;
    const char *const *text;
    EExceptionKind kind;
};

// The order is free, as findCode() scans from the top, but each code may appear once only: a
// second entry for it would never be reached. 0 has no entry, so it is treated like an unknown
// code.
const SCodeEntry CODE_TABLE[] = {
    {0x00000001, &WrapperBase::TXT_S_FALSE, KIND_IO},
    {0x00040000, &WrapperBase::TXT_DUVALINK_S_MSG_FAIL, KIND_WARNING},
    {0x00040009, &WrapperBase::TXT_DUVALINK_S_MSG_WARN, KIND_WARNING},
    {0x0004000B, &WrapperBase::TXT_DUVALINK_S_SIZE, KIND_WARNING},
    {0x80004001, &WrapperBase::TXT_E_NOTIMPL, KIND_FEATURE_NOT_IMPLEMENTED},
    {0x80004005, &WrapperBase::TXT_E_FAIL, KIND_IO},
    {0x80040000, &WrapperBase::TXT_DUVALINK_E_CONNECT_FAILED, KIND_IO},
    {0x80040001, &WrapperBase::TXT_DUVALINK_E_VERSION_CONFLICT, KIND_VERSION_CONFLICT},
    {0x80040002, &WrapperBase::TXT_DUVALINK_E_ALREADY_CONNECTED, KIND_IO},
    {0x80040003, &WrapperBase::TXT_DUVALINK_E_NOT_CONNECTED, KIND_IO},
    {0x80040004, &WrapperBase::TXT_DUVALINK_E_FILE_NOT_FOUND, KIND_FILE_NOT_FOUND},
    {0x80040005, &WrapperBase::TXT_DUVALINK_E_CAN_NOT_ACCESS, KIND_MEMORY_ACCESS},
    {0x80040006, &WrapperBase::TXT_DUVALINK_E_BAD_ID, KIND_PARSER},
    {0x80040007, &WrapperBase::TXT_DUVALINK_E_NOT_SIMPLE_TYPE, KIND_IO},
    {0x80040008, &WrapperBase::TXT_DUVALINK_E_ERROR, KIND_IO},
    {0x80040009, &WrapperBase::TXT_DUVALINK_E_NO_BREAKPOINT, KIND_BREAKPOINT},
    {0x8004000A, &WrapperBase::TXT_DUVALINK_E_NOT_AVAILABLE, KIND_IO},
    {0x8004000B, &WrapperBase::TXT_DUVALINK_E_SIZE, KIND_ILLEGAL_SIZE},
    {0x8004000C, &WrapperBase::TXT_DUVALINK_E_ALREADY_EXISTS, KIND_ILLEGAL_STATE},
    {0x8004000D, &WrapperBase::TXT_DUVALINK_E_TIMEOUT, KIND_TIMEOUT},
    {0x8004000F, &WrapperBase::TXT_DUVALINK_E_BUSY, KIND_ILLEGAL_STATE},
    {0x80040011, &WrapperBase::TXT_DUVALINK_E_ROUTING, KIND_INTERRUPTED},
    {0x80050000, &WrapperBase::TXT_DUVALINK_E_UMI_FAIL, KIND_IO},
    {0x80070057, &WrapperBase::TXT_E_INVALIDARG, KIND_IO},
};

// Returns null for a code without an entry; codeText() and throwException() each have their own
// fallback for that.
const SCodeEntry *findCode(HRESULT code)
{
    for (const SCodeEntry &entry : CODE_TABLE) {
        // HRESULT is signed and failure codes are negative, so the cast compares the bit pattern:
        // -2147467259 matches the entry 0x80004005.
        if (entry.code == static_cast<DWORD>(code)) {
            return &entry;
        }
    }
    return nullptr;
}

// An exception keeps pointers to its throw site's file and method, which
// callers here hand over as strings; keep one copy of each for the process.
const char *persistentText(const std::string &text)
{
    static std::mutex lock;
    static std::set<std::string> texts;
    // Exceptions may be built on several threads at once, and inserting into the set changes its
    // tree.
    const std::lock_guard<std::mutex> held(lock);
    // A set never moves its elements, so the pointer stays valid through later inserts. A text
    // already present is not added again and yields the pointer handed out before.
    return texts.insert(text).first->c_str();
}

// Builds the exception as the concrete class Exc and throws it as that class, so handlers for the
// specific type match. As it never returns, the cases in throwException() can do without a break.
template <class Exc>
[[noreturn]] void throwOfClass(const std::string &message, const StrStrMap *params,
                               const std::string &file, int line, const std::string &method)
{
    Exc e(message, persistentText(file), line, persistentText(method));
    // The parameters must be in place before the throw, which copies or moves e into the exception
    // object.
    WrapperBase::addParams(e, params);
    throw e;
}

// The IDE's last message and the code it came with; without a root interface
// the code is E_FAIL and the text empty.
HRESULT lastMessage(CDuvalinkClient *client, size_t size, std::string &text)
{
    // Cleared first, so that the early return below does not leave an older text with the caller.
    text.clear();
    Duvalink *root = client != nullptr ? client->getDuvalink() : nullptr;
    if (root == nullptr) {
        // This is neither DUVALINK_S_MSG_FAIL nor DUVALINK_S_MSG_WARN, so both callers treat it as
        // having no message.
        return E_FAIL;
    }
    // size must be at least 1, because the last byte is written below.
    std::vector<char> buffer(size, '\0');
    HRESULT result = root->GetLastMessage(0, buffer.data(), static_cast<DWORD>(size));
    // Forces an end on a message that fills the buffer; with 1024 bytes at most 1023 characters
    // are kept.
    buffer[size - 1] = '\0';
    text = buffer.data();
    return result;
}

}  // namespace

// Members are initialised in the order the class declares them, so m_pClient has to be declared
// before m_connectionMgr. Read after the move, connection would be empty and the client null.
WrapperBase::WrapperBase(ConnectionMgrSPtr connection)
    : m_pClient(connection ? connection->getClient() : nullptr),
      m_connectionMgr(std::move(connection))
{
    // The initialiser tolerates a null connection only to get here; it has to be refused before
    // initVersion() uses the client.
    if (!m_connectionMgr) {
        VELM_THROW(IllegalArgumentException, MSG_NULL_CONNECTION);
    }
    initVersion();
}

WrapperBase::~WrapperBase() = default;

namespace {

// The interface, or the IOException telling the user to connect first.
// The method's name is worked out only when it is needed, as the getters
// run on every call of every controller.
template <class Interface>
Interface *required(Interface *pointer, const char *message, int line, const char *prettyFunction)
{
    // Tested on each call, so a wrapper created while connected still reports an interface that is
    // no longer there.
    if (pointer == nullptr) {
        throw IOException(message, __FILE__, line, qualifiedMethodName(prettyFunction));
    }
    return pointer;
}

// Gives null when the client is of another type or is null itself. The Test, HIL and UMI getters
// turn that into their "not available" exception.
CDuvalinkClientBeta *asBeta(CDuvalinkClient *client)
{
    return dynamic_cast<CDuvalinkClientBeta *>(client);
}

}  // namespace

// Like the getters below, asks the client each time and keeps no copy of the pointer.
DuvalinkIDE *WrapperBase::_getDuvalinkIDE() const
{
    // Line and signature are taken here, not inside required(), so that the exception names this
    // getter as its origin.
    return required(m_pClient->getDuvalinkIDE(), MSG_NO_IDE, __LINE__, __PRETTY_FUNCTION__);
}

DuvalinkIDE2 *WrapperBase::_getDuvalinkIDE2() const
{
    return required(m_pClient->getDuvalinkIDE2(), MSG_NO_IDE, __LINE__, __PRETTY_FUNCTION__);
}

DuvalinkIDE3 *WrapperBase::_getDuvalinkIDE3() const
{
    // Has a text of its own because a Corvane that is too old is a second possible cause. The
    // constructor depends on this getter through initVersion(), so without IDE3 no wrapper can be
    // created.
    return required(m_pClient->getDuvalinkIDE3(), MSG_NO_IDE3, __LINE__, __PRETTY_FUNCTION__);
}

DuvalinkDebug *WrapperBase::_getDuvalinkDebug() const
{
    return required(m_pClient->getDuvalinkDebug(), MSG_NO_DEBUG, __LINE__, __PRETTY_FUNCTION__);
}

DuvalinkDebug2 *WrapperBase::_getDuvalinkDebug2() const
{
    return required(m_pClient->getDuvalinkDebug2(), MSG_NO_DEBUG, __LINE__, __PRETTY_FUNCTION__);
}

DuvalinkProfiler *WrapperBase::_getDuvalinkProfiler() const
{
    return required(m_pClient->getDuvalinkProfiler(), MSG_NO_PROFILER, __LINE__, __PRETTY_FUNCTION__);
}

DuvalinkProject *WrapperBase::_getDuvalinkProject() const
{
    return required(m_pClient->getDuvalinkProject(), MSG_NO_PROJECT, __LINE__, __PRETTY_FUNCTION__);
}

DuvalinkTest *WrapperBase::_getDuvalinkTest() const
{
    CDuvalinkClientBeta *beta = asBeta(m_pClient);
    return required(beta != nullptr ? beta->getDuvalinkTest() : nullptr, MSG_NO_TEST, __LINE__, __PRETTY_FUNCTION__);
}

DuvalinkHIL *WrapperBase::_getDuvalinkHIL() const
{
    CDuvalinkClientBeta *beta = asBeta(m_pClient);
    return required(beta != nullptr ? beta->getDuvalinkHIL() : nullptr, MSG_NO_HIL, __LINE__, __PRETTY_FUNCTION__);
}

DuvalinkUMI *WrapperBase::_getDuvalinkUMI() const
{
    CDuvalinkClientBeta *beta = asBeta(m_pClient);
    return required(beta != nullptr ? beta->getDuvalinkUMI() : nullptr, MSG_NO_UMI, __LINE__, __PRETTY_FUNCTION__);
}

solvane::DuvalinkEclipse *WrapperBase::_getDuvalinkEclipse() const
{
    // This interface needs the Eclipse client; with any other client type the cast gives null and
    // the user gets MSG_NO_ECLIPSE.
    auto *eclipse = dynamic_cast<CDuvalinkClientEclipse *>(m_pClient);
    return required(eclipse != nullptr ? eclipse->getDuvalinkEclipse() : nullptr, MSG_NO_ECLIPSE,
                    __LINE__, __PRETTY_FUNCTION__);
}

void WrapperBase::initVersion()
{
    DuvalinkIDE3 *ide3 = _getDuvalinkIDE3();
    SIDEInfo info;
    std::memset(&info, 0, sizeof(info));
    // Must follow the memset, which would wipe the request again.
    info.m_dwFlags = IDE_INFO_WANT_VERSION;
    HRESULT result = ide3->GetInfo(IDE_INFO_SIZE, &info);
    // Anything but 0 counts as failure, even positive codes such as S_FALSE that COM regards as
    // success.
    if (result != 0) {
        StrStrMap params;
        throwException(result, MSG_NO_VERSION, &params, __FILE__, __LINE__,
                       "velm::WrapperBase::initVersion");
    }
    // The flags are read back after the call: bit 0 was set as the request, and if it is clear now
    // the version fields hold no answer.
    if ((info.m_dwFlags & 1) == 0) {
        VELM_THROW(IOException, MSG_NO_VERSION_INFO);
    }
    m_corvaneVersion = std::make_shared<CCorvaneVersion>(info.m_byMajor, info.m_byMinor,
                                                         info.m_wBuild);
}

// Tells whether the connected Corvane is at least major.minor.build. If it is older, isThrow
// decides between a VersionConflictException carrying both versions and a plain false.
bool WrapperBase::checkCorvaneVersion(int major, int minor, int build, bool isThrow)
{
    // With no version known the check passes instead of blocking the caller.
    if (!m_corvaneVersion) {
        return true;
    }
    int haveMajor = m_corvaneVersion->getMajor();
    int haveMinor = m_corvaneVersion->getMinor();
    int haveBuild = m_corvaneVersion->getBuild();
    // A lower part counts only when all higher parts are equal. With 9.9.100 required, 9.10.5
    // passes on its minor number although its build is smaller, while 9.9.99 fails on the build.
    if (haveMajor > major || (haveMajor == major && haveMinor > minor) ||
        (haveMajor == major && haveMinor == minor && haveBuild >= build)) {
        return true;
    }
    if (!isThrow) {
        return false;
    }
    throw VELM_EXC(VersionConflictException, MSG_INVALID_VERSION)
        .addData("yourVersion", m_corvaneVersion->toString())
        .addData("minRequiredVersion", std::to_string(major) + "." + std::to_string(minor) + "." +
                                           std::to_string(build));
}

bool WrapperBase::isLogging() const
{
    return getLogger() != nullptr;
}

// The raw pointer carries no share of ownership and is null when logging is off; use
// sharedLogger() to keep the logger alive.
CLogger *WrapperBase::getLogger() const
{
    return m_connectionMgr->getLogger().get();
}

std::shared_ptr<CLogger> WrapperBase::sharedLogger() const
{
    return m_connectionMgr->getLogger();
}

void WrapperBase::claimObjectName(const std::string &name)
{
    // The new name is claimed before the old claim is replaced, so if claiming throws, the object
    // keeps its present name.
    takeObjectName(claimRecordedName(name));
}

CRecordedNames::CClaim WrapperBase::claimRecordedName(const std::string &name) const
{
    // The record belongs to the connection, so wrappers on the same ConnectionMgr claim from the
    // same one.
    return m_connectionMgr->m_recordedNames->claim(name);
}

void WrapperBase::takeObjectName(CRecordedNames::CClaim claim)
{
    m_objectNameClaim = std::move(claim);
    // Read from the member, as claim has been moved from. Taking the name from the claim keeps
    // both in step, even if it differs from the name asked for.
    m_strObjectName = m_objectNameClaim.name();
}

namespace {

std::string codeText(HRESULT code)
{
    const SCodeEntry *entry = findCode(code);
    if (entry != nullptr) {
        return *entry->text;
    }
    // Large enough for the 8 hexadecimal digits of a 32-bit code and the terminator.
    char digits[16];
    // Lower case and without 0x: the unlisted code 0x80040010 ends the text with 80040010.
    std::snprintf(digits, sizeof(digits), "%x", static_cast<unsigned>(code));
    return std::string(WrapperBase::TXT_UNKNOWN_CODE) + digits;
}

}  // namespace

std::string WrapperBase::resultCode2str(HRESULT code) const
{
    return resultCode2str(m_pClient, code);
}

// Works on the client passed in, so it also serves callers without a wrapper at hand. A null
// client yields just the code's own text.
std::string WrapperBase::resultCode2str(CDuvalinkClient *client, HRESULT code)
{
    std::string text = codeText(code);
    std::string message;
    HRESULT result = lastMessage(client, 1024, message);
    // The code that came with the last message decides here, not the code being described. With
    // any other result the message is left out.
    if (result == DUVALINK_S_MSG_FAIL || result == DUVALINK_S_MSG_WARN) {
        text += CODE_SEPARATOR;
        text += message;
    }
    return text;
}

void WrapperBase::throwException(HRESULT code, const std::string &message,
                                 const StrStrMap *params, const std::string &file, int line,
                                 const std::string &method) const
{
    // The parts run from general to specific. For 0x80040004 with no IDE message and the message
    // "abc" this gives "DUVALINK_E_FILE_NOT_FOUND: File not found. / abc".
    std::string text = resultCode2str(code) + CODE_SEPARATOR + message;
    const SCodeEntry *entry = findCode(code);
    // An unlisted code becomes an IOException, whose text still shows the code's digits.
    EExceptionKind kind = entry != nullptr ? entry->kind : KIND_IO;
    switch (kind) {
    case KIND_WARNING:
        throwOfClass<WarningException>(text, params, file, line, method);
    case KIND_FEATURE_NOT_IMPLEMENTED:
        throwOfClass<FeatureNotImplementedException>(text, params, file, line, method);
    case KIND_VERSION_CONFLICT:
        throwOfClass<VersionConflictException>(text, params, file, line, method);
    case KIND_FILE_NOT_FOUND:
        throwOfClass<FileNotFoundException>(text, params, file, line, method);
    case KIND_MEMORY_ACCESS:
        throwOfClass<MemoryAccessException>(text, params, file, line, method);
    case KIND_PARSER:
        throwOfClass<ParserException>(text, params, file, line, method);
    case KIND_BREAKPOINT:
        throwOfClass<BreakpointException>(text, params, file, line, method);
    case KIND_ILLEGAL_SIZE:
        throwOfClass<IllegalSizeException>(text, params, file, line, method);
    case KIND_ILLEGAL_STATE:
        throwOfClass<IllegalStateException>(text, params, file, line, method);
    case KIND_TIMEOUT:
        throwOfClass<TimeoutException>(text, params, file, line, method);
    case KIND_INTERRUPTED:
        throwOfClass<InterruptedException>(text, params, file, line, method);
    case KIND_IO:
        break;
    }
    // Reached for KIND_IO, and so for unlisted codes too.
    throwOfClass<IOException>(text, params, file, line, method);
}

// Takes the base class, so one function serves every exception type throwOfClass() builds. A null
// params means there is nothing to add.
void WrapperBase::addParams(IException &e, const StrStrMap *params)
{
    if (params != nullptr) {
        e.addDataMap(*params);
    }
}

std::string WrapperBase::getLastServerMsg() const
{
    std::string message;
    // Only a failure message is returned; a warning gives an empty string, unlike in
    // resultCode2str(), which accepts both. The smaller buffer cuts the text at 511 characters.
    if (lastMessage(m_pClient, 512, message) == DUVALINK_S_MSG_FAIL) {
        return message;
    }
    return std::string();
}

}  // namespace velm
