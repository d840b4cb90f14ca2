/*
 * Carries out the IDE-wide calls of a session: window and hook state, documents, workspace files,
 * information queries, options and services. Each public method takes the library lock, enters the
 * session with its arguments for the attached instance, checks them and then acts on that
 * instance's IDEState or passes the call on. Option turns its path and name into one URL, which
 * option dispatches by flags to the OptionTree, to a descriptor or menu object, or to serviceCall.
 * Service calls exchange "key: value" lists, which parseServiceMap reads and writeServiceMap
 * writes.
 */
#include "idefacets.h"
#include "librarylock.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "debugservices.h"
#include "descriptors.h"
#include "files/filenames.h"
#include "files/filereader.h"
#include "files/replacedfile.h"
#include "interrupt.h"
#include "session.h"
#include "simtext.h"

namespace duvasim {

namespace {

const char MSG_BAD_INFO_BLOCK[] = "The information block is missing or too small.";
const char MSG_BAD_OPTION_RECORD[] = "The option record is missing or too small.";
const char MSG_NO_OUTPUT_BUFFER[] = "The request needs an output buffer.";
const char MSG_ANSWER_CUT[] = "The answer was cut to the size of the output buffer.";
const char MSG_BAD_WINDOW_ACTION[] = "Unknown window action.";
const char MSG_BAD_HOOK_ACTION[] = "Unknown message-box hook action.";
const char MSG_BAD_KADRO_ACTION[] = "Unknown open-interface action.";
const char MSG_NO_RECTANGLE[] = "Moving the window needs the rectangle.";
const char MSG_UNKNOWN_SERVICE[] = "Unknown service: ";
const char MSG_NO_WORKSPACE[] = "No workspace is open.";
const char MSG_NO_FILE_NAME[] = "The action needs a workspace file name.";
const char MSG_WORKSPACE_NOT_FOUND[] = "Workspace file not found: ";
const char MSG_CAN_NOT_READ[] = "Can not read the workspace file: ";
const char MSG_CAN_NOT_WRITE[] = "Can not write the workspace file: ";
const char MSG_BAD_WORKSPACE_ACTION[] = "Unknown workspace action.";
const char MSG_NOT_SUPPORTED[] = "The request is not supported for this option.";
const char MSG_UNKNOWN_OPTION[] = "Unknown option: ";
const char MSG_NO_MENU[] = "No menu at ";
const char MENU_URL[] = "/IDE";

// serviceCall measures this text and DOCUMENT_PREFIX with sizeof, so both must stay arrays; for a
// pointer sizeof would give the size of the pointer.
const char SERVICE_MERGE_COVERAGE[] = "/MergeCoverageResults";
const char SERVICE_ECHO[] = "/IDE/Echo";
const char DOCUMENT_PREFIX[] = "/Document/";
const char ANSWER_TRUE[] = "Result: TRUE";
const char ANSWER_FALSE[] = "Result: FALSE";

// The main window when maximized: the whole simulated screen.
const SApplicationInfo SCREEN = {0, 0, 1920, 1080, 0};

// The folder of a path, without the last separator.
std::string folderOf(const std::string &path)
{
    // Takes either kind of separator, so it works on names that have not gone through hostPath. A
    // name without a folder gives an empty text, which GetInfo treats as no path to give.
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

// Windows paths as the IDE receives them name files with '/' here.
std::string hostPath(const std::string &path)
{
    // Works on a copy that goes only to the file functions; the instance's m_strWorkspace is
    // stored without this conversion.
    std::string result = path;
    for (char &c : result) {
        if (c == '\\') {
            c = '/';
        }
    }
    return result;
}

// Copies text into a fixed buffer as the IDE does: terminated when there is
// room, cut at the buffer's end (and then unterminated) when not.
bool copyOut(char *buffer, size_t size, const std::string &text)
{
    // With a buffer of 4, "abc" is stored with its terminator, "abcd" fills the buffer without one
    // and still counts as complete, and "abcde" leaves "abcd" and answers false.
    const size_t count = text.size() < size ? text.size() : size;
    std::memcpy(buffer, text.data(), count);
    if (count < size) {
        buffer[count] = '\0';
    }
    return text.size() <= size;
}

std::string optionRecord(const SOptionValue *value)
{
    if (value == nullptr) {
        return "NULL";
    }
    Args record;
    record.raw("in=" + Args().str(value->m_pszStringIn).text())
        .raw("int=" + std::to_string(value->m_dwInteger))
        .raw("float=" + floatText(value->m_dFloat))
        .raw("outSize=" + std::to_string(value->m_dwStringOutSize));
    // The separators are shown only when at least one is set, and as character codes, so ':'
    // appears as 58 and an unset one as 0.
    if (value->m_cPathSeparator != 0 || value->m_cValueSeparator != 0 || value->m_cOptionSeparator != 0) {
        record.raw("separators=" + std::to_string(value->m_cPathSeparator) + "/" +
                   std::to_string(value->m_cValueSeparator) + "/" + std::to_string(value->m_cOptionSeparator));
    }
    return "{" + record.text() + "}";
}

// Gives a text result to the caller's buffer. A missing buffer is an error, but a text that does
// not fit is not: the cut text is delivered with DUVALINK_S_SIZE and a warning, so a caller that
// needs the whole text must tell that code from S_OK.
HRESULT answer(SOptionValue &value, const std::string &text)
{
    if (value.m_pszStringOut == nullptr || value.m_dwStringOutSize == 0) {
        return Session::fail(E_INVALIDARG, MSG_NO_OUTPUT_BUFFER);
    }
    if (!copyOut(value.m_pszStringOut, value.m_dwStringOutSize, text)) {
        Simulator::instance().setLastMessage(DUVALINK_S_MSG_WARN, MSG_ANSWER_CUT);
        return DUVALINK_S_SIZE;
    }
    return S_OK;
}

HRESULT result(const OptionResult &outcome)
{
    return outcome.ok() ? S_OK : Session::fail(outcome.m_hrCode, outcome.m_strMessage);
}

bool needsQuotes(const std::string &text)
{
    // An empty text can stay bare, because parseServiceMap reads nothing between ':' and the next
    // ',' or the end as an empty value.
    if (text.empty()) {
        return false;
    }
    const char first = text.front();
    const char last = text.back();
    // nextToken trims unquoted strings, so outer blanks would be lost without quotes. Spaces
    // inside are kept, and "a b" needs none.
    if (first == ' ' || first == '\t' || last == ' ' || last == '\t') {
        return true;
    }
    return text.find_first_of(",:\"\\\n\r\t") != std::string::npos;
}

std::string quoted(const std::string &text)
{
    if (!needsQuotes(text)) {
        return text;
    }
    std::string result = "\"";
    // Writes just those escapes that nextToken turns back, so a quoted text reads back unchanged.
    // A new escape has to be added in both places.
    for (char c : text) {
        switch (c) {
        case '"':
            result += "\\\"";
            break;
        case '\\':
            result += "\\\\";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\t':
            result += "\\t";
            break;
        default:
            result += c;
        }
    }
    return result + "\"";
}

std::string trimmed(const std::string &text)
{
    const size_t begin = text.find_first_not_of(" \t\r\n");
    // Blank text has to leave here: with begin at npos, substr would throw.
    if (begin == std::string::npos) {
        return std::string();
    }
    const size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// One token of a service map: 0 string, 1 colon, 2 comma, 3 end, -1 error.
int nextToken(const std::string &text, size_t &position, std::string &token, std::string &error)
{
    // position is the only state between calls. An unquoted string ends in front of its ':' or ','
    // without consuming it, so the next call reports that separator. For "a: 1" the calls return 0
    // with "a", 1 for the colon, 0 with "1", and then 3.
    token.clear();
    bool isQuoted = false;
    bool isEscape = false;
    while (position < text.size()) {
        const char c = text[position];
        if (!isQuoted) {
            if (c == '"') {
                // Blanks before the opening quote are dropped; any other text there, as in ab"c,
                // is an error.
                if (!trimmed(token).empty()) {
                    error = "A quote inside an unquoted string.";
                    return -1;
                }
                token.clear();
                isQuoted = true;
            } else if (c == ':' || c == ',') {
                // A collected string is returned first and position stays on the separator. Only
                // when nothing but blanks came before is the separator itself consumed.
                token = trimmed(token);
                if (!token.empty()) {
                    return 0;
                }
                ++position;
                return c == ':' ? 1 : 2;
            } else {
                token += c;
            }
        } else if (isEscape) {
            const char *escapes = "\"'\\nrt";
            const char *found = std::strchr(escapes, c);
            // strchr also finds the terminator of escapes, so a zero character in the text would
            // pass as a known escape without the second test.
            if (found == nullptr || c == '\0') {
                error = "Illegal escape sequence.";
                return -1;
            }
            token += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
            isEscape = false;
        } else if (c == '\\') {
            isEscape = true;
        } else if (c == '"') {
            // Steps over the closing quote before returning. The token is not trimmed, and ""
            // gives a string token that is empty, where an unquoted blank would give none.
            ++position;
            return 0;
        } else {
            token += c;
        }
        ++position;
    }
    // The text ended inside quotes, perhaps right after a backslash.
    if (isQuoted) {
        error = "The closing quote is missing.";
        return -1;
    }
    token = trimmed(token);
    return token.empty() ? 3 : 0;
}

}  // namespace

bool parseServiceMap(const std::string &text, std::vector<std::pair<std::string, std::string>> &entries,
                     std::string &error)
{
    // Reads pairs of key, ':' and value, with ',' between them. "Path: a.cov, Note:" gives Path
    // with "a.cov" and Note with an empty value. Equal keys are all kept, in order, and a comma
    // after the last pair is accepted. After a failure entries holds the pairs read so far. error
    // must be empty on entry, because a text already in it is taken for the reason of the failure.
    entries.clear();
    size_t position = 0;
    std::string key;
    std::string value;
    int type = nextToken(text, position, key, error);
    while (type != 3) {
        if (type != 0) {
            error = error.empty() ? "A key was expected." : error;
            return false;
        }
        // value only serves as scratch space here; the token wanted is the colon.
        if (nextToken(text, position, value, error) != 1) {
            error = error.empty() ? "':' was expected." : error;
            return false;
        }
        type = nextToken(text, position, value, error);
        // A comma (2) or the end (3) in place of a value is allowed and means an empty one; a
        // second colon is not.
        if (type == 1 || type < 0) {
            error = error.empty() ? "A value was expected." : error;
            return false;
        }
        entries.emplace_back(key, type == 0 ? value : std::string());
        // After a real value the token behind it has yet to be read. With an empty value type
        // already holds the comma or the end, and reading again would skip it.
        if (type == 0) {
            type = nextToken(text, position, key, error);
        }
        if (type == 3) {
            break;
        }
        if (type != 2) {
            error = error.empty() ? "',' was expected." : error;
            return false;
        }
        type = nextToken(text, position, key, error);
    }
    return true;
}

std::string writeServiceMap(const std::vector<std::pair<std::string, std::string>> &entries)
{
    std::string text;
    for (const auto &entry : entries) {
        // Each pair adds at least ": ", so text is empty only before the first one. The pairs a =
        // 1 and b = "x, y" give a: 1, b: "x, y" with quotes around the second value only.
        if (!text.empty()) {
            text += ", ";
        }
        text += quoted(entry.first) + ": " + quoted(entry.second);
    }
    return text;
}

HRESULT IDEFacet::Application(DWORD flags, SApplicationInfo *info)
{
    const LibraryLock lock;
    HRESULT outcome = S_OK;
    if (!m_session.enter("DuvalinkIDE::Application", Args().hex(flags).ptr(info), true, outcome)) {
        return outcome;
    }
    Instance *instance = m_session.attachedInstance();
    IDEState &ide = *instance->m_ide;
    outcome = S_OK;
    // The flags hold three independent fields, for the window, the message-box hook and the open
    // interface, handled in this order. Zero in a field means no action. A refusal in a later
    // field leaves the changes of the earlier ones in place.
    switch (flags & DuvalinkIDE::afWindowMask) {
    case 0:
        break;
    case DuvalinkIDE::afWindowActivate:
        ide.m_isActive = true;
        // Activating brings a minimized window back to normal size and leaves a maximized one
        // maximized.
        if (ide.m_windowState == IDEState::WINDOW_MINIMIZED) {
            ide.m_windowState = IDEState::WINDOW_NORMAL;
        }
        break;
    case DuvalinkIDE::afWindowMinimize:
        ide.m_windowState = IDEState::WINDOW_MINIMIZED;
        ide.m_isActive = false;
        break;
    case DuvalinkIDE::afWindowRestore:
        ide.m_windowState = IDEState::WINDOW_NORMAL;
        break;
    case DuvalinkIDE::afWindowMaximize:
        ide.m_windowState = IDEState::WINDOW_MAXIMIZED;
        break;
    case DuvalinkIDE::afWindowMove:
        if (info == nullptr) {
            return Session::fail(E_INVALIDARG, MSG_NO_RECTANGLE);
        }
        // Copied side by side so that the caller's m_dwProcessId does not get into the stored
        // window.
        ide.m_window.m_nLeft = info->m_nLeft;
        ide.m_window.m_nTop = info->m_nTop;
        ide.m_window.m_nRight = info->m_nRight;
        ide.m_window.m_nBottom = info->m_nBottom;
        ide.m_windowState = IDEState::WINDOW_NORMAL;
        break;
    default:
        return Session::fail(E_INVALIDARG, MSG_BAD_WINDOW_ACTION);
    }
    switch (flags & DuvalinkIDE::afHookMsgBoxMask) {
    case 0:
        break;
    case DuvalinkIDE::afHookMsgBoxSet:
        ide.m_isHookDuvalinkCalls = true;
        break;
    case DuvalinkIDE::afHookMsgBoxClr:
        ide.m_isHookDuvalinkCalls = false;
        break;
    case DuvalinkIDE::afHookMsgBoxGet:
        // Both hook settings are kept apart, and either makes the answer S_OK. The answer waits in
        // outcome, so the open-interface field is still handled and info still filled.
        outcome = ide.m_isHookDuvalinkCalls || ide.m_isHookAll ? S_OK : S_FALSE;
        break;
    case DuvalinkIDE::afHookMsgBoxAll:
        ide.m_isHookAll = true;
        break;
    case DuvalinkIDE::afHookMsgBoxAllClr:
        ide.m_isHookAll = false;
        break;
    default:
        return Session::fail(E_INVALIDARG, MSG_BAD_HOOK_ACTION);
    }
    switch (flags & DuvalinkIDE::afKADRO_Mask) {
    case 0:
        break;
    case DuvalinkIDE::afKADRO_Disconnect:
        ++ide.m_dwKadroDisconnects;
        break;
    default:
        return Session::fail(E_INVALIDARG, MSG_BAD_KADRO_ACTION);
    }
    // A maximized window reports the whole screen while m_window keeps its normal rectangle for a
    // later restore. The assignment replaces the whole structure, so the process id has to be set
    // after it.
    if (info != nullptr) {
        *info = ide.m_windowState == IDEState::WINDOW_MAXIMIZED ? SCREEN : ide.m_window;
        info->m_dwProcessId = instance->m_dwProcessId;
    }
    return outcome;
}

HRESULT IDEFacet::Document(DWORD flags, const char *fileName, const char *text, DWORD number)
{
    const LibraryLock lock;
    HRESULT outcome = S_OK;
    if (!m_session.enter("DuvalinkIDE::Document", Args().hex(flags).str(fileName).str(text).num(number), true,
                         outcome)) {
        return outcome;
    }
    Instance &instance = *m_session.attachedInstance();
    return instance.m_ide->m_documents.request(instance, flags, fileName, text, number);
}

HRESULT IDEFacet::Workspace(DWORD flags, const char *fileName)
{
    const LibraryLock lock;
    HRESULT outcome = S_OK;
    if (!m_session.enter("DuvalinkIDE::Workspace", Args().hex(flags).str(fileName), true, outcome)) {
        return outcome;
    }
    // Only the action bits are passed on, and a null name becomes an empty one, which workspace
    // refuses for the actions that need a name.
    return workspace(*m_session.attachedInstance(), flags & DuvalinkIDE::ffActionMask,
                     fileName != nullptr ? fileName : "");
}

HRESULT IDEFacet::workspace(Instance &instance, DWORD action, const std::string &fileName)
{
    OptionTree &options = instance.m_ide->m_options;
    // Save takes the name of the open workspace instead, and closing needs none, so only these
    // three insist on a name.
    const bool needsName = action == DuvalinkIDE::ffNew || action == DuvalinkIDE::ffOpen ||
                           action == DuvalinkIDE::ffSaveAs;
    if (needsName && fileName.empty()) {
        return Session::fail(E_INVALIDARG, MSG_NO_FILE_NAME);
    }
    switch (action) {
    case DuvalinkIDE::ffNew: {
        // A new workspace starts from the defaults and exists as a file at
        // once: under the workspace's name, never over a file of the user's
        // that lacks the extension.
        const std::string workspace = workspaceFileName(fileName);
        OptionTree fresh;
        // The file is written from a fresh tree before the instance's own options are reset. When
        // the write fails, the open workspace keeps its options and its name.
        if (!replaceFile(hostPath(workspace), fresh.save())) {
            return Session::fail(DUVALINK_E_ERROR, withWriteError(MSG_CAN_NOT_WRITE + fileName));
        }
        options.resetToDefaults();
        instance.m_strWorkspace = workspace;
        return S_OK;
    }
    case DuvalinkIDE::ffOpen: {
        const std::string workspace = workspaceFileName(fileName);
        std::string text;
        const ReadResult read = readFile(hostPath(workspace), MAX_TEXT_FILE_BYTES, text);
        // Missing and interrupted reads have answers of their own and must be tested before the
        // general failure check, which would otherwise report them as unreadable files.
        if (read.m_eFault == ReadFault::MISSING) {
            return Session::fail(DUVALINK_E_FILE_NOT_FOUND, MSG_WORKSPACE_NOT_FOUND + fileName);
        }
        if (read.m_eFault == ReadFault::INTERRUPTED) {
            return Session::fail(DUVALINK_E_ERROR, MSG_INTERRUPTED);
        }
        if (!read.ok()) {
            return Session::fail(DUVALINK_E_ERROR, MSG_CAN_NOT_READ + fileName + " (" + read.m_strProblem + ")");
        }
        const OptionResult loaded = options.load(text);
        if (!loaded.ok()) {
            return Session::fail(DUVALINK_E_ERROR, loaded.m_strMessage + " (" + fileName + ")");
        }
        // The name changes only after the options have loaded, so a failed open does not name the
        // new file as the current workspace.
        instance.m_strWorkspace = workspace;
        return S_OK;
    }
    case DuvalinkIDE::ffSave:
    case DuvalinkIDE::ffSaveAs: {
        // Save writes back to the current workspace and fails when none is open. Save-as writes to
        // the given name, which becomes the current workspace once the write has succeeded.
        const std::string target = action == DuvalinkIDE::ffSave ? instance.m_strWorkspace : fileName;
        if (target.empty()) {
            return Session::fail(DUVALINK_E_ERROR, MSG_NO_WORKSPACE);
        }
        if (!replaceFile(hostPath(target), options.save())) {
            return Session::fail(DUVALINK_E_ERROR, withWriteError(MSG_CAN_NOT_WRITE + target));
        }
        instance.m_strWorkspace = target;
        return S_OK;
    }
    case DuvalinkIDE::ffClose:
    case DuvalinkIDE::ffCloseDiscard:
        // Closing with nothing open is not an error: S_FALSE says there was nothing to do, and the
        // options stay as they are.
        if (instance.m_strWorkspace.empty()) {
            return S_FALSE;
        }
        // Closing keeps the changes in the file; discarding drops them.
        if (action == DuvalinkIDE::ffClose && !replaceFile(hostPath(instance.m_strWorkspace), options.save())) {
            return Session::fail(DUVALINK_E_ERROR, withWriteError(MSG_CAN_NOT_WRITE + instance.m_strWorkspace));
        }
        // Reached only after a successful save or when discarding; a failed save leaves the
        // workspace open with its changes.
        options.resetToDefaults();
        instance.m_strWorkspace.clear();
        return S_OK;
    default:
        return Session::fail(E_INVALIDARG, MSG_BAD_WORKSPACE_ACTION);
    }
}

HRESULT IDEFacet::Service(DWORD flags, const GUID &service, DWORD inputSize, const void *input, DWORD outputSize,
                          void *output, DWORD *returnedSize)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkIDE2::Service",
                         Args()
                             .hex(flags)
                             .raw(guidText(service))
                             .num(inputSize)
                             .ptr(input)
                             .num(outputSize)
                             .ptr(output)
                             .ptr(returnedSize),
                         true, result)) {
        return result;
    }
    // This form of the call has one input and one output. The second pair keeps the initial values
    // of ServiceCall, and a service such as flashService refuses a call whose second sizes are not
    // 0.
    ServiceCall call;
    call.m_dwFlags = flags;
    call.m_dwInput1Size = inputSize;
    call.m_pInput1 = input;
    call.m_dwOutput1Size = outputSize;
    call.m_pOutput1 = output;
    call.m_pReturnedSize = returnedSize;
    return callService(*m_session.attachedInstance(), service, call);
}

HRESULT IDEFacet::GetInfo(DWORD size, SIDEInfo *info)
{
    const LibraryLock lock;
    HRESULT outcome = S_OK;
    Args args;
    args.num(size);
    if (info != nullptr) {
        args.hex(info->m_dwFlags);
    } else {
        args.ptr(info);
    }
    if (!m_session.enter("DuvalinkIDE3::GetInfo", args, true, outcome)) {
        return outcome;
    }
    if (info == nullptr || size < sizeof(SIDEInfo)) {
        return Session::fail(E_INVALIDARG, MSG_BAD_INFO_BLOCK);
    }
    const Simulator &simulator = Simulator::instance();
    const Instance *instance = m_session.attachedInstance();
    // m_dwFlags asks for parts on the way in and names the delivered ones on the way out. Parts
    // not asked for are left untouched, so a caller must look at the returned flags before using a
    // field.
    const DWORD wanted = info->m_dwFlags;
    DWORD filled = 0;
    if ((wanted & SIDEInfo::fiVersion) != 0) {
        info->m_byMajor = simulator.ideMajor();
        info->m_byMinor = simulator.ideMinor();
        info->m_wBuild = simulator.ideBuild();
        filled |= SIDEInfo::fiVersion;
    }
    if ((wanted & SIDEInfo::fiMainWindow) != 0) {
        info->m_dwMainWindow = windowHandle(instance->m_dwProcessId);
        filled |= SIDEInfo::fiMainWindow;
    }
    if ((wanted & SIDEInfo::fiNumClients) != 0) {
        info->m_dwNumClients = instance->m_dwNumClients;
        filled |= SIDEInfo::fiNumClients;
    }
    if ((wanted & SIDEInfo::fiCapabilities) != 0) {
        info->m_dwCapabilities = instance->m_ide->m_dwCapabilities;
        filled |= SIDEInfo::fiCapabilities;
    }
    // The path kind is one value within a mask and not a set of flags, so a call gives at most one
    // path. What is reported in filled is pathKind as it stands after takePathKindOverride.
    DWORD pathKind = wanted & SIDEInfo::fiPathMask;
    if (pathKind != 0) {
        Simulator::instance().takePathKindOverride(pathKind);
        std::string path;
        if (pathKind == SIDEInfo::fiPathExeDir) {
            path = EXE_DIR;
        } else if (pathKind == SIDEInfo::fiPathWorkspaceFile) {
            path = instance->m_strWorkspace;
        } else {
            path = folderOf(instance->m_strWorkspace);
        }
        // An IDE without an open workspace has no workspace path to give.
        if (!path.empty()) {
            copyOut(info->m_szPath, sizeof(info->m_szPath), path);
            filled |= pathKind;
        }
    }
    if ((wanted & SIDEInfo::fiCompatibility) != 0) {
        // The IDE accepts callers whose interface is not newer than its own.
        const uint32_t caller = (static_cast<uint32_t>(info->m_byCallerMajor) << 24) |
                                (static_cast<uint32_t>(info->m_byCallerMinor) << 16) | info->m_wCallerBuild;
        const uint32_t own = (static_cast<uint32_t>(simulator.ideMajor()) << 24) |
                             (static_cast<uint32_t>(simulator.ideMinor()) << 16) | simulator.ideBuild();
        // Categories beyond the lowest three bits also make the caller incompatible. The verdict
        // is in m_dwCompatible; fiCompatibility in the returned flags only says that it was given.
        info->m_dwCompatible = caller <= own && (info->m_dwAPICategories & ~7u) == 0 ? 1 : 0;
        filled |= SIDEInfo::fiCompatibility;
    }
    info->m_dwFlags = filled;
    return S_OK;
}

HRESULT IDEFacet::Option(DWORD flags, const char *path, const char *name, SOptionValue *value)
{
    const LibraryLock lock;
    HRESULT outcome = S_OK;
    if (!m_session.enter("DuvalinkIDE3::Option", Args().hex(flags).str(path).str(name).raw(optionRecord(value)),
                         true, outcome)) {
        return outcome;
    }
    if (value == nullptr || value->m_dwSize < sizeof(SOptionValue)) {
        return Session::fail(E_INVALIDARG, MSG_BAD_OPTION_RECORD);
    }
    Instance &instance = *m_session.attachedInstance();
    // Document names in option URLs resolve as the documents' own names do.
    instance.m_ide->m_documents.setWorkspace(instance.m_strWorkspace);
    // The default separator is used only for joining scope and name below; option receives the
    // record as the caller filled it, where the separator may still be 0.
    const char separator = value->m_cPathSeparator != 0 ? value->m_cPathSeparator : OptionTree::DEFAULT_PATH_SEPARATOR;
    const std::string scope = path != nullptr ? path : "";
    const std::string optionName = name != nullptr ? name : "";
    std::string url;
    // A name that begins with '/' counts as a full URL even without ofURL, and the path argument
    // is then ignored.
    if ((flags & DuvalinkIDE3::ofDestMask) == DuvalinkIDE3::ofURL || (!optionName.empty() && optionName[0] == '/')) {
        // Committing everything needs both pointers to be null; empty texts go on to the last
        // branch and commit a single URL.
        url = optionName;
    } else if ((flags & DuvalinkIDE3::ofCommit) != 0 && path == nullptr && name == nullptr) {
        instance.m_ide->m_options.commitAll();
        return S_OK;
    } else {
        // The three-part form names IDE options by scope and name.
        url = "/IDE/" + (scope.empty() ? optionName : optionName.empty() ? scope : scope + separator + optionName);
    }
    return option(instance, flags, url, *value);
}

HRESULT IDEFacet::option(Instance &instance, DWORD flags, const std::string &url, SOptionValue &value)
{
    OptionTree &options = instance.m_ide->m_options;
    const char separator = value.m_cPathSeparator;
    const std::string input = value.m_pszStringIn != nullptr ? value.m_pszStringIn : "";
    // The order of the tests decides when several flags are set: commit comes before service, then
    // the list actions, the descriptor, the menu, and last the typed reads and writes. A commit
    // with ofRead set therefore only commits.
    if ((flags & DuvalinkIDE3::ofCommit) != 0) {
        return result(options.commit(url));
    }
    if ((flags & DuvalinkIDE3::ofService) != 0) {
        return serviceCall(instance, url, input, value);
    }
    switch (flags & DuvalinkIDE3::ofDynamicMask) {
    case DuvalinkIDE3::ofDynamicAdd: {
        // m_dwInteger goes in as the argument of the add and comes back as the new index. It is
        // changed only on success, so after a failure it still holds what the caller passed.
        DWORD index = 0;
        const OptionResult added = options.listAdd(url, separator, value.m_dwInteger, index);
        if (added.ok()) {
            value.m_dwInteger = index;
        }
        return result(added);
    }
    case DuvalinkIDE3::ofDynamicRemove:
        return result(options.listRemove(url, separator, value.m_dwInteger));
    case DuvalinkIDE3::ofDynamicSize: {
        DWORD size = 0;
        const OptionResult counted = options.listSize(url, separator, size);
        if (counted.ok()) {
            // The override acts on the counted size before the caller sees it; the list itself is
            // not changed.
            Simulator::instance().takeListSizeOverride(size);
            value.m_dwInteger = size;
        }
        return result(counted);
    }
    default:
        break;
    }
    if ((flags & DuvalinkIDE3::ofDataDescriptor) != 0) {
        const OptionNode *node = options.find(url, separator);
        if (node == nullptr) {
            return Session::fail(DUVALINK_E_ERROR, MSG_UNKNOWN_OPTION + url);
        }
        // The cast selects the interface the caller expects behind m_pResult. No pointer to the
        // new object is kept here, so it is reachable only through the record.
        value.m_pResult = static_cast<DataDescriptor::IDescriptor *>(new OptionDescriptor(*node));
        return S_OK;
    }
    if ((flags & DuvalinkIDE3::ofMenuStructure) != 0) {
        // Only the IDE's own URL has a menu. The structure is built anew for each request and told
        // whether a workspace is open at that moment.
        if (url != MENU_URL) {
            return Session::fail(DUVALINK_E_ERROR, MSG_NO_MENU + url);
        }
        value.m_pResult = static_cast<velm::IMenuStructure *>(new MenuStructure(!instance.m_strWorkspace.empty()));
        return S_OK;
    }
    const bool isRead = (flags & DuvalinkIDE3::ofRead) != 0;
    // Without ofRead the same types write: texts and maps come from m_pszStringIn, numbers from
    // the record's own fields, which a read fills in turn.
    switch (flags & DuvalinkIDE3::ofTypeMask) {
    case DuvalinkIDE3::ofString: {
        if (!isRead) {
            return result(options.setText(url, separator, input));
        }
        std::string text;
        const OptionResult read = options.getText(url, separator, text);
        return read.ok() ? answer(value, text) : result(read);
    }
    case DuvalinkIDE3::ofInteger:
        return isRead ? result(options.getInteger(url, separator, value.m_dwInteger))
                      : result(options.setInteger(url, separator, value.m_dwInteger));
    case DuvalinkIDE3::ofFloat:
        return isRead ? result(options.getFloat(url, separator, value.m_dFloat))
                      : result(options.setFloat(url, separator, value.m_dFloat));
    case DuvalinkIDE3::ofOptionsMap: {
        if (!isRead) {
            return result(options.setMap(url, input, separator, value.m_cValueSeparator, value.m_cOptionSeparator));
        }
        std::string text;
        // A read passes the input text along with the separators, and the finished map goes to the
        // output buffer, with the same rules for cutting as a single text.
        const OptionResult read =
            options.getMap(url, input, separator, value.m_cValueSeparator, value.m_cOptionSeparator, text);
        return read.ok() ? answer(value, text) : result(read);
    }
    default:
        return Session::fail(E_INVALIDARG, MSG_NOT_SUPPORTED);
    }
}

HRESULT IDEFacet::serviceCall(Instance &instance, const std::string &url, const std::string &arguments,
                               SOptionValue &value)
{
    std::vector<std::pair<std::string, std::string>> entries;
    std::string error;
    // The merge service belongs to a document, so its URL is known by its beginning and its end,
    // with the document's name between them. The length test comes first so that the subtraction
    // for the end cannot wrap below zero. The - 1 leaves out the terminators.
    const bool isMerge = url.compare(0, sizeof(DOCUMENT_PREFIX) - 1, DOCUMENT_PREFIX) == 0 &&
                         url.size() > sizeof(SERVICE_MERGE_COVERAGE) - 1 &&
                         url.compare(url.size() - (sizeof(SERVICE_MERGE_COVERAGE) - 1), std::string::npos,
                                     SERVICE_MERGE_COVERAGE) == 0;
    if (!isMerge && url != SERVICE_ECHO) {
        return Session::fail(DUVALINK_E_ERROR, MSG_UNKNOWN_SERVICE + url);
    }
    if (!parseServiceMap(arguments, entries, error)) {
        return Session::fail(E_INVALIDARG, "Bad service arguments: " + error);
    }
    if (isMerge) {
        std::string file;
        // Keys are matched with exact case, other keys are ignored, and the last Path wins when
        // there are several.
        for (const auto &entry : entries) {
            if (entry.first == "Path") {
                file = entry.second;
            }
        }
        // Without a file the call ends the merge; a refused file answers FALSE with the reason as the message.
        const size_t nameStart = sizeof(DOCUMENT_PREFIX) - 1;
        // "/Document/a.elf/MergeCoverageResults" has 36 characters; without the 10 of the prefix
        // and the 21 of the suffix, the 5 of "a.elf" remain.
        const std::string name =
            url.substr(nameStart, url.size() - nameStart - (sizeof(SERVICE_MERGE_COVERAGE) - 1));
        std::string reason;
        if (instance.m_ide->m_documents.mergeCoverage(instance, name, file, reason)) {
            return answer(value, ANSWER_TRUE);
        }
        Simulator::instance().setLastMessage(DUVALINK_S_MSG_FAIL, reason);
        return answer(value, ANSWER_FALSE);
    }
    // Echo sends the pairs back in the form writeServiceMap gives them and not as typed: "a:1"
    // returns as "a: 1".
    return answer(value, writeServiceMap(entries));
}

HRESULT IDEFacet::Service1(DWORD flags, const GUID &service, DWORD input1Size, const void *input1,
                           DWORD input2Size, const void *input2, DWORD output1Size, void *output1,
                           DWORD output2Size, void *output2, DWORD *returnedSize)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkIDE3::Service1",
                         Args()
                             .hex(flags)
                             .raw(guidText(service))
                             .num(input1Size)
                             .ptr(input1)
                             .num(input2Size)
                             .ptr(input2)
                             .num(output1Size)
                             .ptr(output1)
                             .num(output2Size)
                             .ptr(output2)
                             .ptr(returnedSize),
                         true, result)) {
        return result;
    }
    // The full form of Service, with both pairs of buffers. It ends in the same callService, so a
    // service sees the same structure whichever method was used.
    ServiceCall call;
    call.m_dwFlags = flags;
    call.m_dwInput1Size = input1Size;
    call.m_pInput1 = input1;
    call.m_dwInput2Size = input2Size;
    call.m_pInput2 = input2;
    call.m_dwOutput1Size = output1Size;
    call.m_pOutput1 = output1;
    call.m_dwOutput2Size = output2Size;
    call.m_pOutput2 = output2;
    call.m_pReturnedSize = returnedSize;
    return callService(*m_session.attachedInstance(), service, call);
}

}  // namespace duvasim
