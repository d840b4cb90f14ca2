/*
 * Answers a client's request to test, delete, read or write a file on the IDE's host, confined to
 * one host folder. A request passes argument checks first, then the folder checks, and hostPath
 * turns the client's path into one below the real root before any file is touched. The file
 * helpers work on that resolved path, while messages quote the path as the client gave it. Reads
 * stream into the client's buffer through a sink, and writes hand the buffer's bytes to a
 * whole-file replacement. Failures go through Session::fail, whereas a missing file in a test or
 * delete is the plain answer S_FALSE.
 */
#include "eclipse/remotefiles.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "files/filenames.h"
#include "files/filereader.h"
#include "files/replacedfile.h"
#include "instance.h"
#include "interrupt.h"
#include "session.h"

namespace duvasim {
namespace eclipse {

namespace {

const char MSG_NO_HOST_FOLDER[] = "The IDE's host has no folder for files.";
const char MSG_HOST_FOLDER_MISSING[] = "The IDE's host folder '%s' does not exist.";
const char MSG_NO_PATH[] = "No path given.";
const char MSG_NO_BUFFER[] = "No buffer for the file's contents.";
const char MSG_OUTSIDE[] = "The path '%s' leaves the host folder.";
const char MSG_NOT_FOUND[] = "The file '%s' does not exist on the IDE's host.";
const char MSG_CAN_NOT_READ[] = "The file '%s' can not be read on the IDE's host: ";
const char MSG_OPERATION[] = "Unknown remote file operation %u.";
const char MSG_NOT_A_FILE[] = "The path '%s' names a folder on the IDE's host, not a file.";
const char MSG_CAN_NOT_WRITE[] = "The file '%s' can not be written on the IDE's host.";
const char MSG_CAN_NOT_DELETE[] = "The file '%s' can not be deleted on the IDE's host.";

// The text is an argument and not part of the pattern, so a percent sign in a path is printed as
// it stands.
std::string formatted(const char *pattern, const std::string &text)
{
    // The two characters of "%s" are counted although the text takes their place, so the buffer
    // has two bytes to spare besides the terminating null.
    std::vector<char> buffer(std::strlen(pattern) + text.size() + 1);
    std::snprintf(buffer.data(), buffer.size(), pattern, text.c_str());
    return buffer.data();
}

std::string formatted(const char *pattern, unsigned number)
{
    // The one pattern used here needs 41 characters at most with a ten-digit number, so 128 bytes
    // can not cut it.
    char buffer[128];
    std::snprintf(buffer, sizeof(buffer), pattern, number);
    return buffer;
}

// Expects slashes already turned. A drive letter and colon are enough, so "C:/a" and the
// drive-relative "C:a" both count.
bool isWindowsAbsolute(const std::string &path)
{
    // The cast matters for names with non-ASCII bytes: std::isalpha is undefined for negative
    // values.
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// A comparison of text alone, strictly below the folder: with folder "/srv/host", "/srv/host/a" is
// inside, but "/srv/host" itself and "/srv/hostile" are not. The test on folder.back() covers a
// folder that ends in a slash, such as "/".
bool isInside(const std::string &path, const std::string &folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (folder.back() == '/' || path[folder.size()] == '/');
}

// Straight into the client's buffer, so that a large file is held once.
class BufferSink : public ReadSink {
public:
    explicit BufferSink(IBuffer &buffer) : m_buffer(buffer) {}

    // The size is a first estimate. If 100 bytes are expected and 60 and then 50 arrive, append
    // grows the buffer to 110; if fewer arrive, readHostFile cuts the rest off.
    void expect(uint64_t size) override { m_buffer.Resize(static_cast<unsigned>(size)); }
    void append(const char *bytes, size_t count) override
    {
        // A file that grew while it was read, within the bound.
        if (m_size + count > m_buffer.Size()) {
            m_buffer.Resize(static_cast<unsigned>(m_size + count));
        }
        // Relies on Resize keeping the bytes that earlier calls stored.
        std::memcpy(m_buffer.Data() + m_size, bytes, count);
        m_size += count;
    }
    size_t size() const { return m_size; }

private:
    IBuffer &m_buffer;
    size_t m_size = 0;
};

HRESULT readHostFile(const std::string &file, const char *path, IBuffer &buffer)
{
    BufferSink sink(buffer);
    const ReadResult read = readFile(file, MAX_DATA_FILE_BYTES, sink);
    // Done before the fault is examined, so that on every outcome the client's buffer holds either
    // the bytes read in full or nothing, and no part of a failed read.
    buffer.Resize(read.ok() ? static_cast<unsigned>(sink.size()) : 0u);
    switch (read.m_eFault) {
    case ReadFault::NONE:
        return S_OK;
    // Only a regular file is a file here, as for rfoExists.
    case ReadFault::MISSING:
    case ReadFault::NOT_A_FILE:
        return Session::fail(DUVALINK_E_FILE_NOT_FOUND, formatted(MSG_NOT_FOUND, path));
    case ReadFault::INTERRUPTED:
        return Session::fail(DUVALINK_E_ERROR, MSG_INTERRUPTED);
    default:
        return Session::fail(DUVALINK_E_ERROR, formatted(MSG_CAN_NOT_READ, path) + read.m_strProblem + ".");
    }
}

// The whole file is replaced or, on any failure, left as it was, the way
// every file of the IDE is written.
HRESULT writeHostFile(const std::string &file, const char *path, IBuffer &buffer)
{
    // Tested ahead of the replacement so that a folder gets its own message instead of a general
    // write error.
    if (isFolder(file)) {
        return Session::fail(DUVALINK_E_ERROR, formatted(MSG_NOT_A_FILE, path));
    }
    // A view and not a copy: the buffer must stay unchanged until replaceFile returns. A buffer of
    // size zero gives an empty view.
    const std::string_view bytes(reinterpret_cast<const char *>(buffer.Data()), buffer.Size());
    if (!replaceFile(file, bytes)) {
        return Session::fail(DUVALINK_E_ERROR, withWriteError(formatted(MSG_CAN_NOT_WRITE, path)));
    }
    return S_OK;
}

}  // namespace

// Does not ask whether the file exists, since a write may create it. The output is set on success
// alone.
bool hostPath(const std::string &root, const std::string &path, std::string &resolved)
{
    std::string slashed = path;
    for (char &c : slashed) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (isWindowsAbsolute(slashed)) {
        return false;
    }
    // Comparisons below are made against the root with its own links resolved; otherwise a root
    // reached through a link would seem to lie outside itself.
    const std::string realRoot = realPath(root);
    if (realRoot.empty()) {
        return false;
    }
    // Names below the root, "." and ".." resolved by hand, so that no ".."
    // can climb out of it whatever the file system holds.
    std::vector<std::string> parts;
    std::string rest = slashed;
    if (!slashed.empty() && slashed[0] == '/') {
        // An absolute path may spell the root either as configured or as resolved. With root
        // "/srv/host", "/srv/host/a/b" leaves "/a/b" to be split below.
        if (!isInside(slashed, realRoot) && !isInside(slashed, root)) {
            return false;
        }
        rest = slashed.substr(isInside(slashed, realRoot) ? realRoot.size() : root.size());
    }
    std::istringstream names(rest);
    std::string name;
    // For "a/./b//../c" the names a and b are kept, "." and the empty name skipped, ".." drops b,
    // and c is added: the result is a/c below the root.
    while (std::getline(names, name, '/')) {
        if (name.empty() || name == ".") {
            continue;
        }
        if (name == "..") {
            if (parts.empty()) {
                return false;
            }
            parts.pop_back();
            continue;
        }
        parts.push_back(name);
    }
    std::string joined = realRoot;
    for (const std::string &part : parts) {
        joined += "/" + part;
    }
    // Symbolic links may point anywhere: the file itself must lie inside,
    // and so must the folder that a new file would be made in. A link that
    // leads nowhere could be followed by a write, so it is refused too.
    const std::string real = realPath(joined);
    // An empty result means the path does not resolve, as for a new file, and is let through to
    // the next tests. A path such as "." resolves to the root itself, which is not strictly inside
    // and so is refused.
    if (!real.empty() && !isInside(real, realRoot)) {
        return false;
    }
    struct stat status;
    if (real.empty() && linkStatus(joined, status) && S_ISLNK(status.st_mode)) {
        return false;
    }
    // The root is compared separately because isInside does not count a folder as inside itself,
    // and files directly in the root must pass.
    const std::string realFolder = realPath(joined.substr(0, joined.rfind('/')));
    if (!realFolder.empty() && realFolder != realRoot && !isInside(realFolder, realRoot)) {
        return false;
    }
    resolved = joined;
    return true;
}

// The session must have an attached instance, as the pointer is used without a null test. The two
// DWORD parameters are neither read nor written.
HRESULT remoteFileOperation(Session &session, DWORD operation, const char *path, DWORD *, DWORD *,
                            IBuffer *buffer)
{
    using solvane::DuvalinkEclipse;
    const Instance *instance = session.attachedInstance();
    // Bits outside rfoOpMask are dropped and do not affect the operation.
    const DWORD kind = operation & DuvalinkEclipse::rfoOpMask;
    if (kind < DuvalinkEclipse::rfoExists || kind > DuvalinkEclipse::rfoWrite) {
        return Session::fail(E_INVALIDARG, formatted(MSG_OPERATION, kind));
    }
    if (path == nullptr || *path == '\0') {
        return Session::fail(E_INVALIDARG, MSG_NO_PATH);
    }
    const bool isBufferUsed = kind == DuvalinkEclipse::rfoRead || kind == DuvalinkEclipse::rfoWrite;
    if (isBufferUsed && buffer == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NO_BUFFER);
    }
    const std::string root = instance->hostFolder();
    if (root.empty()) {
        return Session::fail(DUVALINK_E_NOT_AVAILABLE, MSG_NO_HOST_FOLDER);
    }
    // Tested apart from hostPath, which would also return false for a missing root and so have it
    // reported as a path that leaves the folder.
    if (realPath(root).empty()) {
        return Session::fail(DUVALINK_E_NOT_AVAILABLE, formatted(MSG_HOST_FOLDER_MISSING, root));
    }
    std::string file;
    if (!hostPath(root, path, file)) {
        return Session::fail(E_INVALIDARG, formatted(MSG_OUTSIDE, path));
    }
    switch (kind) {
    case DuvalinkEclipse::rfoExists:
        // A folder or other non-regular file answers S_FALSE, just like a missing one.
        return isRegularFile(file) ? S_OK : S_FALSE;
    case DuvalinkEclipse::rfoDelete:
        if (!isRegularFile(file)) {
            return S_FALSE;
        }
        if (!removeFile(file)) {
            return Session::fail(DUVALINK_E_ERROR, formatted(MSG_CAN_NOT_DELETE, path));
        }
        return S_OK;
    case DuvalinkEclipse::rfoRead:
        return readHostFile(file, path, *buffer);
    // Depends on the range check above: the other kinds have their own cases, so this one is
    // rfoWrite. A new operation numbered within that range would need its own case or it would end
    // up writing.
    default:
        return writeHostFile(file, path, *buffer);
    }
}

}  // namespace eclipse
}  // namespace duvasim
