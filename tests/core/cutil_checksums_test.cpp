/*
 * Tests the file checksum, the version and id helpers, and the running of an svn tool through
 * CUtil. File tests work in a fresh temporary folder that the fixture creates and removes. The svn
 * tests also put a shell script named svn first on PATH, so arguments, captured output and the end
 * of the child process are checked with real processes. PATH belongs to the whole process, so the
 * fixture saves it before a test and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/cutil.h"
#include "core/iexception.h"
#include "platform/platform.h"

using velm::CUtil;

namespace cutil_checksums_test {
namespace {

// CRC-32/MPEG-2 bit by bit, independent of the table the library builds.
DWORD referenceCrc(const std::string &bytes)
{
    DWORD crc = 0xFFFFFFFF;
    for (unsigned char byte : bytes) {
        crc ^= static_cast<DWORD>(byte) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            // The highest bit decides, before it is shifted out, whether the polynomial is mixed
            // in. There is no final inversion, so empty input keeps the start value 0xFFFFFFFF.
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the folder name over the X characters in place, so this must be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/velm_checksums_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Replaces a file of the same name. The stream is closed when the function returns, so the
    // caller finds the complete contents under the returned path.
    std::string write(const std::string &name, const std::string &bytes)
    {
        std::string path = m_folder + "/" + name;
        std::ofstream file(path, std::ios::binary);
        file << bytes;
        return path;
    }

    std::string m_folder;
};

// Digits count 0 to 9 and lower-case letters 10 to 35, so "1a" gives 1 * 36 + 10 = 46. Characters
// are not checked here.
uint64_t fromBase36(const std::string &text)
{
    uint64_t value = 0;
    for (char c : text) {
        value = value * 36 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return value;
}

class CUtilCrc : public TempFolder {
};

TEST_F(CUtilCrc, KnownChecksums)
{
    // The binary case states its length of 4, because its text starts with a zero byte and would
    // otherwise end there.
    struct Case {
        const char *name;
        std::string bytes;
        DWORD crc;
    } cases[] = {
        {"check string", "123456789", 0x0376E6E7},
        {"abc", "abc", 0x9B73448C},
        {"empty", "", 0xFFFFFFFF},
        {"binary", std::string("\x00\xff\x1a\x80", 4), referenceCrc(std::string("\x00\xff\x1a\x80", 4))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.crc, CUtil::fileCrc32(write("f.txt", c.bytes)));
    }
}

TEST_F(CUtilCrc, LineEndsDoNotChangeTheChecksum)
{
    std::string lf, crlf;
    for (int i = 0; i < 20000; ++i) {
        lf += "line " + std::to_string(i) + "\n";
        crlf += "line " + std::to_string(i) + "\r\n";
    }
    ASSERT_GT(lf.size(), 60000u);
    DWORD crc = CUtil::fileCrc32(write("lf.txt", lf));
    EXPECT_EQ(referenceCrc(lf), crc);
    EXPECT_EQ(crc, CUtil::fileCrc32(write("crlf.txt", crlf)));
    // A CR LF split by the end of a read chunk is still one line end.
    std::string straddling = std::string(29999, 'x') + "\r\n" + "tail\r";
    // The CR is byte 30000 and the LF byte 30001, so a read of 30000 bytes ends between them. The
    // CR at the very end has no LF after it and stays.
    EXPECT_EQ(referenceCrc(std::string(29999, 'x') + "\ntail\r"), CUtil::fileCrc32(write("s.txt", straddling)));
    // Only the CR directly before an LF is dropped: the one after "a" and the first of the two
    // after "b" still count.
    EXPECT_EQ(referenceCrc("a\rb\r\n"), CUtil::fileCrc32(write("cr.txt", "a\rb\r\r\n")));
}

TEST_F(CUtilCrc, ContentAfterCtrlZCounts)
{
    // The literals are split because "a" and "b" are hex digits and would otherwise become part of
    // the \x1a escape.
    EXPECT_NE(CUtil::fileCrc32(write("a.txt", "x\x1a" "a")), CUtil::fileCrc32(write("b.txt", "x\x1a" "b")));
}

// Only a regular file has contents that end: a device would be read for
// ever and a pipe without a writer would block the open.
TEST_F(CUtilCrc, UnreadableFilesThrowWithTheFileName)
{
    const std::string pipe = m_folder + "/pipe";
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    for (const std::string &path : {m_folder + "/missing.txt", m_folder, pipe, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        try {
            CUtil::fileCrc32(path);
            FAIL() << "no exception";
        } catch (const velm::IOException &e) {
            EXPECT_EQ("Can't read file for CRC calculation!", e.getDescription());
            EXPECT_NE(std::string::npos, e.getData().find("__file__: " + path + "\n"));
        }
    }
}

TEST_F(CUtilCrc, RefillingTheTableKeepsResults)
{
    std::string path = write("f.txt", "123456789");
    // Filling the table again must overwrite its entries; mixing new values into old ones would
    // change the checksum below.
    CUtil::initCrc32Table();
    EXPECT_EQ(0x0376E6E7u, CUtil::fileCrc32(path));
}

TEST(CUtilModuleVersion, IsTheFixedVersion)
{
    EXPECT_EQ("9.12.288.87429", velm::getModuleVersion());
}

TEST(CUtilUid, IdsAreBase36AndStrictlyIncreasing)
{
    std::set<std::string> seen;
    uint64_t previous = 0;
    for (int i = 0; i < 2000; ++i) {
        std::string id = velm::getUID();
        ASSERT_FALSE(id.empty());
        ASSERT_EQ(std::string::npos, id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"));
        // With a leading zero, two different texts could stand for the same number.
        ASSERT_NE('0', id[0]);
        uint64_t value = fromBase36(id);
        // The loop asks for ids faster than a coarse clock may advance, so this fails if two calls
        // within one clock step get the same id.
        ASSERT_GT(value, previous) << id;
        previous = value;
        seen.insert(id);
    }
    EXPECT_EQ(2000u, seen.size());
}

TEST(CUtilUid, IdEncodesTheClockTimesThirtyTwo)
{
    // 100 ns units since 1601, taken around the call.
    auto fileTime = []() {
        // The constant is the distance from 1601 to 1970 in 100 ns units; the system clock counts
        // from 1970, and its nanoseconds are divided by 100 to match.
        return 116444736000000000ull + static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                                 std::chrono::system_clock::now().time_since_epoch())
                                                                 .count() /
                                                             100);
    };
    uint64_t before = fileTime();
    // An id is the clock value times 32 plus at most 31, so the division gives the clock back. The
    // bounds below are inclusive, since all three readings may fall into one step.
    uint64_t clock = fromBase36(velm::getUID()) / 32;
    uint64_t after = fileTime();
    EXPECT_GE(clock, before);
    EXPECT_LE(clock, after);
}

class CUtilSvn : public TempFolder {
protected:
    // The folder comes first because installSvn writes into it, and PATH is read before a test can
    // change it.
    void SetUp() override
    {
        TempFolder::SetUp();
        m_strOldPath = velm::platform::getEnv("PATH");
    }
    void TearDown() override
    {
        velm::platform::setEnv("PATH", m_strOldPath);
        TempFolder::TearDown();
    }

    // A stand-in svn on PATH that runs the given shell script body.
    void installSvn(const std::string &body)
    {
        std::string path = write("svn", "#!/bin/sh\n" + body);
        // A newly written file has no execute permission, and without it the script could not be
        // started as a program.
        chmod(path.c_str(), 0755);
        // The test folder goes in front so that its svn is found first. The old PATH stays behind
        // it because the script bodies call tools such as cat, head and sleep.
        velm::platform::setEnv("PATH", m_folder + ":" + m_strOldPath);
    }

    std::string m_strOldPath;
};

TEST_F(CUtilSvn, PathIsOneArgumentOfItsOwnWithoutOneTrailingBackslash)
{
    // The script prints each argument it receives in angle brackets on its own line, which shows
    // exactly where one argument ends and the next begins.
    installSvn("for a in \"$@\"; do printf '<%s>\\n' \"$a\"; done\n");
    struct Case {
        const char *path;
        const char *lastArgument;
    } cases[] = {
        {"wc", "wc"},
        {"C:\\work\\", "C:\\work"},
        {"C:\\work\\\\", "C:\\work\\"},
        {"a b\" ; rm -rf x; echo \"", "a b\" ; rm -rf x; echo \""},
        {"$(touch pwned)`id`", "$(touch pwned)`id`"},
        {"--config-option=servers:global:http-proxy-host=evil", "./--config-option=servers:global:http-proxy-host=evil"},
        {"-r", "./-r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Spaces, quotes and shell characters in the path arrive unchanged in one argument. One
        // trailing backslash is removed, so two become one, and a path that starts with a dash
        // gets "./" in front so that it cannot be read as an option.
        EXPECT_EQ("<info>\n<--xml>\n<" + std::string(c.lastArgument) + ">\n", CUtil::runSvn("info --xml", c.path));
    }
    // The file would appear in the working directory if a shell had expanded the "$(touch pwned)"
    // path.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(CUtilSvn, ArgumentsAreSplitAsACommandLineSplitsThem)
{
    installSvn("for a in \"$@\"; do printf '<%s>' \"$a\"; done\n");
    struct Case {
        const char *arguments;
        const char *seen;
    } cases[] = {
        {"info --xml", "<info><--xml>"},
        {"  info\t--xml  ", "<info><--xml>"},
        {"info --username \"John Smith\"", "<info><--username><John Smith>"},
        {"info --message \"say \\\"hi\\\"\"", "<info><--message><say \"hi\">"},
        {"info \"\"", "<info><>"},
        {"info C:\\work\\x", "<info><C:\\work\\x>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        // Blanks and tabs separate arguments, double quotes hold one together or make an empty
        // one, and a backslash is dropped only before a quote: C:\work\x stays whole. The path
        // always follows as the last argument.
        EXPECT_EQ(std::string(c.seen) + "<wc>", CUtil::runSvn(c.arguments, "wc"));
    }
}

TEST_F(CUtilSvn, ErrorOutputIsDiscardedAndInputIsClosed)
{
    // Enough error output to fill any pipe, and a read of standard input
    // that would wait forever if input were left open.
    installSvn("head -c 300000 /dev/zero >&2\ncat\necho out\n");
    // The cat in the script sees the end of its input at once and adds nothing, so only the echo
    // is left.
    EXPECT_EQ("out\n", CUtil::runSvn("info", "wc"));
}

// Children of this process: all of them, or only the finished ones that
// nobody collected.
int children(bool isZombiesOnly)
{
    int count = 0;
    const std::string parent = std::to_string(getpid());
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // A process may end between the listing and this read, and many entries are no processes;
        // both are skipped.
        if (!std::getline(stat, line)) {
            continue;
        }
        // The command name stands in parentheses and may itself contain blanks or a ")", so the
        // fields are read after the last one: first the state, then the parent's id.
        size_t end = line.rfind(')');
        if (end == std::string::npos) {
            continue;
        }
        std::istringstream fields(line.substr(end + 1));
        std::string state;
        std::string ppid;
        fields >> state >> ppid;
        count += (state == "Z" || !isZombiesOnly) && ppid == parent ? 1 : 0;
    }
    return count;
}

TEST_F(CUtilSvn, TheToolIsCollectedOnceItEnded)
{
    // The tool lingers a little after closing its output, as a real one may.
    installSvn("echo out\nexec >&-\nsleep 0.3\n");
    // Counted before the run, so that children left by anything else in this process do not
    // disturb the comparison.
    const int before = children(false);
    const int zombiesBefore = children(true);
    EXPECT_EQ("out\n", CUtil::runSvn("info", "wc"));
    // Gone once it ended and was collected, however long that takes on a busy
    // machine; a tool never collected stays a zombie child until the limit,
    // which only keeps the test from hanging.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (children(false) != before && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(before, children(false));
    EXPECT_EQ(zombiesBefore, children(true));
}

TEST_F(CUtilSvn, RevisionFromTheFirstLineWithExactlyOneAttribute)
{
    struct Case {
        const char *output;
        const char *revision;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<entry\n   revision=\"1234\"\n   kind=\"dir\">\n", "1234"},
        {"<commit revision = '77' x='1'>\n", "77"},
        {"a revision=\"1\" revision=\"2\"\nrevision='3'\n", "3"},
        {"no revision here\nsecond line\n", "no revision heresecond line"},
        {"", ""},
    };
    std::string outputFile = m_folder + "/output.txt";
    // The script prints whatever the file holds at that moment, so it is installed once and each
    // case only rewrites the file.
    installSvn("cat '" + outputFile + "'\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        write("output.txt", c.output);
        // Blanks around "=" and either kind of quote are accepted. The line with two revision
        // attributes is passed over, so the third case gives 3 from its second line. Without a
        // match the result is all lines joined without their line ends.
        EXPECT_EQ(c.revision, CUtil::getSvnRevision(m_folder));
    }
}

TEST_F(CUtilSvn, MissingToolIsTheStartFailure)
{
    // The folder is empty, because this test never calls installSvn, so no svn can be found.
    velm::platform::setEnv("PATH", m_folder);
    try {
        CUtil::runSvn("info --xml", "wc");
        FAIL() << "no exception";
    } catch (const velm::SystemException &e) {
        EXPECT_EQ("Can not create process!", e.getDescription());
        EXPECT_NE(std::string::npos, e.getData().find("__cmdLine__: svn info --xml wc\n"));
    }
}

}  // namespace
}  // namespace cutil_checksums_test
