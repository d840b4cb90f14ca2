#include "files/filenames.h"

#include <climits>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace duvasim {

SystemName::SystemName(std::string_view name)
    : m_strName(name), m_isUsable(name.find('\0') == std::string_view::npos)
{
}

bool SystemName::isUsable() const
{
    if (!m_isUsable) {
        errno = EINVAL;
    }
    return m_isUsable;
}

bool fileStatus(std::string_view path, struct stat &status)
{
    const SystemName name(path);
    return name.isUsable() && ::stat(name.get(), &status) == 0;
}

bool linkStatus(std::string_view path, struct stat &status)
{
    const SystemName name(path);
    return name.isUsable() && ::lstat(name.get(), &status) == 0;
}

bool isRegularFile(std::string_view path)
{
    struct stat status;
    return fileStatus(path, status) && S_ISREG(status.st_mode);
}

bool isFolder(std::string_view path)
{
    struct stat status;
    return fileStatus(path, status) && S_ISDIR(status.st_mode);
}

std::string realPath(std::string_view path)
{
    const SystemName name(path);
    char resolved[PATH_MAX];
    return name.isUsable() && ::realpath(name.get(), resolved) != nullptr ? std::string(resolved) : std::string();
}

bool linkText(std::string_view link, std::string &text)
{
    const SystemName name(link);
    if (!name.isUsable()) {
        return false;
    }
    // The link may be longer than its size claims when it changed meanwhile.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(name.get(), buffer.data(), buffer.size());
        if (length < 0) {
            return false;
        }
        if (static_cast<size_t>(length) < buffer.size()) {
            text.assign(buffer.data(), static_cast<size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool removeFile(std::string_view path)
{
    const SystemName name(path);
    return name.isUsable() && ::unlink(name.get()) == 0;
}

}  // namespace duvasim
