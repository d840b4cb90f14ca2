/*
 * Drives the Corvane IDE through its Duvalink interfaces: options, dynamic option lists, service
 * calls, the main window, documents, version and path queries. The typed option getters and
 * setters pack their value into a COptionValue and end in one of the two option methods, which
 * make the IDE call and turn a result other than S_OK into an exception. Window requests share
 * application in the same way, and information queries share queryInfo. While recording is on, a
 * method writes its own line before the request, and where it then goes through other recording
 * methods it usually holds a CLogger::Pause, so that one call leaves one line.
 */
#include "controllers/cidecontroller.h"

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "core/clogger.h"
#include "core/connectionmgr.h"
#include "core/cpath.h"
#include "core/ctextcrossing.h"
#include "duvalink.h"
#include "platform/platform.h"

namespace velm {

const std::string OPT_VAL_TRUE = "TRUE";
const std::string OPT_VAL_FALSE = "FALSE";
const std::string POSTFIX_ENABLE_COVERAGE = "EnableCoverage";
const std::string POSTFIX_ENABLE_PROFILER = "EnableProfiler";

const std::string CIDEController::OPT_DEST_IDE = "IDE";
const std::string CIDEController::OPT_DEST_DOCUMENT = "Document";
const std::string CIDEController::OPT_DEST_HIL = "HIL";
const std::string CIDEController::OPT_DEST_KADRO = "KADRO";
const std::string CIDEController::OPT_DEST_PLUGIN = "Plugin";

namespace {

const char OBJECT_NAME[] = "ideCtrl";
// The recorded line that makes the object assigns what the factory gives;
// a Java recording declares the variable as the class.
const char CLASS_NAME[] = "CIDEController";
const char FACTORY_NAME[] = "vcFactory";
const char FACTORY_METHOD[] = "getIdeCtrl";
const char DTOR_COMMENT[] = "Dtor: ~CIDEController";
const char OPT_VAL_VARIABLE[] = "optVal";
const char OPT_VAL_CLASS[] = "COptionValue";
// Stands for a null pointer in the parameters of an exception, which keeps it apart from an empty
// text.
const char NULL_TEXT[] = "NULL";

// The value types are numbers, not independent bits: OPT_FLOAT (3) equals OPT_STRING |
// OPT_INTEGER. The methods that take flags from the caller OR the type in, so the caller must
// leave these bits clear; flags of 2 passed to the string setter would become 2 | 1 = 3, a float
// request.
const DWORD OPT_STRING = 1;
const DWORD OPT_INTEGER = 2;
const DWORD OPT_FLOAT = 3;
// Marks the name argument as a full option URL. It is ORed with the type, so a string read by URL
// is 0x80000000 | 0xF0 | 1 = 0x800000F1.
const DWORD OPT_URL = 0xF0;
const DWORD OPT_READ = 0x80000000;
// This is OPT_READ | OPT_WRITE_MAP, so the read and the write of an options map differ in the read
// bit alone.
const DWORD OPT_READ_MAP = 0x800000FE;
const DWORD OPT_WRITE_MAP = 0xFE;
const DWORD OPT_COMMIT = 0x40000000;
// The list requests are numbers in one field: OPT_DYNAMIC_SIZE (0x3000000) is OPT_DYNAMIC_ADD and
// OPT_DYNAMIC_REMOVE together. Two of them must never be combined, since add | remove would ask
// for the size.
const DWORD OPT_DYNAMIC_ADD = 0x1000000;
const DWORD OPT_DYNAMIC_REMOVE = 0x2000000;
const DWORD OPT_DYNAMIC_SIZE = 0x3000000;
const DWORD OPT_SERVICE = 0x4000000;
const DWORD OPT_DATA_DESCRIPTOR = 0x20000000;
const DWORD OPT_MENU_STRUCTURE = 0x400000;
const DWORD COMMIT_BUFFER_SIZE = 1024;
// The room for an option's text in getOptionStr and optionExists. The two treat the result
// DUVALINK_S_SIZE differently: option, behind getOptionStr, throws on it, while optionExists
// counts it as found.
const DWORD URL_READ_BUFFER_SIZE = 4096;

// Handed to GetInfo as the size of the block it may fill, so SIDEInfo must be at least this many
// bytes long.
const DWORD INFO_SIZE = 544;
// Each item flag has two uses: set in the request it asks for an item, and read from the returned
// block it tells whether the item was filled in. S_OK alone does not prove that, which is why
// several queries test the flag again afterwards.
const DWORD INFO_VERSION = 0x1;
const DWORD INFO_MAIN_WINDOW = 0x2;
const DWORD INFO_NUM_CLIENTS = 0x4;
const DWORD INFO_CAPABILITIES = 0x8;
const DWORD INFO_PATH_MASK = 0x30;
const DWORD INFO_PATH_EXE_DIR = 0x10;
const DWORD INFO_PATH_WORKSPACE_FILE = 0x20;
const DWORD INFO_PATH_WORKSPACE_DIR = 0x30;
const DWORD INFO_COMPATIBILITY = 0x100;
// The version this library gives as its own, 9.12.288, when it asks the IDE about compatibility.
const BYTE CALLER_MAJOR = 9;
const BYTE CALLER_MINOR = 12;
const WORD CALLER_BUILD = 288;

const DWORD RUN_SNAPSHOT = 15;
// The lowest IDE version, 9.10.98, that the scope-and-name forms of addDynamicOption and
// removeDynamicOption ask for. The URL forms make no such check.
const DWORD MIN_VERSION_MAJOR = 9;
const DWORD MIN_VERSION_MINOR = 10;
const DWORD MIN_VERSION_BUILD = 98;

const char MSG_BAD_BUFFER_SIZE[] = "Buffer size must be at least 1!";
const char MSG_NEGATIVE_LIST_SIZE[] =
    "Corvane reported a list size that is negative or too large for an int!";
const char MSG_QUOTES[] = "Quotes are allowed only inside quoted strings (must be escaped as '\\\"')!";
const char MSG_ESCAPE[] = "Illegal escape sequence encountered in input string!";
const char MSG_NO_END_QUOTE[] = "Invalid quoted value in input string - ending quote is missing!";
const char MSG_KEY_EXPECTED[] = "Illegal token encountered, string for mapping key expected!";
const char MSG_COLON_EXPECTED[] = "Illegal token encountered, ':' expected!";
const char MSG_VALUE_EXPECTED[] = "Illegal token encountered, string for mapping value expected!";
const char MSG_COMMA_EXPECTED[] = "Illegal token encountered, ',' expected!";
const char MSG_HOOK_MODE[] = "Not yet implemented - call method isMsgBoxHookOn() instead!";
const char MSG_NO_CAPABILITIES[] =
    "F. velm::CIDEController::getCorvaneCapabilities did not return version info.";
const char MSG_NO_VERSION[] = "F. getCorvaneVersion() did not return version info.";
const char MSG_NO_COMPATIBILITY[] =
    "F. velm::CIDEController::isAPICompatible did not return compatibility info.";
const char MSG_NO_PATH[] = "F. getPath() failed. Please make sure the workspace is opened!";
const char MSG_NO_WORKSPACE_DIR[] = "F. getPath() is not implemented for this version of Corvane!";
// The workspace folder is asked as this call asks, for its own use and for
// the analyzers' exports, and fails as it does.
const char METHOD_CD_TO_WORKSPACE_DIR[] = "velm::CIDEController::cdToCorvaneWorkspaceDir";
const char MSG_INVALID_PATH_TYPE[] = "Invalid path type!";
const char MSG_NO_DEFAULT_DOWNLOAD_FILE[] =
    "Can not get default download file, because there is no download file with symbols.";
const char MSG_BAD_DEFAULT_DOWNLOAD_FILE[] = "Invalid index of the default download file!";
const char MSG_TEXT_AFTER_INDEX[] = "text after the number";

const char URL_DEFAULT_DOWNLOAD_FILE[] = "/IDE/Debug.DownloadFiles.DefaultFile";
const char URL_DOWNLOAD_FILE_START[] = "/IDE/Debug.DownloadFiles.File[";
const char URL_DOWNLOAD_FILE_END[] = "].Path";

// The position in this table is the bit number in setInterruptsDisable: bit 0 is the step option,
// bit 4 the run option. Reordering the entries changes the meaning of masks that callers hold; a
// new entry belongs at the end.
const char *const INTERRUPT_OPTIONS[] = {
    "/IDE/Debug.Debugging.DisableIRQ_Step",
    "/IDE/Debug.Debugging.DisableIRQ_StepOver",
    "/IDE/Debug.Debugging.DisableIRQ_RunUntilReturn",
    "/IDE/Debug.Debugging.DisableIRQ_RunUntil",
    "/IDE/Debug.Debugging.DisableIRQ_Run",
};

// The path kinds are numbers in one field, not bits: an answer of 0x10 (the
// executable folder) to a question for 0x30 (the workspace folder) shares a
// bit with it, yet names another folder. So getPath and
// cdToCorvaneWorkspaceDir take a path only when its kind is the one asked
// for, stricter than a shared bit.
bool isPathOfKind(const SIDEInfo &info, DWORD kind)
{
    return (info.m_dwFlags & INFO_PATH_MASK) == kind;
}

// The text the IDE left in a fixed buffer, read no further than its end.
std::string bufferText(const char *buffer, size_t size)
{
    // Methods that return outputText as their answer allocate the output buffer first, so that
    // this replacement text does not reach their callers as an option's value.
    if (buffer == nullptr) {
        return NULL_TEXT;
    }
    // A buffer filled to its last byte has no terminator; then the whole size is taken instead of
    // reading on into the memory behind it.
    const void *end = std::memchr(buffer, '\0', size);
    return std::string(buffer, end != nullptr ? static_cast<const char *>(end) - buffer : size);
}

// Reads the holder's output buffer within its own size. It serves successful answers as well as
// the parameters of exceptions.
std::string outputText(COptionValue &value)
{
    const SOptionValue &record = value.getOptionValue();
    return bufferText(record.m_pszStringOut, record.m_dwStringOutSize);
}

// Writes a separator as its code, so that an unset or unprintable one stays readable: ',' gives
// "44" and an unset one "0". Going through signed char makes the result the same where plain char
// is unsigned; byte 0xFF gives "-1" either way.
std::string signedChar(char c)
{
    return std::to_string(static_cast<int>(static_cast<signed char>(c)));
}

// The whole part of a float in decimal; a value that no 64-bit integer holds
// (infinite, not a number, too large) is written as the float itself.
std::string wholeNumber(double value)
{
    // Both bounds are powers of two that a double holds exactly. The upper one is excluded because
    // 2^63 itself does not fit, and casting a value out of range would be undefined behaviour. The
    // cast drops the fraction: 2.75 gives "2" and -2.75 gives "-2".
    if (std::isfinite(value) && value > -9223372036854775808.0 && value < 9223372036854775808.0) {
        return std::to_string(static_cast<int64_t>(value));
    }
    return CUtil::d2a(value);
}

// Adds the three separators to the parameters of a failed request, under the same keys in each
// method that reports an option record.
void putSeparators(StrStrMap &params, const SOptionValue &record)
{
    params["optOptSeparator"] = signedChar(record.m_cOptionSeparator);
    params["optPathSeparator"] = signedChar(record.m_cPathSeparator);
    params["optValSeparator"] = signedChar(record.m_cValueSeparator);
}

std::string inputText(const SOptionValue &record)
{
    return record.m_pszStringIn != nullptr ? std::string(record.m_pszStringIn) : std::string(NULL_TEXT);
}

// Must run before the size is cast to DWORD: -1 would turn into 4294967295 and be requested as a
// buffer of that size. The argument's name goes into the exception, since callers name the
// parameter differently.
void checkBufferSize(int size, const char *argument)
{
    if (size < 1) {
        throw VELM_EXC(IllegalArgumentException, MSG_BAD_BUFFER_SIZE).addData(argument, size);
    }
}

// Quoted and escaped as the answer parser reads it, when plain text would
// read differently: separators, quotes, backslashes, control characters or
// blanks at either end. Plain texts stay as they are.
std::string serviceMapText(const std::string &text)
{
    bool needsQuotes = false;
    // front() and back() need at least one character. An empty text stays unquoted; as a value it
    // still comes back empty, because parseServiceCallMap takes a colon followed directly by a
    // comma or the end as an empty value.
    if (!text.empty()) {
        const std::string blanks = " \t\r\n";
        needsQuotes = blanks.find(text.front()) != std::string::npos ||
                      blanks.find(text.back()) != std::string::npos ||
                      text.find_first_of(",:\"\\\n\r\t") != std::string::npos;
    }
    if (!needsQuotes) {
        return text;
    }
    // The escapes written here are a subset of those getNextToken undoes; a new one has to be
    // added in both places. The text a"b becomes "a\"b", and a line break becomes a backslash and
    // the letter n. A single quote needs no escape, since it has no special meaning to the parser
    // outside an escape.
    std::string result = "\"";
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

}  // namespace

// The object's name is set before the first line is written, because that line and the later ones
// of this object refer to it. The recorded line assigns the object from the factory call instead
// of showing a constructor.
CIDEController::CIDEController(ConnectionMgrSPtr connectionMgr) : WrapperBase(std::move(connectionMgr))
{
    const CLogger::Call recorded(sharedLogger());
    m_strObjectName = OBJECT_NAME;
    if (isLogging()) {
        getLogger()->logAssign(m_strObjectName, CLASS_NAME, FACTORY_NAME, FACTORY_METHOD, "");
    }
}

CIDEController::~CIDEController()
{
    if (isLogging()) {
        getLogger()->logc(DTOR_COMMENT);
    }
}

// Writes the lines that rebuild a COptionValue in a replay: its construction, then its buffer size
// and separators where they matter. Both option methods call it just before their own line, which
// names the variable created here.
void CIDEController::recordOptionValue(const CLogger::Call &call, DWORD flags, const COptionValue &value)
{
    CLogger *logger = call.logger();
    // The holder's lines write whether or not recording is on; the call's line does not.
    if (logger == nullptr || !logger->isLoggingOn()) {
        return;
    }
    const SOptionValue &record = value.getOptionValue();
    // A read request takes nothing from the holder, so its constructor is recorded without an
    // argument, whatever the record contains.
    const bool isRead = (flags & DuvalinkIDE3::ofRead) != 0;
    std::string arguments;
    if (!isRead) {
        // The type number decides which field of the record counts as the input. Requests that
        // carry no type, such as a service call, land in the default branch, where the input text
        // is quoted; without a text the argument stays empty.
        switch (flags & DuvalinkIDE3::ofTypeMask) {
        case DuvalinkIDE3::ofInteger:
            arguments = std::to_string(record.m_dwInteger);
            break;
        case DuvalinkIDE3::ofFloat: {
            std::ostringstream text;
            // Seventeen significant digits are enough to read back exactly the same double.
            text << std::setprecision(17) << record.m_dFloat;
            arguments = text.str();
            // A literal of the float form, not the integer one.
            if (arguments.find_first_of(".en") == std::string::npos) {
                arguments += ".0";
            }
            break;
        }
        default:
            if (record.m_pszStringIn != nullptr) {
                arguments = logger->quoted(record.m_pszStringIn);
            }
            break;
        }
    }
    logger->logNew(OPT_VAL_VARIABLE, OPT_VAL_CLASS, arguments);
    // A buffer of the holder's initial size is not mentioned in the recording. Another size, such
    // as the one given to serviceCall, gets a line of its own.
    if (record.m_pszStringOut != nullptr && record.m_dwStringOutSize != COptionValue::INITIAL_BUFFER_SIZE) {
        logger->logf(OPT_VAL_VARIABLE, "allocOutputBuffer", "D", record.m_dwStringOutSize);
    }
    // The separators are recorded together as soon as one of them is set, in the order path,
    // value, option.
    if (record.m_cPathSeparator != 0 || record.m_cValueSeparator != 0 || record.m_cOptionSeparator != 0) {
        logger->logf(OPT_VAL_VARIABLE, "setSeparators", "iii", record.m_cPathSeparator, record.m_cValueSeparator,
                     record.m_cOptionSeparator);
    }
}

// The request by scope and option name that the flag-taking getters, setters and list methods go
// through. The caller supplies the complete flags, including type and read bit, and the IDE writes
// its answer into the record inside value, so value must outlive the call and is read afterwards.
bool CIDEController::option(DWORD flags, const std::string &path, const std::string &name, COptionValue &value)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        // The holder's lines have to come first, because the line after them uses the variable
        // they define.
        recordOptionValue(recorded, flags, value);
        getLogger()->logf(m_strObjectName, "option", "Dssv", flags, path, name, OPT_VAL_VARIABLE);
    }
    SOptionValue &record = value.getOptionValue();
    HRESULT result =
        _getDuvalinkIDE3()->Option(flags, VELM_C_STRING(path, "path"), VELM_C_STRING(name, "name"), &record);
    // Only S_OK counts as success. A warning such as DUVALINK_S_SIZE goes on to the exception,
    // although optionExists accepts it.
    if (result == S_OK) {
        return true;
    }
    // The exception carries the request and what the IDE left in the record, including the output
    // buffer, which may hold a text about the failure.
    StrStrMap params;
    params["flags"] = CUtil::ul2hex(flags);
    params["m_pszStringOut"] = outputText(value);
    putSeparators(params, record);
    params["optValFloat"] = wholeNumber(record.m_dFloat);
    params["optValInt"] = std::to_string(record.m_dwInteger);
    params["optValStr"] = inputText(record);
    params["option"] = name;
    params["scope"] = path;
    // Nothing is returned after this line: the method relies on throwException never coming back.
    // The same holds for the other methods that end in it.
    throwException(result, "", &params, __FILE__, __LINE__, "velm::CIDEController::option");
}

// The request by URL. OPT_URL is added here, so callers pass type and action alone; the scope is
// empty and the URL takes the place of the name.
bool CIDEController::option(DWORD flags, const std::string &url, COptionValue &value)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        recordOptionValue(recorded, flags, value);
        getLogger()->logf(m_strObjectName, "option", "Dsv", flags, url, OPT_VAL_VARIABLE);
    }
    SOptionValue &record = value.getOptionValue();
    HRESULT result = _getDuvalinkIDE3()->Option(flags | OPT_URL, "", VELM_C_STRING(url, "url"), &record);
    if (result == S_OK) {
        return true;
    }
    StrStrMap params;
    // These are the caller's flags, without the OPT_URL that was sent: a failed string read
    // reports 0x80000001, while the IDE received 0x800000F1.
    params["flags"] = CUtil::ul2hex(flags);
    params["m_pszStringOut"] = outputText(value);
    putSeparators(params, record);
    params["optValFloat"] = wholeNumber(record.m_dFloat);
    params["optValInt"] = std::to_string(record.m_dwInteger);
    params["optValStr"] = inputText(record);
    params["option"] = url;
    throwException(result, "", &params, __FILE__, __LINE__, "velm::CIDEController::option");
}

// Reads an option as text into a buffer of URL_READ_BUFFER_SIZE bytes. A failed read throws; an
// empty result means that the option's text is empty.
std::string CIDEController::getOptionStr(const std::string &url)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "getOptionStr", url);
    }
    // The pause starts after this method's own line and lasts until the return. option writes
    // lines too, and without the pause a replay would make the request twice. The other getters
    // and setters keep the same order.
    CLogger::Pause pause(getLogger());
    COptionValue value;
    value.allocOutputBuffer(URL_READ_BUFFER_SIZE);
    option(OPT_READ | OPT_STRING, url, value);
    return outputText(value);
}

std::string CIDEController::getOptionStr(DWORD flags, const std::string &path, const std::string &name)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "getOptionStr", "Dss", flags, path, name);
    }
    CLogger::Pause pause(getLogger());
    COptionValue value;
    value.allocOutputBuffer(URL_READ_BUFFER_SIZE);
    // The read bit and the type are added to the caller's flags, which therefore serve for the
    // remaining bits.
    option(flags | OPT_READ | OPT_STRING, path, name, value);
    return outputText(value);
}

int64_t CIDEController::getOptionInt(const std::string &url)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "getOptionInt", url);
    }
    CLogger::Pause pause(getLogger());
    COptionValue value;
    value.allocOutputBuffer(URL_READ_BUFFER_SIZE);
    option(OPT_READ | OPT_INTEGER, url, value);
    // The record's field is an unsigned 32-bit number, so the result lies between 0 and
    // 4294967295. An option that holds -1 in 32 bits arrives as 4294967295.
    return static_cast<int64_t>(value.getOptionValue().m_dwInteger);
}

int64_t CIDEController::getOptionInt(DWORD flags, const std::string &path, const std::string &name)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "getOptionInt", "Dss", flags, path, name);
    }
    CLogger::Pause pause(getLogger());
    COptionValue value;
    option(flags | OPT_READ | OPT_INTEGER, path, name, value);
    return static_cast<int64_t>(value.getOptionValue().m_dwInteger);
}

double CIDEController::getOptionFloat(const std::string &url)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "getOptionFloat", url);
    }
    CLogger::Pause pause(getLogger());
    COptionValue value;
    value.allocOutputBuffer(URL_READ_BUFFER_SIZE);
    option(OPT_READ | OPT_FLOAT, url, value);
    return value.getOptionValue().m_dFloat;
}

double CIDEController::getOptionFloat(DWORD flags, const std::string &path, const std::string &name)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "getOptionFloat", "Dss", flags, path, name);
    }
    CLogger::Pause pause(getLogger());
    COptionValue value;
    option(flags | OPT_READ | OPT_FLOAT, path, name, value);
    return value.getOptionValue().m_dFloat;
}

// Sends the value as text. The overloads for const char *, int64_t and bool come through here as
// well, so a recording shows them as a string assignment.
void CIDEController::setOption(const std::string &url, const std::string &value)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "setOption", "ss", url, value);
    }
    CLogger::Pause pause(getLogger());
    COptionValue holder(value);
    option(OPT_STRING, url, holder);
}

// Without this overload a string literal would pick the bool one, because the conversion from
// pointer to bool ranks above the one to std::string, and the option would be set to "1". A null
// pointer is written as an empty text.
void CIDEController::setOption(const std::string &url, const char *value)
{
    setOption(url, std::string(value != nullptr ? value : ""));
}

// Goes as decimal text because the record's integer field has 32 bits: 4294967296 would become 0
// there, but arrives whole as "4294967296".
void CIDEController::setOption(const std::string &url, int64_t const value)
{
    setOption(url, std::to_string(value));
}

void CIDEController::setOption(const std::string &url, bool value)
{
    setOption(url, std::string(value ? "1" : "0"));
}

// Sends a typed integer, unlike the int64_t and bool overloads, which send text.
void CIDEController::setOption(const std::string &url, DWORD value)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "setOption", "sD", url, value);
    }
    CLogger::Pause pause(getLogger());
    COptionValue holder(value);
    option(OPT_INTEGER, url, holder);
}

void CIDEController::setOption(const std::string &url, double value)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "setOption", "sd", url, value);
    }
    CLogger::Pause pause(getLogger());
    COptionValue holder(value);
    option(OPT_FLOAT, url, holder);
}

void CIDEController::setOption(DWORD flags, const std::string &path, const std::string &name,
                               const std::string &value)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "setOption", "Dsss", flags, path, name, value);
    }
    CLogger::Pause pause(getLogger());
    COptionValue holder(value);
    option(flags | OPT_STRING, path, name, holder);
}

void CIDEController::setOption(DWORD flags, const std::string &path, const std::string &name, DWORD value)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "setOption", "DssD", flags, path, name, value);
    }
    CLogger::Pause pause(getLogger());
    COptionValue holder(value);
    option(flags | OPT_INTEGER, path, name, holder);
}

void CIDEController::setOption(DWORD flags, const std::string &path, const std::string &name, double value)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "setOption", "Dssd", flags, path, name, value);
    }
    CLogger::Pause pause(getLogger());
    COptionValue holder(value);
    option(flags | OPT_FLOAT, path, name, holder);
}

// This and the next three methods name the argument type, so the overload is settled by the method
// called and not by a conversion at the call. A plain int, for instance, converts equally well to
// several of the setOption overloads and would be ambiguous.
void CIDEController::setOption_str(const std::string &url, const std::string &value)
{
    setOption(url, value);
}

void CIDEController::setOption_u32(const std::string &url, DWORD value)
{
    setOption(url, value);
}

void CIDEController::setOption_i64(const std::string &url, int64_t value)
{
    setOption(url, value);
}

void CIDEController::setOption_f64(const std::string &url, double value)
{
    setOption(url, value);
}

// Tries to read the option and reports the outcome as a bool instead of throwing. It calls the
// interface directly, because option would turn the expected failure into an exception; with no
// nested recording method involved, no pause is needed.
bool CIDEController::optionExists(const std::string &url)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "optionExists", "s", url);
    }
    COptionValue value;
    value.allocOutputBuffer(URL_READ_BUFFER_SIZE);
    const HRESULT result = _getDuvalinkIDE3()->Option(OPT_READ | OPT_URL | OPT_STRING, "",
                                                      VELM_C_STRING(url, "url"), &value.getOptionValue());
    // An option whose text the buffer does not hold exists all the same.
    return result == S_OK || result == DUVALINK_S_SIZE;
}

// Unlike the setters it holds no Pause, so that the line written by option, which does carry the
// URL, reaches the recording.
void CIDEController::commitOptions(const std::string &url)
{
    // Its line carries no URL: the line of the request commits in a replay.
    const CLogger::Call recorded(sharedLogger(), CLogger::Call::NESTED_RECORDED);
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "commitOptions");
    }
    COptionValue value;
    option(OPT_COMMIT, url, value);
}

// Commits by destination flags instead of by URL, so scope and name are null and the record is
// built by hand on the stack. The flags are combined with OPT_COMMIT and otherwise passed on as
// given.
void CIDEController::commitOptions(DWORD destFlags)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "commitOptions");
    }
    SOptionValue record;
    std::memset(&record, 0, sizeof(record));
    record.m_dwSize = sizeof(SOptionValue);
    char buffer[COMMIT_BUFFER_SIZE];
    // Makes the buffer an empty text from the start, so that the exception below does not quote
    // stray stack bytes when the IDE writes nothing.
    buffer[0] = '\0';
    record.m_pszStringOut = buffer;
    record.m_dwStringOutSize = COMMIT_BUFFER_SIZE;
    HRESULT result = _getDuvalinkIDE3()->Option(destFlags | OPT_COMMIT, nullptr, nullptr, &record);
    if (result != S_OK) {
        StrStrMap params;
        params["destFlags"] = std::to_string(destFlags);
        params["outStr"] = bufferText(buffer, sizeof(buffer));
        throwException(result, "", &params, __FILE__, __LINE__, "velm::CIDEController::commitOptions");
    }
}

// Sends the options text as the input of one request and returns the IDE's answer from the output
// buffer. bufferSize must be at least 1 and limits the answer; it is checked before anything is
// allocated or sent.
std::string CIDEController::getOptionsMap(const std::string &dest, const std::string &options, int bufferSize)
{
    checkBufferSize(bufferSize, "bufferSize");
    COptionValue value(options);
    value.allocOutputBuffer(static_cast<DWORD>(bufferSize));
    SOptionValue &record = value.getOptionValue();
    HRESULT result = _getDuvalinkIDE3()->Option(OPT_READ_MAP, "", VELM_C_STRING(dest, "dest"), &record);
    if (result == S_OK) {
        return outputText(value);
    }
    StrStrMap params;
    params["dest"] = dest;
    params["m_pszStringOut"] = outputText(value);
    putSeparators(params, record);
    params["optValFloat"] = CUtil::d2a(record.m_dFloat);
    params["optValInt"] = std::to_string(record.m_dwInteger);
    params["optValStr"] = inputText(record);
    params["options"] = options;
    throwException(result, "", &params, __FILE__, __LINE__, "velm::CIDEController::getOptionsMap");
}

void CIDEController::setOptionsMap(const std::string &dest, const std::string &assignmentsMap)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "setOptionsMap", "ss", dest, assignmentsMap);
    }
    COptionValue value(assignmentsMap);
    SOptionValue &record = value.getOptionValue();
    // The destination travels in the name argument and the assignments as the record's input text.
    // The map flag is sent as it stands, without a type or OPT_URL.
    HRESULT result = _getDuvalinkIDE3()->Option(OPT_WRITE_MAP, "", VELM_C_STRING(dest, "dest"), &record);
    if (result == S_OK) {
        return;
    }
    StrStrMap params;
    params["assignmentsMap"] = assignmentsMap;
    params["dest"] = dest;
    params["m_pszStringOut"] = outputText(value);
    putSeparators(params, record);
    params["optValFloat"] = wholeNumber(record.m_dFloat);
    params["optValInt"] = std::to_string(record.m_dwInteger);
    params["optValStr"] = inputText(record);
    throwException(result, "", &params, __FILE__, __LINE__, "velm::CIDEController::setOptionsMap");
}

// Returns the object pointer the IDE left in the record. It does not depend on the holder, which
// ends with this method; the caller gives the object back through the matching release overload.
DataDescriptor::IDescriptor *CIDEController::getOptionDataDescriptor(const std::string &url)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "getOptionDataDescriptor", url);
    }
    CLogger::Pause pause(getLogger());
    COptionValue value;
    option(OPT_DATA_DESCRIPTOR, url, value);
    // The cast is unchecked. OPT_DATA_DESCRIPTOR is what makes the result a descriptor, as
    // OPT_MENU_STRUCTURE does for getMenuStructure, so flag and type must be changed together.
    return static_cast<DataDescriptor::IDescriptor *>(value.getOptionValue().m_pResult);
}

IMenuStructure *CIDEController::getMenuStructure(const std::string &url)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "getMenuStructure", url);
    }
    CLogger::Pause pause(getLogger());
    COptionValue value;
    option(OPT_MENU_STRUCTURE, url, value);
    return static_cast<IMenuStructure *>(value.getOptionValue().m_pResult);
}

// Accepts null, so a caller can release without testing. After the call the pointer must not be
// used again through this reference.
void CIDEController::release(DataDescriptor::IDescriptor *descriptor)
{
    if (descriptor != nullptr) {
        descriptor->Release();
    }
}

void CIDEController::release(IMenuStructure *menuStructure)
{
    if (menuStructure != nullptr) {
        menuStructure->Release();
    }
}

std::string CIDEController::serviceCall(const std::string &serviceName, const std::string &params,
                                        int outBufferSize)
{
    // The line of the request makes the service call in a replay.
    const CLogger::Call recorded(sharedLogger(), CLogger::Call::NESTED_RECORDED);
    // The size is checked before the line is written, so a call refused here leaves no serviceCall
    // line in the recording.
    checkBufferSize(outBufferSize, "outBufferSize");
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "serviceCall", "ss", serviceName, params);
    }
    COptionValue value(params);
    value.allocOutputBuffer(static_cast<DWORD>(outBufferSize));
    // No pause is held: option writes the line that repeats the call, with the parameters recorded
    // in the holder before it.
    option(OPT_SERVICE, serviceName, value);
    return outputText(value);
}

// Joins the map into one text, makes the call and splits the answer into result, which loses its
// former content. The raw answer is returned as well. When the answer cannot be parsed the
// exception leaves the method after the service has already run, so repeating the call runs it
// again.
std::string CIDEController::serviceCall(const std::string &serviceName, const StrStrMap &params,
                                        StrStrMap &result, int outBufferSize)
{
    // The line of the request makes the service call in a replay.
    const CLogger::Call recorded(sharedLogger(), CLogger::Call::NESTED_RECORDED);
    checkBufferSize(outBufferSize, "outBufferSize");
    // Entries are joined as "key: value" with ", " between them. A value of a,b is sent as "a,b"
    // in quotes, so its comma does not split the entry. The text is complete before result is
    // cleared, so one map may serve as both params and result.
    std::string arguments;
    for (const auto &entry : params) {
        if (!arguments.empty()) {
            arguments += ", ";
        }
        arguments += serviceMapText(entry.first) + ": " + serviceMapText(entry.second);
    }
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "serviceCall", "ss", serviceName, arguments);
    }
    COptionValue value(arguments);
    value.allocOutputBuffer(static_cast<DWORD>(outBufferSize));
    option(OPT_SERVICE, serviceName, value);
    const std::string answer = outputText(value);
    parseServiceCallMap(answer, result);
    return answer;
}

// Splits "key: value, key: value" with one token of lookahead. The token types are 0 for a string,
// 1 for a colon, 2 for a comma and 3 for the end. A repeated key keeps its last value, a comma at
// the very end is accepted, and an empty text gives an empty map. If the text turns out malformed,
// the pairs read so far remain in result.
void CIDEController::parseServiceCallMap(const std::string &text, StrStrMap &result)
{
    result.clear();
    uint32_t position = 0;
    std::string key;
    std::string value;
    // Throws with the whole text, the token type and the position reached, which is just behind
    // the offending token. The loop depends on it not returning.
    auto fail = [&](const char *message, int tokenType) {
        throw IllegalArgumentException(message, __FILE__, __LINE__, "velm::CIDEController::parseServiceCallMap")
            .addData("inputString", text)
            .addData("tokenType", tokenType)
            .addData("position", static_cast<DWORD>(position));
    };
    int type = getNextToken(text, position, key);
    while (type != 3) {
        if (type != 0) {
            fail(MSG_KEY_EXPECTED, type);
        }
        type = getNextToken(text, position, value);
        if (type != 1) {
            fail(MSG_COLON_EXPECTED, type);
        }
        type = getNextToken(text, position, value);
        if (type == 1) {
            fail(MSG_VALUE_EXPECTED, type);
        }
        // A comma or the end in place of a value means an empty one. That token already is the
        // separator, so the next one is fetched only after a real string. In "a:,b:1" the comma
        // gives a the value "" and the loop goes on with b. A quoted "" is a string of type 0 with
        // an empty text and takes the ordinary way.
        const bool isString = type == 0;
        result[key] = isString ? value : std::string();
        if (isString) {
            type = getNextToken(text, position, key);
        }
        if (type == 3) {
            break;
        }
        if (type != 2) {
            fail(MSG_COMMA_EXPECTED, type);
        }
        type = getNextToken(text, position, key);
    }
}

// Reads one token from position and moves position behind it. token receives the text of a string
// and is left empty for a colon, a comma or the end. For "a: 1" successive calls give 0 with "a",
// 1, 0 with "1", then 3.
int CIDEController::getNextToken(const std::string &input, uint32_t &position, std::string &token)
{
    const char *const method = "velm::CIDEController::getNextToken";
    token.clear();
    bool isQuoted = false;
    bool isEscape = false;
    while (position < input.size()) {
        const char c = input[position];
        if (!isQuoted) {
            if (c == '"') {
                if (!CUtil::trim(token).empty()) {
                    throw IllegalArgumentException(MSG_QUOTES, __FILE__, __LINE__, method)
                        .addData("input", input)
                        .addData("invalidChar", std::string(1, c))
                        .addData("atPosition", static_cast<DWORD>(position));
                }
                // Blanks before the opening quote are not part of the string.
                token.clear();
                isQuoted = true;
            } else if (c == ':' || c == ',') {
                token = CUtil::trim(token);
                // A separator ends a plain text but is not consumed with it: position stays on it,
                // and the next call returns it as a token of its own. Only when no text precedes
                // it is the separator itself the token.
                if (!token.empty()) {
                    return 0;
                }
                ++position;
                return c == ':' ? 1 : 2;
            } else {
                token += c;
            }
        } else if (isEscape) {
            // Only the characters listed may follow a backslash; another one is refused and not
            // passed through. Escapes count inside quotes alone, while a backslash in plain text
            // is an ordinary character.
            switch (c) {
            case '"':
            case '\'':
            case '\\':
                token += c;
                break;
            case 'n':
                token += '\n';
                break;
            case 'r':
                token += '\r';
                break;
            case 't':
                token += '\t';
                break;
            default:
                throw IllegalArgumentException(MSG_ESCAPE, __FILE__, __LINE__, method)
                    .addData("input", input)
                    .addData("invalidChar", std::string(1, c))
                    .addData("atPosition", static_cast<DWORD>(position));
            }
            isEscape = false;
        } else if (c == '\\') {
            isEscape = true;
        } else if (c == '"') {
            // Steps over the closing quote before returning. The quoted text is not trimmed, so
            // blanks inside the quotes are kept, and an empty pair of quotes is still a string.
            ++position;
            return 0;
        } else {
            token += c;
        }
        ++position;
        // The closing quote returns above, so reaching the end here with isQuoted set means it
        // never came. This also covers a text that ends right after the opening quote or after a
        // backslash.
        if (position >= input.size() && isQuoted) {
            throw IllegalArgumentException(MSG_NO_END_QUOTE, __FILE__, __LINE__, method).addData("string", input);
        }
    }
    // Plain text may run to the end of the input. If only blanks are left, or nothing at all, the
    // end is reported instead of an empty string.
    token = CUtil::trim(token);
    return token.empty() ? 3 : 0;
}

int CIDEController::getDynamicOptionSize(const std::string &url)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "getDynamicOptionSize", url);
    }
    CLogger::Pause pause(getLogger());
    COptionValue value;
    option(OPT_DYNAMIC_SIZE, url, value);
    const DWORD size = value.getOptionValue().m_dwInteger;
    // An int that reads negative would make callers loop four billion times.
    if (size > static_cast<DWORD>(std::numeric_limits<int>::max())) {
        throw VELM_EXC(IOException, MSG_NEGATIVE_LIST_SIZE).addData("option", url).addData("size", size);
    }
    return static_cast<int>(size);
}

int CIDEController::getDynamicOptionSize(DWORD flags, const std::string &path, const std::string &name)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "getDynamicOptionSize", "Dss", flags, path, name);
    }
    CLogger::Pause pause(getLogger());
    COptionValue value;
    option(flags | OPT_DYNAMIC_SIZE, path, name, value);
    const DWORD size = value.getOptionValue().m_dwInteger;
    if (size > static_cast<DWORD>(std::numeric_limits<int>::max())) {
        throw VELM_EXC(IOException, MSG_NEGATIVE_LIST_SIZE)
            .addData("scope", path)
            .addData("option", name)
            .addData("size", size);
    }
    return static_cast<int>(size);
}

// The record's integer field works in both directions: it takes the index to the IDE and brings
// back the index that is returned. A negative index goes out as its unsigned 32-bit pattern, -1 as
// 0xFFFFFFFF.
int CIDEController::addDynamicOption(const std::string &url, int index)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "addDynamicOption", "si", url, index);
    }
    CLogger::Pause pause(getLogger());
    COptionValue value(static_cast<DWORD>(index));
    option(OPT_DYNAMIC_ADD, url, value);
    return static_cast<int>(value.getOptionValue().m_dwInteger);
}

int CIDEController::addDynamicOption(DWORD flags, const std::string &path, const std::string &name, int index)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "addDynamicOption", "Dssi", flags, path, name, index);
    }
    CLogger::Pause pause(getLogger());
    // Comes before the request, so the list is still untouched when the version is examined, and
    // under the pause, so that the check adds no line to the recording.
    checkCorvaneVersion(MIN_VERSION_MAJOR, MIN_VERSION_MINOR, MIN_VERSION_BUILD, true);
    COptionValue value(static_cast<DWORD>(index));
    option(flags | OPT_DYNAMIC_ADD, path, name, value);
    return static_cast<int>(value.getOptionValue().m_dwInteger);
}

// Makes the same request as addDynamicOption and is recorded under that name, but returns the URL
// of the new entry, ready for an item name to be appended. If the IDE answers 3 for "/IDE/List",
// the result is "/IDE/List[3]".
std::string CIDEController::addDynamicOptionUrl(const std::string &url, int index)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "addDynamicOption", "si", url, index);
    }
    CLogger::Pause pause(getLogger());
    COptionValue value(static_cast<DWORD>(index));
    option(OPT_DYNAMIC_ADD, url, value);
    return url + "[" + std::to_string(static_cast<int>(value.getOptionValue().m_dwInteger)) + "]";
}

void CIDEController::removeDynamicOption(const std::string &url, int index)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "removeDynamicOption", "si", url, index);
    }
    CLogger::Pause pause(getLogger());
    COptionValue value(static_cast<DWORD>(index));
    option(OPT_DYNAMIC_REMOVE, url, value);
}

void CIDEController::removeDynamicOption(DWORD flags, const std::string &path, const std::string &name, int index)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "removeDynamicOption", "Dssi", flags, path, name, index);
    }
    CLogger::Pause pause(getLogger());
    checkCorvaneVersion(MIN_VERSION_MAJOR, MIN_VERSION_MINOR, MIN_VERSION_BUILD, true);
    COptionValue value(static_cast<DWORD>(index));
    option(flags | OPT_DYNAMIC_REMOVE, path, name, value);
}

// Returns the first index whose item equals value exactly, or -1 if there is none. Each step is a
// separate read of url[i].itemName, so a long list costs as many requests, and an entry that lacks
// the item ends the search with an exception. The size is read once, so the list should not change
// meanwhile.
int CIDEController::findDynamicOption(const std::string &url, const std::string &itemName, const std::string &value)
{
    const int size = getDynamicOptionSize(url);
    for (int i = 0; i < size; ++i) {
        if (getOptionStr(url + "[" + std::to_string(i) + "]." + itemName) == value) {
            return i;
        }
    }
    return -1;
}

// Entry i of values belongs to index i of the list. The vector is cleared first, so after a
// failure it holds the items read up to then and nothing from before.
void CIDEController::getDynamicOptions(const std::string &url, const std::string &itemName, StrVector &values)
{
    values.clear();
    const int size = getDynamicOptionSize(url);
    for (int i = 0; i < size; ++i) {
        values.push_back(getOptionStr(url + "[" + std::to_string(i) + "]." + itemName));
    }
}

// Makes a window or application request and returns the rectangle and process id the IDE left in
// the block. The coordinates matter to move; the other callers pass zeros. It writes no recording
// line, which is left to the public methods.
CIDEData CIDEController::application(DWORD flags, int left, int top, int right, int bottom)
{
    SApplicationInfo info;
    std::memset(&info, 0, sizeof(info));
    info.m_nLeft = left;
    info.m_nTop = top;
    info.m_nRight = right;
    info.m_nBottom = bottom;
    HRESULT result = _getDuvalinkIDE()->Application(flags, &info);
    if (result != S_OK) {
        throwException(result, "velm::CIDEController::application() failed!", nullptr, __FILE__, __LINE__,
                       "velm::CIDEController::application");
    }
    return CIDEData(info.m_nLeft, info.m_nTop, info.m_nRight, info.m_nBottom, info.m_dwProcessId);
}

CIDEData CIDEController::activate()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "activate");
    }
    return application(DuvalinkIDE::afWindowActivate, 0, 0, 0, 0);
}

CIDEData CIDEController::minimize()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "minimize");
    }
    return application(DuvalinkIDE::afWindowMinimize, 0, 0, 0, 0);
}

CIDEData CIDEController::maximize()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "maximize");
    }
    return application(DuvalinkIDE::afWindowMaximize, 0, 0, 0, 0);
}

CIDEData CIDEController::restore()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "restore");
    }
    return application(DuvalinkIDE::afWindowRestore, 0, 0, 0, 0);
}

CIDEData CIDEController::move(int left, int top, int right, int bottom)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "move", "iiii", left, top, right, bottom);
    }
    return application(DuvalinkIDE::afWindowMove, left, top, right, bottom);
}

CIDEData CIDEController::getPID()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "getPID");
    }
    // Flags of 0 ask for no action, so the call just brings back the filled block. The process id
    // is one member of the returned CIDEData.
    return application(0, 0, 0, 0, 0);
}

void CIDEController::kadroDisconnect()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "kadroDisconnect");
    }
    application(DuvalinkIDE::afKADRO_Disconnect, 0, 0, 0, 0);
}

void CIDEController::setMsgBoxHook(bool isHook)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "setMsgBoxHook", static_cast<ADDRESS_64>(isHook ? 1 : 0));
    }
    application(isHook ? DuvalinkIDE::afHookMsgBoxSet : DuvalinkIDE::afHookMsgBoxClr, 0, 0, 0, 0);
}

void CIDEController::setMsgBoxHookMode(EHookMode mode)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "setMsgBoxHookMode", static_cast<ADDRESS_64>(mode));
    }
    switch (mode) {
    case HOOK_NONE:
        // Two hooks have to be cleared, one for each of the modes below. If the first request
        // fails it throws, and the second is not sent.
        application(DuvalinkIDE::afHookMsgBoxClr, 0, 0, 0, 0);
        application(DuvalinkIDE::afHookMsgBoxAllClr, 0, 0, 0, 0);
        break;
    case HOOK_DUVALINK_CALL:
        application(DuvalinkIDE::afHookMsgBoxSet, 0, 0, 0, 0);
        break;
    case HOOK_ALL:
        application(DuvalinkIDE::afHookMsgBoxAll, 0, 0, 0, 0);
        break;
    default:
        application(0, 0, 0, 0, 0);
        break;
    }
}

bool CIDEController::isMsgBoxHookOn()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "isMsgBoxHookOn");
    }
    SApplicationInfo info;
    std::memset(&info, 0, sizeof(info));
    // Calls the interface directly because S_FALSE is a regular answer here, meaning that the hook
    // is off; application would throw on it.
    HRESULT result = _getDuvalinkIDE()->Application(DuvalinkIDE::afHookMsgBoxGet, &info);
    if (result == S_OK) {
        return true;
    }
    if (result == S_FALSE) {
        return false;
    }
    throwException(result, "velm::CIDEController::isMsgBoxHookOn() failed!", nullptr, __FILE__, __LINE__,
                   "velm::CIDEController::isMsgBoxHookOn");
}

CIDEController::EHookMode CIDEController::getMsgBoxHookMode()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "getMsgBoxHookMode");
    }
    VELM_THROW(FeatureNotImplementedException, MSG_HOOK_MODE);
}

namespace {

// The information block after a successful query of the items in flags.
SIDEInfo queryInfo(CIDEController &controller, DuvalinkIDE3 *ide3, DWORD flags, const char *message,
                   const char *method, const char *file, int line)
{
    SIDEInfo info;
    // The zeroed block gives members the IDE does not fill a defined value.
    std::memset(&info, 0, sizeof(info));
    info.m_dwFlags = flags;
    if ((flags & INFO_COMPATIBILITY) != 0) {
        info.m_byCallerMajor = CALLER_MAJOR;
        info.m_byCallerMinor = CALLER_MINOR;
        info.m_wCallerBuild = CALLER_BUILD;
    }
    HRESULT result = ide3->GetInfo(INFO_SIZE, &info);
    if (result != S_OK) {
        controller.throwException(result, message, nullptr, file, line, method);
    }
    return info;
}

}  // namespace

void CIDEController::bringCorvaneToTop()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "bringCorvaneToTop");
    }
    SIDEInfo info = queryInfo(*this, _getDuvalinkIDE3(), INFO_MAIN_WINDOW,
                              "velm::CIDEController::bringCorvaneToTop() failed!",
                              "velm::CIDEController::bringCorvaneToTop", __FILE__, __LINE__);
    // The window is activated only if the IDE marked the handle as filled in and it is not zero;
    // otherwise the method ends quietly.
    if ((info.m_dwFlags & INFO_MAIN_WINDOW) != 0 && info.m_dwMainWindow != 0) {
        // There is no foreground window to hand over here; the IDE's own
        // activation brings its window forward, and its result is ignored.
        SApplicationInfo window;
        std::memset(&window, 0, sizeof(window));
        _getDuvalinkIDE()->Application(DuvalinkIDE::afWindowActivate, &window);
    }
}

int CIDEController::getNumClients()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "getNumClients");
    }
    SIDEInfo info = queryInfo(*this, _getDuvalinkIDE3(), INFO_NUM_CLIENTS,
                              "velm::CIDEController::getNumClients() failed!",
                              "velm::CIDEController::getNumClients", __FILE__, __LINE__);
    return static_cast<int>(info.m_dwNumClients);
}

// Wraps the capability bits in an object without testing whether the IDE filled them in; the
// zeroed block then stands for no capabilities. getCorvaneCapabilities returns the same bits raw
// and throws in that case.
CIDECapabilities CIDEController::getCapabilities()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "getCapabilities");
    }
    SIDEInfo info = queryInfo(*this, _getDuvalinkIDE3(), INFO_CAPABILITIES,
                              "velm::CIDEController::getCapabilities() failed!",
                              "velm::CIDEController::getCapabilities", __FILE__, __LINE__);
    return CIDECapabilities(info.m_dwCapabilities);
}

DWORD CIDEController::getCorvaneCapabilities()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "getCorvaneCapabilities");
    }
    SIDEInfo info = queryInfo(*this, _getDuvalinkIDE3(), INFO_CAPABILITIES,
                              "velm::CIDEController::getCorvaneCapabilities() failed!",
                              "velm::CIDEController::getCorvaneCapabilities", __FILE__, __LINE__);
    if ((info.m_dwFlags & INFO_CAPABILITIES) == 0) {
        VELM_THROW(IOException, MSG_NO_CAPABILITIES);
    }
    return info.m_dwCapabilities;
}

CCorvaneVersion CIDEController::getCorvaneVersion()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "getCorvaneVersion");
    }
    SIDEInfo info = queryInfo(*this, _getDuvalinkIDE3(), INFO_VERSION,
                              "velm::CIDEController::getCorvaneVersion() failed!",
                              "velm::CIDEController::getCorvaneVersion", __FILE__, __LINE__);
    // Without this test an item the IDE left out would be returned as version 0.0.0.
    if ((info.m_dwFlags & INFO_VERSION) == 0) {
        VELM_THROW(IOException, MSG_NO_VERSION);
    }
    return CCorvaneVersion(info.m_byMajor, info.m_byMinor, info.m_wBuild);
}

bool CIDEController::isAPICompatible(EAPICategory category)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "isAPICompatible");
    }
    // Each category has its own bit, so the analyzer category asks with 2. A category outside the
    // switch asks with a mask of 0.
    DWORD mask = 0;
    switch (category) {
    case EDebugAPI:
        mask = 1;
        break;
    case EAnalyzerAPI:
        mask = 2;
        break;
    case EqueltAPI:
        mask = 4;
        break;
    }
    // Built here and not by queryInfo, because the category mask must be in the block before the
    // request is made.
    SIDEInfo info;
    std::memset(&info, 0, sizeof(info));
    info.m_dwFlags = INFO_COMPATIBILITY;
    info.m_byCallerMajor = CALLER_MAJOR;
    info.m_byCallerMinor = CALLER_MINOR;
    info.m_wCallerBuild = CALLER_BUILD;
    info.m_dwAPICategories = mask;
    HRESULT result = _getDuvalinkIDE3()->GetInfo(INFO_SIZE, &info);
    if (result != S_OK) {
        throwException(result, "velm::CIDEController::isAPICompatible() failed!", nullptr, __FILE__, __LINE__,
                       "velm::CIDEController::isAPICompatible");
    }
    // The flag is tested before the answer, since a zero in m_dwCompatible could also mean that
    // the IDE did not reply to this item. That case throws, while false is a real "not
    // compatible".
    if ((info.m_dwFlags & INFO_COMPATIBILITY) == 0) {
        VELM_THROW(IOException, MSG_NO_COMPATIBILITY);
    }
    return info.m_dwCompatible != 0;
}

std::string CIDEController::getPath(EPathType pathType)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "getPath", static_cast<ADDRESS_64>(pathType));
    }
    // The path type is translated before the IDE is asked, so an unknown one throws without a
    // request.
    DWORD kind = 0;
    switch (pathType) {
    case CORVANE_EXE_DIR:
        kind = INFO_PATH_EXE_DIR;
        break;
    case WORKSPACE_DIR:
        kind = INFO_PATH_WORKSPACE_DIR;
        break;
    case WORKSPACE_FILE_NAME:
        kind = INFO_PATH_WORKSPACE_FILE;
        break;
    default:
        throw VELM_EXC(IllegalArgumentException, MSG_INVALID_PATH_TYPE)
            .addData("pathType", static_cast<int>(pathType));
    }
    SIDEInfo info = queryInfo(*this, _getDuvalinkIDE3(), kind, "velm::CIDEController::getPath() failed!",
                              "velm::CIDEController::getPath", __FILE__, __LINE__);
    if (!isPathOfKind(info, kind)) {
        VELM_THROW(IOException, MSG_NO_PATH);
    }
    return bufferText(info.m_szPath, sizeof(info.m_szPath));
}

std::string CIDEController::cdToCorvaneWorkspaceDir()
{
    return CPath::cd(workspaceDir());
}

// The common source of the folder for cdToCorvaneWorkspaceDir and workspaceFile. It writes no
// recording line and throws when the query fails or another kind of path comes back, but an empty
// path of the right kind is returned as it is.
std::string CIDEController::workspaceDir()
{
    SIDEInfo info = queryInfo(*this, _getDuvalinkIDE3(), INFO_PATH_WORKSPACE_DIR, "F. getInfo() failed.",
                              METHOD_CD_TO_WORKSPACE_DIR, __FILE__, __LINE__);
    if (!isPathOfKind(info, INFO_PATH_WORKSPACE_DIR)) {
        throw IOException(MSG_NO_WORKSPACE_DIR, __FILE__, __LINE__, METHOD_CD_TO_WORKSPACE_DIR);
    }
    return bufferText(info.m_szPath, sizeof(info.m_szPath));
}

std::string CIDEController::workspaceFile(const std::string &name)
{
    const std::string folder = workspaceDir();
    // Without a folder the name alone would be left, and the file would no longer be tied to the
    // workspace. So an empty folder fails with the same exception as a missing one.
    if (folder.empty()) {
        throw IOException(MSG_NO_WORKSPACE_DIR, __FILE__, __LINE__, METHOD_CD_TO_WORKSPACE_DIR);
    }
    return platform::pathInFolder(folder, name);
}

void CIDEController::closeAllDocuments()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "closeAllDocuments");
    }
    HRESULT result = _getDuvalinkIDE()->Document(DuvalinkIDE::ffCloseAll, nullptr, nullptr, 0);
    if (result != S_OK) {
        throwException(result, "velm::CIDEController::closeAllDocuments() failed!", nullptr, __FILE__, __LINE__,
                       "velm::CIDEController::closeAllDocuments");
    }
}

void CIDEController::saveAllDocuments()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "saveAllDocuments");
    }
    HRESULT result = _getDuvalinkIDE()->Document(DuvalinkIDE::ffSaveAll, nullptr, nullptr, 0);
    if (result != S_OK) {
        throwException(result, "velm::CIDEController::saveAllDocuments() failed!", nullptr, __FILE__, __LINE__,
                       "velm::CIDEController::saveAllDocuments");
    }
}

// Goes through the debug interface, not the IDE one: a RunControl request with RUN_SNAPSHOT and
// both arguments 0.
void CIDEController::refreshUI()
{
    HRESULT result = _getDuvalinkDebug()->RunControl(RUN_SNAPSHOT, 0, 0);
    if (result != S_OK) {
        throwException(result, "velm::CIDEController::refreshUI() failed!", nullptr, __FILE__, __LINE__,
                       "velm::CIDEController::refreshUI");
    }
}

// Takes two reads: first the index of the default file, then the path of that entry. An index text
// of "2" leads to "/IDE/Debug.DownloadFiles.File[2].Path". A text that is no int throws
// NumberFormatException, a negative index FileNotFoundException.
std::string CIDEController::getDefaultDownloadFile()
{
    const std::string text = getOptionStr(URL_DEFAULT_DOWNLOAD_FILE);
    int index = 0;
    size_t used = 0;
    // An empty reason means that the number is good so far. std::stoi throws on a text without
    // digits and on one too large for an int; both end up here with the library's message, so
    // callers see a single exception type.
    std::string reason;
    try {
        index = std::stoi(text, &used);
    } catch (const std::exception &e) {
        reason = e.what();
    }
    // The whole text is the index: "2abc" names no file, not file 2.
    if (reason.empty() && used != text.size()) {
        reason = MSG_TEXT_AFTER_INDEX;
    }
    if (!reason.empty()) {
        throw VELM_EXC(NumberFormatException, MSG_BAD_DEFAULT_DOWNLOAD_FILE)
            .addData("option", URL_DEFAULT_DOWNLOAD_FILE)
            .addData("value", text)
            .addData("reason", reason);
    }
    if (index < 0) {
        VELM_THROW(FileNotFoundException, MSG_NO_DEFAULT_DOWNLOAD_FILE);
    }
    return getOptionStr(URL_DOWNLOAD_FILE_START + std::to_string(index) + URL_DOWNLOAD_FILE_END);
}

// Bit i of flags belongs to INTERRUPT_OPTIONS[i]; higher bits are ignored. Flags of 5 (bits 0 and
// 2) set the step and run-until-return options to "1" and the other three to "0". The result is
// the former state in the same form, so passing it back restores the options as on or off.
int64_t CIDEController::setInterruptsDisable(int64_t flags)
{
    int64_t previous = 0;
    const size_t count = sizeof(INTERRUPT_OPTIONS) / sizeof(INTERRUPT_OPTIONS[0]);
    // The old state is read completely before the first write. A failed read therefore changes
    // nothing, whereas a failed write leaves the earlier options changed and the old state is not
    // returned.
    for (size_t i = 0; i < count; ++i) {
        if (getOptionInt(INTERRUPT_OPTIONS[i]) != 0) {
            previous |= int64_t(1) << i;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        // The comparison makes the argument a bool and so picks the overload that writes "1" or
        // "0"; the masked number itself would be written as 4 for bit 2.
        setOption(INTERRUPT_OPTIONS[i], (flags & (int64_t(1) << i)) != 0);
    }
    return previous;
}

}  // namespace velm
