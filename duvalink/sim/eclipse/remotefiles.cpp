#include "eclipse/remotefiles.h"

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "instance.h"
#include "session.h"

namespace duvasim {
namespace eclipse {

namespace {

const char MSG_NO_HOST_FOLDER[] = "The IDE's host has no folder for files.";
const char MSG_NO_PATH[] = "No path given.";
const char MSG_NO_BUFFER[] = "No buffer for the file's contents.";
const char MSG_OUTSIDE[] = "The path '%s' leaves the host folder.";
const char MSG_NOT_FOUND[] = "The file '%s' does not exist on the IDE's host.";
const char MSG_CAN_NOT_READ[] = "The file '%s' can not be read on the IDE's host.";
const char MSG_OPERATION[] = "Unknown remote file operation %u.";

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
    // Symbolic links may point anywhere: the file itself must lie inside.
    const std::string real = realPathOf(joined);
    if (!real.empty() && !isInside(real, realRoot)) {
        return false;
    }
    resolved = joined;
    return true;
}

HRESULT remoteFileOperation(Session &session, DWORD operation, const char *path, DWORD *, DWORD *,
                            IBuffer *buffer)
{
    const Instance *instance = session.attachedInstance();
    const DWORD kind = operation & solvane::DuvalinkEclipse::rfoOpMask;
    if (kind != solvane::DuvalinkEclipse::rfoRead) {
        if (kind == solvane::DuvalinkEclipse::rfoExists || kind == solvane::DuvalinkEclipse::rfoDelete ||
            kind == solvane::DuvalinkEclipse::rfoWrite) {
            return E_NOTIMPL;
        }
        return Session::fail(E_INVALIDARG, formatted(MSG_OPERATION, kind));
    }
    if (path == nullptr || *path == '\0') {
        return Session::fail(E_INVALIDARG, MSG_NO_PATH);
    }
    if (buffer == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NO_BUFFER);
    }
    if (instance->m_ide->m_strHostFolder.empty()) {
        return Session::fail(DUVALINK_E_NOT_AVAILABLE, MSG_NO_HOST_FOLDER);
    }
    std::string file;
    if (!hostPath(instance->m_ide->m_strHostFolder, path, file)) {
        return Session::fail(E_INVALIDARG, formatted(MSG_OUTSIDE, path));
    }
    struct stat status;
    std::ifstream in;
    if (::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        in.open(file, std::ios::binary);
    }
    if (!in.is_open()) {
        return Session::fail(DUVALINK_E_FILE_NOT_FOUND, formatted(MSG_NOT_FOUND, path));
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    if (in.bad()) {
        return Session::fail(DUVALINK_E_ERROR, formatted(MSG_CAN_NOT_READ, path));
    }
    const std::string bytes = contents.str();
    buffer->Resize(static_cast<unsigned>(bytes.size()));
    if (!bytes.empty()) {
        std::memcpy(buffer->Data(), bytes.data(), bytes.size());
    }
    return S_OK;
}

}  // namespace eclipse
}  // namespace duvasim
