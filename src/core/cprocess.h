// A child process whose standard output can be read through a pipe. The child
// is started from an argument vector, never through a shell, so no text that
// reaches a command line can change what runs.
#pragma once

#include <string>
#include <sys/types.h>

#include "core/cutil.h"

namespace velm {

class CProcess {
public:
    static constexpr size_t MAX_CMD_LINE_LEN = 4999;
    static constexpr size_t READ_CHUNK_SIZE = 4096;
    static constexpr int INVALID_HANDLE = -1;

    static const char *const MSG_CMD_LINE_TOO_LONG;
    static const char *const MSG_CREATE_PROCESS_FAILED;
    static const char *const MSG_CREATE_STDOUT_PIPE_FAILED;
    static const char *const MSG_CREATE_STDIN_PIPE_FAILED;
    static const char *const MSG_READ_FAILED;
    static const char *const MSG_CLOSE_FAILED;

    // Runs a command line, split into arguments by the rules of a Windows
    // command line (blanks separate, double quotes group, backslashes escape
    // quotes). With redirect the child's standard output goes to a pipe that
    // readFromChildsStdOut reads and its standard input is at its end; its
    // error output goes to that pipe too with isErrToOutput, otherwise it is
    // discarded. A child has no console window here, so isNoWindow changes
    // nothing.
    CProcess(const std::string &commandLine, bool isRedirect, bool isErrToOutput, bool isNoWindow);
    // Runs arguments[0], looked up in PATH, with exactly these arguments.
    CProcess(const StrVector &arguments, bool isRedirect, bool isErrToOutput, bool isNoWindow);
    // Closes the parent's ends of the pipes; does not wait for the child.
    ~CProcess();

    CProcess(const CProcess &) = delete;
    CProcess &operator=(const CProcess &) = delete;

    // One read of up to READ_CHUNK_SIZE bytes; blocks until the child writes
    // or closes its output. Once the child closed it, throws SystemException
    // with ERROR_BROKEN_PIPE.
    std::string readFromChildsStdOut();

    // Closes the handle when it is valid and marks it invalid.
    void closeHandle(int &handle);

    void createPipesForRedirectedStdIO();

    // The arguments of a command line as the Windows runtime splits it.
    static StrVector splitCommandLine(const std::string &commandLine);
    // The command line that splitCommandLine turns back into arguments.
    static std::string joinCommandLine(const StrVector &arguments);

    pid_t getProcessId() const { return m_processId; }

private:
    void start(const StrVector &arguments);
    void spawn(const StrVector &arguments);
    void closeAllHandles();

    std::string m_strCommandLine;
    pid_t m_processId;
    bool m_isRedirect;
    bool m_isErrToOutput;
    int m_hChildStdOutRead;
    int m_hChildStdOutWrite;
    int m_hChildStdInRead;
    int m_hChildStdInWrite;
};

}  // namespace velm
