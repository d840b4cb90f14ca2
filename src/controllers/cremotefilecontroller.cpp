#include "controllers/cremotefilecontroller.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <utility>

#include "core/cbuffer.h"
#include "core/clogger.h"
#include "core/ctemporaryfile.h"
#include "core/ctextcrossing.h"
#include "core/iexception.h"
#include "duvalink.h"
#include "platform/platform.h"

namespace velm {

namespace {

const char OBJECT_NAME[] = "remoteFileCtrl";
const char DTOR_COMMENT[] = "Dtor: ~CRemoteFileController";
const char FAILED[] = " failed.\n";
const char MSG_OPEN_FOR_WRITING[] = "Cannot open local file for writing in ";
const char MSG_OPEN_FOR_READING[] = "Cannot open local file for reading in ";
const char MSG_WRITE_FAILED[] = "Write to local file failed in function ";
const char MSG_READ_FAILED[] = "Reading local file failed in function ";
const char MSG_TOO_LARGE[] = "Local file is too large to be sent to the IDE's host in ";
const char MSG_NO_MEMORY[] = "Not enough memory for the local file in ";
const char CALL_END[] = "().";

struct BufferRelease {
    void operator()(CBuffer *buffer) const { buffer->Release(); }
};
typedef std::unique_ptr<CBuffer, BufferRelease> BufferPtr;

struct FileClose {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
typedef std::unique_ptr<std::FILE, FileClose> FilePtr;

// method is the qualified name that VELM_FUNC gives, which lives on.
[[noreturn]] void throwCannotOpen(const char *message, const char *method, const std::string &fileName, int error)
{
    throw IOException(std::string(message) + method + CALL_END, __FILE__, __LINE__, method)
        .addData("fileName", fileName)
        .addData("errno", error);
}

// The file at path opened for binary reading; null, errno set, when it can
// not be opened or is no regular file. Only a regular file has a size that
// its contents fill: a folder would be sent as garbage, and a device or a
// pipe read for ever; a pipe without a writer would even block the open,
// hence O_NONBLOCK, which a regular file's reads ignore.
std::FILE *openRegularFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info;
    int error = 0;
    if (::fstat(fd, &info) != 0) {
        error = errno;
    } else if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
        error = EINVAL;
    }
    std::FILE *file = error == 0 ? ::fdopen(fd, "rb") : nullptr;
    if (file == nullptr) {
        error = error != 0 ? error : errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

}  // namespace

CRemoteFileController::CRemoteFileController(ConnectionMgrSPtr connectionMgr) : WrapperBase(std::move(connectionMgr))
{
    m_strObjectName = OBJECT_NAME;
}

CRemoteFileController::~CRemoteFileController()
{
    if (isLogging()) {
        getLogger()->logc(DTOR_COMMENT);
    }
}

bool CRemoteFileController::testOrDelete(DWORD operation, const std::string &remotePath, const char *method)
{
    DWORD param1 = 0;
    DWORD param2 = 0;
    const HRESULT result = _getDuvalinkEclipse()->RemoteFileOperation(
        operation, VELM_C_STRING(remotePath, "remotePath"), &param1, &param2, nullptr);
    if (result != S_OK && result != S_FALSE) {
        throw IOException(method + std::string(FAILED), resultCode2str(result), __FILE__, __LINE__, method);
    }
    return result == S_OK;
}

bool CRemoteFileController::exists(const std::string &remotePath)
{
    return testOrDelete(solvane::DuvalinkEclipse::rfoExists, remotePath, VELM_FUNC);
}

bool CRemoteFileController::remove(const std::string &remotePath)
{
    return testOrDelete(solvane::DuvalinkEclipse::rfoDelete, remotePath, VELM_FUNC);
}

void CRemoteFileController::readFromRemote(const std::string &remotePath, const std::string &localPath)
{
    const char *method = VELM_FUNC;
    solvane::DuvalinkEclipse *eclipse = _getDuvalinkEclipse();
    BufferPtr buffer(CBuffer::create());
    DWORD param1 = 0;
    DWORD param2 = 0;
    const HRESULT result = eclipse->RemoteFileOperation(
        solvane::DuvalinkEclipse::rfoRead, VELM_C_STRING(remotePath, "remotePath"), &param1, &param2, buffer.get());
    if (result != S_OK) {
        VELM_THROW(IOException, std::string(method) + FAILED, resultCode2str(result));
    }
    const std::string target = platform::toNativePath(localPath);
    std::unique_ptr<CTemporaryFile> temporary;
    try {
        temporary = std::make_unique<CTemporaryFile>(target, MSG_OPEN_FOR_WRITING);
    } catch (const SystemException &e) {
        throwCannotOpen(MSG_OPEN_FOR_WRITING, method, localPath, static_cast<int>(e.getErrorCode()));
    }
    FilePtr file(std::fopen(temporary->name().c_str(), "wb"));
    if (!file) {
        throwCannotOpen(MSG_OPEN_FOR_WRITING, method, localPath, errno);
    }
    const size_t size = buffer->Size();
    const size_t written = size == 0 ? 0 : std::fwrite(buffer->Data(), 1, size, file.get());
    // A failed flush on close loses bytes as surely as a short write.
    const bool isClosed = std::fclose(file.release()) == 0;
    if (written < size || !isClosed || !temporary->replaceTarget()) {
        VELM_THROW(IOException, std::string(MSG_WRITE_FAILED) + method)
            .addData("fileName", localPath)
            .addData("bytesWritten", static_cast<uint64_t>(isClosed ? written : 0))
            .addData("bytesToWrite", static_cast<uint64_t>(size));
    }
}

void CRemoteFileController::writeToRemote(const std::string &localPath, const std::string &remotePath)
{
    const char *method = VELM_FUNC;
    FilePtr file(openRegularFile(platform::toNativePath(localPath)));
    if (!file) {
        throwCannotOpen(MSG_OPEN_FOR_READING, method, localPath, errno);
    }
    long size = -1;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
        size = std::ftell(file.get());
    }
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
        VELM_THROW(IOException, std::string(MSG_READ_FAILED) + method)
            .addData("fileName", localPath)
            .addData("bytesRead", static_cast<uint64_t>(0))
            .addData("bytesToRead", static_cast<int64_t>(size));
    }
    // The library's buffer counts its size in 32 bits: a larger file would
    // be cut, so it is refused before anything is read or sent.
    const uint64_t maxSize = std::numeric_limits<unsigned>::max();
    if (static_cast<uint64_t>(size) > maxSize) {
        VELM_THROW(IOException, std::string(MSG_TOO_LARGE) + method + CALL_END)
            .addData("fileName", localPath)
            .addData("fileSize", static_cast<uint64_t>(size))
            .addData("maxSize", maxSize);
    }
    BufferPtr buffer(CBuffer::create(static_cast<unsigned>(size)));
    // The buffer stays smaller when the memory cannot be had.
    if (buffer->Size() != static_cast<unsigned>(size)) {
        VELM_THROW(IOException, std::string(MSG_NO_MEMORY) + method + CALL_END)
            .addData("fileName", localPath)
            .addData("fileSize", static_cast<uint64_t>(size));
    }
    const size_t read = size == 0 ? 0 : std::fread(buffer->Data(), 1, static_cast<size_t>(size), file.get());
    file.reset();
    if (read < static_cast<size_t>(size)) {
        VELM_THROW(IOException, std::string(MSG_READ_FAILED) + method)
            .addData("fileName", localPath)
            .addData("bytesRead", static_cast<uint64_t>(read))
            .addData("bytesToRead", static_cast<uint64_t>(size));
    }
    DWORD param1 = 0;
    DWORD param2 = 0;
    const HRESULT result = _getDuvalinkEclipse()->RemoteFileOperation(
        solvane::DuvalinkEclipse::rfoWrite, VELM_C_STRING(remotePath, "remotePath"), &param1, &param2, buffer.get());
    if (result != S_OK) {
        VELM_THROW(IOException, std::string(method) + FAILED, resultCode2str(result));
    }
}

}  // namespace velm
