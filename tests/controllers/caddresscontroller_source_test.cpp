/*
 * Exercises getSourceLocation, which turns a line description (a file, function or address, with
 * an optional search and an offset) into a file name and a line number. The fixture writes a small
 * program, loads it into the simulator and makes its folder the host folder, so one file can be
 * read locally or through the host. Tables of cases run through both routes where they should
 * agree, and separate tests hold the points where they differ. Later tests download programs
 * through a list file to check how a spelling is matched to a module. Failures are compared by
 * class, message or data items.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controllers/caddresscontroller.h"
#include "controllers/cbreakpointcontroller.h"
#include "controllers/cdatacontroller2.h"
#include "controllers/cloadercontroller.h"
#include "core/cboundedregex.h"
#include "targetfixture.h"
#include "../support/exceptioncheck.h"

namespace velm {
namespace {

using test::TargetFixture;
using test::dataItem;
typedef CLineDescription Desc;

// Line numbers matter: the cases name them.
const char SEARCH_SOURCE[] =
    "int counter;\n"                       //  1
    "\n"                                   //  2
    "int add(int a, int b)\n"              //  3
    "{\n"                                  //  4
    "    int sum = a + b; // TID: tp1\n"   //  5
    "    counter = sum;   // keep\n"       //  6
    "    return sum;\n"                    //  7
    "}\n"                                  //  8
    "\n"                                   //  9
    "int main(void)\n"                     // 10
    "{\n"                                  // 11
    "    // counter in comment\n"          // 12
    "    add(1, 2); // TID: tp2\n"         // 13
    "    return counter;\n"                // 14
    "}\n";                                 // 15
// Must change with the text above: the error cases start a search right after this many lines and
// one line further on.
const int SEARCH_LINES = 15;

class SourceSearchTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        m_file = m_folder.write("search.c", SEARCH_SOURCE);
        // Loaded under the path of the file on disk, so that the names reported for the program
        // can be compared with m_file.
        m_sim.loadProgram(m_ide.processId, m_file, SEARCH_SOURCE);
        // Host reads take relative paths from this folder. It also holds m_file, so that absolute
        // path can be read from both locations.
        ASSERT_TRUE(m_sim.setHostFolder(m_ide.processId, m_folder.path()));
        m_addr = std::make_shared<CAddressController>(m_connection);
    }

    // Passes its values on in the order of the Desc constructor. For a file, line is the number of
    // lines to skip, so the first line looked at is line + 1; range is the number of lines to
    // test, with 0 for no limit.
    static CLineDescriptionSPtr describe(Desc::EResourceType resource, const std::string &name, int line,
                                         bool isSearch, int range, Desc::ESearchContext context,
                                         Desc::EMatchingType matching, const std::string &pattern, int offset,
                                         Desc::EFileLocation location)
    {
        return std::make_shared<Desc>(resource, name, line, isSearch, range, context, matching, pattern, offset,
                                      location);
    }

    // A search of a file from its first line.
    CLineDescriptionSPtr inFile(const std::string &file, const std::string &pattern,
                                Desc::EFileLocation location = Desc::ELocalHost,
                                Desc::EMatchingType matching = Desc::E_MATCH_PLAIN, int line = 0, int range = 0)
    {
        return describe(Desc::E_RESOURCE_FILE, file, line, true, range, Desc::E_SEARCH_ANY, matching, pattern, 0,
                        location);
    }

    std::string m_file;
    CAddressControllerSPtr m_addr;
};

TEST_F(SourceSearchTest, descriptionsFindTheirLinesLocallyAndOnTheHost)
{
    // Asked for by address instead of being written into the table, then pinned to 3, because the
    // function cases count from this line.
    const int functionLine = static_cast<int>(
        m_addr->getSourceLineAtAddress(m_addr->getFunctionAddress("add").getAddress(), false, true).getLineNumber());
    ASSERT_EQ(3, functionLine);
    const ADDRESS_64 line7 = m_addr->getAddressOfSourceLine(m_file, 7).at(0);
    struct Case {
        const char *what;
        Desc::EResourceType resource;
        std::string name;
        int line;
        bool isSearch;
        int range;
        Desc::ESearchContext context;
        Desc::EMatchingType matching;
        const char *pattern;
        // Added once the search has ended, so it moves the result and not the start: return in
        // main is found at 14 and offset 1 gives 15; tp2 is found at 13 and offset -1 gives 12.
        int offset;
        const char *id;
        int expected;
    } const cases[] = {
        {"file start, no search", Desc::E_RESOURCE_FILE, m_file, 0, false, 0, Desc::E_SEARCH_ANY, Desc::E_MATCH_PLAIN, "", 0, "", 1},
        {"file line and offset, no search", Desc::E_RESOURCE_FILE, m_file, 4, false, 0, Desc::E_SEARCH_ANY, Desc::E_MATCH_PLAIN, "", 2, "", 7},
        {"plain from the start", Desc::E_RESOURCE_FILE, m_file, 0, true, 0, Desc::E_SEARCH_ANY, Desc::E_MATCH_PLAIN, "counter", 0, "", 1},
        {"plain from line 3", Desc::E_RESOURCE_FILE, m_file, 2, true, 0, Desc::E_SEARCH_ANY, Desc::E_MATCH_PLAIN, "counter", 0, "", 6},
        {"code context", Desc::E_RESOURCE_FILE, m_file, 10, true, 0, Desc::E_SEARCH_CODE, Desc::E_MATCH_PLAIN, "counter", 0, "", 14},
        {"comment context", Desc::E_RESOURCE_FILE, m_file, 6, true, 0, Desc::E_SEARCH_COMMENT, Desc::E_MATCH_PLAIN, "counter", 0, "", 12},
        {"comment context skips code", Desc::E_RESOURCE_FILE, m_file, 0, true, 0, Desc::E_SEARCH_COMMENT, Desc::E_MATCH_PLAIN, "counter", 0, "", 12},
        {"regular expression", Desc::E_RESOURCE_FILE, m_file, 0, true, 0, Desc::E_SEARCH_ANY, Desc::E_MATCH_REG_EX, "add\\(\\d, \\d\\)", 0, "", 13},
        {"regular expression in code", Desc::E_RESOURCE_FILE, m_file, 0, true, 0, Desc::E_SEARCH_CODE, Desc::E_MATCH_REG_EX, "^\\s+return \\w+;$", 0, "", 7},
        {"test point id", Desc::E_RESOURCE_FILE, m_file, 0, true, 0, Desc::E_SEARCH_ANY, Desc::E_MATCH_TEST_POINT_ID, "", 0, "tp2", 13},
        {"test point id in comment, offset -1", Desc::E_RESOURCE_FILE, m_file, 0, true, 0, Desc::E_SEARCH_COMMENT, Desc::E_MATCH_TEST_POINT_ID, "", -1, "tp2", 12},
        {"range that reaches the line", Desc::E_RESOURCE_FILE, m_file, 4, true, 2, Desc::E_SEARCH_ANY, Desc::E_MATCH_PLAIN, "counter", 0, "", 6},
        {"range of one line", Desc::E_RESOURCE_FILE, m_file, 5, true, 1, Desc::E_SEARCH_ANY, Desc::E_MATCH_PLAIN, "counter", 0, "", 6},
        {"function, no search", Desc::E_RESOURCE_FUNCTION, "add", 2, false, 0, Desc::E_SEARCH_ANY, Desc::E_MATCH_PLAIN, "", 0, "", functionLine + 2},
        {"function, test point id", Desc::E_RESOURCE_FUNCTION, "add", 0, true, 0, Desc::E_SEARCH_COMMENT, Desc::E_MATCH_TEST_POINT_ID, "", 0, "tp1", 5},
        {"function, offset", Desc::E_RESOURCE_FUNCTION, "main", 0, true, 0, Desc::E_SEARCH_ANY, Desc::E_MATCH_PLAIN, "return", 1, "", 15},
        {"address", Desc::E_RESOURCE_ADDRESS, "0x" + CUtil::ul2hex(line7), 5, true, 3, Desc::E_SEARCH_ANY, Desc::E_MATCH_PLAIN, "x", 9, "", 7},
        {"decimal address", Desc::E_RESOURCE_ADDRESS, std::to_string(line7), 0, false, 0, Desc::E_SEARCH_ANY, Desc::E_MATCH_PLAIN, "", 0, "", 7},
    };
    // One table for both readers: for this program the place it is read from must not change a
    // result.
    for (Desc::EFileLocation location : {Desc::ELocalHost, Desc::ECorvaneHost}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (location == Desc::ELocalHost ? " (local)" : " (host)"));
            const CLineDescriptionSPtr description = describe(c.resource, c.name, c.line, c.isSearch, c.range,
                                                              c.context, c.matching, c.pattern, c.offset, location);
            try {
                // The id selects a line only in the test point searches; the other cases pass an
                // empty one.
                const CLineLocation found = m_addr->getSourceLocation(description, c.id);
                EXPECT_EQ(m_file, found.getFileName());
                EXPECT_EQ(static_cast<DWORD>(c.expected), found.getLineNumber());
            } catch (IException &e) {
                // Reported for the one case, so that a description that raises does not keep the
                // rest of the table from running.
                ADD_FAILURE() << e.what() << "\n" << e.getData();
            }
        }
    }
}

TEST_F(SourceSearchTest, hostPathsAreRelativeToTheHostFolder)
{
    // Drops the calls that SetUp caused, so that the journal holds only those of this search.
    m_sim.clearJournal();
    const CLineLocation found = m_addr->getSourceLocation(inFile("search.c", "return", Desc::ECorvaneHost), "");
    // The name comes back as it was asked for, without the folder in front.
    EXPECT_EQ("search.c", found.getFileName());
    EXPECT_EQ(7u, found.getLineNumber());
    const std::vector<std::string> asked = calls("DuvalinkEclipse::RemoteFileOperation");
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ("3, \"search.c\", ptr, ptr, ptr", asked[0]);
}

TEST_F(SourceSearchTest, aHostPathThatLeavesItsFolderIsRefused)
{
    test::TempFolder outside;
    const std::string secret = outside.write("secret.c", "int secret;\n");
    m_folder.write("sub/inner.c", "int inner;\n");
    // Both links lie inside the host folder and point out of it, one to a file and one to a
    // folder. As text their paths stay inside, so looking at the path alone is not enough: the
    // links have to be followed before the decision.
    ASSERT_EQ(0, ::symlink(secret.c_str(), (m_folder.path() + "/link.c").c_str()));
    ASSERT_EQ(0, ::symlink(outside.path().c_str(), (m_folder.path() + "/away").c_str()));
    struct Case {
        std::string path;
        // Dots, backslashes and absolute paths are not refused as such: sub/../sub/inner.c comes
        // back to the same file, and sub\inner.c is read with the backslash as a separator. What
        // counts is where the path ends up.
        bool isRefused;
    } const cases[] = {
        {"sub/inner.c", false},
        {"sub/../sub/inner.c", false},
        {"sub\\inner.c", false},
        {m_folder.path() + "/sub/inner.c", false},
        {"../" + outside.path().substr(outside.path().rfind('/') + 1) + "/secret.c", true},
        {"sub/../../x.c", true},
        {secret, true},
        {"/etc/hostname", true},
        {"C:\\work\\secret.c", true},
        {"link.c", true},
        {"away/secret.c", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        try {
            const CLineLocation found = m_addr->getSourceLocation(inFile(c.path, "int", Desc::ECorvaneHost), "");
            EXPECT_FALSE(c.isRefused) << "read " << found.getFileName();
            EXPECT_EQ(1u, found.getLineNumber());
        } catch (IOException &e) {
            EXPECT_TRUE(c.isRefused) << e.what();
            // The message must be the one about the folder, not one about a missing file:
            // sub/../../x.c names a file that this test never creates and still has to get it.
            EXPECT_NE(std::string::npos, e.getDescription().find("leaves the host folder")) << e.what();
            // The number of ECorvaneHost, the same that the description prints as sourceLocation.
            EXPECT_EQ("1", dataItem(e, "srcLocation"));
            EXPECT_EQ(c.path, dataItem(e, "fileName"));
        }
    }
}

// Each selector (resource type, file location, context, matching type) is also tried with a number
// cast to it that is none of the values used elsewhere here. Such a value has to raise an
// exception with the number in its data, not be handled like one of the known values.
TEST_F(SourceSearchTest, errorsOfTheSearch)
{
    const std::string missing = m_folder.path() + "/missing.c";
    // Serves two cases: in the form with an id argument the empty id is the error, in the form
    // without one the matching type itself is.
    const CLineDescriptionSPtr idSearch = inFile(m_file, "", Desc::ELocalHost, Desc::E_MATCH_TEST_POINT_ID);
    struct Case {
        const char *what;
        // Deferred, so that building the table raises nothing and each call runs inside the try
        // below.
        std::function<void()> call;
        const char *exceptionClass;
        // Left empty where the text is not checked, as for the missing host file.
        std::string message;
        // Key and value of items the exception's data must hold. Items not listed here are not
        // checked, so an empty list leaves the data untested.
        std::vector<std::pair<std::string, std::string>> data;
    } const cases[] = {
        {"id and pattern", [&] { m_addr->getSourceLocation(inFile(m_file, "x", Desc::ELocalHost, Desc::E_MATCH_TEST_POINT_ID), "tp1"); },
         "IllegalArgumentException", CAddressController::MSG_ID_AND_PATTERN, {{"testPointId", "tp1"}, {"location", ""}}},
        {"id missing", [&] { m_addr->getSourceLocation(idSearch, ""); },
         "IllegalArgumentException", CAddressController::MSG_NO_TEST_POINT_ID, {{"testPointId", ""}}},
        {"one-argument form with id search", [&] { m_addr->getSourceLocation(idSearch); },
         "IllegalArgumentException", CAddressController::MSG_INVALID_MATCHING_TYPE, {}},
        {"empty pattern", [&] { m_addr->getSourceLocation(inFile(m_file, ""), "tp9"); },
         "IllegalArgumentException", CAddressController::MSG_EMPTY_PATTERN, {{"testPointId", "tp9"}}},
        {"start beyond the end", [&] { m_addr->getSourceLocation(inFile(m_file, "int", Desc::ELocalHost, Desc::E_MATCH_PLAIN, SEARCH_LINES + 1), "tp3"); },
         "IOException", CAddressController::MSG_UNEXPECTED_EOF, {{"fileName", m_file}, {"locationId", "tp3"}}},
        {"start one past the last line", [&] { m_addr->getSourceLocation(inFile(m_file, "int", Desc::ELocalHost, Desc::E_MATCH_PLAIN, SEARCH_LINES), ""); },
         "IllegalArgumentException", CAddressController::MSG_LINE_NOT_FOUND, {}},
        {"range ends before the match", [&] { m_addr->getSourceLocation(inFile(m_file, "counter", Desc::ELocalHost, Desc::E_MATCH_PLAIN, 2, 3), ""); },
         "IllegalArgumentException", CAddressController::MSG_LINE_NOT_FOUND, {}},
        {"id in code context", [&] { m_addr->getSourceLocation(std::make_shared<Desc>(Desc::E_RESOURCE_FILE, m_file, 0, true, 0, Desc::E_SEARCH_CODE, Desc::E_MATCH_TEST_POINT_ID, "", 0), "tp1"); },
         "IllegalStateException", CAddressController::MSG_ID_IN_CODE, {{"testPointId", "tp1"}, {"searchContext", "1"}}},
        {"missing local file", [&] { m_addr->getSourceLocation(inFile(missing, "int"), "tp4"); },
         "IOException", CAddressController::MSG_CAN_NOT_OPEN, {{"fileName", missing}, {"uxPath", missing}, {"locationId", "tp4"}, {"retVal", "2"}}},
        {"missing host file", [&] { m_addr->getSourceLocation(inFile("missing.c", "int", Desc::ECorvaneHost), "tp5"); },
         "FileNotFoundException", "", {{"srcLocation", "1"}, {"fileName", "missing.c"}, {"locationId", "tp5"}}},
        {"unknown function", [&] { m_addr->getSourceLocation(std::make_shared<Desc>(Desc::E_RESOURCE_FUNCTION, "nosuch", 0, false, 0, Desc::E_SEARCH_ANY, Desc::E_MATCH_PLAIN, "", 0)); },
         "IllegalArgumentException", "Symbol 'nosuch' not found!", {}},
        {"resource type", [&] { m_addr->getSourceLocation(std::make_shared<Desc>(static_cast<Desc::EResourceType>(7), m_file, 0, false, 0, Desc::E_SEARCH_ANY, Desc::E_MATCH_PLAIN, "", 0)); },
         "IllegalArgumentException", CAddressController::MSG_INVALID_RESOURCE_TYPE, {{"resourceType", "7"}}},
        {"file location", [&] { m_addr->getSourceLocation(inFile(m_file, "int", static_cast<Desc::EFileLocation>(5))); },
         "IllegalArgumentException", CAddressController::MSG_UNSUPPORTED_LOCATION, {{"sourceLocation", "5"}}},
        {"search context", [&] { m_addr->getSourceLocation(std::make_shared<Desc>(Desc::E_RESOURCE_FILE, m_file, 0, true, 0, static_cast<Desc::ESearchContext>(9), Desc::E_MATCH_PLAIN, "int", 0), "tp6"); },
         "IllegalStateException", CAddressController::MSG_INVALID_CONTEXT, {{"testPointId", "tp6"}, {"searchContext", "9"}}},
        {"matching type", [&] { m_addr->getSourceLocation(inFile(m_file, "int", Desc::ELocalHost, static_cast<Desc::EMatchingType>(9)), "tp7"); },
         "IllegalStateException", CAddressController::MSG_INVALID_MATCH, {{"testPointId", "tp7"}, {"matchingType", "9"}}},
        {"regular expression that does not compile", [&] { m_addr->getSourceLocation(inFile(m_file, "add(", Desc::ELocalHost, Desc::E_MATCH_REG_EX), "tp8"); },
         "IllegalArgumentException", CAddressController::MSG_INVALID_REG_EX, {{"regEx", "add("}, {"testPointId", "tp8"}}},
        // Compiled once before anything is read: refused even where no line would be tested.
        {"regular expression before the file", [&] { m_addr->getSourceLocation(inFile(missing, "[", Desc::ELocalHost, Desc::E_MATCH_REG_EX), ""); },
         "IllegalArgumentException", CAddressController::MSG_INVALID_REG_EX, {{"regEx", "["}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            // Reached only when the call raised nothing, which is a failure for each case of this
            // table.
            ADD_FAILURE() << "no exception";
        } catch (IException &e) {
            // Keeps what follows the last slash of the Java class name. Without a slash rfind
            // gives npos, which wraps to 0 when 1 is added, and the whole name is kept.
            EXPECT_EQ(c.exceptionClass, e.getJavaClassName().substr(e.getJavaClassName().rfind('/') + 1));
            if (!c.message.empty()) {
                EXPECT_EQ(c.message, e.getDescription());
            }
            for (const auto &item : c.data) {
                // The location is the description's text, which runs over several lines. One of
                // its lines is looked for in the whole data instead of comparing the item.
                if (item.first == "location") {
                    EXPECT_NE(std::string::npos, e.getData().find("searchPattern: x")) << e.getData();
                } else {
                    EXPECT_EQ(item.second, dataItem(e, item.first)) << item.first;
                }
            }
        }
    }
}

TEST_F(SourceSearchTest, aSearchWithoutIdNeedsNoIdWhenItDoesNotSearch)
{
    const CLineLocation found = m_addr->getSourceLocation(
        describe(Desc::E_RESOURCE_FILE, m_file, 3, false, 0, Desc::E_SEARCH_ANY, Desc::E_MATCH_TEST_POINT_ID, "", 0,
                 Desc::ELocalHost));
    EXPECT_EQ(4u, found.getLineNumber());
}

// A long local line counts once, so the lines after it keep their numbers.
TEST_F(SourceSearchTest, longLocalLinesCountOnce)
{
    // The first line has 4503 characters, well above the 2000 that limit a host line; locally it
    // must still be taken as one line. If it were read in pieces and each piece counted, target
    // would be found at 3 or later.
    const std::string file = m_folder.write("long.c", "// " + std::string(4500, 'x') + "\nint target;\n");
    EXPECT_EQ(2u, m_addr->getSourceLocation(inFile(file, "target"), "").getLineNumber());
    EXPECT_EQ(1u, m_addr->getSourceLocation(inFile(file, "xxx$", Desc::ELocalHost, Desc::E_MATCH_REG_EX), "")
                      .getLineNumber());
    // Skips one line and tests one. If the skip ended within the long line, the range would be
    // spent on its remainder and int would not be found.
    EXPECT_EQ(2u, m_addr->getSourceLocation(inFile(file, "int", Desc::ELocalHost, Desc::E_MATCH_PLAIN, 1, 1), "")
                      .getLineNumber());
}

TEST_F(SourceSearchTest, localReadsDropTheCarriageReturnHostReadsKeepIt)
{
    const std::string file = m_folder.write("crlf.c", "int a;\r\nint b;\r\n");
    // With the carriage return gone the semicolon is the last character of the line, so $ matches
    // right after it.
    EXPECT_EQ(2u, m_addr->getSourceLocation(inFile(file, "b;$", Desc::ELocalHost, Desc::E_MATCH_REG_EX), "")
                      .getLineNumber());
    // Here the carriage return stands between the semicolon and the end of the line, so b;$ fits
    // no line. The two plain searches below show the reverse: b;\r is found on the host and not
    // locally.
    EXPECT_THROW(m_addr->getSourceLocation(inFile(file, "b;$", Desc::ECorvaneHost, Desc::E_MATCH_REG_EX), ""),
                 IllegalArgumentException);
    EXPECT_EQ(2u, m_addr->getSourceLocation(inFile(file, "b;\r", Desc::ECorvaneHost), "").getLineNumber());
    EXPECT_THROW(m_addr->getSourceLocation(inFile(file, "b;\r"), ""), IllegalArgumentException);
}

TEST_F(SourceSearchTest, aStartAboveTheFileReportsTheRealLine)
{
    for (Desc::EFileLocation location : {Desc::ELocalHost, Desc::ECorvaneHost}) {
        SCOPED_TRACE(location);
        // Skipping -5 lines asks for a start at line -4. Counting must still give the first line
        // of the file the number 1: if that line were taken as -4, add would be reported at -2
        // instead of 3.
        EXPECT_EQ(3u, m_addr->getSourceLocation(inFile(m_file, "add", location, Desc::E_MATCH_PLAIN, -5), "")
                          .getLineNumber());
        // The range counts from the start asked for: of lines -4 to 1 only line 1 exists.
        EXPECT_THROW(m_addr->getSourceLocation(inFile(m_file, "add", location, Desc::E_MATCH_PLAIN, -5, 6), ""),
                     IllegalArgumentException);
        EXPECT_EQ(1u, m_addr->getSourceLocation(inFile(m_file, "counter", location, Desc::E_MATCH_PLAIN, -5, 6), "")
                          .getLineNumber());
    }
}

TEST_F(SourceSearchTest, hostLinesUpToTheirLimit)
{
    // 1998 characters, or 1999 with the line break: this length passes under the limit of 2000,
    // and the one more character in over.c does not.
    const std::string longest(CAddressController::MAX_SRC_LINE_LEN - 2, 'a');
    m_folder.write("limit.c", longest + "\nint z;\n");
    m_folder.write("over.c", "int y;\n" + longest + "a\n");
    // Finding z behind the longest line shows that this line was accepted and counted once.
    EXPECT_EQ(2u, m_addr->getSourceLocation(inFile("limit.c", "z", Desc::ECorvaneHost), "").getLineNumber());
    try {
        // The pattern stands nowhere in over.c, so its short first line can not end the search and
        // the long second line has to be dealt with.
        m_addr->getSourceLocation(inFile("over.c", "never", Desc::ECorvaneHost), "");
        FAIL() << "no exception";
    } catch (IllegalArgumentException &e) {
        EXPECT_EQ(CAddressController::MSG_LINE_TOO_LONG, e.getDescription());
        EXPECT_EQ("1", dataItem(e, "line"));
        EXPECT_EQ("2000", dataItem(e, "maxSrcLineLen"));
        EXPECT_EQ("over.c", dataItem(e, "fileName"));
    }
}

TEST_F(SourceSearchTest, theLastHostLineWithoutLineBreakIsRead)
{
    m_folder.write("nobreak.c", "int a;\nint last;");
    // What follows the last line break is a line of its own, and the end of the file serves as its
    // end for $.
    EXPECT_EQ(2u, m_addr->getSourceLocation(inFile("nobreak.c", "last;$", Desc::ECorvaneHost, Desc::E_MATCH_REG_EX), "")
                      .getLineNumber());
}

// A program in a vendor's layout, downloaded through a list file that names
// its sources relative to its own folder.
const char FAULT_SM[] =
    "int fault_state;\n"                    // 1
    "\n"                                    // 2
    "void fault_sm_step(int e)\n"           // 3
    "{\n"                                   // 4
    "    fault_state = e; // TID: fsm\n"    // 5
    "}\n";                                  // 6

TEST_F(SourceSearchTest, aFileOfTheProgramIsFoundHoweverItIsSpelt)
{
    m_folder.write("Core/Src/fault_sm.c", FAULT_SM);
    m_folder.write("Core/Src/twin.c", "int twinCore;\nint coreTwin(void) { return twinCore; }\n");
    m_folder.write("Boot/Src/twin.c", "int twinBoot;\nint bootTwin(void) { return twinBoot; }\n");
    // The order matters further down: the refusal of an ambiguous name lists the two twin.c
    // modules in the order they have here.
    const std::string list =
        m_folder.write("app.lst", "Core/Src/fault_sm.c\nCore/Src/twin.c\nBoot/Src/twin.c\n");
    CLoaderController loader(m_connection);
    loader.addToDownloadList(CLoaderController::DLIST_PRIMARY, list, false, "");
    ASSERT_EQ(0, loader.download());
    const std::string program = m_folder.path() + "/Core/Src/fault_sm.c";
    // Pins the name the module goes by: the list gives a relative path, and the reported name has
    // the list's folder in front. The cases below are measured against this name.
    ASSERT_EQ(program, m_addr->getSourceLineAtAddress(m_addr->getFunctionAddress("fault_sm_step").getAddress(),
                                                      false, true)
                           .getFileName());
    struct Case {
        // A spelling with a folder part is compared with the end of the module paths, once
        // backslashes and dot parts are dealt with: Src/fault_sm.c is the end of exactly one.
        // Drivers/fault_sm.c is the end of none and stays as written, and so does the bare name
        // that only one module has.
        std::string spelling;
        // A search has to read the file, so the two spellings that stay as written, for which no
        // file lies in the host folder, are tried without one.
        bool isSearch;
        // Empty: the name stays as written, for the IDE to resolve.
        std::string expected;
    } const cases[] = {
        {"Core/Src/fault_sm.c", true, program},
        {"./Core/Src/fault_sm.c", true, program},
        {"Src/fault_sm.c", true, program},
        {"Core\\Src\\fault_sm.c", true, program},
        {".\\Core\\Src\\fault_sm.c", false, program},
        {m_folder.path() + "/Core/Src/../Src/./fault_sm.c", true, program},
        {m_folder.path() + "//Core/Src/fault_sm.c", false, program},
        {m_folder.path() + "/Core/Src/fault_sm.c", true, program},
        {"fault_sm.c", false, ""},
        {"Drivers/fault_sm.c", false, ""},
    };
    for (Desc::EFileLocation location : {Desc::ELocalHost, Desc::ECorvaneHost}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.spelling + (location == Desc::ELocalHost ? " (local)" : " (host)"));
            const CLineDescriptionSPtr description =
                c.isSearch ? describe(Desc::E_RESOURCE_FILE, c.spelling, 0, true, 0, Desc::E_SEARCH_COMMENT,
                                      Desc::E_MATCH_TEST_POINT_ID, "", 0, location)
                           : describe(Desc::E_RESOURCE_FILE, c.spelling, 4, false, 0, Desc::E_SEARCH_ANY,
                                      Desc::E_MATCH_PLAIN, "", 0, location);
            try {
                const CLineLocation found = m_addr->getSourceLocation(description, "fsm");
                EXPECT_EQ(c.expected.empty() ? c.spelling : c.expected, found.getFileName());
                EXPECT_EQ(5u, found.getLineNumber());
                if (!c.expected.empty()) {
                    EXPECT_FALSE(m_addr->getAddressOfSourceLine(found.getFileName(), 5).empty());
                }
            } catch (IException &e) {
                ADD_FAILURE() << e.what() << "\n" << e.getData();
            }
        }
    }
    // A name that two files of the program fit is refused naming both, by
    // the search and by the IDE's lookups of a line and breakpoints, which
    // take a module by its path or bare name.
    const std::string twins = m_folder.path() + "/Core/Src/twin.c, " + m_folder.path() + "/Boot/Src/twin.c";
    for (const char *spelling : {"Src/twin.c", "twin.c", "Src\\twin.c"}) {
        SCOPED_TRACE(spelling);
        // raised hands back the exception of the given type, so that its message and data can be
        // compared after the call.
        const IllegalArgumentException refused = testsupport::raised<IllegalArgumentException>([&] {
            // No search is asked for, so the refusal comes from matching the name and not from
            // reading a file.
            m_addr->getSourceLocation(describe(Desc::E_RESOURCE_FILE, spelling, 0, false, 0, Desc::E_SEARCH_ANY,
                                               Desc::E_MATCH_PLAIN, "", 0, Desc::ELocalHost));
        });
        EXPECT_EQ(std::string(CAddressController::MSG_AMBIGUOUS_FILE) + spelling + " (" + twins + ")",
                  refused.getDescription());
        EXPECT_EQ(spelling, dataItem(refused, "fileName"));
        EXPECT_EQ(twins, dataItem(refused, "modules"));
    }
    // Each of the three lookups below wraps this text in a message of its own, hence the use of
    // find instead of comparing the whole description.
    const std::string ideRefusal =
        "The file name 'twin.c' names several modules: " + twins + ". Name the module by its path.";
    const ParserException lookup =
        testsupport::raised<ParserException>([&] { m_addr->getAddressOfSourceLine("twin.c", 2); });
    EXPECT_NE(std::string::npos, lookup.getDescription().find(ideRefusal)) << lookup.getDescription();
    CBreakpointController breakpoints(m_connection);
    const IOException breakpoint = testsupport::raised<IOException>([&] { breakpoints.setBP(2, "twin.c"); });
    EXPECT_NE(std::string::npos, breakpoint.getDescription().find(ideRefusal)) << breakpoint.getDescription();
    CDataController2 data(m_connection);
    const ParserException disassembly =
        testsupport::raised<ParserException>([&] { data.getDisassembly(0, "twin.c", 2, 1); });
    EXPECT_NE(std::string::npos, disassembly.getDescription().find(ideRefusal)) << disassembly.getDescription();
    for (const char *twin : {"/Core/Src/twin.c", "/Boot/Src/twin.c"}) {
        EXPECT_EQ(1u, m_addr->getAddressOfSourceLine(m_folder.path() + twin, 2).size()) << twin;
        EXPECT_EQ(0, breakpoints.setBP(2, m_folder.path() + twin)) << twin;
    }

    // The message for a line without code stays for such lines of the file.
    const CLineLocation brace =
        m_addr->getSourceLocation(describe(Desc::E_RESOURCE_FILE, "Core/Src/fault_sm.c", 3, false, 0,
                                           Desc::E_SEARCH_ANY, Desc::E_MATCH_PLAIN, "", 0, Desc::ELocalHost));
    EXPECT_EQ(program, brace.getFileName());
    EXPECT_TRUE(m_addr->getAddressOfSourceLine(brace.getFileName(), 4).empty());
}

// A list file in a folder of its own that names the sources beside it with
// "..", "./.." and backslashes: the IDE names each module by its path
// without such parts, and a test point's file is found by the list's own
// spelling, with "./" or backslashes, and by the file's path, plain or not.
TEST_F(SourceSearchTest, theListsOwnSpellingOfAFileOutsideItsFolderIsFound)
{
    // The sources lie under fw and the list under simport, so each entry of the list has to climb
    // out of the list's folder first.
    m_folder.write("fw/app/uart_drv.c", FAULT_SM);
    m_folder.write("fw/app/timer_drv.c", "int ticks;\nint timer_tick(void) { return ++ticks; }\n");
    // Gives the third module a function of its own, by whose address the name of the module is
    // asked for below.
    m_folder.write("fw/board.c", "void fault_sm_step(int e);\nvoid board_start(void) { fault_sm_step(1); }\n");
    const std::string list =
        m_folder.write("simport/app.lst", "../fw/app/uart_drv.c\n./../fw/app/timer_drv.c\n..\\fw\\board.c\n");
    CLoaderController loader(m_connection);
    loader.addToDownloadList(CLoaderController::DLIST_PRIMARY, list, false, "");
    ASSERT_EQ(0, loader.download());
    const std::string program = m_folder.path() + "/fw/app/uart_drv.c";
    // The module names, as the IDE reports a source line's file and lists
    // its modules.
    for (const char *function : {"fault_sm_step", "timer_tick", "board_start"}) {
        SCOPED_TRACE(function);
        const std::string file =
            m_addr->getSourceLineAtAddress(m_addr->getFunctionAddress(function).getAddress(), false, true)
                .getFileName();
        // One search covers both kinds of leftover part, /./ and /../.
        EXPECT_EQ(std::string::npos, file.find("/."));
        // Found at position 0, so the name starts with the folder and fw; simport, from which the
        // list reached the file, no longer appears at its start.
        EXPECT_EQ(0u, file.find(m_folder.path() + "/fw/"));
    }
    // Asked again with the last argument false: the module's name must not depend on it.
    EXPECT_EQ(program, m_addr->getSourceLineAtAddress(m_addr->getFunctionAddress("fault_sm_step").getAddress(),
                                                      false, false)
                           .getFileName());
    // Taken from the host folder, ../fw/app/uart_drv.c would point out of it. It can be found
    // there only because the spelling is matched to the module before the file is read. The last
    // two are absolute but hold a dot part that has to be resolved.
    const std::string spellings[] = {
        "../fw/app/uart_drv.c",
        "./../fw/app/uart_drv.c",
        "..\\fw\\app\\uart_drv.c",
        ".\\..\\fw\\app\\uart_drv.c",
        program,
        m_folder.path() + "/simport/../fw/app/uart_drv.c",
        m_folder.path() + "/fw/./app/uart_drv.c",
    };
    for (Desc::EFileLocation location : {Desc::ELocalHost, Desc::ECorvaneHost}) {
        for (const std::string &spelling : spellings) {
            for (bool isSearch : {true, false}) {
                SCOPED_TRACE(spelling + (isSearch ? " searched" : "") +
                             (location == Desc::ELocalHost ? " (local)" : " (host)"));
                const CLineDescriptionSPtr description =
                    isSearch ? describe(Desc::E_RESOURCE_FILE, spelling, 0, true, 0, Desc::E_SEARCH_COMMENT,
                                        Desc::E_MATCH_TEST_POINT_ID, "", 0, location)
                             : describe(Desc::E_RESOURCE_FILE, spelling, 4, false, 0, Desc::E_SEARCH_ANY,
                                        Desc::E_MATCH_PLAIN, "", 0, location);
                try {
                    const CLineLocation found = m_addr->getSourceLocation(description, "fsm");
                    EXPECT_EQ(5u, found.getLineNumber());
                    EXPECT_FALSE(m_addr->getAddressOfSourceLine(found.getFileName(), 5).empty());
                } catch (IException &e) {
                    ADD_FAILURE() << e.what() << "\n" << e.getData();
                }
            }
        }
    }
}

// Lines are matched one at a time: a long line before the match (a long
// initializer or comment) fails no search; only a pattern that can run along
// a whole line inside a look-ahead or with a back-reference meets the bound
// of the backtracking matcher, on the line it can not be run on.
TEST_F(SourceSearchTest, aLongLineBeforeTheMatchFailsNoSearch)
{
    // 1821 characters in all: long enough to meet the bound of the matcher, yet below the 2000
    // that limit a host line, so that both readers can deliver it.
    const std::string longLine = "int table[] = {" + std::string(1500, '1') + "}; // " + std::string(300, 'c');
    m_folder.write("long.c", longLine + "\nint x;\nint f(int);\nint g(void) { x = x; return f(x); }\n");
    const std::string file = m_folder.path() + "/long.c";
    struct Case {
        // What counts is the length of the part that is looked ahead at or referred back to. The
        // group in (x) = \1 holds one character, and the \w+ of the fourth pattern lies outside
        // its look-ahead, so both can be run on the long line.
        const char *pattern;
        Desc::ESearchContext context;
        int expected;
    } const cases[] = {
        {"f(?=\\()", Desc::E_SEARCH_ANY, 3},
        {"f(?!x)(?=\\(int)", Desc::E_SEARCH_CODE, 3},
        {"(x) = \\1", Desc::E_SEARCH_ANY, 4},
        {"\\w+(?=\\(x\\))", Desc::E_SEARCH_CODE, 4},
        {"(?=x)x\\s*=", Desc::E_SEARCH_ANY, 4},
        {"c{300}$", Desc::E_SEARCH_COMMENT, 1},
    };
    for (Desc::EFileLocation location : {Desc::ELocalHost, Desc::ECorvaneHost}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.pattern) + (location == Desc::ELocalHost ? " (local)" : " (host)"));
            const CLineDescriptionSPtr description =
                describe(Desc::E_RESOURCE_FILE, location == Desc::ELocalHost ? file : "long.c", 0, true, 0,
                         c.context, Desc::E_MATCH_REG_EX, c.pattern, 0, location);
            try {
                EXPECT_EQ(static_cast<DWORD>(c.expected), m_addr->getSourceLocation(description, "").getLineNumber());
            } catch (IException &e) {
                ADD_FAILURE() << e.what() << "\n" << e.getData();
            }
        }
    }
    // Both patterns can stretch along the whole line: \w+ can take the 1500 digits before the
    // back-reference, and .* in the look-ahead runs on to the end. With (x) in place of (\w+) the
    // first one is accepted above.
    struct Refusal {
        const char *pattern;
        const char *message;
    } const refusals[] = {
        {"(\\w+) = \\1", CBoundedRegex::MSG_TEXT_TOO_LONG_BACKREF},
        {"x(?=.*;)", CBoundedRegex::MSG_TEXT_TOO_LONG_LOOKAHEAD},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.pattern);
        try {
            m_addr->getSourceLocation(inFile(file, r.pattern, Desc::ELocalHost, Desc::E_MATCH_REG_EX), "tp");
            ADD_FAILURE() << "no exception";
        } catch (IllegalArgumentException &e) {
            EXPECT_EQ(r.message, e.getDescription());
            EXPECT_EQ(file, dataItem(e, "fileName"));
            // Names the line the pattern could not be run on, the long first one, not the line
            // where a match would have been.
            EXPECT_EQ("1", dataItem(e, "line"));
        }
    }
}

// The line found plus the offset, added in 64 bits, must be a line: 1 to
// 2147483647, which every user of a line takes as an int.
TEST_F(SourceSearchTest, aLineOutsideWhatALocationHoldsIsRefused)
{
    const int most = 2147483647;
    // Marks the cases that must raise. If such a case returned a line instead, the unsigned number
    // widened to 64 bits could not equal -1, and the comparison below would fail.
    const int64_t refused = -1;
    struct Case {
        const char *what;
        Desc::EResourceType resource;
        std::string name;
        // At 2147483647 the step to line + 1 alone leaves the range, without any offset.
        int line;
        bool isSearch;
        int offset;
        // refused: raises with the location in the data.
        int64_t expected;
    } const cases[] = {
        {"offset to the last line", Desc::E_RESOURCE_FILE, m_file, 0, false, most - 1, most},
        {"offset past the last line", Desc::E_RESOURCE_FILE, m_file, 0, false, most, refused},
        {"found line and the largest offset", Desc::E_RESOURCE_FILE, m_file, 0, true, most, refused},
        {"function and the largest offset", Desc::E_RESOURCE_FUNCTION, "add", 0, false, most, refused},
        {"start line at the largest line", Desc::E_RESOURCE_FILE, m_file, most, false, 0, refused},
        {"offset before the first line", Desc::E_RESOURCE_FILE, m_file, 2, false, -3, refused},
        {"offset to the first line", Desc::E_RESOURCE_FILE, m_file, 2, false, -2, 1},
        {"smallest offset", Desc::E_RESOURCE_FILE, m_file, 0, true, -most - 1, refused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CLineDescriptionSPtr description = describe(c.resource, c.name, c.line, c.isSearch, 0, Desc::E_SEARCH_ANY,
                                                          Desc::E_MATCH_PLAIN, "counter", c.offset, Desc::ELocalHost);
        try {
            const CLineLocation found = m_addr->getSourceLocation(description, "tp");
            EXPECT_EQ(c.expected, static_cast<int64_t>(found.getLineNumber()));
        } catch (IllegalArgumentException &e) {
            EXPECT_EQ(refused, c.expected) << e.what();
            EXPECT_EQ(CAddressController::MSG_LINE_OUT_OF_RANGE, e.getDescription());
            EXPECT_EQ("tp", dataItem(e, "testPointId"));
            // The data holds the text of the description, so the offset and the name behind the
            // refusal can be read from it.
            EXPECT_NE(std::string::npos, e.getData().find("lineOffset: " + std::to_string(c.offset))) << e.getData();
            EXPECT_NE(std::string::npos, e.getData().find("resourceName: " + c.name)) << e.getData();
        }
    }
}

TEST(LineDescription, toStringHasTenLines)
{
    // Leaves out the file location, which then has to be ELocalHost.
    const Desc description(Desc::E_RESOURCE_FILE, "a.c", -2, true, 5, Desc::E_SEARCH_COMMENT,
                           Desc::E_MATCH_REG_EX, "x+", 3);
    EXPECT_EQ(Desc::ELocalHost, description.getFileLocation());
    // Enumerations and flags are printed as numbers, and each line ends with a break, the last one
    // too. Tests above look for parts of this text in the exception data, so a changed label
    // affects them as well.
    EXPECT_EQ("resourceType: 1\nresourceName: a.c\nline: -2\nisSearch: 1\nlinesRange: 5\nsearchContext: 2\n"
              "matchingType: 1\nsearchPattern: x+\nlineOffset: 3\nsourceLocation: 0\n",
              description.toString());
    // An empty string keeps its label and the space after it, so its line is not dropped.
    EXPECT_EQ("resourceType: 2\nresourceName: \nline: 0\nisSearch: 0\nlinesRange: 0\nsearchContext: 0\n"
              "matchingType: 0\nsearchPattern: \nlineOffset: 0\nsourceLocation: 1\n",
              Desc(Desc::E_RESOURCE_ADDRESS, "", 0, false, 0, Desc::E_SEARCH_ANY, Desc::E_MATCH_PLAIN, "", 0,
                   Desc::ECorvaneHost)
                  .toString());
}

}  // namespace
}  // namespace velm
