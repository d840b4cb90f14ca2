/*
 * Turns option calls into requests on the project's Option call, each with an action in the flags,
 * a scope, an option name and, except for removal, a character buffer that carries the value in or
 * out. Both reads hand over a zeroed buffer and cut the answer at its first terminator, while set,
 * add and move share one routine and differ only in action and method name. With logging on, a
 * call is logged before its request goes out, so a failed one shows up as well. Any result other
 * than S_OK ends in an exception, built in one place except for the end-of-list answer of the
 * indexed read.
 */
#include "controllers/cbuildoptions.h"

#include <cstring>
#include <vector>

#include "core/clogger.h"
#include "core/ctextcrossing.h"
#include "core/iexception.h"
#include "duvalink.h"

namespace velm {

const char *const CBuildOptions::MSG_INDEX_OUT_OF_BOUNDS = "Index value out of bounds!";
const char *const CBuildOptions::MSG_INDEX_OUT_OF_RANGE = "Index out out of range.";
// The TXT_ texts open with a colon because throwException appends them directly to a method name.
const char *const CBuildOptions::TXT_BAD_ID = ": Invalid option specified by the 'value' parameter.";
const char *const CBuildOptions::TXT_FILE_NOT_FOUND = ": The pszScope does not identify a valid option.";
const char *const CBuildOptions::TXT_NOT_AVAILABLE = ": Requested operation is not available.";
const char *const CBuildOptions::TXT_ERROR =
    ": The current build manager configuration is not valid for this operation.";
const char *const CBuildOptions::TXT_FAILED = ": Build manager option operation failed!";

namespace {

const char OBJECT_NAME[] = "buildOptions";

// The text in an IDE buffer, which need not hold a terminator.
std::string bufferText(const std::vector<char> &buffer)
{
    // The search stops at the buffer's size, so a value that fills all of it without a terminator
    // is returned whole instead of being read past the end.
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

}  // namespace

CBuildOptions::CBuildOptions(ConnectionMgrSPtr connectionMgr) : WrapperBase(std::move(connectionMgr))
{
    m_strObjectName = OBJECT_NAME;
}

CBuildOptions::~CBuildOptions() = default;

std::string CBuildOptions::get(const std::string &scope, const std::string &option)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "get", "ss", scope, option);
    }
    // Filled with zeros, so a call that succeeds without writing anything gives an empty string.
    std::vector<char> buffer(VALUE_BUFFER_SIZE, '\0');
    const HRESULT result =
        _getDuvalinkProject()->Option(DuvalinkProject::ofaGet, VELM_C_STRING(scope, "scope"),
                                      VELM_C_STRING(option, "option"), buffer.data(), VALUE_BUFFER_SIZE);
    if (result != S_OK) {
        throwException("velm::CBuildOptions::get", result);
    }
    return bufferText(buffer);
}

// An index above 16 bits would reach the action bits of the flags and turn
// the read into another action (0x10000 into a set that empties the option).
std::string CBuildOptions::get(DWORD index, const std::string &scope, const std::string &option)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "get", "Dss", index, scope, option);
    }
    // Tested after the log entry, so a refused index still shows in the log, and before the
    // project is asked. 0xFFFF is the last index accepted, 0x10000 the first one refused.
    if (index > MAX_INDEX) {
        VELM_THROW(IndexOutOfBoundsException, MSG_INDEX_OUT_OF_BOUNDS).addData("index", index);
    }
    std::vector<char> buffer(VALUE_BUFFER_SIZE, '\0');
    const HRESULT result =
        _getDuvalinkProject()->Option(DuvalinkProject::ofaEnum | index, VELM_C_STRING(scope, "scope"),
                                      VELM_C_STRING(option, "option"), buffer.data(), VALUE_BUFFER_SIZE);
    // S_FALSE is a success code that here marks an index past the last entry. It has to be tested
    // ahead of the general check, which would report it as a failed operation. A caller can raise
    // the index until this exception ends the list.
    if (result == S_FALSE) {
        VELM_THROW(IllegalStateException, MSG_INDEX_OUT_OF_RANGE);
    }
    if (result != S_OK) {
        throwException("velm::CBuildOptions::get", result);
    }
    return bufferText(buffer);
}

void CBuildOptions::set(const std::string &scope, const std::string &option, const std::string &value)
{
    change(DuvalinkProject::ofaSet, scope, option, value, "set");
}

void CBuildOptions::add(const std::string &scope, const std::string &option, const std::string &value)
{
    change(DuvalinkProject::ofaAdd, scope, option, value, "add");
}

void CBuildOptions::move(const std::string &scope, const std::string &option, const std::string &value)
{
    change(DuvalinkProject::ofaMov, scope, option, value, "move");
}

void CBuildOptions::remove(const std::string &scope, const std::string &option)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "remove", "ss", scope, option);
    }
    // Removal has no value to send, so it passes a null buffer of length 0 and does not go through
    // change, which sends at least a terminator.
    const HRESULT result = _getDuvalinkProject()->Option(DuvalinkProject::ofaRmv, VELM_C_STRING(scope, "scope"),
                                                         VELM_C_STRING(option, "option"), nullptr, 0);
    if (result != S_OK) {
        throwException("velm::CBuildOptions::remove", result);
    }
}

// method is the bare name of the public call. It goes into the log entry and, behind the class
// prefix, into the exception text, so it must match the caller.
void CBuildOptions::change(DWORD flags, const std::string &scope, const std::string &option,
                           const std::string &value, const char *method)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, method, "sss", scope, option, value);
    }
    const char *text = VELM_C_STRING(value, "value");
    // The value is copied because Option gets a writable buffer, which the const string cannot
    // offer. The length counts the terminator: "abc" goes out as 4 bytes, an empty value as 1.
    std::vector<char> buffer(text, text + value.size() + 1);
    const HRESULT result =
        _getDuvalinkProject()->Option(flags, VELM_C_STRING(scope, "scope"), VELM_C_STRING(option, "option"),
                                      buffer.data(), static_cast<DWORD>(buffer.size()));
    if (result != S_OK) {
        throwException(std::string("velm::CBuildOptions::") + method, result);
    }
}

void CBuildOptions::throwException(const std::string &method, HRESULT result) const
{
    // Codes without a case below keep this general text. A set that fails with such a code reads
    // "velm::CBuildOptions::set: Build manager option operation failed!", and the text of the code
    // itself goes along as a separate argument.
    const char *text = TXT_FAILED;
    switch (result) {
    case DUVALINK_E_BAD_ID:
        text = TXT_BAD_ID;
        break;
    case DUVALINK_E_FILE_NOT_FOUND:
        text = TXT_FILE_NOT_FOUND;
        break;
    case DUVALINK_E_NOT_AVAILABLE:
        text = TXT_NOT_AVAILABLE;
        break;
    case DUVALINK_E_ERROR:
        text = TXT_ERROR;
        break;
    default:
        break;
    }
    VELM_THROW(IOException, method + text, resultCode2str(result));
}

}  // namespace velm
