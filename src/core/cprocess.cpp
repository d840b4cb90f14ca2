/*
 * Starts a child process and hands its output to the caller in chunks. Each constructor holds the
 * call both as one text and as an argument list, converting with splitCommandLine or
 * joinCommandLine, and then goes through start to spawn. With redirection spawn makes two pipes,
 * gives the child its ends and keeps the read end of the output, from which readFromChildsStdOut
 * is called repeatedly until it throws. The object owns the pipe descriptors, and INVALID_HANDLE
 * marks one that is not open.
 */
#include "core/cprocess.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/cinterruptcheck.h"
#include "core/ctextcrossing.h"
#include "core/iexception.h"

// POSIX leaves this declaration to the program; through it the child gets the parent's
// environment.
extern char **environ;

namespace velm {

const char *const CProcess::MSG_CMD_LINE_TOO_LONG = "Command line to long!";
const char *const CProcess::MSG_CREATE_PROCESS_FAILED = "Can not create process!";
const char *const CProcess::MSG_CREATE_STDOUT_PIPE_FAILED = "Can not create pipe for std out redirection!";
const char *const CProcess::MSG_CREATE_STDIN_PIPE_FAILED = "Can not create pipe for std in redirection!";
const char *const CProcess::MSG_READ_FAILED = "Can not read from redirected std out!";
const char *const CProcess::MSG_CLOSE_FAILED = "Can not close handle for redirected std I/O!";

namespace {

// Stands in for a standard stream of the child that is not connected to anything.
const char DEV_NULL[] = "/dev/null";

// How long a read waits between two looks at the interrupt check.
const int READ_POLL_MS = 20;

// Owns the spawn file actions for the one start that needs them.
class FileActions {
public:
    // The flag keeps the destructor from destroying actions that were never initialised.
    FileActions() { m_isReady = posix_spawn_file_actions_init(&m_actions) == 0; }
    ~FileActions()
    {
        if (m_isReady) {
            posix_spawn_file_actions_destroy(&m_actions);
        }
    }
    FileActions(const FileActions &) = delete;
    FileActions &operator=(const FileActions &) = delete;

    // Merely records the step; it is carried out in the child, in the order of recording. A
    // descriptor made by dup2 does not inherit close-on-exec, so the copy survives where the pipe
    // end itself is closed.
    int dup(int from, int to) { return posix_spawn_file_actions_adddup2(&m_actions, from, to); }
    int open(int fd, int flags) { return posix_spawn_file_actions_addopen(&m_actions, fd, DEV_NULL, flags, 0); }
    bool isReady() const { return m_isReady; }
    const posix_spawn_file_actions_t *get() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
    bool m_isReady = false;
};

bool needsQuotes(const std::string &argument)
{
    // An empty argument would vanish between the blanks without quotes. A backslash alone needs
    // none, because it is literal unless a quote follows.
    return argument.empty() || argument.find_first_of(" \t\"") != std::string::npos;
}

}  // namespace

CProcess::CProcess(const std::string &commandLine, bool isRedirect, bool isErrToOutput, bool isNoWindow)
    : m_strCommandLine(commandLine),
      m_processId(0),
      m_isRedirect(isRedirect),
      m_isErrToOutput(isErrToOutput),
      m_hChildStdOutRead(INVALID_HANDLE),
      m_hChildStdOutWrite(INVALID_HANDLE),
      m_hChildStdInRead(INVALID_HANDLE),
      m_hChildStdInWrite(INVALID_HANDLE)
{
    (void)isNoWindow;
    // No shell is involved: wildcards, variables and redirection signs reach the child as plain
    // text.
    start(splitCommandLine(commandLine));
}

CProcess::CProcess(const StrVector &arguments, bool isRedirect, bool isErrToOutput, bool isNoWindow)
    : m_strCommandLine(joinCommandLine(arguments)),
      m_processId(0),
      m_isRedirect(isRedirect),
      m_isErrToOutput(isErrToOutput),
      m_hChildStdOutRead(INVALID_HANDLE),
      m_hChildStdOutWrite(INVALID_HANDLE),
      m_hChildStdInRead(INVALID_HANDLE),
      m_hChildStdInWrite(INVALID_HANDLE)
{
    (void)isNoWindow;
    // The child gets the list as given; the joined text serves the length check and the error
    // data.
    start(arguments);
}

CProcess::~CProcess()
{
    closeAllHandles();
    if (m_processId > 0) {
        // Collects a child that has exited already, so that it does not linger.
        int status = 0;
        // WNOHANG keeps the destructor from blocking: a child that still runs is neither waited
        // for nor stopped.
        waitpid(m_processId, &status, WNOHANG);
    }
}

void CProcess::closeAllHandles()
{
    // Pointers, so that closeHandle can mark each member as closed; those closed earlier are
    // skipped.
    int *handles[] = {&m_hChildStdOutRead, &m_hChildStdOutWrite, &m_hChildStdInRead, &m_hChildStdInWrite};
    for (int *handle : handles) {
        // Inside the loop, so that one failed close does not leave the remaining handles open, and
        // no IException leaves the destructor.
        try {
            closeHandle(*handle);
        } catch (const IException &) {
            // A failed close leaves nothing to recover here.
        }
    }
}

void CProcess::start(const StrVector &arguments)
{
    try {
        spawn(arguments);
    } catch (...) {
        // The destructor does not run for a constructor that throws.
        closeAllHandles();
        throw;
    }
}

void CProcess::spawn(const StrVector &arguments)
{
    // Checked before any pipe exists, so that refusing leaks nothing.
    if (m_strCommandLine.size() > MAX_CMD_LINE_LEN) {
        throw VELM_EXC(IllegalStateException, MSG_CMD_LINE_TOO_LONG)
            .addData("cmdLineLen", static_cast<uint64_t>(m_strCommandLine.size()))
            .addData("maxCmdLineLen", static_cast<uint64_t>(MAX_CMD_LINE_LEN))
            .addData("cmdLine", m_strCommandLine);
    }
    // A blank command line splits into no arguments, and argv[0] would then be null. It is
    // reported like a program that was not found.
    if (arguments.empty() || arguments[0].empty()) {
        throw VELM_EXC(SystemException, MSG_CREATE_PROCESS_FAILED, static_cast<DWORD>(ENOENT))
            .addData("cmdLine", m_strCommandLine);
    }

    // Also before any pipe exists.
    std::vector<char *> argv;
    for (const std::string &argument : arguments) {
        // posix_spawnp takes pointers to non-const characters but does not change the strings.
        argv.push_back(const_cast<char *>(VELM_C_STRING(argument, "arguments")));
    }
    // The null pointer marks the end of the list for the child.
    argv.push_back(nullptr);

    FileActions actions;
    // From here result holds the first error, and each later step runs only while it is 0, so one
    // check before the spawn is enough.
    int result = actions.isReady() ? 0 : ENOMEM;
    if (m_isRedirect) {
        createPipesForRedirectedStdIO();
        result = result != 0 ? result : actions.dup(m_hChildStdInRead, STDIN_FILENO);
        result = result != 0 ? result : actions.dup(m_hChildStdOutWrite, STDOUT_FILENO);
        if (m_isErrToOutput) {
            result = result != 0 ? result : actions.dup(m_hChildStdOutWrite, STDERR_FILENO);
        } else {
            // An error pipe nobody reads would stall a talkative child.
            result = result != 0 ? result : actions.open(STDERR_FILENO, O_WRONLY);
        }
    } else {
        // The child reads an end of file at once instead of taking the parent's input; its output
        // and error streams are the parent's own.
        result = result != 0 ? result : actions.open(STDIN_FILENO, O_RDONLY);
    }

    if (result == 0) {
        // Returns the error number instead of setting errno. A program name without a slash is
        // looked up in PATH.
        result = posix_spawnp(&m_processId, argv[0], actions.get(), nullptr, argv.data(), environ);
    }
    if (result != 0) {
        // After a failed spawn the id is unspecified; 0 stands for no child to collect.
        m_processId = 0;
        throw VELM_EXC(SystemException, MSG_CREATE_PROCESS_FAILED, static_cast<DWORD>(result))
            .addData("cmdLine", m_strCommandLine);
    }
    if (m_isRedirect) {
        // Without the parent's write end a read ends once the child is done;
        // without the input's write end the child reads an end of file
        // instead of waiting for input that never comes.
        closeHandle(m_hChildStdOutWrite);
        // The child holds its own copy as standard input, so the parent does not need this end.
        closeHandle(m_hChildStdInRead);
        closeHandle(m_hChildStdInWrite);
    }
}

void CProcess::createPipesForRedirectedStdIO()
{
    int output[2];
    // Close-on-exec matters for the ends the child must not keep: with a copy of its own input's
    // write end it would never read an end of file.
    if (pipe2(output, O_CLOEXEC) != 0) {
        throw VELM_EXC(SystemException, MSG_CREATE_STDOUT_PIPE_FAILED, static_cast<DWORD>(errno));
    }
    // Stored before the second pipe is tried, so that start can close this pair when that one
    // fails.
    m_hChildStdOutRead = output[0];
    m_hChildStdOutWrite = output[1];
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) {
        throw VELM_EXC(SystemException, MSG_CREATE_STDIN_PIPE_FAILED, static_cast<DWORD>(errno));
    }
    m_hChildStdInRead = input[0];
    m_hChildStdInWrite = input[1];
}

// Returns what one read delivers, at most READ_CHUNK_SIZE bytes, which may end in the middle of a
// line. The end of the output is not an empty string but a SystemException with ERROR_BROKEN_PIPE,
// so a reading loop has to catch it.
std::string CProcess::readFromChildsStdOut()
{
    // Waits in slices, so that Ctrl-C ends a wait for a child that writes
    // nothing for long; the program's other threads run meanwhile. Without a
    // pipe there is nothing to wait for: poll would skip the invalid handle
    // for ever, where the read fails at once.
    const CInterruptCheck::CWaiting waiting(CInterruptCheck::E_WAIT_APART);
    while (m_hChildStdOutRead >= 0) {
        pollfd output = {m_hChildStdOutRead, POLLIN, 0};
        const int ready = ::poll(&output, 1, READ_POLL_MS);
        // Also true when the writers have closed the pipe; the read below then finds the end.
        if (ready > 0) {
            break;
        }
        // A signal that breaks the wait is no failure: like a timeout it leads to the interrupt
        // check and another round.
        if (ready < 0 && errno != EINTR) {
            throw VELM_EXC(SystemException, MSG_READ_FAILED, static_cast<DWORD>(errno));
        }
        CInterruptCheck::throwIfInterrupted();
    }
    char buffer[READ_CHUNK_SIZE];
    ssize_t count;
    do {
        count = ::read(m_hChildStdOutRead, buffer, sizeof(buffer));
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        throw VELM_EXC(SystemException, MSG_READ_FAILED, static_cast<DWORD>(errno));
    }
    if (count == 0) {
        // A read of 0 bytes means that no write end is open any more, including those inherited by
        // processes the child started.
        throw VELM_EXC(SystemException, MSG_READ_FAILED, ERROR_BROKEN_PIPE);
    }
    // Built with the count, so zero bytes in the output are kept.
    return std::string(buffer, static_cast<size_t>(count));
}

void CProcess::closeHandle(int &handle)
{
    if (handle == INVALID_HANDLE) {
        return;
    }
    int fd = handle;
    // Marked before closing, so that a throw can not lead to a second close, which might hit a new
    // descriptor with the same number.
    handle = INVALID_HANDLE;
    // After close fails the descriptor is gone anyway (Linux), so it is not
    // kept for a second attempt.
    if (::close(fd) != 0 && errno != EINTR) {
        throw VELM_EXC(SystemException, MSG_CLOSE_FAILED, static_cast<DWORD>(errno));
    }
}

// Follows the Windows quoting rules. Before a quote, 2n backslashes give n and the quote opens or
// closes; 2n+1 give n and a literal quote. So a\\"b c" becomes the single argument a\b c. A quote
// left open reaches to the end of the text.
StrVector CProcess::splitCommandLine(const std::string &commandLine)
{
    StrVector arguments;
    std::string current;
    // Tells an empty argument written as "" from a mere gap, as current is empty in both cases.
    bool isInArgument = false;
    bool isQuoted = false;
    size_t i = 0;
    while (i < commandLine.size()) {
        char c = commandLine[i];
        if (c == '\\') {
            size_t backslashes = 0;
            while (i < commandLine.size() && commandLine[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < commandLine.size() && commandLine[i] == '"') {
                current.append(backslashes / 2, '\\');
                // With an even count the quote is left in place, and the next round treats it as a
                // delimiter.
                if (backslashes % 2 == 1) {
                    current += '"';
                    ++i;
                }
            } else {
                // Not followed by a quote, backslashes are literal, so C:\dir stays as it is.
                current.append(backslashes, '\\');
            }
            isInArgument = true;
        } else if (c == '"') {
            // A doubled quote within quotes is one literal quote and the quoting goes on: "a""b"
            // gives a"b.
            if (isQuoted && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
                current += '"';
                i += 2;
            } else {
                isQuoted = !isQuoted;
                ++i;
            }
            isInArgument = true;
        } else if ((c == ' ' || c == '\t') && !isQuoted) {
            // Several blanks in a row end one argument and add no empty ones.
            if (isInArgument) {
                arguments.push_back(current);
                current.clear();
                isInArgument = false;
            }
            ++i;
        } else {
            current += c;
            isInArgument = true;
            ++i;
        }
    }
    // The last argument usually has no blank after it to end it.
    if (isInArgument) {
        arguments.push_back(current);
    }
    return arguments;
}

std::string CProcess::joinCommandLine(const StrVector &arguments)
{
    std::string commandLine;
    for (const std::string &argument : arguments) {
        // An empty first argument has already been written as "", so the blank after it is not
        // lost.
        if (!commandLine.empty()) {
            commandLine += ' ';
        }
        if (!needsQuotes(argument)) {
            commandLine += argument;
            continue;
        }
        commandLine += '"';
        size_t backslashes = 0;
        for (char c : argument) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            if (c == '"') {
                // Doubles the pending backslashes and adds one that makes the quote literal.
                commandLine.append(2 * backslashes + 1, '\\');
            } else {
                commandLine.append(backslashes, '\\');
            }
            backslashes = 0;
            commandLine += c;
        }
        // Backslashes at the end stand before the closing quote and are doubled, or the last would
        // turn it into a literal one.
        commandLine.append(2 * backslashes, '\\');
        commandLine += '"';
    }
    return commandLine;
}

}  // namespace velm
