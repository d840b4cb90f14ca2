// A process that exchanges two names of a folder (renameat2 with
// RENAME_EXCHANGE) for as long as the object lives: the user nobody, as
// another user of the machine, or this process's own user where the
// folder is writable by it alone.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "otheruser.h"

namespace velm {
namespace testsupport {

class CExchanger {
public:
    enum EUser { AS_NOBODY, AS_THIS_USER };

    CExchanger(const std::string &folder, const std::string &first, const std::string &second,
               EUser user = AS_NOBODY)
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            if (::chdir(folder.c_str()) == 0 &&
                (user == AS_THIS_USER ||
                 (::setgroups(0, nullptr) == 0 && ::setgid(NOBODY_ID) == 0 && ::setuid(NOBODY_ID) == 0))) {
                while (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0) {
                }
            }
            ::_exit(1);
        }
    }
    ~CExchanger() { stop(); }
    CExchanger(const CExchanger &) = delete;
    CExchanger &operator=(const CExchanger &) = delete;

    // Ends the process: whether it was still exchanging.
    bool stop()
    {
        if (m_pid <= 0)
            return false;
        int status = 0;
        const bool isGoing = ::waitpid(m_pid, &status, WNOHANG) == 0;
        if (isGoing) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
        return isGoing;
    }

private:
    pid_t m_pid = -1;
};

}  // namespace testsupport
}  // namespace velm
