/*
 * Finds and loads the connection library, creates its root object, queries the interfaces and then
 * launches or attaches to a server. While a connection stands, the client's root and debug
 * pointers lead to forwarders that check the server version, and for some operations the target
 * guard, before they call the real interface. The load state, the connect parameters and the last
 * error live in the client and steer its methods, so the order is load, attach, use, detach,
 * unload. Failures found here are kept as a code and a text for getLastError.
 */
#include "core/cduvalinkclient.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cfilereader.h"
#include "platform/platform.h"

namespace {

const char ENV_DUVALINK_PATH[] = "DUVALINK_PATH";
const char ENV_SHAREDMEM_PID[] = "DUVALINK_SHAREDMEM_PID";
const char ENV_TCP_PORT[] = "DUVALINK_TCP_PORT";
// Tried in this order; the first one that is set and not empty gives the folder.
const char *const APPDATA_VARIABLES[] = {"VELMORA_APPDATA", "APPDATA", "USERPROFILE"};
const char DEFAULT_VERSION_LOG[] = "Brenmor\\Corvane\\CorvaneVersionLog.log";

const char MSG_LOG_PATH[] = "ProfileDir_GetMRUPath = ";
const char MSG_LOG_NOT_FOUND[] = "ProfileDir_GetMRUPath.Version Log Not Found\n";
const char MSG_LOG_NO_ENTRIES[] = "ProfileDir_GetMRUPath.No Entries\n";
const char MSG_LOG_FOUND[] = "ProfileDir_GetMRUPath.Found: ";

const char ERR_FMT_TEXT[] = "E:%d %s\n";
const char ERR_FMT_FILE_NOT_FOUND[] = "%s file not found: errno:%d";
const char ERR_TXT_IN_PROCESS[] = "In-process linking not supported";
const char ERR_FMT_NOT_LOADED[] = "Can not load Duvalink.dll: '%s'\nSystemError: '%s'";
const char ERR_TXT_ENTRY_POINT[] = "Duvalink.dll entry point not found";
const char ERR_TXT_CREATE_OBJECT[] = "Can not create Duvalink object";
const char ERR_TXT_NO_INTERFACE[] = "Can not obtain Duvalink interface";
const char ERR_FMT_LAUNCH[] = "Can not launch Corvane: ID:%s Workspace:%s Host:%s PID:%d TCP:%d";
const char ERR_TXT_NO_ROOT[] = "Duvalink interface not available";
const char ERR_FMT_ATTACH_PID[] = "Can not attach to Corvane: Server PID:%d, Result:%X:%s";
const char ERR_FMT_ATTACH_TCP[] = "Can not attach to Corvane: IP:%s TCP:%d, Result:%X:%s";
const char ERR_FMT_ENV_NOT_NUMBER[] = "Can not attach to Corvane: %s is not a positive number: '%s'";
const char ERR_FMT_ENV_NOT_PORT[] = "Can not attach to Corvane: %s is not a TCP port: '%s'";
const char ERR_FMT_SERVER_VERSION[] =
    "Function not implemented in velmora.connect server version %X. Required version: %X";
const char NULL_TEXT[] = "NULL";

// Server versions are compared by their low 24 bits, so whatever the top byte holds plays no part.
constexpr DWORD VERSION_MASK = 0xFFFFFF;
// Server versions that the forwarded operations need.
constexpr DWORD SERVER_BASE = 0x11000;
constexpr DWORD SERVER_CODE_CACHE = 0x11101;
constexpr DWORD SERVER_STACK_USAGE = 0x11102;
constexpr int LINE_LIMIT = 4095;
constexpr size_t DETAIL_SIZE = 1024;

// The names of the operations that change the target, as the target
// guard's refusal names them.
struct SChangingCode {
    DWORD code;
    const char *name;
};

// RunControl's operations that change what the target runs or how; doing
// nothing, a snapshot and verifying the download only look.
const SChangingCode RUN_CONTROL_CHANGES[] = {
    {DuvalinkDebug::rReset, "DuvalinkDebug::RunControl(rReset)"},
    {DuvalinkDebug::rResetAndRun, "DuvalinkDebug::RunControl(rResetAndRun)"},
    {DuvalinkDebug::rDownload, "DuvalinkDebug::RunControl(rDownload)"},
    {DuvalinkDebug::rStop, "DuvalinkDebug::RunControl(rStop)"},
    {DuvalinkDebug::rRun, "DuvalinkDebug::RunControl(rRun)"},
    {DuvalinkDebug::rStep, "DuvalinkDebug::RunControl(rStep)"},
    {DuvalinkDebug::rStepOver, "DuvalinkDebug::RunControl(rStepOver)"},
    {DuvalinkDebug::rStepInst, "DuvalinkDebug::RunControl(rStepInst)"},
    {DuvalinkDebug::rStepOverInst, "DuvalinkDebug::RunControl(rStepOverInst)"},
    {DuvalinkDebug::rStepHigh, "DuvalinkDebug::RunControl(rStepHigh)"},
    {DuvalinkDebug::rStepOverHigh, "DuvalinkDebug::RunControl(rStepOverHigh)"},
    {DuvalinkDebug::rRunUntil, "DuvalinkDebug::RunControl(rRunUntil)"},
    {DuvalinkDebug::rRunUntilReturn, "DuvalinkDebug::RunControl(rRunUntilReturn)"},
    {DuvalinkDebug::rGoto, "DuvalinkDebug::RunControl(rGoto)"},
    {DuvalinkDebug::rDownloadNoCode, "DuvalinkDebug::RunControl(rDownloadNoCode)"},
    {DuvalinkDebug::rAttach, "DuvalinkDebug::RunControl(rAttach)"},
    {DuvalinkDebug::rDetach, "DuvalinkDebug::RunControl(rDetach)"},
    {DuvalinkDebug::rSlowRunOff, "DuvalinkDebug::RunControl(rSlowRunOff)"},
    {DuvalinkDebug::rSlowRunOn, "DuvalinkDebug::RunControl(rSlowRunOn)"},
};
// Fields of RunControl's flag word, with any operation, that change the
// target's hardware: its pins or its connection.
const SChangingCode RUN_CONTROL_FIELD_CHANGES[] = {
    {DuvalinkDebug::rTristateMask, "DuvalinkDebug::RunControl(rTristate)"},
    {DuvalinkDebug::rTargetHWConnectMask, "DuvalinkDebug::RunControl(rTargetHWConnect)"},
};
// Download's actions that load code into the target; the others edit or
// read the download lists.
const SChangingCode DOWNLOAD_CHANGES[] = {
    {DuvalinkDebug2::daDownload, "DuvalinkDebug2::Download(daDownload)"},
    {DuvalinkDebug2::daDLFromList, "DuvalinkDebug2::Download(daDLFromList)"},
};

// Taking the table by reference lets the compiler supply its length. Null means that the code is
// not in the table, which the callers read as an operation that needs no question to the target
// guard.
template <size_t N>
const char *changingName(const SChangingCode (&codes)[N], DWORD code)
{
    for (const SChangingCode &each : codes) {
        if (each.code == code) {
            return each.name;
        }
    }
    return nullptr;
}

// Gives the name of the change that a flag word asks for, or null when it asks for none. The run
// operation is looked up first and wins over the hardware fields: rRun together with bits of
// rTristateMask is reported as rRun. A field counts as soon as one bit under its mask is set.
const char *runControlChange(DWORD flags)
{
    const char *name = changingName(RUN_CONTROL_CHANGES, flags & DuvalinkDebug::rRunMask);
    for (const SChangingCode &field : RUN_CONTROL_FIELD_CHANGES) {
        if (name == nullptr && (flags & field.code) != 0) {
            name = field.name;
        }
    }
    return name;
}

const char *orNull(const char *text)
{
    return text != nullptr ? text : NULL_TEXT;
}

// The application-data folder, computed once per process, with a trailing
// separator.
const std::string &appDataFolder()
{
    // The initialiser of a local static runs once, even with several threads calling, so a later
    // change to the environment has no effect on the folder.
    static const std::string folder = [] {
        std::string value;
        for (const char *name : APPDATA_VARIABLES) {
            if (velm::platform::getEnv(name, value) && !value.empty()) {
                break;
            }
            // Keeps whatever a rejected variable left behind from passing for a result after the
            // loop.
            value.clear();
        }
        if (value.empty()) {
            value = velm::platform::windowsFolder();
        }
        // The cut comes before the separator is added, so the result has at most MAX_PATH + 1
        // characters.
        if (value.size() > static_cast<size_t>(MAX_PATH)) {
            value.resize(MAX_PATH);
        }
        if (value.empty() || !velm::platform::isPathSeparator(value.back())) {
            value += '\\';
        }
        return value;
    }();
    return folder;
}

void print(ProfileDirPrintFn printFn, void *printArgument, const char *text)
{
    if (printFn != nullptr) {
        printFn(printArgument, text);
    }
}

// A positive decimal number, blanks around it allowed.
bool parsePositive(const std::string &text, unsigned long long &value)
{
    const char *begin = text.c_str();
    while (*begin == ' ' || *begin == '\t') {
        ++begin;
    }
    // strtoull would accept a sign and turn "-1" into a huge number, so the first character after
    // the blanks has to be a digit.
    if (*begin < '0' || *begin > '9') {
        return false;
    }
    // strtoull reports overflow through errno and does not reset it on success, so an old value
    // would look like a failure.
    errno = 0;
    char *end = nullptr;
    value = std::strtoull(begin, &end, 10);
    if (errno != 0) {
        return false;
    }
    while (*end == ' ' || *end == '\t') {
        ++end;
    }
    // Something other than blanks after the digits, or a value of zero, is refused: " 12 " gives
    // 12, while "12x" and "0" fail.
    return *end == '\0' && value > 0;
}

}  // namespace

// Reads a folder from the first line of the version log. Returns 0 when one was found, 1 when the
// log cannot be opened and 2 when the line holds no usable entry; out is written only in the first
// case. A given logPath is taken relative to the application-data folder, null means the default
// log. Progress goes piece by piece to printFn, which may be null.
int ProfileDir_GetMRUPath(const char *logPath, char *out, int outSize, ProfileDirPrintFn printFn,
                          void *printArgument)
{
    // Shown as the file that is read, not in the IDE's Windows form.
    const std::string log = velm::platform::toNativePath(
        logPath != nullptr ? appDataFolder() + logPath : CDuvalinkClient::versionLogPath());
    print(printFn, printArgument, MSG_LOG_PATH);
    print(printFn, printArgument, log.c_str());
    print(printFn, printArgument, "\n");

    velm::CFileReader file(log);
    if (!file.isOpen()) {
        print(printFn, printArgument, MSG_LOG_NOT_FOUND);
        return 1;
    }
    // Only the first line counts, and only as far as the limit.
    std::string line(static_cast<size_t>(LINE_LIMIT), '\0');
    // The buffer is cut to the bytes actually read, so the zeros it was filled with do not count
    // as text.
    line.resize(file.read(&line[0], line.size()));
    file.close();
    // Without a newline find returns npos, the largest size_t, and min then keeps the whole line.
    line.resize(std::min(line.size(), line.find('\n')));
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }

    std::string folder;
    bool found = false;
    // A line of ten characters or fewer counts as no entry, even if it contains quotes. In a
    // longer one the text between the first two quotes is taken, so a line with "C:\Tools" in
    // quotes gives C:\Tools, and whatever stands around the quotes is ignored.
    if (line.size() > 10) {
        const size_t first = line.find('"');
        const size_t second = first == std::string::npos ? first : line.find('"', first + 1);
        if (second != std::string::npos) {
            folder = line.substr(first + 1, second - first - 1);
            found = true;
        }
    }
    if (!found) {
        print(printFn, printArgument, MSG_LOG_NO_ENTRIES);
        return 2;
    }
    if (out != nullptr && outSize > 0) {
        // A folder longer than the caller's buffer is cut to fit and still terminated; the printed
        // text shows it in full.
        std::snprintf(out, static_cast<size_t>(outSize), "%s", folder.c_str());
    }
    print(printFn, printArgument, MSG_LOG_FOUND);
    print(printFn, printArgument, folder.c_str());
    print(printFn, printArgument, "\n");
    return 0;
}

// Opens nothing: until load succeeds the interface pointers are null and the state is
// STATE_NOT_LOADED. Both forwarders get the client because their version check and the target
// guard are reached through it.
CDuvalinkClient::CDuvalinkClient(BYTE option)
    : m_wOption(option),
      m_connectParams(),
      m_szDllPath(),
      m_bConnected(FALSE),
      m_info(),
      m_isInfoValid(false),
      m_nLoadState(STATE_NOT_LOADED),
      m_pDuvalink(nullptr),
      m_pIDE(nullptr),
      m_pDebug(nullptr),
      m_pProfiler(nullptr),
      m_pProject(nullptr),
      m_pDebug2(nullptr),
      m_pIDE2(nullptr),
      m_pIDE3(nullptr),
      m_pRealDuvalink(nullptr),
      m_pRealDebug(nullptr),
      m_pRealDebug2(nullptr),
      m_nError(ERR_NONE),
      m_szError(),
      m_connectFwd(this),
      m_debugFwd(this),
      m_pfnNotify(nullptr),
      m_pNotifyArgument(nullptr)
{
}

// In the in-process state only the interfaces are released, since no library was opened by load. A
// loaded library goes through unload, which also ends a connection that still stands.
CDuvalinkClient::~CDuvalinkClient()
{
    if (m_nLoadState == STATE_IN_PROCESS) {
        clearError();
        releaseInterfaces();
    } else if (m_nLoadState == STATE_LOADED) {
        unload();
    }
}

// Writes "E:", the code and the detail into the client's own buffer, cutting what does not fit. A
// null detail becomes an empty text. The new error replaces the previous one, so getLastError
// tells of the latest failure only.
void CDuvalinkClient::setError(int code, const char *detail)
{
    m_nError = code;
    std::snprintf(m_szError, sizeof(m_szError), ERR_FMT_TEXT, code, detail != nullptr ? detail : "");
}

void CDuvalinkClient::clearError()
{
    m_nError = ERR_NONE;
    m_szError[0] = '\0';
}

const char *CDuvalinkClient::getLastError(int *code) const
{
    if (code != nullptr) {
        *code = m_nError;
    }
    return m_szError;
}

// findDllPath writes the path buffer before anything is loaded, so the path is handed out only
// while a library is really open.
const char *CDuvalinkClient::getDllPath() const
{
    return m_nLoadState == STATE_LOADED && m_library.isOpen() ? m_szDllPath : nullptr;
}

// A print callback for ProfileDir_GetMRUPath that gathers the pieces in one text. The argument
// must be a terminated buffer of APPEND_TEXT_SIZE bytes; text that no longer fits is cut or
// dropped, and the buffer stays terminated.
void CDuvalinkClient::appendText(void *printArgument, const char *text)
{
    if (printArgument == nullptr || text == nullptr) {
        return;
    }
    char *buffer = static_cast<char *>(printArgument);
    const size_t used = strnlen(buffer, APPEND_TEXT_SIZE);
    if (used + 1 < static_cast<size_t>(APPEND_TEXT_SIZE)) {
        std::snprintf(buffer + used, APPEND_TEXT_SIZE - used, "%s", text);
    }
}

// Turns a folder, or the path of a DLL, into the path of DUVALINK_DLL_NAME in that folder, in
// place. The buffer must hold MAX_PATH characters. "/opt/tools", "/opt/tools/" and
// "/opt/tools/other.dll" all end up as "/opt/tools/" followed by the library's name. False means
// that the result would not fit, or that path is null.
bool CDuvalinkClient::makeDllPath(char *path)
{
    if (path == nullptr) {
        return false;
    }
    const size_t length = strnlen(path, MAX_PATH);
    if (length >= static_cast<size_t>(MAX_PATH)) {
        path[MAX_PATH - 1] = '\0';
        return false;
    }
    size_t folderLength = length;
    char *separator = nullptr;
    // The suffix test below looks at the last four characters, so a shorter path must not reach
    // it.
    if (length >= 4) {
        char *back = std::strrchr(path, '\\');
        char *forward = std::strrchr(path, '/');
        // Whichever kind of separator stands last counts, so paths that mix both kinds are split
        // at the right place.
        separator = back > forward ? back : forward;
        if (separator != nullptr &&
            (strcasecmp(path + length - 4, ".dll") == 0 || separator == path + length - 1)) {
            folderLength = static_cast<size_t>(separator - path);
        } else {
            // The last part is neither empty nor a .dll name, so the whole path is a folder and
            // nothing is cut from it.
            separator = nullptr;
        }
    }
    // The 1 stands for the slash, and the comparison with >= keeps a place for the terminator. The
    // check comes before the path is changed, so a refusal here leaves it as it was given.
    if (folderLength + 1 + std::strlen(DUVALINK_DLL_NAME) >= static_cast<size_t>(MAX_PATH)) {
        return false;
    }
    if (separator != nullptr) {
        *separator = '\0';
    }
    std::snprintf(path + folderLength, MAX_PATH - folderLength, "/%s", DUVALINK_DLL_NAME);
    return true;
}

std::string CDuvalinkClient::versionLogPath()
{
    return velm::platform::toNativePath(appDataFolder() + DEFAULT_VERSION_LOG);
}

// Takes the path from the environment variable or, when that is not set, from the version log. The
// result points into the client's own buffer and is overwritten by the next search or load.
const char *CDuvalinkClient::findDllPath()
{
    m_szDllPath[0] = '\0';
    std::string value;
    if (velm::platform::getEnv(ENV_DUVALINK_PATH, value)) {
        std::snprintf(m_szDllPath, sizeof(m_szDllPath), "%s", value.c_str());
    } else {
        char report[APPEND_TEXT_SIZE] = "";
        // The callback collects the search's progress in report, which then serves as the detail
        // of the error and so names the log that was tried.
        const int result = ProfileDir_GetMRUPath(nullptr, m_szDllPath, MAX_PATH, appendText, report);
        if (m_szDllPath[0] == '\0') {
            if (result == 1) {
                setError(ERR_VERSION_LOG_MISSING, report);
            } else if (result == 2) {
                setError(ERR_VERSION_LOG_NO_ENTRY, report);
            }
            return nullptr;
        }
        clearError();
    }
    if (m_szDllPath[0] == '\0') {
        return nullptr;
    }
    // The copy from the environment may have been cut, and a cut path could name another file, so
    // the length of the original value is checked as well.
    if (value.size() >= sizeof(m_szDllPath) || !makeDllPath(m_szDllPath)) {
        char detail[DETAIL_SIZE];
        std::snprintf(detail, sizeof(detail), ERR_FMT_FILE_NOT_FOUND,
                      value.empty() ? m_szDllPath : value.c_str(), ENAMETOOLONG);
        setError(ERR_DLL_NOT_FOUND, detail);
        m_szDllPath[0] = '\0';
        return nullptr;
    }

    // Only a regular file is loaded: the load of a pipe would wait for a
    // writer.
    velm::CFileReader library(m_szDllPath);
    if (!library.isOpen()) {
        const int error = library.error();
        char detail[DETAIL_SIZE];
        std::snprintf(detail, sizeof(detail), ERR_FMT_FILE_NOT_FOUND, m_szDllPath, error);
        setError(ERR_DLL_NOT_FOUND, detail);
        return nullptr;
    }
    return m_szDllPath;
}

// Opens the library, creates its root object and queries the interfaces, without connecting to a
// server. A failure after the open closes the library again and leaves the state at
// STATE_NOT_LOADED, so that load can be tried once more.
bool CDuvalinkClient::load(const char *path)
{
    if (m_nLoadState == STATE_IN_PROCESS) {
        setError(ERR_IN_PROCESS, ERR_TXT_IN_PROCESS);
        return false;
    }
    // A library that is already loaded is kept and the given path is not looked at; another one
    // needs an unload first.
    if (m_nLoadState == STATE_LOADED) {
        return true;
    }

    char dllPath[MAX_PATH];
    if (path != nullptr) {
        std::snprintf(dllPath, sizeof(dllPath), "%s", path);
        // snprintf cuts a long path silently, so the length of the original is tested before the
        // copy is used. The message below names the path as it was given.
        if (std::strlen(path) >= sizeof(dllPath) || !makeDllPath(dllPath)) {
            char detail[DETAIL_SIZE];
            std::snprintf(detail, sizeof(detail), ERR_FMT_NOT_LOADED, path,
                          velm::platform::errnoText(ENAMETOOLONG).c_str());
            setError(ERR_DLL_NOT_LOADED, detail);
            return false;
        }
    } else {
        std::snprintf(dllPath, sizeof(dllPath), "%s", DUVALINK_DLL_NAME);
    }

    if (!m_library.open(dllPath)) {
        char detail[DETAIL_SIZE];
        std::snprintf(detail, sizeof(detail), ERR_FMT_NOT_LOADED, dllPath, m_library.lastError().c_str());
        setError(ERR_DLL_NOT_LOADED, detail);
        return false;
    }

    auto createObject =
        reinterpret_cast<PFN_Duvalink_CreateObject>(m_library.symbol(DUVALINK_CREATE_OBJECT_EXPORT));
    if (createObject == nullptr) {
        setError(ERR_ENTRY_POINT, ERR_TXT_ENTRY_POINT);
        m_library.close();
        return false;
    }

    void *object = nullptr;
    const HRESULT created = createObject(&CLSID_Duvalink, &object);
    // A success code alone is not enough, because the object is dereferenced next.
    if (FAILED(created) || object == nullptr) {
        setError(ERR_CREATE_OBJECT, ERR_TXT_CREATE_OBJECT);
        m_library.close();
        return false;
    }

    IUnknown *createdObject = static_cast<IUnknown *>(object);
    Duvalink *root = nullptr;
    void *rootObject = nullptr;
    if (SUCCEEDED(createdObject->QueryInterface(IID_Duvalink, &rootObject))) {
        root = static_cast<Duvalink *>(rootObject);
    }
    // A successful QueryInterface gave the root its own reference, so the first one is returned in
    // either case. This has to happen before the library is closed, because Release runs code
    // inside it.
    createdObject->Release();
    if (root == nullptr) {
        setError(ERR_NO_INTERFACE, ERR_TXT_NO_INTERFACE);
        m_library.close();
        return false;
    }

    // Both pointers lead to the real root for now. onConnected later points m_pDuvalink at the
    // forwarder, while m_pRealDuvalink keeps the reference that unload releases.
    m_pRealDuvalink = root;
    m_pDuvalink = root;
    m_nLoadState = STATE_LOADED;
    queryInterfaces(root);
    std::snprintf(m_szDllPath, sizeof(m_szDllPath), "%s", dllPath);

    m_info.m_dwSize = sizeof(SDuvalinkInfo);
    m_info.m_dwVersion = 0;
    m_isInfoValid = false;
    // This export is optional: without it the load still succeeds, and m_isInfoValid stays false
    // to say that m_info holds no data.
    auto getInfo = reinterpret_cast<PFN_Duvalink_GetInfo>(m_library.symbol(DUVALINK_GET_INFO_EXPORT));
    if (getInfo != nullptr) {
        getInfo(&m_info);
        m_isInfoValid = true;
    }
    return true;
}

// m_pDebug and m_pDebug2 are mere copies of the real pointers and hold no reference of their own.
// releaseInterfaces relies on that when it sets them to null without releasing them.
void CDuvalinkClient::queryInterfaces(Duvalink *root)
{
    queryInterface(root, IID_DuvalinkIDE, m_pIDE);
    queryInterface(root, IID_DuvalinkDebug, m_pRealDebug);
    m_pDebug = m_pRealDebug;
    DuvalinkProfiler2 *profiler = nullptr;
    queryInterface(root, IID_DuvalinkProfiler2, profiler);
    m_pProfiler = profiler;
    queryInterface(root, IID_DuvalinkProject, m_pProject);
    queryInterface(root, IID_DuvalinkDebug2, m_pRealDebug2);
    m_pDebug2 = m_pRealDebug2;
    queryInterface(root, IID_DuvalinkIDE2, m_pIDE2);
    queryInterface(root, IID_DuvalinkIDE3, m_pIDE3);
}

// Releases through the real pointers only. m_pDebug and m_pDebug2 may be copies of these or lead
// to the forwarder, so a release through them would drop a reference twice. The root is left alone
// because unload still needs it to detach.
void CDuvalinkClient::releaseInterfaces()
{
    releaseInterface(m_pProject);
    releaseInterface(m_pProfiler);
    m_pDebug = nullptr;
    releaseInterface(m_pRealDebug);
    releaseInterface(m_pIDE);
    releaseInterface(m_pRealDebug2);
    m_pDebug2 = nullptr;
    releaseInterface(m_pIDE2);
    releaseInterface(m_pIDE3);
}

// onServerDisconnect calls this when no notification function was given; the client itself has
// nothing more to do then.
void CDuvalinkClient::onDisconnected()
{
}

// Goes from finding the library to an attached server. Bit 0 of options lets environment variables
// name a running server, and bit 1 adds lfShowHidden to the launch. Without a server from the
// environment, Launch supplies one. Failures after a successful load end in unload, while the
// error stays available through getLastError.
bool CDuvalinkClient::connectMRU(int options, const char *workspace, const char *instanceId, const char *host,
                                 const char *dllPath)
{
    clearError();
    // makeDllPath edits its argument in place, so it works on a copy of the caller's text.
    char givenPath[MAX_PATH];
    const char *path = nullptr;
    if (dllPath != nullptr) {
        std::snprintf(givenPath, sizeof(givenPath), "%s", dllPath);
        // A folder too long for the library's path goes to load as it was
        // given, which refuses it and names it.
        path = std::strlen(dllPath) < sizeof(givenPath) && makeDllPath(givenPath) ? givenPath : dllPath;
    } else {
        path = findDllPath();
        if (path == nullptr) {
            return false;
        }
    }
    if (!load(path)) {
        return false;
    }

    SLaunchParams params;
    // attach reads a zero process id or port as "not given", so both have to start at zero.
    std::memset(&params, 0, sizeof(params));
    params.m_pszHost = host;
    params.m_pszInstanceId = instanceId;
    params.m_pszWorkspace = workspace;

    bool isFromEnvironment = false;
    if ((options & 1) != 0) {
        std::string value;
        unsigned long long number = 0;
        const char *variable = nullptr;
        // The process id has precedence: once its variable is set the port variable is not
        // consulted, even if the process id turns out to be unusable.
        if (velm::platform::getEnv(ENV_SHAREDMEM_PID, value)) {
            variable = ENV_SHAREDMEM_PID;
            if (parsePositive(value, number) && number <= 0xFFFFFFFFull) {
                params.m_dwProcessId = static_cast<DWORD>(number);
                isFromEnvironment = true;
            }
        } else if (velm::platform::getEnv(ENV_TCP_PORT, value)) {
            variable = ENV_TCP_PORT;
            // The limit keeps the cast from changing the number: 70000 would otherwise become port
            // 4464.
            if (parsePositive(value, number) && number <= 0xFFFFull) {
                params.m_wTCPPort = static_cast<WORD>(number);
                isFromEnvironment = true;
            }
        }
        // A variable that is set but unusable ends the attempt here instead of falling back to a
        // launch, which might connect to a different server than the one asked for.
        if (variable != nullptr && !isFromEnvironment) {
            char detail[DETAIL_SIZE];
            // The second parse tells the two messages apart: "70000" is a number but not a port,
            // while "abc" is not a number at all.
            const bool isPort = variable == ENV_TCP_PORT && parsePositive(value, number);
            std::snprintf(detail, sizeof(detail), isPort ? ERR_FMT_ENV_NOT_PORT : ERR_FMT_ENV_NOT_NUMBER,
                          variable, value.c_str());
            setError(ERR_ATTACH, detail);
            unload();
            return false;
        }
    }

    if (!isFromEnvironment) {
        DWORD flags = Duvalink::lfStartIfRequired | Duvalink::lfUseIPCDiscovery | Duvalink::lfSLaunch1_1_1;
        if ((options & 2) != 0) {
            flags |= Duvalink::lfShowHidden;
        }
        // Launch gets the parameters by pointer, and attach afterwards takes the process id and
        // the port from the same structure.
        const HRESULT launched = m_pDuvalink->Launch(flags, &params);
        char detail[DETAIL_SIZE];
        // Built after Launch so that it shows the process id and port as they stand then; both
        // failure paths below use it.
        std::snprintf(detail, sizeof(detail), ERR_FMT_LAUNCH, orNull(instanceId), orNull(workspace), orNull(host),
                      static_cast<int>(params.m_dwProcessId), static_cast<int>(params.m_wTCPPort));
        if (FAILED(launched)) {
            setError(ERR_LAUNCH, detail);
            unload();
            return false;
        }
        if (attach(&params, nullptr, nullptr)) {
            return true;
        }
        // A launch that named neither a process nor a port would otherwise
        // fail without a reason.
        if (m_nError == ERR_NONE) {
            setError(ERR_LAUNCH, detail);
        }
    } else if (attach(&params, nullptr, nullptr)) {
        return true;
    }
    unload();
    return false;
}

// Tries the process id first and the TCP port only if that did not connect. The second attempt
// clears the first one's error, so the error left at the end belongs to the last attempt. A null
// target attaches nothing and just tells whether the client is connected, and a target with
// neither value does the same without setting an error.
bool CDuvalinkClient::attach(const SLaunchParams *target, DuvalinkNotifyFn notify, void *notifyArgument)
{
    if (target == nullptr) {
        return m_bConnected != FALSE;
    }
    if (target->m_dwProcessId != 0) {
        clearError();
        if (m_pDuvalink == nullptr) {
            setError(ERR_NO_ROOT, ERR_TXT_NO_ROOT);
        } else {
            std::string libraryText;
            const HRESULT result =
                attachWith(nullptr, 0, 0, target->m_dwProcessId, notify, notifyArgument, libraryText);
            if (FAILED(result)) {
                char detail[DETAIL_SIZE];
                std::snprintf(detail, sizeof(detail), ERR_FMT_ATTACH_PID, static_cast<int>(target->m_dwProcessId),
                              static_cast<unsigned>(result), libraryText.c_str());
                setError(ERR_ATTACH, detail);
            }
        }
        // The connection state decides here, not the result of this one attempt.
        if (m_bConnected) {
            return true;
        }
    }
    if (target->m_wTCPPort != 0) {
        clearError();
        if (m_pDuvalink == nullptr) {
            setError(ERR_NO_ROOT, ERR_TXT_NO_ROOT);
        } else {
            std::string libraryText;
            const HRESULT result =
                attachWith(nullptr, target->m_wTCPPort, 0, 0, notify, notifyArgument, libraryText);
            if (FAILED(result)) {
                char detail[DETAIL_SIZE];
                std::snprintf(detail, sizeof(detail), ERR_FMT_ATTACH_TCP, NULL_TEXT,
                              static_cast<int>(target->m_wTCPPort), static_cast<unsigned>(result),
                              libraryText.c_str());
                setError(ERR_ATTACH, detail);
            }
        }
    }
    return m_bConnected != FALSE;
}

// Attaches to a host and port given directly. A null host is passed on as it is and shown as
// "NULL" in the error, and word becomes the leading field of the connect parameters.
bool CDuvalinkClient::attachTCP(const char *host, int port, DWORD word, DuvalinkNotifyFn notify,
                                void *notifyArgument)
{
    clearError();
    if (m_pDuvalink == nullptr) {
        setError(ERR_NO_ROOT, ERR_TXT_NO_ROOT);
        return false;
    }
    std::string libraryText;
    const HRESULT result =
        attachWith(host, static_cast<DWORD>(port), word, 0, notify, notifyArgument, libraryText);
    if (FAILED(result)) {
        char detail[DETAIL_SIZE];
        std::snprintf(detail, sizeof(detail), ERR_FMT_ATTACH_TCP, orNull(host), port,
                      static_cast<unsigned>(result), libraryText.c_str());
        setError(ERR_ATTACH, detail);
    }
    return m_bConnected != FALSE;
}

// The common core of the attach variants: fills the parameter block, calls the library and records
// the outcome. It needs a root pointer, which the callers check first. The library's message comes
// back in libraryText, and setting the error is left to the caller, who knows which target to
// name.
HRESULT CDuvalinkClient::attachWith(const char *host, DWORD port, DWORD leading, DWORD processId,
                                    DuvalinkNotifyFn notify, void *notifyArgument, std::string &libraryText)
{
    // A refused attach of a client that is attached already must leave the
    // block of the live connection (its server version) and its
    // notification as they were, or every gated call would be refused.
    const SConnectParams previousParams = m_connectParams;
    const DuvalinkNotifyFn previousNotify = m_pfnNotify;
    void *const previousArgument = m_pNotifyArgument;

    // onServerDisconnect reads these two, so they are in place before Attach hands that callback
    // to the library.
    m_pfnNotify = notify;
    m_pNotifyArgument = notifyArgument;
    std::memset(&m_connectParams, 0, sizeof(m_connectParams));
    m_connectParams.m_dwLeading = leading;
    m_connectParams.m_dwClientVersion = CLIENT_VERSION | m_wOption;
    m_connectParams.m_pfnDisconnect = onServerDisconnect;
    // onServerDisconnect casts its argument back to the client, so the client must stay at this
    // address for as long as the connection lasts.
    m_connectParams.m_pUser = this;
    // A process id of zero means an attach by host and port, and both fields then keep the zero
    // from memset.
    if (processId != 0) {
        m_connectParams.m_dwUseProcessId = 1;
        m_connectParams.m_dwProcessId = processId;
    }
    const HRESULT result = m_pDuvalink->Attach(host, port, &m_connectParams);
    // The text is read as a C string next, so it gets a terminator whatever the library wrote
    // there.
    m_connectParams.m_szText[sizeof(m_connectParams.m_szText) - 1] = '\0';
    // Copied before the branch below can put the previous block back, which would replace this
    // attempt's message.
    libraryText = m_connectParams.m_szText;
    if (SUCCEEDED(result)) {
        onConnected(true);
    } else if (m_bConnected) {
        m_connectParams = previousParams;
        m_pfnNotify = previousNotify;
        m_pNotifyArgument = previousArgument;
    }
    return result;
}

// Switches the client between its connected and disconnected form. A call that changes nothing
// returns at once, so a disconnect reported by the callback during Detach and the caller's own
// onConnected(false) afterwards take effect once.
void CDuvalinkClient::onConnected(bool connected)
{
    if ((m_bConnected != FALSE) == connected) {
        return;
    }
    if (connected) {
        // The forwarders get their real interfaces before the public pointers lead to them; with
        // no inner interface they answer E_FAIL.
        m_connectFwd.setInner(m_pRealDuvalink);
        m_debugFwd.setInner(m_pRealDebug2);
        m_pDuvalink = &m_connectFwd;
        m_pDebug = &m_debugFwd;
        m_pDebug2 = &m_debugFwd;
        m_bConnected = TRUE;
    } else {
        // The debug-2 pointer stays on the forwarder, whose gate now refuses
        // every operation.
        m_pDebug = m_pRealDebug2;
        m_pDuvalink = m_pRealDuvalink;
        m_bConnected = FALSE;
    }
}

// The callback that attachWith gives to the library. The state changes first, so the notified code
// already sees a disconnected client. Either the notification function or onDisconnected runs, not
// both.
void CDuvalinkClient::onServerDisconnect(void *user)
{
    CDuvalinkClient *client = static_cast<CDuvalinkClient *>(user);
    if (client == nullptr) {
        return;
    }
    client->onConnected(false);
    if (client->m_pfnNotify != nullptr) {
        client->m_pfnNotify(client->m_pNotifyArgument);
    } else {
        client->onDisconnected();
    }
}

void CDuvalinkClient::detach(DWORD flags, bool unloadAfter)
{
    if (m_bConnected) {
        // Detach goes first, because the forwarder's version check refuses calls once the client
        // counts as disconnected. Its result is not used: the client is disconnected afterwards in
        // any case.
        m_pDuvalink->Detach(flags);
        onConnected(false);
    }
    // Applies without a connection too, so this also unloads a library that was loaded but never
    // attached.
    if (unloadAfter) {
        unload();
    }
}

// Does nothing unless load has succeeded, so failure paths can call it without testing the state.
// The last error is not cleared here.
void CDuvalinkClient::unload()
{
    if (m_nLoadState != STATE_LOADED) {
        return;
    }
    releaseInterfaces();
    // Set before Detach, so that a notification which calls unload again returns at the top
    // instead of releasing things twice.
    m_nLoadState = STATE_NOT_LOADED;
    if (m_library.isOpen()) {
        if (m_bConnected) {
            m_pDuvalink->Detach(0);
            onConnected(false);
        }
        // The root goes after Detach, which still uses it, and before the close, because its
        // Release runs code inside the library.
        releaseInterface(m_pRealDuvalink);
        m_pDuvalink = nullptr;
        // The forwarders outlive the library as members of the client. Without an inner interface
        // they answer E_FAIL instead of calling into closed code.
        m_connectFwd.setInner(nullptr);
        m_debugFwd.setInner(nullptr);
        m_library.close();
        m_isInfoValid = false;
    }
}

// With query set, GetInfo is called for its side effect and the answer is dropped: a disconnect
// that the library reports during the call has already changed m_bConnected when it is returned.
BOOL CDuvalinkClient::isConnected(bool query)
{
    if (m_bConnected && query && m_pIDE3 != nullptr) {
        SIDEInfo info;
        std::memset(&info, 0, sizeof(info));
        info.m_dwFlags = SIDEInfo::fiVersion;
        m_pIDE3->GetInfo(sizeof(info), &info);
    }
    return m_bConnected;
}

// The gate behind the forwarded operations. Without a connection it returns false and sets no
// error. Otherwise it compares the version in the connect block: a server at 0x11000 fails a
// requirement of 0x11101, and the error text shows 11000 and 11101.
bool CDuvalinkClient::checkServerVersion(DWORD required)
{
    if (!m_bConnected) {
        return false;
    }
    const DWORD server = m_connectParams.m_dwServerVersion & VERSION_MASK;
    if (server >= (required & VERSION_MASK)) {
        return true;
    }
    char detail[DETAIL_SIZE];
    std::snprintf(detail, sizeof(detail), ERR_FMT_SERVER_VERSION, static_cast<unsigned>(server),
                  static_cast<unsigned>(required & VERSION_MASK));
    setError(ERR_SERVER_VERSION, detail);
    return false;
}

// Clears the error in every state, but releases interfaces only in the in-process state. A library
// opened by load keeps its interfaces and its state; unload is the way to end that one.
void CDuvalinkClient::clearInProcess()
{
    clearError();
    if (m_nLoadState == STATE_IN_PROCESS) {
        releaseInterfaces();
        m_nLoadState = STATE_NOT_LOADED;
    }
}

// The lambda runs only after both checks, so it may use m_pInner without testing it. After a
// disconnect the inner pointer is still set, and the version check then answers E_NOTIMPL; E_FAIL
// means that the forwarder has no interface at all.
template <typename Call>
HRESULT CDuvalinkClient::CConnectFwd::gated(DWORD requiredVersion, Call call)
{
    if (m_pInner == nullptr) {
        return E_FAIL;
    }
    if (!m_pClient->checkServerVersion(requiredVersion)) {
        return E_NOTIMPL;
    }
    return call();
}

// The three IUnknown methods skip the version check and so work without a connection. Reference
// counts belong to the inner object, since the forwarder is a member of the client and has none.
// With no inner object ppObject is left unwritten.
HRESULT CDuvalinkClient::CConnectFwd::QueryInterface(const IID &iid, void **ppObject)
{
    return m_pInner != nullptr ? m_pInner->QueryInterface(iid, ppObject) : E_FAIL;
}

DWORD CDuvalinkClient::CConnectFwd::AddRef()
{
    return m_pInner != nullptr ? m_pInner->AddRef() : 0;
}

DWORD CDuvalinkClient::CConnectFwd::Release()
{
    return m_pInner != nullptr ? m_pInner->Release() : 0;
}

HRESULT CDuvalinkClient::CConnectFwd::Attach(const char *host, DWORD tcpPort, SConnectParams *params)
{
    return gated(SERVER_BASE, [&] { return m_pInner->Attach(host, tcpPort, params); });
}

HRESULT CDuvalinkClient::CConnectFwd::Detach(DWORD flags)
{
    return gated(SERVER_BASE, [&] { return m_pInner->Detach(flags); });
}

HRESULT CDuvalinkClient::CConnectFwd::Launch(DWORD flags, SLaunchParams *params)
{
    return gated(SERVER_BASE, [&] { return m_pInner->Launch(flags, params); });
}

HRESULT CDuvalinkClient::CConnectFwd::GetLastMessage(DWORD reserved, char *buffer, DWORD size)
{
    return gated(SERVER_BASE, [&] { return m_pInner->GetLastMessage(reserved, buffer, size); });
}

// Asks for 0x11101, where the other calls of this forwarder are content with 0x11000.
HRESULT CDuvalinkClient::CConnectFwd::CreateObject(DWORD reserved, const CLSID &clsid, const IID &iid,
                                                   void **ppObject)
{
    return gated(SERVER_CODE_CACHE, [&] { return m_pInner->CreateObject(reserved, clsid, iid, ppObject); });
}

// The same two checks as in the root forwarder, here for the debug interface. The methods below
// pass their arguments on unchanged and return the inner result, so a caller cannot tell an
// E_NOTIMPL of the gate from one of the library except through getLastError.
template <typename Call>
HRESULT CDuvalinkClient::CConnectDebugFwd::gated(DWORD requiredVersion, Call call)
{
    if (m_pInner == nullptr) {
        return E_FAIL;
    }
    if (!m_pClient->checkServerVersion(requiredVersion)) {
        return E_NOTIMPL;
    }
    return call();
}

HRESULT CDuvalinkClient::CConnectDebugFwd::QueryInterface(const IID &iid, void **ppObject)
{
    return m_pInner != nullptr ? m_pInner->QueryInterface(iid, ppObject) : E_FAIL;
}

// Zero here only says that no interface is set; otherwise the number is the inner object's own
// count.
DWORD CDuvalinkClient::CConnectDebugFwd::AddRef()
{
    return m_pInner != nullptr ? m_pInner->AddRef() : 0;
}

DWORD CDuvalinkClient::CConnectDebugFwd::Release()
{
    return m_pInner != nullptr ? m_pInner->Release() : 0;
}

HRESULT CDuvalinkClient::CConnectDebugFwd::GetInfo(CCPUInfo *cpuInfo)
{
    return gated(SERVER_BASE, [&] { return m_pInner->GetInfo(cpuInfo); });
}

HRESULT CDuvalinkClient::CConnectDebugFwd::GetAddress(DWORD flags, const char *expression, BYTE *memArea,
                                                      ADDRESS_64 *address, DWORD *size, SType *type)
{
    return gated(SERVER_BASE, [&] { return m_pInner->GetAddress(flags, expression, memArea, address, size, type); });
}

HRESULT CDuvalinkClient::CConnectDebugFwd::GetSymbol(DWORD flags, BYTE memArea, ADDRESS_64 address, char *buffer,
                                                     DWORD size)
{
    return gated(SERVER_BASE, [&] { return m_pInner->GetSymbol(flags, memArea, address, buffer, size); });
}

HRESULT CDuvalinkClient::CConnectDebugFwd::GetSourceAddress(DWORD flags, const char *fileName, DWORD line,
                                                            ADDRESS_64 *addresses, DWORD *count)
{
    return gated(SERVER_BASE, [&] { return m_pInner->GetSourceAddress(flags, fileName, line, addresses, count); });
}

HRESULT CDuvalinkClient::CConnectDebugFwd::GetAddressSource(DWORD flags, ADDRESS_64 address, char *fileName,
                                                            DWORD fileNameSize, DWORD *line)
{
    return gated(SERVER_BASE,
                 [&] { return m_pInner->GetAddressSource(flags, address, fileName, fileNameSize, line); });
}

HRESULT CDuvalinkClient::CConnectDebugFwd::ReadMemory(DWORD accessFlags, BYTE memArea, ADDRESS_64 address,
                                                      DWORD numMAUs, BYTE *data, BYTE bytesPerMAU,
                                                      BYTE *accessStatus)
{
    return gated(SERVER_BASE, [&] {
        return m_pInner->ReadMemory(accessFlags, memArea, address, numMAUs, data, bytesPerMAU, accessStatus);
    });
}

HRESULT CDuvalinkClient::CConnectDebugFwd::WriteMemory(DWORD accessFlags, BYTE memArea, ADDRESS_64 address,
                                                       DWORD numMAUs, const BYTE *data, BYTE bytesPerMAU,
                                                       BYTE *accessStatus)
{
    return gated(SERVER_BASE, [&] {
        return m_pInner->WriteMemory(accessFlags, memArea, address, numMAUs, data, bytesPerMAU, accessStatus);
    });
}

HRESULT CDuvalinkClient::CConnectDebugFwd::ReadRegister(DWORD accessFlags, const char *name, SValue *value,
                                                        SType *type)
{
    return gated(SERVER_BASE, [&] { return m_pInner->ReadRegister(accessFlags, name, value, type); });
}

HRESULT CDuvalinkClient::CConnectDebugFwd::WriteRegister(DWORD accessFlags, const char *name, const SValue *value,
                                                         const SType *type)
{
    return gated(SERVER_BASE, [&] { return m_pInner->WriteRegister(accessFlags, name, value, type); });
}

HRESULT CDuvalinkClient::CConnectDebugFwd::ReadValue(DWORD accessFlags, BYTE memArea, ADDRESS_64 address,
                                                     SValue *value, const SType *type)
{
    return gated(SERVER_BASE, [&] { return m_pInner->ReadValue(accessFlags, memArea, address, value, type); });
}

HRESULT CDuvalinkClient::CConnectDebugFwd::WriteValue(DWORD accessFlags, BYTE memArea, ADDRESS_64 address,
                                                      const SValue *value, const SType *type)
{
    return gated(SERVER_BASE, [&] { return m_pInner->WriteValue(accessFlags, memArea, address, value, type); });
}

HRESULT CDuvalinkClient::CConnectDebugFwd::Evaluate(DWORD flags, const char *expression, char *result,
                                                    DWORD resultSize, SValue *value, SType *type)
{
    return gated(SERVER_BASE,
                 [&] { return m_pInner->Evaluate(flags, expression, result, resultSize, value, type); });
}

HRESULT CDuvalinkClient::CConnectDebugFwd::Modify(DWORD flags, const char *expression, char *text,
                                                  DWORD textSize, const SValue *value, const SType *type)
{
    return gated(SERVER_BASE, [&] { return m_pInner->Modify(flags, expression, text, textSize, value, type); });
}

HRESULT CDuvalinkClient::CConnectDebugFwd::GetStatus(DWORD flags, SCPUStatus *status)
{
    return gated(SERVER_BASE, [&] { return m_pInner->GetStatus(flags, status); });
}

HRESULT CDuvalinkClient::CConnectDebugFwd::SetBreakpoint(DWORD flags, BYTE memArea, ADDRESS_64 address,
                                                         const char *name, DWORD lineOrValue)
{
    return gated(SERVER_BASE, [&] { return m_pInner->SetBreakpoint(flags, memArea, address, name, lineOrValue); });
}

HRESULT CDuvalinkClient::CConnectDebugFwd::RunControl(DWORD flags, BYTE memArea, ADDRESS_64 address)
{
    // The guard is asked before the gate, so it decides even without a connection. No result is
    // looked at, so a refusal can stop the call only by not returning normally. Flags for which
    // runControlChange finds no name go straight to the gate.
    if (const char *change = runControlChange(flags)) {
        m_pClient->getTargetGuard().requireChangeAllowed(change);
    }
    return gated(SERVER_BASE, [&] { return m_pInner->RunControl(flags, memArea, address); });
}

HRESULT CDuvalinkClient::CConnectDebugFwd::GetInfo2(DWORD size, SDebugInfo2 *info)
{
    return gated(SERVER_BASE, [&] { return m_pInner->GetInfo2(size, info); });
}

HRESULT CDuvalinkClient::CConnectDebugFwd::BatchAccess(DWORD accessFlags, const SBatchAccessHeader *header,
                                                       const SBatchAccessItem *items,
                                                       SBatchAccessItemResult *results)
{
    return gated(SERVER_BASE, [&] { return m_pInner->BatchAccess(accessFlags, header, items, results); });
}

HRESULT CDuvalinkClient::CConnectDebugFwd::WriteRunWaitRead(DWORD arg1, DWORD arg2, DWORD arg3, DWORD arg4)
{
    // There is no flag word to inspect here, so the guard is asked on every call.
    m_pClient->getTargetGuard().requireChangeAllowed("DuvalinkDebug2::WriteRunWaitRead");
    return gated(SERVER_BASE, [&] { return m_pInner->WriteRunWaitRead(arg1, arg2, arg3, arg4); });
}

HRESULT CDuvalinkClient::CConnectDebugFwd::Download(DWORD flags, char *fileName, DWORD fileNameSize,
                                                    SDownloadConfig *config, char *options, DWORD optionsSize)
{
    // Only the action bits are compared, so other flags do not hide a download. daDownload goes to
    // the guard first, while an action outside the table is passed on directly.
    if (const char *change = changingName(DOWNLOAD_CHANGES, flags & DuvalinkDebug2::dActionMask)) {
        m_pClient->getTargetGuard().requireChangeAllowed(change);
    }
    return gated(SERVER_BASE, [&] {
        return m_pInner->Download(flags, fileName, fileNameSize, config, options, optionsSize);
    });
}

HRESULT CDuvalinkClient::CConnectDebugFwd::Core(DWORD operation, DWORD index, char *buffer, DWORD size)
{
    return gated(SERVER_BASE, [&] { return m_pInner->Core(operation, index, buffer, size); });
}

HRESULT CDuvalinkClient::CConnectDebugFwd::SetBreakpointCond(DWORD flags, BYTE memArea, ADDRESS_64 address,
                                                             const char *name, DWORD lineOrValue,
                                                             DWORD conditionCount, const char *condition)
{
    return gated(SERVER_BASE, [&] {
        return m_pInner->SetBreakpointCond(flags, memArea, address, name, lineOrValue, conditionCount, condition);
    });
}

HRESULT CDuvalinkClient::CConnectDebugFwd::CodeCacheOp(DWORD operation, ICodeCache *cache, DWORD memArea,
                                                       DWORD param, const char *fileName,
                                                       const char *secondFileName)
{
    return gated(SERVER_CODE_CACHE, [&] {
        return m_pInner->CodeCacheOp(operation, cache, memArea, param, fileName, secondFileName);
    });
}

// Needs the highest version of all: a server at 0x11101 takes CodeCacheOp but gets E_NOTIMPL here,
// because 0x11102 is required.
HRESULT CDuvalinkClient::CConnectDebugFwd::StackUsage(DWORD operation, SStackUsage *usage)
{
    return gated(SERVER_STACK_USAGE, [&] { return m_pInner->StackUsage(operation, usage); });
}
