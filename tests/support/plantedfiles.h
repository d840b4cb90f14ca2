// Names that another user plants in a folder that everyone may write
// (otheruser.h): a FIFO or a regular file made by a child process that drops
// to the user nobody, as the link that plantLinkAsNobody makes.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "otheruser.h"

namespace velm {
namespace testsupport {

// Runs make in a child inside folder as the user nobody; true when it made
// name there and nobody owns it.
inline bool makeAsNobody(const std::string &folder, const std::string &name, const std::function<bool()> &make)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const bool isMade = ::chdir(folder.c_str()) == 0 && ::setgroups(0, nullptr) == 0 &&
                            ::setgid(NOBODY_ID) == 0 && ::setuid(NOBODY_ID) == 0 && make();
        ::_exit(isMade ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return false;
    }
    struct stat info;
    return ::lstat((folder + "/" + name).c_str(), &info) == 0 && info.st_uid == NOBODY_ID;
}

inline bool plantFifoAsNobody(const std::string &folder, const std::string &name)
{
    return makeAsNobody(folder, name, [&] { return ::mkfifo(name.c_str(), 0666) == 0; });
}

// A regular file that everyone may write, holding text.
inline bool plantFileAsNobody(const std::string &folder, const std::string &name, const std::string &text)
{
    return makeAsNobody(folder, name, [&] {
        const int file = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        const bool isWritten = file >= 0 && ::fchmod(file, 0666) == 0 &&
                               ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        return file >= 0 && ::close(file) == 0 && isWritten;
    });
}

}  // namespace testsupport
}  // namespace velm
