/*
 * Sends each remote file request through RemoteFileOperation and turns its HRESULT into a bool or
 * an IOException. Testing and deleting share testOrDelete, where S_FALSE is a regular answer; the
 * two copies accept S_OK alone. A copy passes through one CBuffer in memory, and its source is
 * read whole before its destination is touched, so an unreadable source leaves the destination as
 * it was.
 */
#include "controllers/cremotefilecontroller.h"

#include <limits>
#include <memory>
#include <utility>

#include "core/cbuffer.h"
#include "core/clogger.h"
#include "core/cfilereader.h"
#include "core/cfilewriter.h"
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

// A CBuffer is given up through Release, not delete. With this deleter BufferPtr does so on every
// way out of a copy, the throws included.
struct BufferRelease {
    void operator()(CBuffer *buffer) const { buffer->Release(); }
};
typedef std::unique_ptr<CBuffer, BufferRelease> BufferPtr;

// method is the qualified name that VELM_FUNC gives, which lives on.
[[noreturn]] void throwCannotOpen(const char *message, const char *method, const std::string &fileName, int error)
{
    // File and line are those of this helper, so method is what tells which copy failed. The error
    // comes as a parameter because errno itself may have been changed by calls made in between.
    throw IOException(std::string(message) + method + CALL_END, __FILE__, __LINE__, method)
        .addData("fileName", fileName)
        .addData("errno", error);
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

// The caller passes its own name as method, so that an exception names exists or remove and not
// this helper.
bool CRemoteFileController::testOrDelete(DWORD operation, const std::string &remotePath, const char *method)
{
    DWORD param1 = 0;
    DWORD param2 = 0;
    // Neither operation moves file contents, hence the null buffer. The call takes two DWORD
    // pointers as well, but their values are not read afterwards.
    const HRESULT result = _getDuvalinkEclipse()->RemoteFileOperation(
        operation, VELM_C_STRING(remotePath, "remotePath"), &param1, &param2, nullptr);
    // Other success codes throw too, so a false result can only mean S_FALSE.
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
    // The remote contents are fetched completely before the local file is opened: a failed request
    // ends here with localPath untouched.
    const HRESULT result = eclipse->RemoteFileOperation(
        solvane::DuvalinkEclipse::rfoRead, VELM_C_STRING(remotePath, "remotePath"), &param1, &param2, buffer.get());
    if (result != S_OK) {
        VELM_THROW(IOException, std::string(method) + FAILED, resultCode2str(result));
    }
    std::unique_ptr<CFileWriter> file;
    // A failed open arrives as a SystemException. It is turned into an IOException with the path
    // and error code, so callers catch the same type as for the other failures of this copy.
    try {
        file = std::make_unique<CFileWriter>(platform::toNativePath(localPath), MSG_OPEN_FOR_WRITING);
    } catch (const SystemException &e) {
        throwCannotOpen(MSG_OPEN_FOR_WRITING, method, localPath, static_cast<int>(e.getErrorCode()));
    }
    const size_t size = buffer->Size();
    // The short circuit keeps commit from running after a failed write, which would put an
    // incomplete file in place of the earlier one.
    if (!file->write(reinterpret_cast<const char *>(buffer->Data()), size) || !file->commit()) {
        VELM_THROW(IOException, std::string(MSG_WRITE_FAILED) + method)
            .addData("fileName", localPath)
            .addData("bytesToWrite", static_cast<uint64_t>(size))
            .addData("error", platform::errnoText(file->error()));
    }
}

// All local checks and the whole read come before the IDE is called, so a failure in them leaves
// the remote file alone.
void CRemoteFileController::writeToRemote(const std::string &localPath, const std::string &remotePath)
{
    const char *method = VELM_FUNC;
    // Only a regular file has a size that its contents fill: a folder would
    // be sent as garbage, a device or a pipe read for ever.
    CFileReader file(localPath);
    if (!file.isOpen()) {
        throwCannotOpen(MSG_OPEN_FOR_READING, method, localPath, file.error());
    }
    const uint64_t size = file.size();
    // The library's buffer counts its size in 32 bits: a larger file would
    // be cut, so it is refused before anything is read or sent.
    const uint64_t maxSize = std::numeric_limits<unsigned>::max();
    // A size of 4294967295 still passes; 4294967296 would become 0 in the cast to unsigned below.
    if (size > maxSize) {
        VELM_THROW(IOException, std::string(MSG_TOO_LARGE) + method + CALL_END)
            .addData("fileName", localPath)
            .addData("fileSize", size)
            .addData("maxSize", maxSize);
    }
    BufferPtr buffer(CBuffer::create(static_cast<unsigned>(size)));
    // The buffer stays smaller when the memory cannot be had.
    if (buffer->Size() != static_cast<unsigned>(size)) {
        VELM_THROW(IOException, std::string(MSG_NO_MEMORY) + method + CALL_END)
            .addData("fileName", localPath)
            .addData("fileSize", size);
    }
    const size_t read = file.read(buffer->Data(), static_cast<size_t>(size));
    // The size was taken earlier and the file may have shrunk since, which would leave the
    // buffer's tail without file data. If it grew instead, only the first size bytes are sent.
    if (read < size || file.error() != 0) {
        VELM_THROW(IOException, std::string(MSG_READ_FAILED) + method)
            .addData("fileName", localPath)
            .addData("bytesRead", static_cast<uint64_t>(read))
            .addData("bytesToRead", size);
    }
    DWORD param1 = 0;
    DWORD param2 = 0;
    const HRESULT result = _getDuvalinkEclipse()->RemoteFileOperation(
        solvane::DuvalinkEclipse::rfoWrite, VELM_C_STRING(remotePath, "remotePath"), &param1, &param2, buffer.get());
    // S_FALSE counts as a failure here, unlike in testOrDelete.
    if (result != S_OK) {
        VELM_THROW(IOException, std::string(method) + FAILED, resultCode2str(result));
    }
}

}  // namespace velm
