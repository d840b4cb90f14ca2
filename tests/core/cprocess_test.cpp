/*
 * Starts real child commands through CProcess and checks the output read back, the splitting and
 * joining of command lines, and the exceptions that refuse a start. The end of a child's output
 * arrives as a SystemException with ERROR_BROKEN_PIPE, not as an empty chunk, so readAll gathers
 * chunks until that exception comes. The second constructor argument decides whether there is
 * output to read at all, and the third whether error output is joined to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "core/cprocess.h"
#include "core/iexception.h"

using velm::CProcess;

namespace {

// Everything the child writes to its output, until it closes it.
std::string readAll(CProcess &process)
{
    std::string output;
    // The catch below is the only way to leave this loop normally; an exception of another type
    // passes through to the test.
    for (;;) {
        try {
            std::string chunk = process.readFromChildsStdOut();
            // EXPECT rather than ASSERT, because a fatal assertion returns without a value and
            // would not compile in a function that returns a string.
            EXPECT_LE(chunk.size(), CProcess::READ_CHUNK_SIZE);
            output += chunk;
        } catch (const velm::SystemException &e) {
            EXPECT_EQ(ERROR_BROKEN_PIPE, e.getErrorCode());
            EXPECT_EQ("Can not read from redirected std out!", e.getDescription());
            return output;
        }
    }
}

}  // namespace

TEST(CProcess, ChildThatPrintsNothingEndsWithBrokenPipe)
{
    CProcess process("true", true, false, true);
    try {
        process.readFromChildsStdOut();
        FAIL() << "no exception";
    } catch (const velm::SystemException &e) {
        EXPECT_EQ(ERROR_BROKEN_PIPE, e.getErrorCode());
    }
}

TEST(CProcess, OutputArrivesInChunksOfAtMost4096Bytes)
{
    CProcess process(velm::StrVector{"head", "-c", "10000", "/dev/zero"}, true, false, true);
    // 10000 bytes need at least three reads (4096 + 4096 + 1808), and as they are all zero, a
    // chunk cut at its first NUL would come out short.
    EXPECT_EQ(std::string(10000, '\0'), readAll(process));
}

TEST(CProcess, ErrorOutputIsDiscardedUnlessJoinedToOutput)
{
    // More error output than a pipe holds: a child whose error output went
    // to a pipe nobody reads would block and never print "done".
    const std::string script = "head -c 200000 /dev/zero | tr '\\0' e >&2; echo done";
    {
        CProcess process(velm::StrVector{"sh", "-c", script}, true, false, true);
        EXPECT_EQ("done\n", readAll(process));
    }
    {
        CProcess process(velm::StrVector{"sh", "-c", "echo err >&2; echo out"}, true, true, true);
        EXPECT_EQ("err\nout\n", readAll(process));
    }
}

TEST(CProcess, ChildReadingInputSeesItsEnd)
{
    // cat returns only at the end of its input, so "after" would not be printed if the child were
    // left waiting on an open input.
    CProcess process(velm::StrVector{"sh", "-c", "cat; echo after"}, true, false, true);
    EXPECT_EQ("after\n", readAll(process));
}

TEST(CProcess, CommandLineIsSplitLikeWindowsAndNeverGoesThroughAShell)
{
    // printf repeats its format for each argument, so every argument shows up in its own brackets,
    // the empty one as <>. A shell would have run id and removed the single quotes.
    CProcess process("printf \"<%s>\" \"a b\" c\\\"d $(id) ';' \"\"", true, false, true);
    EXPECT_EQ("<a b><c\"d><$(id)><';'><>", readAll(process));
}

TEST(CProcess, SplitAndJoinCommandLines)
{
    // The second case has three backslashes before a quote, which give one backslash and a literal
    // quote, while two before the closing quote give one backslash and end the quoting.
    struct Case {
        const char *commandLine;
        velm::StrVector arguments;
    } cases[] = {
        {"svn info --xml \"C:\\a b\"", {"svn", "info", "--xml", "C:\\a b"}},
        {"a\\\\\\\"b \"c\\\\\" d", {"a\\\"b", "c\\", "d"}},
        {"  x\t y  ", {"x", "y"}},
        {"\"\" \"q\"\"q\"", {"", "q\"q"}},
        {"a\\b\\\\c", {"a\\b\\\\c"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.commandLine);
        EXPECT_EQ(c.arguments, CProcess::splitCommandLine(c.commandLine));
        EXPECT_EQ(c.arguments, CProcess::splitCommandLine(CProcess::joinCommandLine(c.arguments)));
    }
    // The trailing backslash is doubled so that it does not escape the closing quote, and the
    // empty argument needs its quotes or it would vanish on splitting.
    EXPECT_EQ("svn info \"C:\\a b\\\\\" \"say \\\"hi\\\"\" \"\"",
              CProcess::joinCommandLine({"svn", "info", "C:\\a b\\", "say \"hi\"", ""}));
}

TEST(CProcess, CommandLineLengthLimit)
{
    // 5 + 4994 characters make 4999, the longest line accepted; one more is refused.
    std::string exact = "true " + std::string(4994, 'x');
    ASSERT_EQ(4999u, exact.size());
    CProcess process(exact, true, false, true);
    EXPECT_EQ("", readAll(process));

    std::string tooLong = exact + "y";
    try {
        CProcess refused(tooLong, true, false, true);
        FAIL() << "no exception";
    } catch (const velm::IllegalStateException &e) {
        EXPECT_EQ("Command line to long!", e.getDescription());
        EXPECT_NE(std::string::npos, e.getData().find("__cmdLineLen__: 5000\n"));
        EXPECT_NE(std::string::npos, e.getData().find("__maxCmdLineLen__: 4999\n"));
        EXPECT_NE(std::string::npos, e.getData().find("__cmdLine__: " + tooLong + "\n"));
    }
}

TEST(CProcess, ProgramThatDoesNotExistCannotBeCreated)
{
    for (const std::string &commandLine : {std::string("/nonexistent/prog -x"), std::string(""), std::string("  ")}) {
        SCOPED_TRACE(commandLine);
        try {
            CProcess process(commandLine, true, false, true);
            FAIL() << "no exception";
        } catch (const velm::SystemException &e) {
            EXPECT_EQ("Can not create process!", e.getDescription());
            EXPECT_NE(std::string::npos, e.getData().find("__cmdLine__: " + commandLine + "\n"));
        }
    }
}

TEST(CProcess, WithoutRedirectThereIsNothingToRead)
{
    CProcess process("true", false, false, true);
    EXPECT_THROW(process.readFromChildsStdOut(), velm::SystemException);
}

TEST(CProcess, CloseHandleMarksTheHandleInvalid)
{
    CProcess process("true", true, false, true);
    // A duplicate of standard output, so that closing it leaves the test's own output open.
    int handle = dup(1);
    ASSERT_GE(handle, 0);
    process.closeHandle(handle);
    EXPECT_EQ(CProcess::INVALID_HANDLE, handle);
    process.closeHandle(handle);
    EXPECT_EQ(CProcess::INVALID_HANDLE, handle);
}
