// Runs an action in a child process in which one system call ends the
// process (seccomp): a test shows so that a piece of work never makes that
// call, whatever the machine's speed, which a count of time could not.
#pragma once

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <functional>

namespace velm {
namespace testsupport {

// The architecture whose call numbers the filter compares.
#if defined(__x86_64__)
constexpr bool CAN_BAN_SYSCALLS = true;
constexpr unsigned BANNING_ARCH = AUDIT_ARCH_X86_64;
#else
constexpr bool CAN_BAN_SYSCALLS = false;
constexpr unsigned BANNING_ARCH = 0;
#endif

// The child's exit status when it ended by itself: banned when the banned
// call ended it, failed when it ended otherwise.
constexpr int BANNED_CALL_MADE = -2;
constexpr int CHILD_FAILED = -1;

// Runs prepare, then action with the call number banned, in a child: the
// action's result (0 to 99), BANNED_CALL_MADE or CHILD_FAILED. What
// prepare does may make the call.
inline int runWithBannedSyscall(long banned, const std::function<int()> &prepare, const std::function<int()> &action)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const int prepared = prepare();
        if (prepared != 0)
            ::_exit(prepared);
        struct sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, BANNING_ARCH, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(banned), 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
            ::_exit(98);
        ::_exit(action());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return CHILD_FAILED;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS)
        return BANNED_CALL_MADE;
    return WIFEXITED(status) ? WEXITSTATUS(status) : CHILD_FAILED;
}

} // namespace testsupport
} // namespace velm
