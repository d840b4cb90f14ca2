// A folder that every local user may write, as the system's temporary folder
// is (sticky, 1777), inside a private folder of the test, and a symbolic
// link, a pipe or a file that another user plants there: a child process
// that drops to the user nobody. Only root can be another user; tests skip
// elsewhere.
#pragma once

#include <fcntl.h>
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

// Runs make (given the entry's name) as the user nobody inside folder and
// tells whether the entry it made there belongs to nobody. The child enters
// the folder before it drops to nobody, so that the private folders above it
// stay closed to that user.
template <class Make>
bool makeAsNobody(const std::string &folder, const std::string &name, Make make)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const bool isMade = ::chdir(folder.c_str()) == 0 && ::setgroups(0, nullptr) == 0 &&
                            ::setgid(NOBODY_ID) == 0 && ::setuid(NOBODY_ID) == 0 && make(name.c_str());
        ::_exit(isMade ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    struct stat info;
    return ::lstat((folder + "/" + name).c_str(), &info) == 0 && info.st_uid == NOBODY_ID;
}

// Makes the link name in folder, pointing at pointsAt, as the user nobody.
inline bool plantLinkAsNobody(const std::string &folder, const std::string &name, const std::string &pointsAt)
{
    return makeAsNobody(folder, name, [&](const char *entry) { return ::symlink(pointsAt.c_str(), entry) == 0; });
}

// Makes the pipe name in folder as the user nobody, open to everyone.
inline bool plantFifoAsNobody(const std::string &folder, const std::string &name)
{
    return makeAsNobody(folder, name, [](const char *entry) { return ::mkfifo(entry, 0666) == 0 && ::chmod(entry, 0666) == 0; });
}

// Makes the file name in folder with the text as the user nobody, open to
// everyone.
inline bool plantFileAsNobody(const std::string &folder, const std::string &name, const std::string &text)
{
    return makeAsNobody(folder, name, [&](const char *entry) {
        const int fd = ::open(entry, O_WRONLY | O_CREAT | O_EXCL, 0666);
        const bool isWritten = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        return ::close(fd) == 0 && isWritten && ::chmod(entry, 0666) == 0;
    });
}

// Removes the shared folder with the entry in it.
inline void removeSharedFolder(const std::string &folder, const std::string &name)
{
    std::remove((folder + "/" + name).c_str());
    ::rmdir(folder.c_str());
}

} // namespace testsupport
} // namespace velm
