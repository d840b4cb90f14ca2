#include "eclipse/remotefiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "instance.h"
#include "session.h"
#include "simtext.h"

namespace duvasim {
namespace eclipse {

namespace {

const char MSG_NO_HOST_FOLDER[] = "The IDE's host has no folder for files.";
const char MSG_HOST_FOLDER_MISSING[] = "The IDE's host folder '%s' does not exist.";
const char MSG_NO_PATH[] = "No path given.";
const char MSG_NO_BUFFER[] = "No buffer for the file's contents.";
const char MSG_OUTSIDE[] = "The path '%s' leaves the host folder.";
const char MSG_NOT_FOUND[] = "The file '%s' does not exist on the IDE's host.";
const char MSG_CAN_NOT_READ[] = "The file '%s' can not be read on the IDE's host.";
const char MSG_OPERATION[] = "Unknown remote file operation %u.";
const char MSG_NOT_A_FILE[] = "The path '%s' names a folder on the IDE's host, not a file.";
const char MSG_CAN_NOT_WRITE[] = "The file '%s' can not be written on the IDE's host.";
const char MSG_CAN_NOT_DELETE[] = "The file '%s' can not be deleted on the IDE's host.";

std::string formatted(const char *pattern, const std::string &text)
{
    std::vector<char> buffer(std::strlen(pattern) + text.size() + 1);
    std::snprintf(buffer.data(), buffer.size(), pattern, text.c_str());
    return buffer.data();
}

std::string formatted(const char *pattern, unsigned number)
{
    char buffer[128];
    std::snprintf(buffer, sizeof(buffer), pattern, number);
    return buffer;
}

bool isWindowsAbsolute(const std::string &path)
{
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// The real path of an existing file or folder; empty when it has none.
std::string realPathOf(const std::string &path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

bool isInside(const std::string &path, const std::string &folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (folder.back() == '/' || path[folder.size()] == '/');
}

// Regular files only (links followed): a folder is not a file.
bool isRegularFile(const std::string &file)
{
    struct stat status;
    return ::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Straight into the buffer, so that a large file is held once.
HRESULT readFile(const std::string &file, const char *path, IBuffer &buffer)
{
    std::ifstream in;
    if (isRegularFile(file)) {
        in.open(file, std::ios::binary | std::ios::ate);
    }
    if (!in.is_open()) {
        return Session::fail(DUVALINK_E_FILE_NOT_FOUND, formatted(MSG_NOT_FOUND, path));
    }
    const std::streamoff size = in.tellg();
    in.seekg(0);
    if (size < 0 || static_cast<uint64_t>(size) > UINT_MAX || !in) {
        return Session::fail(DUVALINK_E_ERROR, formatted(MSG_CAN_NOT_READ, path));
    }
    buffer.Resize(static_cast<unsigned>(size));
    if (size > 0 && !in.read(reinterpret_cast<char *>(buffer.Data()), size)) {
        buffer.Resize(0);
        return Session::fail(DUVALINK_E_ERROR, formatted(MSG_CAN_NOT_READ, path));
    }
    return S_OK;
}

// The whole file is replaced or, on any failure, left as it was, the way
// every file of the IDE is written.
HRESULT writeFile(const std::string &file, const char *path, IBuffer &buffer)
{
    struct stat status;
    if (::stat(file.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return Session::fail(DUVALINK_E_ERROR, formatted(MSG_NOT_A_FILE, path));
    }
    const std::string_view bytes(reinterpret_cast<const char *>(buffer.Data()), buffer.Size());
    if (!replaceFile(file, bytes)) {
        return Session::fail(DUVALINK_E_ERROR, formatted(MSG_CAN_NOT_WRITE, path));
    }
    return S_OK;
}

}  // namespace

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
    const std::string realRoot = realPathOf(root);
    if (realRoot.empty()) {
        return false;
    }
    // Names below the root, "." and ".." resolved by hand, so that no ".."
    // can climb out of it whatever the file system holds.
    std::vector<std::string> parts;
    std::string rest = slashed;
    if (!slashed.empty() && slashed[0] == '/') {
        if (!isInside(slashed, realRoot) && !isInside(slashed, root)) {
            return false;
        }
        rest = slashed.substr(isInside(slashed, realRoot) ? realRoot.size() : root.size());
    }
    std::istringstream names(rest);
    std::string name;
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
    const std::string real = realPathOf(joined);
    if (!real.empty() && !isInside(real, realRoot)) {
        return false;
    }
    struct stat status;
    if (real.empty() && ::lstat(joined.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        return false;
    }
    const std::string realFolder = realPathOf(joined.substr(0, joined.rfind('/')));
    if (!realFolder.empty() && realFolder != realRoot && !isInside(realFolder, realRoot)) {
        return false;
    }
    resolved = joined;
    return true;
}

HRESULT remoteFileOperation(Session &session, DWORD operation, const char *path, DWORD *, DWORD *,
                            IBuffer *buffer)
{
    using solvane::DuvalinkEclipse;
    const Instance *instance = session.attachedInstance();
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
    if (realPathOf(root).empty()) {
        return Session::fail(DUVALINK_E_NOT_AVAILABLE, formatted(MSG_HOST_FOLDER_MISSING, root));
    }
    std::string file;
    if (!hostPath(root, path, file)) {
        return Session::fail(E_INVALIDARG, formatted(MSG_OUTSIDE, path));
    }
    switch (kind) {
    case DuvalinkEclipse::rfoExists:
        return isRegularFile(file) ? S_OK : S_FALSE;
    case DuvalinkEclipse::rfoDelete:
        if (!isRegularFile(file)) {
            return S_FALSE;
        }
        if (std::remove(file.c_str()) != 0) {
            return Session::fail(DUVALINK_E_ERROR, formatted(MSG_CAN_NOT_DELETE, path));
        }
        return S_OK;
    case DuvalinkEclipse::rfoRead:
        return readFile(file, path, *buffer);
    default:
        return writeFile(file, path, *buffer);
    }
}

}  // namespace eclipse
}  // namespace duvasim
