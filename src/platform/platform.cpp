/*
 * Thin wrappers that turn POSIX and standard library calls into std::string and DWORD terms. They
 * keep no state of their own; what they share is the process's environment and errno. Names and
 * values pass holdsNul before they reach the environment as C strings, and pathInFolder builds on
 * toNativePath.
 */
#include "platform/platform.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <thread>

namespace velm {
namespace platform {

uint64_t monotonicMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

DWORD getTickCount()
{
    // Unsigned subtraction of two ticks stays right across one wrap: 0x10 - 0xFFFFFFF0 is 0x20.
    return static_cast<DWORD>(monotonicMs());
}

void sleepMs(DWORD milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool holdsNul(const std::string &text)
{
    return std::memchr(text.data(), '\0', text.size()) != nullptr;
}

bool getEnv(const std::string &name, std::string &value)
{
    if (holdsNul(name)) {
        return false;
    }
    const char *text = std::getenv(name.c_str());
    if (text == nullptr) {
        return false;
    }
    // Copied at once, as a later change to the environment may invalidate the pointer.
    value = text;
    return true;
}

std::string getEnv(const std::string &name)
{
    std::string value;
    // The result is dropped because value stays empty on failure; unset and empty look alike here.
    getEnv(name, value);
    return value;
}

bool setEnv(const std::string &name, const std::string &value)
{
    if (holdsNul(name) || holdsNul(value)) {
        return false;
    }
    // The 1 replaces a value that is already set.
    return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

void unsetEnv(const std::string &name)
{
    if (!holdsNul(name)) {
        ::unsetenv(name.c_str());
    }
}

std::string errnoText(int errorNumber)
{
    char buffer[256];
    // The GNU strerror_r may return a static text instead of filling the buffer.
    const char *text = strerror_r(errorNumber, buffer, sizeof(buffer));
    return text != nullptr ? std::string(text) : std::string();
}

bool systemErrorText(DWORD code, std::string &text)
{
    int errorNumber = static_cast<int>(code);
    if (code == ERROR_BROKEN_PIPE) {
        errorNumber = EPIPE;
    } else if (code == ERROR_ALREADY_EXISTS) {
        // A larger code would turn negative as an int.
        errorNumber = EEXIST;
    } else if (code > 0x7FFFFFFFu) {
        return false;
    }
    // Unlike strerror, which makes up "Unknown error N", this knows which
    // codes have a text.
    const char *description = strerrordesc_np(errorNumber);
    if (description == nullptr) {
        return false;
    }
    text = description;
    return true;
}

std::string lastErrorText()
{
    return errnoText(errno);
}

size_t lastSeparator(const std::string &path)
{
    return path.find_last_of("/\\");
}

std::string toNativePath(const std::string &path)
{
    std::string result(path);
    for (char &c : result) {
        if (c == '\\') {
            c = '/';
        }
    }
    return result;
}

bool isAbsolutePath(const std::string &path)
{
    if (!path.empty() && path[0] == '/') {
        return true;
    }
    // Catches a leading pair of backslashes, since a leading '/' has already returned.
    if (path.size() >= 2 && isPathSeparator(path[0]) && isPathSeparator(path[1])) {
        return true;
    }
    // The cast matters because isalpha is undefined for negative char values. "C:file" has no
    // separator after the colon and counts as relative.
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
           path[1] == ':' && isPathSeparator(path[2]);
}

std::string pathInFolder(const std::string &folder, const std::string &name)
{
    const std::string file = toNativePath(name);
    // Tested after the conversion, so a leading '\' is kept as a root too.
    if (!file.empty() && file[0] == '/') {
        return file;
    }
    std::string path = toNativePath(folder);
    // An empty folder adds no '/', which would move the name to the root; "a\b" and "c.txt" give
    // "a/b/c.txt".
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path + file;
}

std::string windowsFolder()
{
    return "/etc";
}

}  // namespace platform
}  // namespace velm
