// Test specifications in comments of C source files: what a load finds in
// each layout of comment, the loads that fail, the private copy, and saves
// that rebuild the file with every line of code kept.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "../support/deadline.h"
#include "../support/exceptioncheck.h"
#include "../support/filesizelimit.h"
#include "../support/scratchfolder.h"
#include "platform/platform.h"
#include "results/csourcecodefile.h"
#include "results/ctestbench.h"
#include "testspec/ctestenvironmentconfig.h"
#include "testspec/ctestfilter.h"

using namespace velm;
using velm::testsupport::readFile;
using velm::testsupport::writeFile;
typedef CSourceCodeFile F;

namespace {

// The names come in the order the file system gives them, so callers use counts, emptiness or a
// sole entry. Subfolders are listed too, which is why the scratch folder counts its temporary
// folder as one of two entries.
std::vector<std::string> namesIn(const std::string &folder)
{
    std::vector<std::string> found;
    DIR *dir = ::opendir(folder.c_str());
    // A folder that can't be opened gives the same empty list as an empty one.
    if (dir == nullptr)
        return found;
    while (dirent *entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            found.push_back(name);
    }
    ::closedir(dir);
    return found;
}

// Expects plain LF input: the carriage return goes before each line feed without looking at what
// is there, so text that already has CR LF would end up with CR CR LF.
std::string toCrLf(const std::string &text)
{
    std::string converted;
    for (char c : text) {
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
}

// The tree of test IDs: "a b(c d)" for a and b, with c and d derived from b.
std::string tree(const CTestSpecificationSPtr &spec)
{
    std::string text;
    for (int k = 0; k < spec->getNoOfDerivedSpecs(); ++k) {
        CTestSpecificationSPtr derived = spec->getDerivedTestSpec(k);
        if (!text.empty())
            text += ' ';
        // A test without an ID adds nothing here, but its derived tests still follow in brackets.
        // That explains expected trees such as "s (d)" and "(d)" further down.
        text += derived->getTestId();
        if (derived->getNoOfDerivedSpecs() > 0)
            text += "(" + tree(derived) + ")";
    }
    return text;
}

// Start-end lines, indent, text indent, separator and closing layout.
std::string where(const SFileLocation &location)
{
    std::ostringstream text;
    text << location.m_startLine << "-" << location.m_endLine << " i" << location.m_indent << " t"
         << location.m_textIndent << (location.m_separator == '\n' ? " nl" : " sp")
         << (location.m_isEndOnOwnLine ? " own" : " end");
    return text.str();
}

// Each test works in a folder of its own, which is also the temporary
// folder of the private copies.
class SourceCodeFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp puts the chosen name into this array, so it has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/velm_srcfile_XXXXXX";
        const char *made = ::mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        m_dir = made;
        m_tmp = m_dir + "/tmp";
        ASSERT_EQ(::mkdir(m_tmp.c_str(), 0700), 0);
        // The old value has to be read before the next line replaces it. Whether it existed is
        // kept apart from its text, so that TearDown can tell an unset variable from an empty one.
        m_hadTmpDir = platform::getEnv("TMPDIR", m_oldTmpDir);
        platform::setEnv("TMPDIR", m_tmp);
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so a TMPDIR left pointing at a deleted
        // folder would reach the tests that run afterwards.
        if (m_hadTmpDir)
            platform::setEnv("TMPDIR", m_oldTmpDir);
        else
            platform::unsetEnv("TMPDIR");
        // rmdir takes only empty folders, so the work goes from the inside out: the private
        // copies, the temporary folder, the remaining files and last the scratch folder.
        for (const std::string &name : namesIn(m_tmp))
            std::remove((m_tmp + "/" + name).c_str());
        ::rmdir(m_tmp.c_str());
        for (const std::string &name : namesIn(m_dir))
            std::remove((m_dir + "/" + name).c_str());
        ::rmdir(m_dir.c_str());
    }
    // Returns the full path, ready for load(). Loops use one name for their cases, each write
    // replacing the file of the case before.
    std::string write(const std::string &name, const std::string &text)
    {
        writeFile(m_dir + "/" + name, text);
        return m_dir + "/" + name;
    }
    // Reads from the source tree; tests write the text into the scratch folder first, so that a
    // save never touches the fixture itself.
    static std::string fixtureText(const std::string &name)
    {
        return readFile(std::string(VELM_SOURCE_DIR) + "/tests/fixtures/sourcecode/" + name);
    }

    std::string m_dir;
    // Lies inside m_dir and receives the private copies, because TMPDIR names it while a test
    // runs.
    std::string m_tmp;
    // Means something only while m_hadTmpDir is true.
    std::string m_oldTmpDir;
    bool m_hadTmpDir = false;
};

// ---- loading

TEST_F(SourceCodeFileTest, LoadReadsTheBenchTheTestsAndWhereTheirCommentsLie)
{
    const std::string path = write("adder.c", fixtureText("adder.c"));
    F file;
    CTestBenchSPtr bench = file.load(path);
    CTestSpecificationSPtr root = bench->getTestSpecification(true);

    EXPECT_EQ(tree(root), "add1 add2 scale1(scale2)");
    EXPECT_EQ(bench->getTestEnvironmentConfig(true)->getVersion(), "9.12.288");
    EXPECT_NE(bench->getTestFilter("quick"), nullptr);
    EXPECT_EQ(bench->getFileName(), path);
    EXPECT_EQ(where(bench->getFileLocation()), "4-10 i0 t2 nl own");
    // A location describes the comment and not the single test, so add1 and add2, which share one
    // comment, report the same lines.
    EXPECT_EQ(where(root->getDerivedTestSpec(0)->getFileLocation()), "17-27 i0 t2 nl own");
    EXPECT_EQ(where(root->getDerivedTestSpec(1)->getFileLocation()), "17-27 i0 t2 nl own");
    CTestSpecificationSPtr scale1 = root->getDerivedTestSpec(2);
    EXPECT_EQ(where(scale1->getFileLocation()), "31-34 i4 t1 sp end");
    CTestSpecificationSPtr scale2 = scale1->getDerivedTestSpec(0);
    EXPECT_EQ(where(scale2->getFileLocation()), "37-41 i0 t2 nl own");
    // The link is the tree now; the base ID is written again on saving.
    EXPECT_EQ(scale2->getBaseId(), "");
    EXPECT_EQ(scale2->getParentTestSpecification(), scale1);
    EXPECT_EQ(root->getParent(), bench);
}

// One row is a whole file and what its load must give. An empty tree means that the file loads
// without error and yields no tests.
struct SLoadCase {
    const char *name;
    const char *text;
    const char *tree;
    // Where the first test specification of the tree lies; "" for none.
    const char *where;
};

// An opener counts only when nothing but blanks or tabs stands before it on its line; after code
// or after "//" it is ordinary text. A base may stand before or after the test that names it, and
// if two tests carry the ID, the first in the file becomes the base. A tab counts as an indent of
// 4.
TEST_F(SourceCodeFileTest, EachLayoutOfCommentLoadsAsItShould)
{
    const std::string ninetyBlanks(90, ' ');
    // Needs a name of its own because the table below keeps only its c_str(), which must stay
    // valid through the loop. The 90 blanks are more than the location records: the row expects an
    // indent of 85.
    const std::string farIndented = ninetyBlanks + "/*# - id: far */\n";
    const SLoadCase cases[] = {
        {"no test comment", "/* An ordinary comment. */\nint f(void);\n", "", ""},
        {"opener alone, closing alone", "int a;\n/*#\n   - id: a\n */\n", "a", "2-4 i0 t3 nl own"},
        {"one line", "/*# - id: a */\n", "a", "1-1 i0 t1 sp end"},
        {"opener and closing only", "/*#*/\n", "", ""},
        {"opener, blanks, closing", "/*#    */\n", "", ""},
        {"indented by blanks", "   /*#\n  - id: a\n   */\n", "a", "1-3 i3 t2 nl own"},
        {"indented by a tab", "\t/*# - id: a */\n", "a", "1-1 i4 t1 sp end"},
        {"indent cut", farIndented.c_str(), "far", "1-1 i85 t1 sp end"},
        {"opener after code", "int x; /*# - id: a */\n", "", ""},
        {"opener in a line comment", "// /*# - id: a */\n", "", ""},
        {"closed text line", "/*#\n  - id: a */\n", "a", "1-2 i0 t2 nl end"},
        {"last line without line end", "/*#\n  - id: a\n */", "a", "1-3 i0 t2 nl own"},
        {"empty file", "", "", ""},
        {"base in a later comment", "/*#\n  - id: d\n    baseId: b\n */\n/*# - id: b */\n", "b(d)",
         "5-5 i0 t1 sp end"},
        {"base in an earlier comment", "/*# - id: b */\n/*#\n  - id: d\n    baseId: b\n */\n", "b(d)",
         "1-1 i0 t1 sp end"},
        {"base ID carried twice: the first wins", "/*# - id: b */\n/*# - id: b */\n"
         "/*#\n  - id: d\n    baseId: b\n */\n", "b(d) b", "1-1 i0 t1 sp end"},
        {"nested in one comment", "/*#\n  - id: b\n    tests:\n    - id: d\n */\n", "b(d)",
         "1-5 i0 t2 nl own"},
    };
    for (const SLoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write("case.c", c.text);
        F file;
        CTestBenchSPtr bench = file.load(path);
        CTestSpecificationSPtr root = bench->getTestSpecification(true);
        EXPECT_EQ(tree(root), c.tree);
        // None of the rows has a bench comment, and -1 is the start line of a bench without one.
        EXPECT_EQ(bench->getFileLocation().m_startLine, -1);
        // Rows with an empty place include those without tests, where there would be no first test
        // to ask.
        if (*c.where != '\0') {
            EXPECT_EQ(where(root->getDerivedTestSpec(0)->getFileLocation()), c.where);
        }
    }
}

// The mark stands in a literal block and is indented, so it belongs to the description. The same
// mark in the first column inside a comment fails the load, as a row of BrokenCommentsFailTheLoad
// shows.
TEST_F(SourceCodeFileTest, AnIndentedOpenerInsideATestCommentIsText)
{
    F file;
    CTestBenchSPtr bench =
        file.load(write("c.c", "/*#\n  - id: a\n    desc: |\n      /*~ y\n */\n"));
    EXPECT_EQ(bench->getTestSpecification(true)->getDerivedTestSpec(0)->getDescription(), "/*~ y\n");
}

// The message and the data are looked for as parts of what the exception holds, so a row need only
// give the piece that identifies its failure.
struct SFailureCase {
    const char *name;
    const char *text;
    const char *message;
    const char *data;
};

// Each row breaks one rule of the comment format. Lines count from 1 over the whole file; a second
// bench comment is reported at its closing line, 9 in that row, and an unclosed comment at its
// opener. An invalid character is given by its code, 9 for a tab and 120 for "x". The loop also
// checks the state a failed load leaves behind.
TEST_F(SourceCodeFileTest, BrokenCommentsFailTheLoad)
{
    const SFailureCase cases[] = {
        {"line starts with a tab", "/*#\n\t- id: a\n */\n", F::MSG_INVALID_LINE_START,
         "__invalidChar__: 9"},
        {"line starts with a letter", "/*#\n  - id: a\nx: 1\n */\n", F::MSG_INVALID_LINE_START,
         "__invalidChar__: 120"},
        {"opener in the first column inside a comment", "/*#\n  - id: a\n/*~\n */\n",
         F::MSG_INVALID_LINE_START, "__lineNo__: 3"},
        {"a second bench comment",
         "/*~\n  env:\n    version: 9.12.288\n */\nint a;\n/*~\n  env:\n    version: 9.12.288\n */\n",
         F::MSG_CONFIG_ALREADY_DEFINED, "__lineNo__: 9"},
        {"unknown base ID", "int a;\n/*#\n  - id: d\n    baseId: nobody\n */\n",
         F::MSG_BASE_NOT_FOUND, "__commentStartLine__: 2"},
        // The ring is named by its tests and their comments, not by addresses.
        {"base IDs in a ring across comments",
         "int a;\n/*#\n  - id: a\n    baseId: b\n */\n/*#\n  - id: b\n    baseId: c\n */\n"
         "/*#\n  - id: c\n    baseId: a\n */\n",
         F::MSG_BASE_RING,
         "__ring__: 'c' (comment at line 10) -> 'a' (comment at line 2) -> 'b' (comment at line 6) -> "
         "'c' (comment at line 10)"},
        {"a test that is its own base", "/*#\n  - id: a\n    baseId: a\n */\n", F::MSG_BASE_RING,
         "__ring__: 'a' (comment at line 1) -> 'a' (comment at line 1)"},
        {"comment open at the end", "int a;\n\n/*#\n  - id: a\n", F::MSG_COMMENT_NOT_CLOSED,
         "__commentStartLine__: 3"},
        {"YAML of a test comment", "int a;\n/*#\n  - id: [a\n */\n", F::MSG_ERROR_IN_TEST_SPEC,
         "__testSpecCommentStart__: 2"},
        {"YAML of the bench comment", "/*~\n  env: [\n */\n", F::MSG_ERROR_IN_CONFIG,
         "__testSpecCommentStart__: 1"},
    };
    for (const SFailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write("broken.c", c.text);
        F file;
        try {
            file.load(path);
            ADD_FAILURE() << "no exception";
        } catch (const IException &e) {
            EXPECT_NE(e.getDescription().find(c.message), std::string::npos) << e.getDescription();
            EXPECT_NE(e.getData().find(c.data), std::string::npos) << e.getData();
            EXPECT_NE(e.getData().find("__fileName__: " + path), std::string::npos) << e.getData();
        }
        // The copy is gone, the file stays open until it is closed.
        EXPECT_TRUE(namesIn(m_tmp).empty());
        // A failed load still ties the object to the file, so the next load is refused until
        // close(). After close() the same object must load another file as usual.
        try {
            file.load(path);
            ADD_FAILURE() << "no exception";
        } catch (const IOException &e) {
            EXPECT_EQ(e.getDescription(), F::MSG_ALREADY_OPENED);
        }
        file.close();
        EXPECT_NO_THROW(file.load(write("fine.c", "int a;\n")));
    }
}

TEST_F(SourceCodeFileTest, AMistakeInACommentIsCountedFromTheOpenersLine)
{
    // The parser's line, counted from the comment's first (the opener's),
    // and the comment's start give the mistake's line in the file.
    const struct {
        const char *name;
        const char *text;
        // The line in the file where the mistake stands, counted from 1.
        int line;
    } cases[] = {
        {"test comment, opener alone", "int a;\n/*#\n  - id: a\n    idd: 1\n */\n", 4},
        {"test comment, text on the opener's line", "int a;\n/*# - id: a\n   idd: 1\n */\n", 3},
        {"test comment, mistake on the opener's line", "int a;\n\n/*# - idd: a */\n", 3},
        {"bench comment, text on the opener's line", "int a;\n/*~ envv: 1\n */\n", 2},
        // The reader decodes ahead of the parser; its failure is placed at the byte.
        {"Latin-1 byte in a test comment", "int a;\n/*#\n  - id: a\n\n    desc: caf\xe9\n */\n", 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        F file;
        try {
            file.load(write("broken.c", c.text));
            ADD_FAILURE() << "no exception";
        } catch (const IException &e) {
            const std::string data = e.getData();
            const size_t line = data.find("[Line: ");
            const size_t start = data.find("__testSpecCommentStart__: ");
            // Both marks must be there, since the offsets below are added to these positions.
            ASSERT_NE(std::string::npos, line) << data;
            ASSERT_NE(std::string::npos, start) << data;
            // 7 is the length of "[Line: " and 26 that of "__testSpecCommentStart__: ", so atoi
            // starts at the first digit in each case and stops at the first character that is
            // none.
            const int parserLine = std::atoi(data.c_str() + line + 7);
            const int commentStart = std::atoi(data.c_str() + start + 26);
            EXPECT_EQ(c.line, parserLine + commentStart - 1) << data;
        }
        file.close();
    }
}

// A base ID that names no test: the message names the test and the base ID
// with the base ID's line in the file; the data hold the same.
TEST_F(SourceCodeFileTest, AnUnknownBaseIdNamesTheTestAndItsLine)
{
    const struct {
        const char *name;
        const char *text;
        const char *place;
        int line;
    } cases[] = {
        {"opener alone", "int a;\n/*#\n  - id: d\n    baseId: nobody\n */\n",
         " (in test 'd', baseId, line 4: 'nobody')", 4},
        {"text on the opener's line", "int a;\n\n/*# - id: d\n   baseId: nobody\n */\n",
         " (in test 'd', baseId, line 4: 'nobody')", 4},
        {"second test of a later comment",
         "/*# - id: a */\nint a;\n/*#\n  - id: b\n\n  - id: d\n    desc: x\n    baseId: nobody\n */\n",
         " (in test 'd', baseId, line 8: 'nobody')", 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        F file;
        try {
            file.load(write("base.c", c.text));
            ADD_FAILURE() << "no exception";
        } catch (const IllegalArgumentException &e) {
            EXPECT_EQ(std::string(F::MSG_BASE_NOT_FOUND) + c.place, e.getDescription());
            EXPECT_EQ("d", testsupport::dataItem(e, "testId"));
            EXPECT_EQ(std::to_string(c.line), testsupport::dataItem(e, "lineNo"));
            EXPECT_EQ("nobody", testsupport::dataItem(e, "baseTestId"));
            // The test's text follows on lines of its own.
            EXPECT_NE(std::string::npos, e.getData().find("    __derivedTestSpecification__: \n      id: d\n"))
                << e.getData();
        }
        file.close();
    }
}

TEST_F(SourceCodeFileTest, TheInvalidCharacterIsGivenAsASignedNumber)
{
    F file;
    try {
        // The line starts with the byte 0xe9, which is 233; read as a signed 8-bit number it is
        // 233 - 256 = -23, the value expected in the data.
        file.load(write("c.c", "/*#\n\xe9t\xe9\n */\n"));
        ADD_FAILURE() << "no exception";
    } catch (const IllegalArgumentException &e) {
        EXPECT_NE(e.getData().find("__invalidChar__: -23"), std::string::npos) << e.getData();
        EXPECT_NE(e.getData().find("__lineNo__: 2"), std::string::npos) << e.getData();
    }
}

TEST_F(SourceCodeFileTest, LoadRefusesAnEmptyNameAndASecondFile)
{
    F file;
    // The refused empty name doesn't tie the object to anything: the next load goes through
    // without a close() in between.
    EXPECT_THROW(file.load(""), IOException);
    file.load(write("a.c", "int a;\n"));
    try {
        // b.c was never written, yet the complaint is about the file already open, so that check
        // comes before the new file is looked at. The data name the file that is held, not the one
        // asked for.
        file.load(m_dir + "/b.c");
        ADD_FAILURE() << "no exception";
    } catch (const IOException &e) {
        EXPECT_EQ(e.getDescription(), F::MSG_ALREADY_OPENED);
        EXPECT_NE(e.getData().find("__openedFile__: " + m_dir + "/a.c"), std::string::npos);
    }
    file.close();
    try {
        file.load(m_dir + "/missing.c");
        ADD_FAILURE() << "no exception";
    } catch (const IOException &e) {
        EXPECT_EQ(e.getDescription(), F::MSG_CAN_NOT_OPEN_SOURCE);
    }
}

TEST_F(SourceCodeFileTest, ThePrivateCopyIsTheOwnersAloneAndGoesWithTheObject)
{
    const std::string path = write("a.c", "int a;\n/*# - id: a */\n");
    {
        // The block ends the object's life before the last check. The first copy goes through
        // close(); the second is left to the destructor.
        F file;
        file.load(path);
        std::vector<std::string> copies = namesIn(m_tmp);
        ASSERT_EQ(copies.size(), 1u);
        struct stat info;
        ASSERT_EQ(::stat((m_tmp + "/" + copies[0]).c_str(), &info), 0);
        // Only the owner may read and write the copy, whatever mode the source has.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(readFile(m_tmp + "/" + copies[0]), readFile(path));
        file.close();
        EXPECT_TRUE(namesIn(m_tmp).empty());
        file.load(path);
        EXPECT_EQ(namesIn(m_tmp).size(), 1u);
    }
    EXPECT_TRUE(namesIn(m_tmp).empty());
}

// The copy's name must not exist yet. If it does, the load fails and leaves the file it found
// alone, also when the object is closed afterwards.
TEST_F(SourceCodeFileTest, ATakenCopyNameFailsTheLoadAndTheOtherFileStays)
{
    const std::string path = write("a.c", "int a;\n");
    F first;
    first.load(path);
    const std::string made = namesIn(m_tmp).at(0);
    // The names count up; the next one is planted by someone else.
    const size_t numberEnd = made.rfind("_a.c");
    // Cuts the counter out of the copy's name: numberEnd is the underscore before "a.c", and the
    // search backwards from just before it finds the underscore in front of the digits. With a
    // name ending in "_12_a.c" the number is 12 and the planted file ends in "_13_a.c".
    const size_t numberStart = made.rfind('_', numberEnd - 1) + 1;
    const int number = std::stoi(made.substr(numberStart, numberEnd - numberStart));
    const std::string planted =
        m_tmp + "/" + made.substr(0, numberStart) + std::to_string(number + 1) + "_a.c";
    writeFile(planted, "someone else's");

    // This has to be the next load after the planted file was named, because another load in
    // between would use up the number.
    F second;
    try {
        second.load(path);
        ADD_FAILURE() << "no exception";
    } catch (const IOException &e) {
        EXPECT_EQ(e.getDescription(), F::MSG_TMP_FILE_EXISTS);
        EXPECT_NE(e.getData().find("__tmpFileName__: " + planted), std::string::npos);
    }
    second.close();
    EXPECT_EQ(readFile(planted), "someone else's");
}

// A load reads the whole file and writes the whole private copy that every
// save works from, or fails: a copy cut short by a full disk would make the
// next save cut the file. Only a regular file is a source; nothing waits for
// a pipe's writer, and a device is not read until the disk is full.
TEST_F(SourceCodeFileTest, ASourceThatCanNotBeCopiedWholeFailsTheLoad)
{
    std::string big = "int x;\n/*# - id: first */\n";
    // The shift binds tighter than the comparison, so the text grows until it has at least 2 MiB,
    // twice the limit set below.
    while (big.size() < 2u << 20)
        big += "int filler" + std::to_string(big.size()) + "(void) { return 1; }\n";
    big += "/*# - id: last */\n";
    const std::string pipe = m_dir + "/pipe.c";
    // Opening a pipe for reading normally waits until someone writes to it, so a load that simply
    // opened this path would hang.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = m_dir + "/folder.c";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    struct SCase {
        const char *name;
        std::string path;
        const char *message;
    };
    // big.c is written while the table is built, before the size limit exists; under the limit the
    // source itself would be cut short and the case would test nothing.
    const SCase cases[] = {
        {"a copy cut short by a full disk", write("big.c", big), F::MSG_CAN_NOT_WRITE_TMP},
        {"a device whose content never ends", "/dev/zero", F::MSG_CAN_NOT_OPEN_SOURCE},
        {"a pipe without a writer", pipe, F::MSG_CAN_NOT_OPEN_SOURCE},
        {"a folder", folder, F::MSG_CAN_NOT_OPEN_SOURCE},
    };
    // Set around the whole loop, because the failure looked for in the device and pipe rows is a
    // load that doesn't come back.
    testsupport::CDeadline deadline("loads of sources that are no files", std::chrono::seconds(600));
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        F file;
        std::string failure = "nothing thrown";
        {
            // Files may grow to 1 MiB at most, which stands in for the full disk. The inner block
            // lifts the limit again before the results are checked.
            testsupport::CFileSizeLimit limit(1u << 20);
            ASSERT_TRUE(limit.isSet());
            try {
                file.load(c.path);
            } catch (const IOException &e) {
                failure = e.getDescription();
            }
        }
        EXPECT_EQ(c.message, failure);
        EXPECT_TRUE(namesIn(m_tmp).empty());
    }
    // The source must be whole after the failed copy.
    EXPECT_EQ(readFile(m_dir + "/big.c"), big);
    ::rmdir(folder.c_str());
}

// The private copy's name keeps as much of the file's name as a name holds.
TEST_F(SourceCodeFileTest, AFileWithTheLongestNameLoadsAndSaves)
{
    // 253 characters and ".c" make 255, the usual limit for a file name on Linux. The private copy
    // adds a number and more to the name, so it can't take over the full name and has to shorten
    // it.
    const std::string path = write(std::string(253, 'n') + ".c", "int a;\n/*# - id: a */\n");
    F file;
    CTestBenchSPtr bench = file.load(path);
    bench->getTestSpecification(false)->getDerivedTestSpec(0)->setTestId("b");
    file.save(bench);
    EXPECT_EQ(0u, readFile(path).find("int a;\n"));
    EXPECT_NE(std::string::npos, readFile(path).find("id: b"));
    EXPECT_EQ(namesIn(m_tmp).size(), 1u);
}

TEST_F(SourceCodeFileTest, ALoadIsNotConvertedByTheVersionOfAFileReadBefore)
{
    F withBench;
    withBench.load(write("a.c", "/*~\n  env:\n    version: 9.10.3\n */\n"));
    // The version is static and shared by all objects of the program. The second load below finds
    // no bench comment and must reset it to empty; otherwise the 9.10.3 would go on steering its
    // conversions.
    EXPECT_EQ(CTestEnvironmentConfig::getStaticVersion(), "9.10.3");
    F without;
    without.load(write("b.c", "/*# - id: b */\n"));
    EXPECT_EQ(CTestEnvironmentConfig::getStaticVersion(), "");
}

// ---- saving

TEST_F(SourceCodeFileTest, AnUnchangedSaveWritesTheFileAsItWasWithItsLineEnds)
{
    const std::string lf = fixtureText("adder.c");
    // The same file with both kinds of line end. A save that wrote its own line ends would pass
    // one variant and fail the other.
    const std::string variants[] = {lf, toCrLf(lf)};
    for (const std::string &text : variants) {
        SCOPED_TRACE(text.find('\r') == std::string::npos ? "LF" : "CR LF");
        const std::string path = write("adder.c", text);
        F file;
        CTestBenchSPtr bench = file.load(path);
        file.save(bench);
        EXPECT_EQ(readFile(path), text);
        // The second save starts from the state the first one left behind, so a private copy or
        // line record that no longer fits the file would show here.
        file.save(bench);
        EXPECT_EQ(readFile(path), text);
        EXPECT_EQ(file.getErrors(), "");
        EXPECT_EQ(namesIn(m_dir).size(), 2u);  // the file and the temporary folder
    }
}

TEST_F(SourceCodeFileTest, SaveAsWithoutOverwriteLeavesAnExistingFile)
{
    const std::string path = write("adder.c", fixtureText("adder.c"));
    const std::string other = write("other.c", "int other;\n");
    F file;
    CTestBenchSPtr bench = file.load(path);
    // Makes the bench differ from the file, so that a write to the wrong target can be seen in its
    // text.
    bench->getTestSpecification(false)->deleteDerivedTestSpec(0);
    // Refusing an existing target is an answer and not an error: false comes back, nothing is
    // thrown and nothing is written.
    EXPECT_FALSE(file.saveAs(other, bench, false));
    EXPECT_EQ(readFile(other), "int other;\n");
    // The object still names the file it loaded.
    file.save(bench);
    EXPECT_EQ(readFile(other), "int other;\n");
    EXPECT_EQ(readFile(path).find("id: add1"), std::string::npos);
    // With overwriting permitted the existing file is replaced by the code and comments of the
    // loaded one, in which add2 is still present.
    EXPECT_TRUE(file.saveAs(other, bench, true));
    EXPECT_NE(readFile(other).find("id: add2"), std::string::npos);
}

TEST_F(SourceCodeFileTest, SaveRequiresALoadedFile)
{
    F file;
    try {
        // A bench alone isn't enough for a save: the lines of code come from the loaded file, and
        // this object has none.
        file.saveAs(m_dir + "/x.c", std::make_shared<CTestBench>(), true);
        ADD_FAILURE() << "no exception";
    } catch (const IllegalArgumentException &e) {
        EXPECT_EQ(e.getDescription(), F::MSG_SAVE_NOT_OPENED);
    }
}

// One row is a file, a change made to its bench and the full text that the save must leave.
struct SEditCase {
    const char *name;
    const char *text;
    std::function<void(const CTestBenchSPtr &)> edit;
    const char *expected;
};

// The new test has no comment of its own yet, so the save has to choose where it goes.
CTestSpecificationSPtr newSpec(const std::string &id)
{
    CTestSpecificationSPtr spec = std::make_shared<CTestSpecification>();
    spec->setTestId(id);
    return spec;
}

const int S_FUNC = CTestSpecification::E_SECTION_FUNC;
const int S_TESTS = CTestSpecification::E_SECTION_TESTS;

CTestSpecificationSPtr rootOf(const CTestBenchSPtr &bench)
{
    return bench->getTestSpecification(false);
}

// A new test joins the comment of the test before it, a new first test the comment of the one that
// follows, and a new derived test that of its base. If no test has a comment, a new one is put at
// the end of the file. A comment that loses its last test goes with its opener and closing lines.
// A derived test whose own comment stays is tied to its base there by a base ID.
TEST_F(SourceCodeFileTest, EditedTestsGoToTheirCommentsAndTheCodeStays)
{
    // The top level holds a1, a2 and b1 at the indexes 0, 1 and 2 that the edits use. The first
    // two share a comment and b1 has one of its own on an indented line.
    const char *const twoComments = "int a;\n"
                                    "/*#\n"
                                    "  - id: a1\n"
                                    "\n"
                                    "  - id: a2\n"
                                    " */\n"
                                    "int b;\n"
                                    "  /*# - id: b1 */\n"
                                    "int c;\n";
    const SEditCase cases[] = {
        {"all tests of a comment deleted", twoComments,
         [](const CTestBenchSPtr &bench) {
             // Index 0 twice is intended: after the first call a2 has moved up to 0.
             rootOf(bench)->deleteDerivedTestSpec(0);
             rootOf(bench)->deleteDerivedTestSpec(0);
         },
         "int a;\nint b;\n  /*# - id: b1 */\nint c;\n"},
        {"a one-line comment emptied", twoComments,
         [](const CTestBenchSPtr &bench) { rootOf(bench)->deleteDerivedTestSpec(2); },
         "int a;\n/*#\n  - id: a1\n\n  - id: a2\n */\nint b;\nint c;\n"},
        {"appended after a test", twoComments,
         [](const CTestBenchSPtr &bench) { rootOf(bench)->addChildAndSetParent(2, newSpec("n")); },
         "int a;\n/*#\n  - id: a1\n\n  - id: a2\n\n  - id: n\n */\nint b;\n  /*# - id: b1 */\n"
         "int c;\n"},
        {"appended at the end", twoComments,
         [](const CTestBenchSPtr &bench) { rootOf(bench)->addChildAndSetParent(-1, newSpec("n")); },
         "int a;\n/*#\n  - id: a1\n\n  - id: a2\n */\nint b;\n  /*# - id: b1\n\n - id: n */\n"
         "int c;\n"},
        {"new first test", twoComments,
         [](const CTestBenchSPtr &bench) { rootOf(bench)->addChildAndSetParent(0, newSpec("n")); },
         "int a;\n/*#\n  - id: n\n\n  - id: a1\n\n  - id: a2\n */\nint b;\n  /*# - id: b1 */\n"
         "int c;\n"},
        {"new first derived test joins its base", twoComments,
         [](const CTestBenchSPtr &bench) {
             rootOf(bench)->getDerivedTestSpec(2)->addChildAndSetParent(0, newSpec("d"));
         },
         "int a;\n/*#\n  - id: a1\n\n  - id: a2\n */\nint b;\n  /*# - id: b1\n   tests:\n   - id: d */\n"
         "int c;\n"},
        {"moved before a sibling of a later comment", twoComments,
         [](const CTestBenchSPtr &bench) {
             // The pointer is taken before the test is deleted from the tree, so that it lives on
             // and can be put back elsewhere with its record of the old comment.
             CTestSpecificationSPtr b1 = rootOf(bench)->getDerivedTestSpec(2);
             rootOf(bench)->deleteDerivedTestSpec(2);
             // b1 keeps its comment, which lies after that of a1 and a2. To keep the order of the
             // tree in the file, those two have to move behind it, and their old comment
             // disappears.
             rootOf(bench)->addChildAndSetParent(0, b1);
         },
         "int a;\nint b;\n  /*# - id: b1\n\n - id: a1\n\n - id: a2 */\nint c;\n"},
        {"derived test in another comment", twoComments,
         [](const CTestBenchSPtr &bench) {
             CTestSpecificationSPtr b1 = rootOf(bench)->getDerivedTestSpec(2);
             rootOf(bench)->deleteDerivedTestSpec(2);
             // b1 becomes a derived test of a1 but stays where it was written; the save records
             // the tie by adding "baseId: a1" to its comment.
             rootOf(bench)->getDerivedTestSpec(0)->addChildAndSetParent(-1, b1);
         },
         "int a;\n/*#\n  - id: a1\n\n  - id: a2\n */\nint b;\n  /*# - id: b1\n   baseId: a1 */\n"
         "int c;\n"},
        {"nothing located", "int a;\n",
         [](const CTestBenchSPtr &bench) { rootOf(bench)->addChildAndSetParent(-1, newSpec("n")); },
         "int a;\n\n/*#\n  - id: n\n */\n"},
        {"nothing located, last line without line end", "int a;",
         [](const CTestBenchSPtr &bench) { rootOf(bench)->addChildAndSetParent(-1, newSpec("n")); },
         "int a;\n/*#\n  - id: n\n */\n"},
        {"a record that names no opener", twoComments,
         [](const CTestBenchSPtr &bench) {
             CTestSpecificationSPtr spec = newSpec("n");
             SFileLocation elsewhere;
             elsewhere.m_startLine = 7;
             elsewhere.m_endLine = 7;
             spec->setFileLocation(elsewhere);
             // Alone under a test without comment: nothing moves it.
             CTestSpecificationSPtr holder = newSpec("h");
             holder->addChildAndSetParent(-1, spec);
             rootOf(bench)->getDerivedTestSpec(2)->addChildAndSetParent(-1, holder);
         },
         "int a;\n/*#\n  - id: a1\n\n  - id: a2\n */\nint b;\n  /*# - id: b1\n   tests:\n   - id: h */\n"
         "int c;\n\n/*#\n  - id: n\n    baseId: h\n */\n"},
        {"bench comment added at the top", "int a;\n",
         [](const CTestBenchSPtr &bench) {
             // The file has no bench comment, so the configuration handed out here is filled for
             // the first time and the save has to place a new comment, above the first line.
             bench->getTestEnvironmentConfig(false)->setVersion("9.12.288");
         },
         "/*~\n  env:\n    version: 9.12.288\n */\nint a;\n"},
        {"bench comment added, an opener in a test's text aside", "/*#\n  - id: a\n    desc: |\n      /*~\n */\n",
         [](const CTestBenchSPtr &bench) {
             bench->getTestEnvironmentConfig(false)->setVersion("9.12.288");
         },
         "/*~\n  env:\n    version: 9.12.288\n */\n/*#\n  - id: a\n    desc: |\n      /*~\n */\n"},
        {"bench comment emptied", "/*~\n  env:\n    version: 9.12.288\n */\nint a;\n",
         [](const CTestBenchSPtr &bench) {
             bench->removeValue(CTestBench::E_SECTION_ENV_CONFIG);
         },
         "int a;\n"},
        {"bench comment changed in place", "int a;\n  /*~ env:\n     version: 9.12.288 */\nint b;\n",
         [](const CTestBenchSPtr &bench) {
             // The opener keeps its line and indent, but the comment is laid out afresh: the text
             // starts on the next line and the closing mark gets a line of its own.
             bench->getTestEnvironmentConfig(false)->setVersion("9.12.300");
         },
         "int a;\n  /*~\n env:\n   version: 9.12.300\n */\nint b;\n"},
    };
    for (const SEditCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write("edit.c", c.text);
        F file;
        CTestBenchSPtr bench = file.load(path);
        c.edit(bench);
        file.save(bench);
        EXPECT_EQ(readFile(path), c.expected);
        EXPECT_EQ(file.getErrors(), "");
        // What was written loads again and is written the same.
        F again;
        CTestBenchSPtr reloaded = again.load(path);
        again.save(reloaded);
        // Comparing the trees shows a test that ended up under another base, which the text of a
        // single file doesn't make obvious.
        EXPECT_EQ(tree(rootOf(reloaded)), tree(rootOf(bench)));
    }
}

// The tree must hold for the bench after the save and for a fresh load of the written file alike.
struct SLoadsAgainCase {
    const char *name;
    const char *text;
    // Returns what the script still holds after the edit.
    std::function<std::vector<CTestSpecificationSPtr>(const CTestBenchSPtr &)> edit;
    const char *expected;
    const char *tree;
};

// What a save writes loads again with the tree the bench held: no base ID
// that names no test of the file, or another test than the base.
TEST_F(SourceCodeFileTest, ASaveThatSucceedsLoadsAgainAsItWas)
{
    // y has x as its base in this second file. Its object and bench are made before the table and
    // outlive the loop, because one edit below takes a test from them.
    const std::string other = write("other.c", "/*# - id: x */\nint o;\n/*# - id: y\n   baseId: x */\n");
    F otherFile;
    const CTestBenchSPtr otherBench = otherFile.load(other);
    const SLoadsAgainCase cases[] = {
        // Moved behind a test of a later comment, the base takes its derived
        // test along: no base ID could name a base without ID.
        {"a base without ID moved behind a later comment's test",
         "/*#\n  - func: [base]\n    tests:\n    - id: d\n */\nint a;\n/*# - id: s */\n",
         [](const CTestBenchSPtr &bench) {
             CTestSpecificationSPtr base = rootOf(bench)->getDerivedTestSpec(0);
             rootOf(bench)->deleteDerivedTestSpec(0);
             // d must move with its base. Left in the old comment it would need a base ID, and the
             // base has no ID to name.
             rootOf(bench)->addChildAndSetParent(-1, base);
             return std::vector<CTestSpecificationSPtr>();
         },
         "int a;\n/*# - id: s\n\n - func: [base]\n   tests:\n   - id: d */\n", "s (d)"},
        // addDerivedTestSpec keeps the parent link to the old base.
        {"a derived test moved to the top, its base deleted",
         "/*# - id: b */\nint a;\n/*# - id: d\n   baseId: b */\n",
         [](const CTestBenchSPtr &bench) {
             CTestSpecificationSPtr base = rootOf(bench)->getDerivedTestSpec(0);
             CTestSpecificationSPtr derived = base->getDerivedTestSpec(0);
             base->deleteDerivedTestSpec(0);
             rootOf(bench)->addDerivedTestSpec(-1, derived);
             rootOf(bench)->deleteDerivedTestSpec(0);
             // Handing the base back keeps it alive through the save, as a script that still holds
             // it would. The derived test's old parent link then leads to an existing test that is
             // no longer in the tree, and no base ID may be written for it.
             return std::vector<CTestSpecificationSPtr>{base};
         },
         "int a;\n/*# - id: d */\n", "d"},
        {"a derived test moved to the top, its base kept",
         "/*# - id: b */\nint a;\n/*# - id: d\n   baseId: b */\n",
         [](const CTestBenchSPtr &bench) {
             CTestSpecificationSPtr base = rootOf(bench)->getDerivedTestSpec(0);
             CTestSpecificationSPtr derived = base->getDerivedTestSpec(0);
             base->deleteDerivedTestSpec(0);
             rootOf(bench)->addDerivedTestSpec(-1, derived);
             return std::vector<CTestSpecificationSPtr>();
         },
         "/*# - id: b */\nint a;\n/*# - id: d */\n", "b d"},
        // Its parent link and its record name the other file.
        {"a derived test taken from another file's bench", "/*# - id: t */\nint a;\n",
         [&](const CTestBenchSPtr &bench) {
             CTestSpecificationSPtr taken = rootOf(otherBench)->getDerivedTestSpec(0)->getDerivedTestSpec(0);
             // The record of y gives lines of other.c, which mean nothing in this file, and its
             // base x isn't here either. It is therefore written to a new comment at the end,
             // without a base ID.
             rootOf(bench)->addDerivedTestSpec(-1, taken);
             return std::vector<CTestSpecificationSPtr>();
         },
         "/*# - id: t */\nint a;\n\n/*#\n  - id: y\n */\n", "t y"},
        // A load links a base ID that two tests carry to the first of them.
        {"a derived test of the second of two tests with one ID",
         "/*# - id: b */\n/*# - id: b */\nint a;\n/*# - id: c */\n",
         [](const CTestBenchSPtr &bench) {
             CTestSpecificationSPtr moved = rootOf(bench)->getDerivedTestSpec(2);
             rootOf(bench)->deleteDerivedTestSpec(2);
             // "baseId: b" would lead a load to the first b. So c leaves its own comment and is
             // written nested under the second b, where its place needs no ID.
             rootOf(bench)->getDerivedTestSpec(1)->addChildAndSetParent(-1, moved);
             return std::vector<CTestSpecificationSPtr>();
         },
         "/*# - id: b */\n/*# - id: b\n   tests:\n   - id: c */\nint a;\n", "b b(c)"},
        // A base ID that an earlier save wrote stays in memory; the test
        // moved since must not carry it.
        {"a test moved to the top after a save wrote its base ID",
         "/*# - id: b */\nint a;\n/*# - id: d\n   baseId: b */\n",
         [](const CTestBenchSPtr &bench) {
             CTestSpecificationSPtr base = rootOf(bench)->getDerivedTestSpec(0);
             CTestSpecificationSPtr derived = base->getDerivedTestSpec(0);
             // Puts the test into the state that a save leaves when it writes the base ID. After
             // the move to the top this ID names a test that is deleted.
             derived->setBaseId("b");
             base->deleteDerivedTestSpec(0);
             rootOf(bench)->addChildAndSetParent(-1, derived);
             rootOf(bench)->deleteDerivedTestSpec(0);
             return std::vector<CTestSpecificationSPtr>{base};
         },
         "int a;\n/*# - id: d */\n", "d"},
        // A base ID that an earlier save wrote stays in memory; once its base
        // has no ID, the test is written under it and must not carry it.
        {"a test written under its base that lost its ID after a save wrote its base ID",
         "/*# - id: b\n   func: [f] */\nint a;\n/*# - id: d\n   baseId: b */\n",
         [](const CTestBenchSPtr &bench) {
             CTestSpecificationSPtr base = rootOf(bench)->getDerivedTestSpec(0);
             base->getDerivedTestSpec(0)->setBaseId("b");
             // Without an ID the base can't be named any more, so d moves into its comment, and
             // the base ID set just before must not be written with it.
             base->setTestId("");
             return std::vector<CTestSpecificationSPtr>();
         },
         "/*# - func: [f]\n   tests:\n   - id: d */\nint a;\n", "(d)"},
    };
    for (const SLoadsAgainCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write("again.c", c.text);
        F file;
        CTestBenchSPtr bench = file.load(path);
        // Has to live until the save is done; the tests in it may have no other owner.
        const std::vector<CTestSpecificationSPtr> held = c.edit(bench);
        EXPECT_TRUE(file.saveAs(path, bench, true));
        EXPECT_EQ(readFile(path), c.expected);
        EXPECT_EQ(file.getErrors(), "");
        EXPECT_EQ(tree(rootOf(bench)), c.tree);
        F again;
        try {
            EXPECT_EQ(tree(rootOf(again.load(path))), c.tree);
        } catch (const IException &e) {
            ADD_FAILURE() << e.what() << e.getData();
        }
    }
}

// The tree names the tests that must be found in spite of the note.
struct SNoteCase {
    const char *name;
    const char *text;
    const char *tree;
};

// A comment that holds only a note in YAML comments (or nothing) holds no
// test and no configuration; it is kept as it is, edits elsewhere or not.
TEST_F(SourceCodeFileTest, ACommentHoldingOnlyANoteStaysAsItIs)
{
    const SNoteCase cases[] = {
        {"a test comment with a note", "int a;\n/*#\n  # TODO: tests for a\n */\nint b;\n/*# - id: t */\n", "t"},
        {"a one-line test comment with a note", "int a;\n  /*# # TODO */\nint b;\n/*# - id: t */\n", "t"},
        {"notes and blank lines", "/*#\n\n  # first\n\n    # second\n */\nint b;\n/*# - id: t */\n", "t"},
        {"a note before the opener's closing", "/*# - id: t */\n/*#\n  # later\n  */\n", "t"},
        {"an empty test comment", "/*#*/\nint b;\n/*# - id: t */\n", "t"},
        {"a bench comment with a note", "/*~\n  # TODO: configure\n */\nint b;\n/*# - id: t */\n", "t"},
    };
    for (const SNoteCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write("note.c", c.text);
        F file;
        CTestBenchSPtr bench;
        try {
            bench = file.load(path);
        } catch (const IException &e) {
            ADD_FAILURE() << e.what() << e.getData();
            // Without a bench the rest of this case would work on a null pointer; the other cases
            // still run.
            continue;
        }
        EXPECT_EQ(tree(rootOf(bench)), c.tree);
        // First a save without changes, which must give back the same bytes; then one with a new
        // test, on the same object.
        file.save(bench);
        EXPECT_EQ(readFile(path), c.text);
        // A new test joins the comment of the test before it.
        rootOf(bench)->addChildAndSetParent(-1, newSpec("n"));
        file.save(bench);
        std::string expected = c.text;
        const std::string last = "/*# - id: t */\n";
        // The expected text differs from the input only in the comment of t. This holds also for
        // the row in which the note's comment comes last: the new test goes to the test before it,
        // not to the comment nearest the end of the file.
        expected.replace(expected.find(last), last.size(), "/*# - id: t\n\n - id: n */\n");
        EXPECT_EQ(readFile(path), expected);
    }
}

// Every carriage return is text: written escaped, whatever line ends the file has.
TEST_F(SourceCodeFileTest, ACarriageReturnInADescriptionIsKept)
{
    // In a file with CR LF line ends, a carriage return inside a text could be mistaken for half
    // of a line end, so both kinds of file are tried.
    for (const std::string &lineEnd : {std::string("\n"), std::string("\r\n")}) {
        SCOPED_TRACE(lineEnd.size());
        const std::string path = write("cr.c", "/*#" + lineEnd + "  - id: a" + lineEnd + " */" + lineEnd);
        F file;
        CTestBenchSPtr bench = file.load(path);
        rootOf(bench)->getDerivedTestSpec(0)->setDescription("one\rtwo\r\nthree\r");
        EXPECT_EQ(rootOf(bench)->getDerivedTestSpec(0)->getDescription(), "one\rtwo\r\nthree\r");
        file.save(bench);
        // The text is written in double quotes with its carriage returns and line feeds as
        // escapes. It takes one line of the file and is independent of the file's line ends.
        EXPECT_EQ(readFile(path), "/*#" + lineEnd + "  - id: a" + lineEnd + "    desc: \"one\\rtwo\\r\\nthree\\r\"" +
                                      lineEnd + " */" + lineEnd);
        F again;
        EXPECT_EQ(rootOf(again.load(path))->getDerivedTestSpec(0)->getDescription(), "one\rtwo\r\nthree\r");
    }
}

// A row holds an edit that memory accepts and a load refuses.
struct SUnloadableCase {
    const char *name;
    std::function<void(const CTestBenchSPtr &)> edit;
    // What the load refused, found in the cause.
    const char *cause;
};

// Whatever a script sets, a save never reports success for a file that its
// own load refuses: the text is read as a load reads it before it is written.
TEST_F(SourceCodeFileTest, AFileItsOwnLoadWouldRefuseIsNotSaved)
{
    const std::string text = "/*~\n  env:\n    version: 9.12.288\n */\nint a;\n/*# - id: a\n   func: [f] */\n";
    auto first = [](const CTestBenchSPtr &bench) { return rootOf(bench)->getDerivedTestSpec(0); };
    const SUnloadableCase cases[] = {
        {"a test ID with a blank", [&](const CTestBenchSPtr &bench) { first(bench)->setTestId("a b"); },
         "Test ID may not contain spaces and some symbols."},
        {"a tag with a blank", [&](const CTestBenchSPtr &bench) { first(bench)->setTags(StrVector{"two words"}); },
         "Test tags may not contain spaces and some symbols."},
        {"parameters in both places",
         [&](const CTestBenchSPtr &bench) {
             // The file already has "func: [f]". Giving the function a parameter and filling the
             // section for parameters as well makes the combination that a load refuses.
             first(bench)->getFunctionUnderTest(false)->setPositionParameters(StrVector{"1"});
             first(bench)->setTagValue(CTestSpecification::E_SECTION_PARAMS_PRIVATE, "[2]");
         },
         "Parameters may not be assigned in both the 'func' section and 'params' section."},
    };
    for (const SUnloadableCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write("refused.c", text);
        F file;
        CTestBenchSPtr bench = file.load(path);
        c.edit(bench);
        // Whatever was parsed last keeps deciding the conversions.
        CTestBench::parse("env:\n  version: 9.11.7\n");
        // One target exists and one doesn't: the first must keep its text and the second must not
        // come into being, which the count of entries below shows.
        for (const std::string &target : {path, m_dir + "/other.c"}) {
            try {
                file.saveAs(target, bench, true);
                ADD_FAILURE() << "no exception";
            } catch (const IllegalArgumentException &e) {
                EXPECT_EQ(e.getDescription(), F::MSG_SAVED_FILE_DOES_NOT_LOAD);
                // The outer message says that the file would not load; the reason the load gave is
                // in the cause.
                EXPECT_NE(e.getCause().find(c.cause), std::string::npos) << e.getCause();
                EXPECT_NE(e.getData().find("__fileName__: " + target), std::string::npos) << e.getData();
            }
            EXPECT_EQ(CTestEnvironmentConfig::getStaticVersion(), "9.11.7");
        }
        EXPECT_EQ(readFile(path), text);
        EXPECT_EQ(namesIn(m_dir).size(), 2u);  // the file and the temporary folder
    }
    // A save that goes through leaves the version parsed last as it was too.
    const std::string path = write("fine.c", text);
    F file;
    CTestBenchSPtr bench = file.load(path);
    CTestBench::parse("env:\n  version: 9.11.7\n");
    file.save(bench);
    EXPECT_EQ(CTestEnvironmentConfig::getStaticVersion(), "9.11.7");
}

// A bench or test whose record describes another file must not cost a line.
TEST_F(SourceCodeFileTest, RecordsOfAnotherFileCostNoLines)
{
    const std::string text = "int b1;\n/*~\n  env:\n    version: 9.12.288\n */\nint b2;\n"
                             "/*#\n  - id: t\n */\nint b3;\nint b4;\nint b5;\n";
    const std::string path = write("b.c", text);
    F file;
    CTestBenchSPtr bench = file.load(path);
    SFileLocation benchElsewhere = bench->getFileLocation();
    benchElsewhere.m_startLine = 1;
    benchElsewhere.m_endLine = 6;
    bench->setFileLocation(benchElsewhere);
    CTestSpecificationSPtr spec = rootOf(bench)->getDerivedTestSpec(0);
    // Changes the record in the test itself through the returned reference; the bench record above
    // was copied, changed and set again.
    spec->getFileLocation().m_endLine = 11;
    file.save(bench);
    EXPECT_EQ(readFile(path), text);
    const std::string errors = file.getErrors();
    // The mismatch doesn't stop the save. It is reported through getErrors() with the line
    // expected and the line found.
    EXPECT_NE(errors.find(F::MSG_CONFIG_LINE_MISMATCH), std::string::npos) << errors;
    EXPECT_NE(errors.find("__expected__: 1"), std::string::npos) << errors;
    EXPECT_NE(errors.find("__foundInTmpFile__: 2"), std::string::npos) << errors;
}

TEST_F(SourceCodeFileTest, ANewBenchIsWrittenOnceIntoTheFilesBenchComment)
{
    const std::string path =
        write("b.c", "int a;\n/*~\n  env:\n    version: 9.12.288\n */\nint b;\n");
    F file;
    file.load(path);
    // This bench never came from a file and has no record of a comment. Its configuration must
    // replace the one in the file's bench comment, because a second bench comment would make the
    // next load fail.
    CTestBenchSPtr fresh = std::make_shared<CTestBench>();
    fresh->getTestEnvironmentConfig(false)->setVersion("9.12.300");
    file.save(fresh);
    EXPECT_EQ(readFile(path), "int a;\n/*~\n  env:\n    version: 9.12.300\n */\nint b;\n");
    // The text comes out right, yet the mismatch is noted, as the new bench doesn't know the line
    // of the comment it took over.
    EXPECT_NE(file.getErrors().find(F::MSG_CONFIG_LINE_MISMATCH), std::string::npos);
    F again;
    EXPECT_EQ(again.load(path)->getTestEnvironmentConfig(true)->getVersion(), "9.12.300");
}

TEST_F(SourceCodeFileTest, AFailedSaveLeavesTheTargetAsItWas)
{
    const std::string text = fixtureText("adder.c");
    const std::string path = write("adder.c", text);
    F file;
    CTestBenchSPtr bench = file.load(path);
    // Not UTF-8: the writer refuses it half way through the file.
    rootOf(bench)->getDerivedTestSpec(2)->setDescription("bad \xff\xfe");
    // By the time the bad text is reached, earlier parts have been dealt with. The target must
    // still have its old content, and no half-written file may stay beside it.
    EXPECT_THROW(file.save(bench), IException);
    EXPECT_EQ(readFile(path), text);
    EXPECT_EQ(namesIn(m_dir).size(), 2u);  // the file and the temporary folder
}

TEST_F(SourceCodeFileTest, ASaveKeepsTheModeOfTheFile)
{
    const std::string path = write("a.c", "/*# - id: a */\n");
    // 0640 differs from the 0600 of the private copy, so a save that passed on the copy's mode
    // would be noticed.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    F file;
    file.save(file.load(path));
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(SourceCodeFileTest, AssignCommentLocationTakesANeighboursComment)
{
    F file;
    CTestBenchSPtr bench = file.load(write("c.c", "/*# - id: a */\nint x;\n/*# - id: b */\n"));
    CTestSpecificationSPtr root = rootOf(bench);
    CTestSpecificationSPtr first = newSpec("n");
    root->addChildAndSetParent(0, first);
    file.assignCommentLocation(first);
    EXPECT_EQ(first->getFileLocation().m_startLine, 1);
    CTestSpecificationSPtr middle = newSpec("m");
    root->addChildAndSetParent(2, middle);
    file.assignCommentLocation(middle);
    EXPECT_EQ(middle->getFileLocation().m_startLine, 1);

    // The constructor sets the parent, but the parent doesn't list this test among its children.
    // No neighbours can be found for it, so the call throws.
    CTestSpecificationSPtr stray = std::make_shared<CTestSpecification>(root);
    stray->setTestId("stray");
    try {
        file.assignCommentLocation(stray);
        ADD_FAILURE() << "no exception";
    } catch (const IOException &e) {
        EXPECT_EQ(e.getDescription(), F::MSG_DERIVED_NOT_IN_PARENT);
        EXPECT_NE(e.getData().find("__testSpecId__: stray"), std::string::npos);
    }
}

// The text is both the input and the expected output.
struct SLayoutCase {
    const char *name;
    const char *text;
};

// Comments in every place of a comment's YAML, in each layout of comment.
TEST_F(SourceCodeFileTest, SavingAnUnchangedFileNeverMovesItsYamlComments)
{
    const SLayoutCase cases[] = {
        {"comment first in a test comment",
         "int a;\n/*#\n  # the first test\n  - id: a1\n    # between keys\n    func: [f]\n"
         "    coreId: c1\n    # at the end\n */\nint b;\n"},
        {"comment first in the bench comment",
         "/*~\n  # the configuration\n  env:\n    # which version\n    version: 9.12.288\n"
         "  # filters\n  testFilters:\n  - filterId: quick # the quick ones\n */\nint a;\n"},
        {"deeper text indent",
         "/*#\n      # first\n      - id: a1 # its id\n        # between keys\n"
         "        func: [f]\n */\n"},
        {"indented opener with text on its line",
         "void f(void)\n{\n    /*# - id: b1 # on the opener's line\n   # between keys\n"
         "   func: [g] */\n}\n"},
        {"two tests",
         "/*#\n  - id: a1\n    # before func\n    func: [f]\n\n  # the second\n  - id: a2\n */\n"},
    };
    for (const SLayoutCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write("layout.c", c.text);
        // Each round loads what the round before wrote, with a new object. A comment that shifts
        // by one blank at each save, or a blank line that is added, can't hide behind a single
        // round.
        for (int k = 0; k < 10; ++k) {
            SCOPED_TRACE(k);
            F file;
            file.save(file.load(path));
            // Ends the test at the first round that differs, since later rounds would only repeat
            // the damage.
            ASSERT_EQ(readFile(path), c.text);
        }
    }
}

// The writer puts " */" after the last text line; a literal block there must
// not take the blank into its text and grow by one at every save.
TEST_F(SourceCodeFileTest, ALiteralBlockOnTheClosingLineKeepsItsText)
{
    // The closing mark stands on the last line of the block, after one blank. If that blank were
    // read as text, the description would end in "lines " and the next save would put another
    // blank behind it.
    const std::string text = "/*# - id: a1\n   desc: |-\n     two\n     lines */\nint a;\n";
    const std::string path = write("literal.c", text);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        F file;
        CTestBenchSPtr bench = file.load(path);
        ASSERT_EQ("two\nlines", rootOf(bench)->getDerivedTestSpec(0)->getDescription());
        file.save(bench);
        ASSERT_EQ(text, readFile(path));
    }
}

TEST_F(SourceCodeFileTest, CommentLinesThatEndATestCommentStayWhenItsLastTestGoes)
{
    const std::string path = write("ending.c", "/*#\n  - id: a1\n  - id: a2\n  # at the end\n */\n");
    F file;
    CTestBenchSPtr bench = file.load(path);
    // The YAML comment after a2 belongs to the end of the whole C comment and not to a2, so it
    // stays behind a1 when a2 goes.
    rootOf(bench)->deleteDerivedTestSpec(1);
    file.save(bench);
    EXPECT_EQ("/*#\n  - id: a1\n  # at the end\n */\n", readFile(path));
}

// For a refused save the row names the test and the section that hold the mark; the bench has no
// test, so its ID is empty.
struct SCommentEndCase {
    const char *name;
    std::function<void(const CTestBenchSPtr &)> edit;
    // nullptr: the save goes through.
    const char *message;
    const char *testId;
    const char *section;
};

// "*/" in any text would end the C comment early: the rest of the test no
// longer loads and the file no longer compiles.
TEST_F(SourceCodeFileTest, AClosingMarkInATextRefusesTheSave)
{
    // d is nested below b, and the edits look it up by its ID. Its row shows that the search for
    // the mark goes down into derived tests and reports d rather than the test around it.
    const char *const text = "/*~\n"
                             "  env:\n"
                             "    version: 9.12.288\n"
                             " */\n"
                             "int a;\n"
                             "/*#\n"
                             "  - id: b\n"
                             "    func: [f]\n"
                             "    tests:\n"
                             "    - id: d\n"
                             "      assert:\n"
                             "        expressions: [rv == 1]\n"
                             " */\n"
                             "/*# - id: c */\n";
    auto spec = [](const CTestBenchSPtr &bench, const char *id) {
        return rootOf(bench)->findDerivedTestSpec(id, -1);
    };
    const SCommentEndCase cases[] = {
        {"a description",
         [&](const CTestBenchSPtr &bench) { spec(bench, "c")->setDescription("ends */ here"); },
         F::MSG_COMMENT_END_IN_TEST, "c", "desc"},
        {"an expression of a derived test",
         [&](const CTestBenchSPtr &bench) {
             StrVector expressions{"rv == 1", "rv */ 2 == 0"};
             spec(bench, "d")->setExpectedResults(expressions);
         },
         F::MSG_COMMENT_END_IN_TEST, "d", "assert"},
        {"a comment of a key",
         [&](const CTestBenchSPtr &bench) {
             // YAML comments are written into the C comment like the values, so a mark in them
             // does the same harm and is reported under the key they belong to.
             spec(bench, "b")->setComment(S_FUNC, CTestBase::KEY, CTestBase::END_OF_LINE_COMMENT,
                                          "# see a.c */");
         },
         F::MSG_COMMENT_END_IN_TEST, "b", "func"},
        {"the comment of the derived tests' key",
         [&](const CTestBenchSPtr &bench) {
             spec(bench, "b")->setComment(S_TESTS, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT,
                                          "# derived */");
         },
         F::MSG_COMMENT_END_IN_TEST, "b", "tests"},
        {"a new test",
         [&](const CTestBenchSPtr &bench) {
             CTestSpecificationSPtr added = newSpec("n");
             added->setCoreId("*/");
             rootOf(bench)->addChildAndSetParent(-1, added);
         },
         F::MSG_COMMENT_END_IN_TEST, "n", "coreId"},
        {"the bench",
         [](const CTestBenchSPtr &bench) {
             // The mark is in the configuration, which is written to the bench comment; this has a
             // message of its own and names no test.
             bench->getTestEnvironmentConfig(false)->setVersion("9.12.288 */");
         },
         F::MSG_COMMENT_END_IN_CONFIG, "", "env"},
        {"'/*' and a parted '* /' are harmless",
         [&](const CTestBenchSPtr &bench) { spec(bench, "b")->setDescription("/* a * / b *"); },
         nullptr, "", ""},
    };
    for (const SCommentEndCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write("marks.c", text);
        F file;
        CTestBenchSPtr bench = file.load(path);
        c.edit(bench);
        // Only the exact pair of characters is refused. An opening mark, a parted closing mark and
        // a star at the end of the text pass and come back unchanged from a load.
        if (c.message == nullptr) {
            file.save(bench);
            F again;
            EXPECT_EQ(again.load(path)->getTestSpecification(true)->findDerivedTestSpec("b", 0)
                          ->getDescription(),
                      "/* a * / b *");
            continue;
        }
        // The refusal must not depend on the target: the existing file keeps its text, and the
        // other name must not appear in the folder.
        for (const std::string &target : {path, m_dir + "/other.c"}) {
            try {
                file.saveAs(target, bench, true);
                ADD_FAILURE() << "no exception";
            } catch (const IllegalArgumentException &e) {
                EXPECT_EQ(e.getDescription(), c.message);
                const std::string &data = e.getData();
                if (*c.testId != '\0') {
                    EXPECT_NE(data.find("__testId__: " + std::string(c.testId)), std::string::npos)
                        << data;
                } else {
                    // A test ID in the data would send the reader to a test although the mark is
                    // in the configuration.
                    EXPECT_EQ(data.find("__testId__"), std::string::npos) << data;
                }
                EXPECT_NE(data.find("__section__: " + std::string(c.section)), std::string::npos)
                    << data;
                EXPECT_NE(data.find("__fileName__: " + target), std::string::npos) << data;
            }
        }
        EXPECT_EQ(readFile(path), text);
        EXPECT_EQ(namesIn(m_dir).size(), 2u);  // the file and the temporary folder
        // The refusal is delivered by the exception alone; nothing is added to the messages that a
        // successful save collects.
        EXPECT_EQ(file.getErrors(), "");
    }
}

}  // namespace
