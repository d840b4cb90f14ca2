/*
 * Runs the built yaml-events program as a separate process and checks its exit code, standard
 * output and standard error. The fixture gives each test a temporary folder; run() writes the
 * input there, lets the shell redirect both streams into files beside it and reads them back. The
 * last test does without the shell: it forks the tool on a named pipe and watches its output while
 * the input is still open. When the program has not been built, the tests are skipped.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string TOOL = VELM_BIN_DIR "/yaml-events";

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readAll(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream out;
    out << file.rdbuf();
    return out.str();
}

class YamlEventsToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        struct stat info;
        if (::stat(TOOL.c_str(), &info) != 0)
            GTEST_SKIP() << TOOL << " not built";
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        char pattern[] = "/tmp/yaml_events_testXXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        m_strDir = pattern;
    }
    void TearDown() override
    {
        // rmdir removes only an empty folder, so a test that creates another file there must add
        // its name to this list.
        for (const char *name : {"in.yaml", "out.txt", "err.txt", "fifo"})
            std::remove((m_strDir + "/" + name).c_str());
        if (!m_strDir.empty())
            ::rmdir(m_strDir.c_str());
    }

    ToolRun run(const std::string &input, const std::string &options)
    {
        // The temporary stream closes at the end of the statement, so the input is on disk before
        // the tool starts.
        std::ofstream(m_strDir + "/in.yaml", std::ios::binary) << input;
        std::string command = TOOL + " " + options + " " + m_strDir + "/in.yaml >" + m_strDir +
                              "/out.txt 2>" + m_strDir + "/err.txt";
        ToolRun result;
        int status = std::system(command.c_str());
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readAll(m_strDir + "/out.txt");
        result.err = readAll(m_strDir + "/err.txt");
        return result;
    }

    std::string m_strDir;
};

TEST_F(YamlEventsToolTest, PrintsSuiteNotationForAcceptedInput)
{
    ToolRun result = run("a: [1, 'x']\n", "");
    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ("+STR\n+DOC\n+MAP\n=VAL :a\n+SEQ []\n=VAL :1\n=VAL 'x\n-SEQ\n-MAP\n-DOC\n-STR\n",
              result.out);
    EXPECT_EQ("", result.err);
}

TEST_F(YamlEventsToolTest, PrintsCommentsOnLinesOfTheirOwn)
{
    ToolRun result = run("# top\na: 1  # one\nb: 2\n", "--comments");
    EXPECT_EQ(0, result.exitCode);
    // `\\n` is the comment's own line feed as the tool escapes it; the `\n` after it ends the
    // output line. The comment `  # one` stands on the line of a but is carried by the next event,
    // so it is printed below `=VAL :b`.
    EXPECT_EQ("+STR\n+DOC\n#NL  # top\\n\n+MAP\n=VAL :a\n=VAL :1\n=VAL :b\n#EOL   # one\\n\n"
              "=VAL :2\n-MAP\n-DOC\n-STR\n",
              result.out);
}

TEST_F(YamlEventsToolTest, RejectedInputExitsWithOneAndTheError)
{
    ToolRun result = run("a: [1\n", "");
    EXPECT_EQ(1, result.exitCode);
    // The events read before the error are still printed; only the exit code and standard error
    // tell of the rejection.
    EXPECT_EQ("+STR\n+DOC\n+MAP\n=VAL :a\n+SEQ []\n=VAL :1\n", result.out);
    EXPECT_EQ("did not find expected ',' or ']' at line 2 column 1, while parsing a flow sequence "
              "at line 1 column 4\n",
              result.err);
}

TEST_F(YamlEventsToolTest, PathsThatCannotBeReadAreErrors)
{
    struct Case {
        const char *name;
        std::string path;
        std::string error;
    };
    // A folder can be opened for reading and is turned down afterwards, hence `read` in one
    // message and `open` in the other.
    const Case cases[] = {
        {"a folder", m_strDir, "yaml-events: cannot read " + m_strDir + ": Is a directory\n"},
        {"a missing file", m_strDir + "/missing.yaml",
         "yaml-events: cannot open " + m_strDir + "/missing.yaml: No such file or directory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string command = TOOL + " " + c.path + " >" + m_strDir + "/out.txt 2>" + m_strDir + "/err.txt";
        int status = std::system(command.c_str());
        EXPECT_EQ(2, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        EXPECT_EQ("", readAll(m_strDir + "/out.txt"));
        EXPECT_EQ(c.error, readAll(m_strDir + "/err.txt"));
    }
}

TEST_F(YamlEventsToolTest, EventsComeOutBeforeTheInputEnds)
{
    // The input arrives through a named pipe that stays open: a tool that
    // read everything before writing would print nothing until it closes.
    const std::string fifo = m_strDir + "/fifo";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    int output[2];
    ASSERT_EQ(0, ::pipe(output));
    const pid_t child = ::fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        ::dup2(output[1], 1);
        ::close(output[0]);
        ::close(output[1]);
        ::execl(TOOL.c_str(), TOOL.c_str(), fifo.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(output[1]);
    // Opening a named pipe for writing waits until the tool has opened it for reading.
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    // Less than a pipe holds, so that neither side ever blocks the other.
    std::string input;
    // 4000 items of 7 bytes make 28000 bytes of input, and their 11-byte event lines make 44000
    // bytes of output.
    for (int i = 0; i < 4000; ++i)
        input += "- item\n";
    ASSERT_EQ(static_cast<ssize_t>(input.size()), ::write(writer, input.data(), input.size()));

    struct pollfd ready = {output[0], POLLIN, 0};
    const int polled = ::poll(&ready, 1, 20000);
    // An expectation and not an assertion, so that after a timeout of 20 seconds the pipes are
    // still closed and the child is still waited for.
    EXPECT_EQ(1, polled);
    ::close(writer);
    std::string out;
    char buffer[4096];
    ssize_t count;
    // A count of 0 means that no write end is left open, which is why the parent closed its own
    // copy after the fork.
    while ((count = ::read(output[0], buffer, sizeof(buffer))) > 0 || (count < 0 && errno == EINTR))
        out.append(buffer, count > 0 ? static_cast<size_t>(count) : 0);
    ::close(output[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(0, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::string expected = "+STR\n+DOC\n+SEQ\n";
    for (int i = 0; i < 4000; ++i)
        expected += "=VAL :item\n";
    EXPECT_EQ(expected + "-SEQ\n-DOC\n-STR\n", out);
}

} // namespace
