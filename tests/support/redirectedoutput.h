// A child process whose descriptor (standard output, standard error or
// another) writes into a log file, opened as a shell opens it for "> log"
// (cut to nothing) or ">> log" (written at its end): the child writes a
// line, runs an action and writes another line, so that the log tells what
// reached it and in which order. The same with a socket in the descriptor's
// place.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace velm {
namespace testsupport {

const char EARLIER_LINE[] = "earlier\n";
const char LATER_LINE[] = "later\n";

inline bool writeLine(int descriptor, const char *line)
{
    const size_t length = std::strlen(line);
    return ::write(descriptor, line, length) == static_cast<ssize_t>(length);
}

// Runs action in a child whose descriptor writes into log, opened for
// writing (isAppended: at its end, else cut to nothing) or for reading
// alone (isReadOnly), between EARLIER_LINE and LATER_LINE: the action's
// result as the child's exit status, or -1 when the child did not end by
// itself.
inline int runWithRedirectedDescriptor(const std::string &log, int descriptor, bool isAppended,
                                       const std::function<int()> &action, bool isReadOnly = false)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const int flags = isReadOnly ? O_RDONLY : O_WRONLY | O_CREAT | (isAppended ? O_APPEND : O_TRUNC);
        const int file = ::open(log.c_str(), flags, 0644);
        if (file < 0 || (file != descriptor && ::dup2(file, descriptor) != descriptor))
            ::_exit(100);
        if (file != descriptor)
            ::close(file);
        if (!isReadOnly && !writeLine(descriptor, EARLIER_LINE))
            ::_exit(101);
        const int result = action();
        if (!isReadOnly && !writeLine(descriptor, LATER_LINE))
            ::_exit(102);
        ::_exit(result);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Runs action in a child whose descriptor is a socket (as a service or a CI
// runner gives standard output), between EARLIER_LINE and LATER_LINE, with
// O_NONBLOCK on the socket when isNotWaiting; received gets what came out
// of the socket. The action's result as the child's exit status, or -1 when
// the child did not end by itself.
inline int runWithSocketDescriptor(int descriptor, bool isNotWaiting, const std::function<int()> &action,
                                   std::string &received)
{
    received.clear();
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        if ((ends[1] != descriptor && ::dup2(ends[1], descriptor) != descriptor) ||
            (isNotWaiting && ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK) != 0))
            ::_exit(100);
        if (ends[1] != descriptor)
            ::close(ends[1]);
        if (!writeLine(descriptor, EARLIER_LINE))
            ::_exit(101);
        const int result = action();
        // Where the socket may not wait, what the action wrote may still
        // fill it.
        if (isNotWaiting)
            ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
        if (!writeLine(descriptor, LATER_LINE))
            ::_exit(102);
        ::_exit(result);
    }
    ::close(ends[1]);
    char buffer[65536];
    for (ssize_t length; (length = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0)
            break;
        received.append(buffer, static_cast<size_t>(length));
    }
    ::close(ends[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace testsupport
} // namespace velm
