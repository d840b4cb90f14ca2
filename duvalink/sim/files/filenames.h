// The names the simulated IDE hands to the system. Every file name it looks
// up, resolves or removes passes here, and so does every name its reading
// and writing doors (filereader.h, replacedfile.h) open: the system takes a
// name as ending at its first NUL, so a name that holds one would reach
// another file than the one the caller named. Such a name is refused with
// EINVAL instead.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace duvasim {

// A file name as the system takes it.
class SystemName {
public:
    explicit SystemName(std::string_view name);

    // False, errno set to EINVAL, for a name that holds a NUL.
    bool isUsable() const;
    // The name for the system; only for a usable name.
    const char *get() const { return m_strName.c_str(); }
    const std::string &text() const { return m_strName; }

private:
    std::string m_strName;
    bool m_isUsable;
};

// The status of the file a name leads to, links followed (stat); false,
// errno set, when there is none or the name is refused.
bool fileStatus(std::string_view path, struct stat &status);
// The status of the name itself: a link is not followed (lstat).
bool linkStatus(std::string_view path, struct stat &status);
// A regular file, links followed.
bool isRegularFile(std::string_view path);
// A folder, links followed.
bool isFolder(std::string_view path);
// The absolute path of an existing file or folder with every link followed;
// empty when there is none or the name is refused.
std::string realPath(std::string_view path);
// A link's own text; false, errno set, when the name is no link.
bool linkText(std::string_view link, std::string &text);
// Removes the name (a link, not what it leads to), never a folder; false,
// errno set, when that fails.
bool removeFile(std::string_view path);

}  // namespace duvasim
