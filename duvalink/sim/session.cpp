/*
 * Keeps one client's connection to a simulated IDE instance and hands out the interfaces built on
 * it. A client may call Launch to find or create an instance, then Attach, which stores the
 * instance's process id; later calls look the instance up again by that id. Attach, Detach,
 * Launch, GetLastMessage, CreateObject and notImplemented pass through enter, which journals the
 * call and may end it early. Instances, the journal, planned failures and the last message belong
 * to the shared Simulator, so sessions see each other's effects there. Entry points hold a
 * LibraryLock, which is given up only around client callbacks.
 */
#include "session.h"
#include "librarylock.h"
#include "codecacheobject.h"
#include "simtext.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace duvasim {

namespace {

// These texts are keys as well as labels: takePlannedFailure gets the same string that the journal
// does, so changing one changes which planned failure matches.
const char OP_QUERY_INTERFACE[] = "Duvalink::QueryInterface";
const char OP_ATTACH[] = "Duvalink::Attach";
const char OP_DETACH[] = "Duvalink::Detach";
const char OP_LAUNCH[] = "Duvalink::Launch";
const char OP_GET_LAST_MESSAGE[] = "Duvalink::GetLastMessage";
const char OP_CREATE_OBJECT[] = "Duvalink::CreateObject";

// The placeholders must agree in number and type with the arguments given to formatText at each
// use.
const char MSG_CONNECTION_LOST[] = "The connection to Corvane was lost.";
const char MSG_NOT_CONNECTED[] = "Not attached to Corvane.";
const char MSG_ALREADY_CONNECTED[] = "Already attached to Corvane (PID %u).";
const char MSG_NO_PROCESS[] = "No Corvane process with PID %u.";
const char MSG_NO_PORT[] = "Corvane is not reachable at %s:%u.";
const char MSG_NO_INSTANCE[] = "No running Corvane instance matches ID:%s Workspace:%s Host:%s.";
const char MSG_NO_ENUMERATOR[] = "Enumeration requested without a callback.";
const char MSG_BAD_START_MODE[] = "Unknown start mode %u.";
const char MSG_NULL_ARGUMENT[] = "A required argument is null.";
const char MSG_ATTACHED[] = "Corvane %u.%u.%u, PID %u, TCP %u";

// Passing a null pointer to a %s placeholder is undefined, so optional client strings go through
// here before they are formatted.
const char *orNull(const char *text)
{
    return text != nullptr ? text : "NULL";
}

// Cuts the text to fit and ends it with a zero: with size 8, "Corvane 5" becomes "Corvane". A null
// buffer or size 0 writes nothing.
void copyText(char *buffer, size_t size, const std::string &text)
{
    if (buffer != nullptr && size > 0) {
        std::snprintf(buffer, size, "%s", text.c_str());
    }
}

// Runs before Launch has checked its arguments, so a null params must give text here. The pid and
// tcp values are the ones the client passed in, since Launch fills in its results later.
std::string launchRecord(const SLaunchParams *params)
{
    if (params == nullptr) {
        return "NULL";
    }
    Args record;
    record.raw("host=" + Args().str(params->m_pszHost).text())
        .raw("id=" + Args().str(params->m_pszInstanceId).text())
        .raw("workspace=" + Args().str(params->m_pszWorkspace).text())
        .raw("cmdLine=" + Args().str(params->m_pszCmdLine).text())
        .raw("udp=" + std::to_string(params->m_wUDPDiscoveryPort))
        .raw("tcp=" + std::to_string(params->m_wTCPPort))
        .raw("pid=" + std::to_string(params->m_dwProcessId))
        .raw("enumerator=" + Args().ptr(reinterpret_cast<const void *>(params->m_pfnInstanceEnumerator)).text());
    return "{" + record.text() + "}";
}

// Like launchRecord, this is called ahead of Attach's null check and has to accept null.
std::string connectRecord(const SConnectParams *params)
{
    if (params == nullptr) {
        return "NULL";
    }
    Args record;
    record.raw("leading=" + Args().hex(params->m_dwLeading).text())
        .raw("client=" + Args().hex(params->m_dwClientVersion).text())
        .raw("usePid=" + std::to_string(params->m_dwUseProcessId))
        .raw("pid=" + std::to_string(params->m_dwProcessId));
    return "{" + record.text() + "}";
}

}  // namespace

// These three free functions let code that has only a declaration of Session, not the full class,
// reach its IUnknown methods.
HRESULT sessionQueryInterface(Session &session, const IID &iid, void **ppObject)
{
    return session.QueryInterface(iid, ppObject);
}

DWORD sessionAddRef(Session &session)
{
    return session.AddRef();
}

DWORD sessionRelease(Session &session)
{
    return session.Release();
}

// The count starts at 1, the creator's own reference. The session registers itself in the body,
// when its facets are already constructed.
Session::Session()
    : m_dwRefCount(1),
      m_dwProcessId(0),
      m_isCutOff(false),
      m_pfnNotify(nullptr),
      m_pNotifyUser(nullptr),
      m_debug(*this),
      m_ide(*this),
      m_profiler(*this),
      m_project(*this),
      m_coverage(*this),
      m_test(*this),
      m_hil(*this),
      m_umi(*this),
      m_analyzer(*this),
      m_eclipse(*this)
{
    Simulator::instance().addSession(this);
}

// The body runs before the facets are destroyed, so detachFromInstance can still use m_test to
// abort runs.
Session::~Session()
{
    detachFromInstance();
    Simulator::instance().removeSession(this);
}

// Does not go through enter: the query is not journalled and does not notice a lost connection.
// Whichever interface is returned, the reference is counted on the session itself, because the
// facets are members and live exactly as long as it does.
HRESULT Session::QueryInterface(const IID &iid, void **ppObject)
{
    const LibraryLock lock;
    // Checked before the planned failure is taken, so a call with a null pointer does not use one
    // up.
    if (ppObject == nullptr) {
        return E_INVALIDARG;
    }
    *ppObject = nullptr;
    HRESULT planned = S_OK;
    if (Simulator::instance().takePlannedFailure(OP_QUERY_INTERFACE, planned)) {
        return planned;
    }
    // The casts matter because void ** carries no type: each must yield the address of exactly the
    // interface asked for, also where one facet serves several. IUnknown gives the same pointer as
    // Duvalink, which keeps the object's COM identity stable.
    if (iid == IID_IUnknown || iid == IID_Duvalink) {
        *ppObject = static_cast<Duvalink *>(this);
    } else if (iid == IID_DuvalinkDebug) {
        *ppObject = static_cast<DuvalinkDebug *>(&m_debug);
    } else if (iid == IID_DuvalinkDebug2) {
        *ppObject = static_cast<DuvalinkDebug2 *>(&m_debug);
    } else if (iid == IID_DuvalinkIDE) {
        *ppObject = static_cast<DuvalinkIDE *>(&m_ide);
    } else if (iid == IID_DuvalinkIDE2) {
        *ppObject = static_cast<DuvalinkIDE2 *>(&m_ide);
    } else if (iid == IID_DuvalinkIDE3) {
        *ppObject = static_cast<DuvalinkIDE3 *>(&m_ide);
    } else if (iid == IID_DuvalinkProfiler2) {
        *ppObject = static_cast<DuvalinkProfiler2 *>(&m_profiler);
    } else if (iid == IID_DuvalinkProject) {
        *ppObject = static_cast<DuvalinkProject *>(&m_project);
    } else if (iid == IID_DuvalinkCoverage) {
        *ppObject = static_cast<DuvalinkCoverage *>(&m_coverage);
    } else if (iid == IID_DuvalinkTest) {
        *ppObject = static_cast<DuvalinkTest *>(&m_test);
    } else if (iid == IID_DuvalinkHIL) {
        *ppObject = static_cast<DuvalinkHIL *>(&m_hil);
    } else if (iid == IID_DuvalinkUMI) {
        *ppObject = static_cast<DuvalinkUMI *>(&m_umi);
    } else if (iid == IID_DuvalinkAnalyzer) {
        *ppObject = static_cast<DuvalinkAnalyzer *>(&m_analyzer);
    } else if (iid == solvane::IID_DuvalinkEclipse) {
        *ppObject = static_cast<solvane::DuvalinkEclipse *>(&m_eclipse);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

DWORD Session::AddRef()
{
    const LibraryLock lock;
    return ++m_dwRefCount;
}

DWORD Session::Release()
{
    const LibraryLock lock;
    // Kept in a local because the members are gone after the delete, while the count must still be
    // returned.
    const DWORD count = --m_dwRefCount;
    if (count == 0) {
        delete this;
    }
    return count;
}

// The caller must hold the LibraryLock, as connectionLost gives it up during the notification.
// After a false return the session may already be deleted, so the caller must return without
// touching members.
bool Session::enter(const char *operation, const Args &args, bool needsAttach, HRESULT &result)
{
    Simulator &simulator = Simulator::instance();
    simulator.journal(operation, args.text());
    simulator.takePlannedInterrupt();
    // An attachment is lost either by cutOff or because the instance has left the registry, for
    // example when another client closed it. This comes before the planned failure, which thus
    // stays pending for a later call.
    if (m_dwProcessId != 0 && (m_isCutOff || simulator.instances().findByProcessId(m_dwProcessId) == nullptr)) {
        result = DUVALINK_E_ROUTING;
        // Clears the process id, so the loss is reported once: the next call that needs an IDE
        // gets DUVALINK_E_NOT_CONNECTED, and a new Attach can go ahead.
        connectionLost();
        return false;
    }
    // Taken before the attachment test, so a planned failure also reaches a client that is not
    // attached.
    if (simulator.takePlannedFailure(operation, result, args.text())) {
        return false;
    }
    if (needsAttach && m_dwProcessId == 0) {
        result = fail(DUVALINK_E_NOT_CONNECTED, MSG_NOT_CONNECTED);
        return false;
    }
    result = S_OK;
    return true;
}

// Asks for an attachment, so an unattached client gets DUVALINK_E_NOT_CONNECTED and a planned
// failure can take the place of E_NOTIMPL.
HRESULT Session::notImplemented(const char *operation, const Args &args)
{
    HRESULT result = S_OK;
    if (!enter(operation, args, true, result)) {
        return result;
    }
    return E_NOTIMPL;
}

// The message is kept by the Simulator, not by the session, so a later failure in another session
// replaces it.
HRESULT Session::fail(HRESULT code, const std::string &message)
{
    Simulator::instance().setLastMessage(DUVALINK_S_MSG_FAIL, message);
    return code;
}

// Looks the id up each time instead of keeping a pointer, since another session may remove the
// instance. Null means detached or removed.
Instance *Session::attachedInstance()
{
    return m_dwProcessId != 0 ? Simulator::instance().instances().findByProcessId(m_dwProcessId) : nullptr;
}

// Only sets a flag. The client count and the notification wait until the next enter, which runs in
// the client's own call.
void Session::cutOff()
{
    if (m_dwProcessId != 0) {
        m_isCutOff = true;
    }
}

void Session::detachFromInstance()
{
    Instance *instance = attachedInstance();
    if (instance != nullptr) {
        // Done while m_dwProcessId is still set, so the session still counts as attached during
        // the abort.
        m_test.abortRunsOfClient();
    }
    // The guard keeps the count from dropping below zero.
    if (instance != nullptr && instance->m_dwNumClients > 0) {
        --instance->m_dwNumClients;
    }
    m_dwProcessId = 0;
    m_isCutOff = false;
}

// The notification may release the client's last reference; the reference
// held here keeps the object alive until the notification returned.
void Session::connectionLost()
{
    detachFromInstance();
    Simulator::instance().setLastMessage(DUVALINK_S_MSG_FAIL, MSG_CONNECTION_LOST);
    // Copied and cleared before the call, so the client is told only once and may register a new
    // callback by attaching again from inside it.
    const DuvalinkNotifyFn notify = m_pfnNotify;
    void *user = m_pNotifyUser;
    m_pfnNotify = nullptr;
    m_pNotifyUser = nullptr;
    if (notify != nullptr) {
        AddRef();
        {
            // Without the lock given up here, a callback that waits for another thread using the
            // library could block forever.
            const LibraryLock::Released released;
            notify(user);
        }
        // May delete the session; nothing after this touches a member.
        Release();
    }
}

HRESULT Session::Attach(const char *host, DWORD tcpPort, SConnectParams *params)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!enter(OP_ATTACH, Args().str(host).num(tcpPort).raw(connectRecord(params)), false, result)) {
        // params->m_szText receives the current last message, after a lost connection
        // MSG_CONNECTION_LOST. It is read from the Simulator because the session may be gone.
        if (params != nullptr) {
            copyText(params->m_szText, sizeof(params->m_szText), Simulator::instance().lastMessage());
        }
        return result;
    }
    if (params == nullptr) {
        return fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    Simulator &simulator = Simulator::instance();
    std::string message;
    Instance *instance = nullptr;
    // Each branch prepares the message for its own failure; it is dropped if an instance is found.
    // When already attached, instance stays null and result is no longer S_OK, so the block below
    // keeps that code instead of DUVALINK_E_CONNECT_FAILED.
    if (m_dwProcessId != 0) {
        result = DUVALINK_E_ALREADY_CONNECTED;
        message = formatText(MSG_ALREADY_CONNECTED, static_cast<unsigned>(m_dwProcessId));
    } else if (params->m_dwUseProcessId != 0) {
        instance = simulator.instances().findByProcessId(params->m_dwProcessId);
        message = formatText(MSG_NO_PROCESS, static_cast<unsigned>(params->m_dwProcessId));
    } else {
        instance = simulator.instances().findByPort(host, tcpPort);
        message = formatText(MSG_NO_PORT, orNull(host), static_cast<unsigned>(tcpPort));
    }
    if (instance == nullptr) {
        if (result == S_OK) {
            result = DUVALINK_E_CONNECT_FAILED;
        }
        copyText(params->m_szText, sizeof(params->m_szText), message);
        return fail(result, message);
    }
    // Session state changes only from here on, so a refused Attach leaves an existing attachment
    // and its callback as they were.
    m_dwProcessId = instance->m_dwProcessId;
    m_isCutOff = false;
    ++instance->m_dwNumClients;
    m_pfnNotify = params->m_pfnDisconnect;
    m_pNotifyUser = params->m_pUser;
    m_dwServerVersion = simulator.serverVersion();
    params->m_dwServerVersion = m_dwServerVersion;
    copyText(params->m_szText, sizeof(params->m_szText),
             formatText(MSG_ATTACHED, simulator.ideMajor(), simulator.ideMinor(), simulator.ideBuild(),
                    static_cast<unsigned>(instance->m_dwProcessId), static_cast<unsigned>(instance->m_wTCPPort)));
    return S_OK;
}

HRESULT Session::Detach(DWORD flags)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!enter(OP_DETACH, Args().hex(flags), true, result)) {
        return result;
    }
    // Saved because detachFromInstance clears the member, and the id is needed to find the
    // instance afterwards.
    const DWORD processId = m_dwProcessId;
    detachFromInstance();
    // A client that detaches by itself gets no notification.
    m_pfnNotify = nullptr;
    m_pNotifyUser = nullptr;

    InstanceRegistry &instances = Simulator::instance().instances();
    Instance *instance = instances.findByProcessId(processId);
    const DWORD closeMode = flags & Duvalink::dfCloseServerMask;
    // The count no longer includes this client. With two attached, the first to detach under
    // dfCloseServerIfLastClient leaves 1 and the instance stays; the second leaves 0 and removes
    // it. An unconditional close ignores the others, whose next call through enter reports the
    // lost connection.
    if (instance != nullptr &&
        (closeMode == Duvalink::dfCloseServerUnconditional ||
         (closeMode == Duvalink::dfCloseServerIfLastClient && instance->m_dwNumClients == 0))) {
        instances.remove(processId);
    }
    return S_OK;
}

// Finds or creates an instance but does not attach to it; the client passes the returned process
// id or port to Attach.
HRESULT Session::Launch(DWORD flags, SLaunchParams *params)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!enter(OP_LAUNCH, Args().hex(flags).raw(launchRecord(params)), false, result)) {
        return result;
    }
    if (params == nullptr) {
        return fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    InstanceRegistry &instances = Simulator::instance().instances();
    InstanceQuery query;
    query.m_pszHost = params->m_pszHost;
    query.m_pszInstanceId = params->m_pszInstanceId;
    query.m_pszWorkspace = params->m_pszWorkspace;

    const DWORD mode = flags & Duvalink::lfStartMask;
    Instance *instance = nullptr;
    switch (mode) {
    // Both modes only search, and fail if nothing matches.
    case Duvalink::lfStartNever:
    case Duvalink::lfStartExisting:
        instance = instances.findFirst(query);
        if (instance == nullptr) {
            return fail(E_FAIL, formatText(MSG_NO_INSTANCE, orNull(params->m_pszInstanceId),
                                       orNull(params->m_pszWorkspace), orNull(params->m_pszHost)));
        }
        break;
    case Duvalink::lfStartIfRequired:
        instance = instances.findFirst(query);
        if (instance == nullptr) {
            // Null strings are passed to create as empty ones.
            instance = &instances.create(params->m_pszWorkspace != nullptr ? params->m_pszWorkspace : "",
                                         params->m_pszInstanceId != nullptr ? params->m_pszInstanceId : "",
                                         params->m_pszHost != nullptr ? params->m_pszHost : "");
        }
        break;
    case Duvalink::lfStartAlways:
        instance = &instances.create(params->m_pszWorkspace != nullptr ? params->m_pszWorkspace : "",
                                     params->m_pszInstanceId != nullptr ? params->m_pszInstanceId : "",
                                     params->m_pszHost != nullptr ? params->m_pszHost : "");
        break;
    case Duvalink::lfStartEnumerate: {
        if (params->m_pfnInstanceEnumerator == nullptr) {
            return fail(DUVALINK_E_BAD_ID, MSG_NO_ENUMERATOR);
        }
        // Copied first: the callback may call the library again.
        std::vector<Instance> found;
        for (const Instance *match : instances.findAll(query)) {
            found.push_back(*match);
        }
        // Lets the callback or other threads use the library. Only the copies in found are read
        // from here on, so removing an instance meanwhile does no harm.
        const LibraryLock::Released released;
        for (const Instance &each : found) {
            SInstanceRecord record;
            // The pointers refer to the copy's strings and die with found, so the callback must
            // copy what it wants to keep.
            record.m_pszInstanceId = each.m_strInstanceId.c_str();
            record.m_pszWorkspace = each.m_strWorkspace.c_str();
            record.m_wTCPPort = each.m_wTCPPort;
            params->m_pfnInstanceEnumerator(params->m_pEnumeratorUser, &record);
        }
        // Enumeration succeeds even with no match and leaves the process id and port in params
        // unchanged.
        return S_OK;
    }
    default:
        return fail(E_INVALIDARG, formatText(MSG_BAD_START_MODE, static_cast<unsigned>(mode)));
    }
    params->m_dwProcessId = instance->m_dwProcessId;
    params->m_wTCPPort = instance->m_wTCPPort;
    return S_OK;
}

HRESULT Session::GetLastMessage(DWORD reserved, char *buffer, DWORD size)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!enter(OP_GET_LAST_MESSAGE, Args().num(reserved).ptr(buffer).num(size), false, result)) {
        return result;
    }
    if (buffer == nullptr || size == 0) {
        // Leaves the stored message alone, so the client can ask again with a proper buffer.
        return E_INVALIDARG;
    }
    const Simulator &simulator = Simulator::instance();
    copyText(buffer, size, simulator.lastMessage());
    // The message kind is the return value, so after a message set by fail this is
    // DUVALINK_S_MSG_FAIL rather than S_OK.
    return simulator.lastMessageKind();
}

HRESULT Session::CreateObject(DWORD reserved, const CLSID &clsid, const IID &iid, void **ppObject)
{
    const LibraryLock lock;
    // Cleared before enter, so the client finds null after an early failure too.
    if (ppObject != nullptr) {
        *ppObject = nullptr;
    }
    HRESULT result = S_OK;
    if (!enter(OP_CREATE_OBJECT, Args().num(reserved).ptr(ppObject), false, result)) {
        return result;
    }
    // The code cache is the library's own: it needs no attached IDE.
    if (clsid == CLSID_CodeCache && (iid == IID_ICodeCache || iid == IID_IUnknown)) {
        if (ppObject == nullptr) {
            return fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
        }
        *ppObject = static_cast<ICodeCache *>(CodeCacheObject::create());
        return S_OK;
    }
    // Reached by other classes, and by the code cache class when asked for a different interface:
    // DUVALINK_E_NOT_CONNECTED without an attachment, else E_NOTIMPL.
    if (!isAttached()) {
        return fail(DUVALINK_E_NOT_CONNECTED, MSG_NOT_CONNECTED);
    }
    return E_NOTIMPL;
}

}  // namespace duvasim
