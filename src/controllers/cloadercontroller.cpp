/*
 * Translates download requests into RunControl and Download calls on the Duvalink debug interfaces
 * and turns their result codes into return values or exceptions. For Download, one flag word
 * carries the action, the options and, for list calls, the list and perhaps an entry's index. The
 * usual path is to log the call, build flags and buffers, call the library and then judge the
 * code. Calls that download run through CInterruptCheck::callThatWaits, while list edits go to the
 * library directly. getDownloadList keeps its result in a member vector that it refills on each
 * call.
 */
#include "controllers/cloadercontroller.h"

#include <cstring>

#include "core/cinterruptcheck.h"
#include "core/clogger.h"
#include "core/ctextcrossing.h"
#include "duvalink.h"

namespace velm {

const char *const CLoaderController::MSG_INVALID_LIST_TYPE = "The 'listType' parameter contains invalid value!";
const char *const CLoaderController::MSG_DOWNLOAD_FAILED = "velm::CLoaderController::download() failed!";
const char *const CLoaderController::MSG_DOWNLOAD_NO_CODE_FAILED =
    "velm::CLoaderController::downloadWithoutCode() failed!";
const char *const CLoaderController::MSG_VERIFY_FAILED = "Error detected by verifyDownload() - download failed!";
const char *const CLoaderController::MSG_VERIFY_NOT_AVAILABLE =
    "verifyDownload() failed - target may not be in proper state!";
const char *const CLoaderController::MSG_INDEX_OUT_OF_RANGE = "Download list index must be in range 0 to 255!";
const char *const CLoaderController::MSG_TEXT_TOO_LONG =
    "File name or options do not fit the download buffer of 512 bytes!";

namespace {

const char OBJECT_NAME[] = "loaderCtrl";
const char DTOR_COMMENT[] = "Dtor: ~CLoaderController";
const char METHOD_DOWNLOAD[] = "velm::CLoaderController::download";
const char METHOD_DOWNLOAD_NO_CODE[] = "velm::CLoaderController::downloadWithoutCode";
const char METHOD_TARGET_DOWNLOAD[] = "velm::CLoaderController::targetDownload";
const char METHOD_DOWNLOAD_FROM_LIST[] = "velm::CLoaderController::downloadFromList";
const char METHOD_ADD[] = "velm::CLoaderController::addToDownloadList";
const char METHOD_REMOVE[] = "velm::CLoaderController::removeFromDownloadList";
const char METHOD_CLEAR[] = "velm::CLoaderController::clearDownloadList";
const char METHOD_GET_LIST[] = "velm::CLoaderController::getDownloadList";
const char METHOD_VERIFY[] = "velm::CLoaderController::verifyDownload";

// Set only in the record that addToDownloadList builds itself; the overload with a configuration
// sends the caller's record instead.
const DWORD ELF_IN_FULL_DOWNLOAD = 0x3116;

std::string flag(bool value)
{
    return value ? "1" : "0";
}

// A text with its terminating NUL, for a buffer sized to it.
std::vector<char> textBuffer(const char *text)
{
    // The + 1 takes the NUL along, so it counts in the size passed to the library: "a.elf" makes 6
    // bytes and an empty text 1. The copy also gives the library writable memory apart from the
    // caller's string.
    return std::vector<char>(text, text + std::strlen(text) + 1);
}

// A text in one of the library's fixed 512-byte buffers; it fits, its
// length was checked.
std::vector<char> fixedBuffer(const char *text)
{
    // The zero fill provides the terminating NUL, since the copy leaves it out; a text of 511
    // characters still keeps the last byte zero.
    std::vector<char> buffer(CLoaderController::TEXT_BUFFER_SIZE, '\0');
    std::memcpy(buffer.data(), text, std::strlen(text));
    return buffer;
}

// Used by the list calls that have no configuration to send. memset clears m_dwSize too, so a
// method that gives the size sets it afterwards.
SDownloadConfig zeroRecord()
{
    SDownloadConfig record;
    std::memset(&record, 0, sizeof(record));
    return record;
}

}  // namespace

CLoaderController::CLoaderController(ConnectionMgrSPtr connectionMgr) : WrapperBase(std::move(connectionMgr))
{
    m_strObjectName = OBJECT_NAME;
}

// The base part outlives this body, so its logger can still be asked for; with a null logger
// nothing is written.
CLoaderController::~CLoaderController()
{
    if (CLogger *logger = getLogger()) {
        logger->logc(DTOR_COMMENT);
    }
}

// Maps the list to its flag. The enum has int as its fixed type, so a number such as 2 can arrive
// here; it matches no case and reaches the throw, which reports listType 2.
DWORD CLoaderController::enum2dlFlags(DownloadListType listType)
{
    switch (listType) {
    case DLIST_PRIMARY:
        return DuvalinkDebug2::dListMain;
    case DLIST_TARGET:
        return DuvalinkDebug2::dListTarget;
    }
    throw VELM_EXC(IOException, MSG_INVALID_LIST_TYPE).addData("listType", std::to_string(static_cast<int>(listType)));
}

// The result is ORed into the flag word without a shift, so it must not reach beyond the low byte.
// The test comes before the cast because -1 as a DWORD would be 0xFFFFFFFF and set every flag.
DWORD CLoaderController::listIndex(int fileIndex)
{
    // Only eight bits travel: 256 would address entry 0 and -1 entry 255.
    if (fileIndex < 0 || fileIndex > MAX_LIST_INDEX) {
        throw VELM_EXC(IndexOutOfBoundsException, MSG_INDEX_OUT_OF_RANGE)
            .addData("fileIndex", std::to_string(fileIndex));
    }
    return static_cast<DWORD>(fileIndex);
}

// Shared body of download and downloadWithoutCode, which differ only in the RunControl code and
// the texts. The method text serves the log entry and the exception alike.
int CLoaderController::downloadCode(DWORD code, const char *message, const char *method)
{
    // A named local, so it lives until the method returns or throws and spans the library call as
    // well as the log entry.
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, method);
    }
    // A download reads and compiles its sources, which may take long: the
    // library takes Ctrl-C for that time, as during a wait.
    DuvalinkDebug *debug = _getDuvalinkDebug();
    const HRESULT result = CInterruptCheck::callThatWaits([&] { return debug->RunControl(code, 0, 0); });
    if (result < 0) {
        throwException(result, message, nullptr, __FILE__, __LINE__, method);
    }
    return result == S_OK ? 0 : 1;
}

int CLoaderController::download()
{
    return downloadCode(DuvalinkDebug::rDownload, MSG_DOWNLOAD_FAILED, METHOD_DOWNLOAD);
}

int CLoaderController::downloadWithoutCode()
{
    return downloadCode(DuvalinkDebug::rDownloadNoCode, MSG_DOWNLOAD_NO_CODE_FAILED, METHOD_DOWNLOAD_NO_CODE);
}

// Names one file directly: no list flag and no index enter the flag word. Real-time access and
// forced conversion go in as flags, and the configuration's record is passed beside them.
int CLoaderController::targetDownload(CDownloadConfiguration &config, const std::string &file,
                                      const std::string &cmdLineOptions)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_TARGET_DOWNLOAD, "ss", file, cmdLineOptions);
    }
    DWORD flags = DuvalinkDebug2::daDownload;
    if (config.isRealTimeAccess()) {
        flags |= DuvalinkDebug2::dRealTime;
    }
    if (config.isForceConvert()) {
        flags |= DuvalinkDebug2::dForceConvert;
    }
    std::vector<char> fileBuffer = textBuffer(VELM_C_STRING(file, "file"));
    std::vector<char> optionsBuffer = textBuffer(VELM_C_STRING(cmdLineOptions, "cmdLineOptions"));
    DuvalinkDebug2 *debug = _getDuvalinkDebug2();
    // The lambda captures by reference, so the buffers and the configuration must stay alive until
    // callThatWaits returns; as locals and a parameter of this method they do.
    const HRESULT result = CInterruptCheck::callThatWaits([&] {
        return debug->Download(flags, fileBuffer.data(), static_cast<DWORD>(fileBuffer.size()), config.record(),
                               optionsBuffer.data(), static_cast<DWORD>(optionsBuffer.size()));
    });
    if (result < 0) {
        StrStrMap params;
        params["file"] = file;
        params["cmdLineOptions"] = cmdLineOptions;
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_TARGET_DOWNLOAD);
    }
    // Only S_FALSE gives 1; another positive code gives 0, unlike in downloadCode, where it gives
    // 1.
    return result == S_FALSE ? 1 : 0;
}

// Delegates with a fresh configuration, both offsets zero and empty options; logging and error
// handling happen in the other overload.
int CLoaderController::targetDownload(CDownloadConfiguration::DownloadFileFormats format, const std::string &file)
{
    CDownloadConfiguration config;
    config.setCodeOffset(0).setSymbolsOffset(0).setDownloadFileFormat(format);
    return targetDownload(config, file, "");
}

// Picks the entry by name: the text goes in the file buffer and no index is added to the flags. An
// invalid list type throws in enum2dlFlags, after the call was logged but before Download is
// reached.
int CLoaderController::downloadFromList(DownloadListType listType, const std::string &file, bool isRealTime)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_DOWNLOAD_FROM_LIST, "isb", static_cast<int>(listType), file, isRealTime);
    }
    const DWORD flags = enum2dlFlags(listType) | DuvalinkDebug2::daDLFromList |
                        (isRealTime ? static_cast<DWORD>(DuvalinkDebug2::dRealTime) : 0);
    std::vector<char> fileBuffer = textBuffer(VELM_C_STRING(file, "file"));
    SDownloadConfig record = zeroRecord();
    DuvalinkDebug2 *debug = _getDuvalinkDebug2();
    const HRESULT result = CInterruptCheck::callThatWaits([&] {
        return debug->Download(flags, fileBuffer.data(), static_cast<DWORD>(fileBuffer.size()), &record, nullptr, 0);
    });
    if (result < 0) {
        StrStrMap params;
        params["listType"] = std::to_string(static_cast<int>(listType));
        params["file"] = file;
        params["isRealTime"] = flag(isRealTime);
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_DOWNLOAD_FROM_LIST);
    }
    return result == S_FALSE ? 1 : 0;
}

int CLoaderController::downloadFromList(DownloadListType listType, int fileIndex, bool isRealTime)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_DOWNLOAD_FROM_LIST, "iib", static_cast<int>(listType), fileIndex,
                     isRealTime);
    }
    // With fileIndex 5 the low byte carries 5 beside the list, action and real-time bits, and so
    // Download gets a null file pointer with length 0. A bad list type or index throws here,
    // before the library is called.
    const DWORD flags = enum2dlFlags(listType) | listIndex(fileIndex) | DuvalinkDebug2::daDLFromList |
                        (isRealTime ? static_cast<DWORD>(DuvalinkDebug2::dRealTime) : 0);
    SDownloadConfig record = zeroRecord();
    DuvalinkDebug2 *debug = _getDuvalinkDebug2();
    const HRESULT result =
        CInterruptCheck::callThatWaits([&] { return debug->Download(flags, nullptr, 0, &record, nullptr, 0); });
    if (result < 0) {
        StrStrMap params;
        params["listType"] = std::to_string(static_cast<int>(listType));
        params["fileIndex"] = std::to_string(fileIndex);
        params["isRealTime"] = flag(isRealTime);
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_DOWNLOAD_FROM_LIST);
    }
    return result == S_FALSE ? 1 : 0;
}

// Adds an entry using a record built here and the fixed 512-byte buffers. The action flag asks for
// a list entry, not a download, and the library is called without callThatWaits.
void CLoaderController::addToDownloadList(DownloadListType listType, const std::string &fileName,
                                          bool isAbsolutePath, const std::string &options)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_ADD, "isbs", static_cast<int>(listType), fileName, isAbsolutePath,
                     options);
    }
    DWORD flags = enum2dlFlags(listType) | DuvalinkDebug2::daAddToList;
    if (isAbsolutePath) {
        flags |= DuvalinkDebug2::dAbsolutePath;
    }
    // The buffers hold the text and its NUL; a longer text would be cut.
    if (fileName.size() >= TEXT_BUFFER_SIZE || options.size() >= TEXT_BUFFER_SIZE) {
        // This must come before fixedBuffer, which copies without a bound: 511 characters pass,
        // 512 are refused because the NUL would have no room.
        throw VELM_EXC(IllegalArgumentException, MSG_TEXT_TOO_LONG)
            .addData("fileNameLength", std::to_string(fileName.size()))
            .addData("optionsLength", std::to_string(options.size()));
    }
    SDownloadConfig record = zeroRecord();
    record.m_dwSize = sizeof(SDownloadConfig);
    record.m_dwFlags = ELF_IN_FULL_DOWNLOAD;
    std::vector<char> fileBuffer = fixedBuffer(VELM_C_STRING(fileName, "fileName"));
    std::vector<char> optionsBuffer = fixedBuffer(VELM_C_STRING(options, "options"));
    const HRESULT result = _getDuvalinkDebug2()->Download(flags, fileBuffer.data(), TEXT_BUFFER_SIZE, &record,
                                                          optionsBuffer.data(), TEXT_BUFFER_SIZE);
    // Stricter than the downloads: S_FALSE is an error here too, since the method returns nothing
    // that could report it.
    if (result != S_OK) {
        StrStrMap params;
        params["listType"] = std::to_string(static_cast<int>(listType));
        params["fileName"] = fileName;
        params["options"] = options;
        params["isAbsolutePath"] = flag(isAbsolutePath);
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_ADD);
    }
}

// Takes real-time access, forced conversion and path style from the configuration and sends the
// configuration's own record. The buffers are sized to the texts instead of fixed at 512 bytes.
void CLoaderController::addToDownloadList(CDownloadConfiguration &config, DownloadListType listType,
                                          const std::string &fileName, const std::string &options)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_ADD, "iss", static_cast<int>(listType), fileName, options);
    }
    DWORD flags = enum2dlFlags(listType) | DuvalinkDebug2::daAddToList;
    if (config.isRealTimeAccess()) {
        flags |= DuvalinkDebug2::dRealTime;
    }
    if (config.isForceConvert()) {
        flags |= DuvalinkDebug2::dForceConvert;
    }
    if (config.isUseAbsolutePath()) {
        flags |= DuvalinkDebug2::dAbsolutePath;
    }
    std::vector<char> fileBuffer = textBuffer(VELM_C_STRING(fileName, "fileName"));
    std::vector<char> optionsBuffer = textBuffer(VELM_C_STRING(options, "options"));
    const HRESULT result =
        _getDuvalinkDebug2()->Download(flags, fileBuffer.data(), static_cast<DWORD>(fileBuffer.size()), config.record(),
                                       optionsBuffer.data(), static_cast<DWORD>(optionsBuffer.size()));
    if (result != S_OK) {
        StrStrMap params;
        params["listType"] = std::to_string(static_cast<int>(listType));
        params["fileName"] = fileName;
        params["options"] = options;
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_ADD);
    }
}

int CLoaderController::removeFromDownloadList(DownloadListType listType, int fileIndex)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_REMOVE, "ii", static_cast<int>(listType), fileIndex);
    }
    const DWORD flags = enum2dlFlags(listType) | listIndex(fileIndex) | DuvalinkDebug2::daRemove;
    SDownloadConfig record = zeroRecord();
    const HRESULT result = _getDuvalinkDebug2()->Download(flags, nullptr, 0, &record, nullptr, 0);
    // S_OK is 0 and S_FALSE is 1, so the code itself serves as the return value; any other code,
    // even a positive one, is thrown below.
    if (result == S_OK || result == S_FALSE) {
        return result;
    }
    StrStrMap params;
    params["listType"] = std::to_string(static_cast<int>(listType));
    params["fileIndex"] = std::to_string(fileIndex);
    throwException(result, "", &params, __FILE__, __LINE__, METHOD_REMOVE);
}

// The action flag covers the whole list, so no index is added; any code but S_OK throws.
void CLoaderController::clearDownloadList(DownloadListType listType)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_CLEAR, "D", static_cast<DWORD>(listType));
    }
    const DWORD flags = enum2dlFlags(listType) | DuvalinkDebug2::daRemoveAll;
    SDownloadConfig record = zeroRecord();
    const HRESULT result = _getDuvalinkDebug2()->Download(flags, nullptr, 0, &record, nullptr, 0);
    if (result != S_OK) {
        StrStrMap params;
        params["listType"] = std::to_string(static_cast<int>(listType));
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_CLEAR);
    }
}

// Reads entry after entry from index 0 until the library answers S_FALSE. A list of three entries
// takes four calls, for indices 0 to 3, the last one ending the loop; a list of 256 ends by the
// loop bound. The result refers to the member vector, so a caller that needs the entries beyond
// the next call must copy them.
CLoaderController::DownloadListVector &CLoaderController::getDownloadList(DownloadListType listType,
                                                                          bool isAbsolutePath)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_GET_LIST, "Db", static_cast<DWORD>(listType), isAbsolutePath);
    }
    DWORD base = enum2dlFlags(listType) | DuvalinkDebug2::daGet;
    if (isAbsolutePath) {
        base |= DuvalinkDebug2::dAbsolutePath;
    }
    // Comes after enum2dlFlags, so an invalid list type leaves the previous result in place. A
    // failure inside the loop leaves the entries read so far.
    m_downloadList.clear();
    SDownloadConfig record = zeroRecord();
    record.m_dwSize = sizeof(SDownloadConfig);
    std::vector<char> fileBuffer(TEXT_BUFFER_SIZE);
    std::vector<char> optionsBuffer(TEXT_BUFFER_SIZE);
    for (DWORD index = 0; index <= static_cast<DWORD>(MAX_LIST_INDEX); ++index) {
        // The buffers are reused, so they are cleared on each turn to keep the tail of a longer
        // earlier text out of the next entry.
        std::fill(fileBuffer.begin(), fileBuffer.end(), '\0');
        std::fill(optionsBuffer.begin(), optionsBuffer.end(), '\0');
        const HRESULT result = _getDuvalinkDebug2()->Download(base | index, fileBuffer.data(), TEXT_BUFFER_SIZE,
                                                              &record, optionsBuffer.data(), TEXT_BUFFER_SIZE);
        if (result == S_FALSE) {
            break;
        }
        // Positive codes other than S_FALSE pass this test and count as an entry.
        if (result < 0) {
            StrStrMap params;
            params["listType"] = std::to_string(static_cast<int>(listType));
            params["isAbsolutePath"] = flag(isAbsolutePath);
            throwException(result, "", &params, __FILE__, __LINE__, METHOD_GET_LIST);
        }
        // The library may fill a buffer to its end without a NUL.
        DownloadListMember member;
        // strnlen stops at the buffer's end, so a text filling all 512 bytes is taken whole.
        member.fileName.assign(fileBuffer.data(), strnlen(fileBuffer.data(), TEXT_BUFFER_SIZE));
        member.options.assign(optionsBuffer.data(), strnlen(optionsBuffer.data(), TEXT_BUFFER_SIZE));
        m_downloadList.push_back(member);
    }
    return m_downloadList;
}

// Returns only on S_OK. Two error codes get exceptions of their own, so a caller can tell a failed
// check from a target that could not be checked; any other code, S_FALSE included, ends in
// throwException.
void CLoaderController::verifyDownload()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_VERIFY);
    }
    const HRESULT result = _getDuvalinkDebug()->RunControl(DuvalinkDebug::rVerify, 0, 0);
    if (result == S_OK) {
        return;
    }
    if (result == DUVALINK_E_ERROR) {
        VELM_THROW(IllegalStateException, MSG_VERIFY_FAILED);
    }
    if (result == DUVALINK_E_NOT_AVAILABLE) {
        throw VELM_EXC(IOException, MSG_VERIFY_NOT_AVAILABLE).addData("desc", resultCode2str(result));
    }
    throwException(result, "", nullptr, __FILE__, __LINE__, METHOD_VERIFY);
}

}  // namespace velm
