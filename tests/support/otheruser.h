// A folder that every local user may write, as the system's temporary folder
// is (sticky, 1777), inside a private folder of the test, and a symbolic
// link that another user plants there: a child process that drops to the
// user nobody. Only root can be another user; tests skip elsewhere.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace velm {
namespace testsupport {

constexpr uid_t NOBODY_ID = 65534;

inline bool canActAsAnotherUser()
{
    return ::geteuid() == 0;
}

// Makes folder (which must not exist) sticky and writable by everyone.
inline bool makeSharedFolder(const std::string &folder)
{
    return ::mkdir(folder.c_str(), 0777) == 0 && ::chmod(folder.c_str(), 01777) == 0;
}

// Makes the link name in folder, pointing at pointsAt, as the user nobody.
// The child enters the folder before it drops to nobody, so that the
// private folders above it stay closed to that user.
inline bool plantLinkAsNobody(const std::string &folder, const std::string &name, const std::string &pointsAt)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const bool isPlanted = ::chdir(folder.c_str()) == 0 && ::setgroups(0, nullptr) == 0 &&
                               ::setgid(NOBODY_ID) == 0 && ::setuid(NOBODY_ID) == 0 &&
                               ::symlink(pointsAt.c_str(), name.c_str()) == 0;
        ::_exit(isPlanted ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    struct stat info;
    return ::lstat((folder + "/" + name).c_str(), &info) == 0 && info.st_uid == NOBODY_ID;
}

// Removes the shared folder with the links in it.
inline void removeSharedFolder(const std::string &folder, const std::string &name)
{
    std::remove((folder + "/" + name).c_str());
    ::rmdir(folder.c_str());
}

} // namespace testsupport
} // namespace velm
