// A text crosses into a C-string interface (the connection library, the
// file system through CPath, a child process) only whole: one holding a NUL
// is refused there, naming the caller and the parameter, and nothing of it
// reaches the system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>

#include "core/cpath.h"
#include "core/cprocess.h"
#include "core/ctextcrossing.h"
#include "core/iexception.h"
#include "../support/exceptioncheck.h"
#include "../support/simcontrol.h"

using namespace std::string_literals;
using velm::CPath;
using velm::CProcess;
using velm::CTextCrossing;
using velm::IllegalArgumentException;
using velm::testsupport::dataItem;
namespace fs = std::filesystem;

namespace textcrossing_test {

// The refusal names the function that uses the macro, so this function's qualified name is part of
// what the tests expect. The pointer returned points into text and is valid only as long as that
// string is.
const char *handOver(const std::string &text)
{
    return VELM_C_STRING(text, "fileName");
}

const char *handOverPath(const std::string &path)
{
    return VELM_C_PATH(path, "path");
}

// The one NUL where it matters: at the start, inside, at the end.
struct NulPlace {
    // Goes into the trace, to tell which placement failed.
    const char *name;
    std::string (*make)(const std::string &text);
};
// The s suffix keeps the literal's full length; as plain C strings, "\0" would add nothing and
// "\0.other" would lose its tail.
const NulPlace NUL_PLACES[] = {
    {"start", [](const std::string &text) { return "\0"s + text; }},
    {"middle", [](const std::string &text) { return text + "\0.other"s; }},
    {"end", [](const std::string &text) { return text + "\0"s; }},
};

// The refusal that call raises; a failure of the test, and none, when it
// raises another exception or none.
std::unique_ptr<IllegalArgumentException> refusalOf(const std::function<void()> &call)
{
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const IllegalArgumentException &e) {
        // Copied out of the handler, since the caught exception ends with it and the callers look
        // at it later.
        return std::make_unique<IllegalArgumentException>(e);
    } catch (const std::exception &e) {
        ADD_FAILURE() << "another exception: " << e.what();
    }
    // The test has already been marked as failed here, but it goes on, so callers must check for
    // null before they use the result.
    return nullptr;
}

// Starts the child and waits until it has closed its output, at its end.
void runToItsEnd(CProcess &&process)
{
    // Reading until the exception gives the child time to do its work; without the wait, a later
    // check that a file is missing could pass just because the child had not got that far.
    try {
        for (;;) {
            process.readFromChildsStdOut();
        }
    } catch (const velm::SystemException &) {
    }
}

// Returns an empty text for a file that cannot be opened, so comparing with "kept" also notices a
// deleted file.
std::string fileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace textcrossing_test

using namespace textcrossing_test;

TEST(CTextCrossing, ATextWithoutNulCrossesAsItself)
{
    for (const std::string &text : {"C:\\work\\a.trd"s, ""s, "x = 1; y = \"2\""s}) {
        SCOPED_TRACE(text);
        // Both sides are const char pointers, so this compares addresses: the text is handed over
        // in place, not as a copy. The empty text passes too.
        EXPECT_EQ(text.c_str(), handOver(text));
        EXPECT_EQ(text.c_str(), handOverPath(text));
    }
}

TEST(CTextCrossing, ANulAnywhereIsRefusedNamingTheCallerTheParameterAndAllOfTheText)
{
    // In the refusal each NUL is shown as the two characters \0, so "a", two NULs, "b" and a NUL
    // read a\0\0b\0, and what follows a NUL is still visible.
    const struct {
        std::string text;
        const char *shown;
    } cases[] = {
        {"\0victim.txt"s, "\\0victim.txt"},
        {"victim.txt\0.other"s, "victim.txt\\0.other"},
        {"victim.txt\0"s, "victim.txt\\0"},
        {"\0"s, "\\0"},
        {"a\0\0b\0"s, "a\\0\\0b\\0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        const auto text = refusalOf([&] { handOver(c.text); });
        ASSERT_TRUE(text);
        EXPECT_EQ(CTextCrossing::MSG_NUL_IN_TEXT, text->getDescription());
        EXPECT_STREQ("textcrossing_test::handOver", text->getMethod());
        EXPECT_EQ("textcrossing_test::handOver", dataItem(*text, "function"));
        EXPECT_EQ("fileName", dataItem(*text, "parameter"));
        EXPECT_EQ(c.shown, dataItem(*text, "text"));
        // The message a script reads is one C string: all of it arrives.
        EXPECT_EQ(std::string::npos, std::string(text->what()).find('\0'));

        const auto path = refusalOf([&] { handOverPath(c.text); });
        ASSERT_TRUE(path);
        EXPECT_EQ(CTextCrossing::MSG_NUL_IN_PATH, path->getDescription());
        EXPECT_EQ("path", dataItem(*path, "parameter"));
        EXPECT_EQ(c.shown, dataItem(*path, "text"));
    }
    EXPECT_EQ("A path must not hold a NUL character!", std::string(CTextCrossing::MSG_NUL_IN_PATH));
}

// Every CPath operation that hands a path to the file system.
TEST(CTextCrossing, CPathRefusesAPathHoldingANulAndTouchesNothing)
{
    velm::test::TempFolder folder;
    const std::string existing = folder.write("victim.txt", "kept");
    const std::string made = folder.path() + "/made";
    // Remembered because the cd case would move the whole test process if its path were cut at the
    // NUL.
    const std::string current = CPath::getCurrentDir();
    // Each with a name that exists, or would be made, before the NUL.
    const struct {
        // The label for the trace; the parameter beside it is the one the refusal has to name,
        // which differs between the two arguments of getAbsolutePath and getRelativePath.
        const char *operation;
        const char *parameter;
        const char *name;
        std::function<void(const std::string &)> call;
    } operations[] = {
        {"getAbsolutePath", "path", "a.txt", [](const std::string &p) { CPath::getAbsolutePath(p, "/tmp"); }},
        {"getAbsolutePath, absolute", "path", "a.txt",
         [](const std::string &p) { CPath::getAbsolutePath("/" + p, "/tmp"); }},
        {"getAbsolutePath", "baseFolder", "dir", [](const std::string &p) { CPath::getAbsolutePath("a.txt", p); }},
        {"canonicalFromCurrentDir", "path", "a.txt", [](const std::string &p) { CPath::canonicalFromCurrentDir(p); }},
        {"getCanonicalPath", "path", "a.txt", [](const std::string &p) { CPath::getCanonicalPath("dir/" + p); }},
        {"getRelativePath", "path", "a.txt", [](const std::string &p) { CPath::getRelativePath(p, "/tmp/x.txt"); }},
        {"getRelativePath", "referenceFile", "x.txt",
         [](const std::string &p) { CPath::getRelativePath("/tmp/a", p); }},
        {"exists", "path", "victim.txt", [&](const std::string &p) { CPath::exists(folder.path() + "/" + p); }},
        {"cd", "folder", "made", [&](const std::string &p) { CPath::cd(folder.path() + "/" + p); }},
        {"createDir", "folder", "made", [&](const std::string &p) { CPath::createDir(folder.path() + "/" + p); }},
    };
    for (const auto &operation : operations) {
        for (const NulPlace &place : NUL_PLACES) {
            SCOPED_TRACE(std::string(operation.operation) + " " + operation.parameter + ", NUL at " + place.name);
            // With the NUL in the middle or at the end, a path cut there would be the plain name:
            // "victim.txt" followed by a NUL and ".other" would be found as the existing
            // victim.txt.
            const std::string path = place.make(operation.name);
            // A missing refusal has been reported by refusalOf already; the condition only avoids
            // using a null pointer.
            if (const auto e = refusalOf([&] { operation.call(path); })) {
                EXPECT_EQ(CTextCrossing::MSG_NUL_IN_PATH, e->getDescription());
                EXPECT_EQ(operation.parameter, dataItem(*e, "parameter"));
                // Searched for rather than compared, because several of the calls put a folder in
                // front of the path. The path goes through visible first, as the refusal holds the
                // escaped form.
                EXPECT_NE(std::string::npos, dataItem(*e, "text").find(CTextCrossing::visible(path)))
                    << dataItem(*e, "text");
            }
        }
    }
    // Checked once after all the calls: a cd, a createDir or a write that got through for any
    // placement would show here.
    EXPECT_EQ(current, CPath::getCurrentDir());
    EXPECT_FALSE(fs::exists(made));
    EXPECT_EQ("kept", fileText(existing));
}

TEST(CTextCrossing, AChildProcessIsNotStartedWithAnArgumentHoldingANul)
{
    velm::test::TempFolder folder;
    const std::string made = folder.path() + "/made";
    const struct {
        // The three shapes put the NUL into an argument, into the program's name and into a single
        // command line. Cut at the NUL, each would become a valid "touch" of the file made.
        const char *shape;
        std::function<void(const std::string &)> start;
    } shapes[] = {
        {"argument",
         [&](const std::string &nul) { runToItsEnd(CProcess(velm::StrVector{"touch", made + nul}, true, false, true)); }},
        {"program",
         [&](const std::string &nul) { runToItsEnd(CProcess(velm::StrVector{"touch" + nul, made}, true, false, true)); }},
        {"command line", [&](const std::string &nul) { runToItsEnd(CProcess("touch " + made + nul, true, false, true)); }},
    };
    const std::string nuls[] = {"\0"s, "\0.other"s};
    for (const auto &shape : shapes) {
        for (const std::string &nul : nuls) {
            // The size tells the two endings apart in the trace, 1 for the lone NUL and 7 for the
            // one with a tail, as the NUL itself would not print well.
            SCOPED_TRACE(std::string(shape.shape) + " " + std::to_string(nul.size()));
            if (const auto e = refusalOf([&] { shape.start(nul); })) {
                EXPECT_EQ(CTextCrossing::MSG_NUL_IN_TEXT, e->getDescription());
                // The command line shape reports "arguments" as well, so its text is checked after
                // it has been split, at the same place as the other two.
                EXPECT_EQ("arguments", dataItem(*e, "parameter"));
                EXPECT_STREQ("velm::CProcess::spawn", e->getMethod());
            }
        }
    }
    // A child that ran would have made the file named before the NUL.
    EXPECT_FALSE(fs::exists(made));
}
