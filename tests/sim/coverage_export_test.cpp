/*
 * Checks coverage recording and its exports by running small C programs on a simulated instance
 * and comparing the exported text with counts worked out by hand. A test opens an analyzer
 * document, switches coverage on, starts the recording, runs the program to its end, stops and
 * exports; the order matters, since only a run between start and stop is counted. The exports are
 * read back as plain text and cut up by small search functions, not by an XML parser. The tests of
 * the fixture work in one scratch folder, which holds sources, documents and exports.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "duvalink.h"
#include "../support/scratchfolder.h"
#include "simroot.h"

namespace velm {
namespace test {
namespace coverage_export_test {
namespace {

using testsupport::readFile;

const DWORD URL = 0xF0;
const DWORD READ = 0x80000000;
const DWORD ANALYZER = DuvalinkIDE::dtAnalyzer;
// Passed as the number of an export and as the integer of a dynamic add.
const DWORD ALL = 0xFFFFFFFF;
// Starts the program from the beginning and waits without a time limit, so the counts are final
// when RunControl returns.
const DWORD RUN_TO_END = DuvalinkDebug::rResetAndRun | DuvalinkDebug::rWaitForStop | DuvalinkDebug::rWaitTimeoutInf;

// Line numbers matter: the checks name them.
const char PROGRAM[] =
    "int calls;\n"                     // 1
    "int never(void)\n"                // 2
    "{\n"                              // 3
    "    return 1;\n"                  // 4
    "}\n"                              // 5
    "int square(int x)\n"              // 6
    "{\n"                              // 7
    "    calls++;\n"                   // 8
    "    return x * x;\n"              // 9
    "}\n"                              // 10
    "int main(void)\n"                 // 11
    "{\n"                              // 12
    "    int i;\n"                     // 13
    "    int sum = 0;\n"               // 14
    "    for (i = 0; i < 4; i++)\n"    // 15
    "        sum += square(i);\n"      // 16
    "    if (sum >= 0)\n"              // 17
    "        calls++;\n"               // 18
    "    return sum;\n"                // 19
    "}\n";                             // 20

// Has no function in common with PROGRAM but main, so a recording of one cannot fit the other.
const char OTHER_PROGRAM[] = "int main(void)\n{\n    return 2;\n}\n";

// The text of the first element of that name in the text.
std::string value(const std::string &xml, const std::string &element)
{
    // The closing bracket is part of the search, so "l" does not find "lx". Only the first match
    // counts, so callers first cut the text down with block when several elements have the same
    // name.
    const std::string open = "<" + element + ">";
    const size_t start = xml.find(open);
    if (start == std::string::npos) {
        // Differs from the empty text that an element without content gives, so a missing element
        // cannot pass for an empty one.
        return "(none)";
    }
    const size_t end = xml.find("</" + element + ">", start);
    return xml.substr(start + open.size(), end - start - open.size());
}

// Takes the ampersand last, so that an escaped entity is decoded once only: "&amp;lt;" becomes
// "&lt;" and not "<". Each replacement is one character long, so the search goes on right behind
// it.
std::string unescaped(std::string text)
{
    const std::pair<const char *, const char *> entities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
    for (const auto &entity : entities) {
        for (size_t at = text.find(entity.first); at != std::string::npos; at = text.find(entity.first, at + 1)) {
            text.replace(at, std::strlen(entity.first), entity.second);
        }
    }
    return text;
}

// The element of that kind whose own name is the name, up to its end.
std::string block(const std::string &xml, const std::string &element, const std::string &name)
{
    // The line break belongs to the search, so only elements whose content starts on a new line
    // are found.
    const std::string head = "<" + element + ">\n";
    for (size_t start = xml.find(head); start != std::string::npos; start = xml.find(head, start + 1)) {
        // Reads the first name after the opening tag, so this relies on the export writing an
        // element's own name before its children.
        if (value(xml.substr(start), "name") == name) {
            // The closing tag is looked for at the indentation of the opening one. Nested elements
            // stand deeper and cannot end the block early.
            const std::string indent = xml.substr(xml.rfind('\n', start) + 1, start - xml.rfind('\n', start) - 1);
            const size_t end = xml.find("\n" + indent + "</" + element + ">", start);
            return xml.substr(start, end - start);
        }
    }
    // An empty block makes value return "(none)" for every element, so a comparison with a number
    // fails instead of passing by chance.
    return std::string();
}

// The twelve counters of a statistic in the order of the export.
std::vector<std::string> counters(const std::string &statistic)
{
    // The tests use fixed positions, such as 0 for l, 8 for ec and 9 for e. The first match is
    // taken, so the counters of a module must stand before those of its functions in the export.
    std::vector<std::string> values;
    for (const char *name : {"l", "lx", "b", "bx", "cn", "cn1", "cn0", "cn01", "ec", "e", "cl", "clx"}) {
        values.push_back(value(statistic, name));
    }
    return values;
}

// Gives each test a fresh simulator with PROGRAM loaded and a client attached. The helpers use the
// document cov.trd unless told otherwise.
class CoverageExportTest : public ::testing::Test {
protected:
    // The workspace lies in the scratch folder, and that is where the tests look for documents and
    // exports named without a path. loadProgram returns an empty text on success and the error
    // otherwise.
    void SetUp() override
    {
        m_workspace = m_folder.path() + "/ide.xjrf";
        m_pid = m_sim.createInstance(m_workspace.c_str()).processId;
        m_folder.write("prog.c", PROGRAM);
        ASSERT_EQ("", m_sim.loadProgram(m_pid, "prog.c", PROGRAM));
        ASSERT_EQ(S_OK, m_root.attachToProcess(m_pid));
        m_ide = m_root.query<DuvalinkIDE3>(IID_DuvalinkIDE3);
        m_debug = m_root.query<DuvalinkDebug>(IID_DuvalinkDebug);
        ASSERT_NE(nullptr, m_ide);
        ASSERT_NE(nullptr, m_debug);
    }
    // Runs also when an assertion ended SetUp early, so either pointer may still be null. The
    // interfaces are released before the members, and with them the root and the simulator, are
    // destroyed.
    void TearDown() override
    {
        if (m_ide != nullptr) {
            m_ide->Release();
        }
        if (m_debug != nullptr) {
            m_debug->Release();
        }
    }

    // What text and number mean depends on the action: the text is the target file of an export,
    // the format name for daSetExportFormat or the new name for ffSaveAs.
    HRESULT document(DWORD flags, const char *name = "cov.trd", const char *text = nullptr, DWORD number = 0)
    {
        return m_ide->Document(flags, name, text, number);
    }
    std::string lastMessage() { return m_root.lastMessage(); }
    // The records share the fixture's one buffer, so the text of an earlier option is gone once
    // the next record is made.
    SOptionValue record(const char *input = nullptr)
    {
        return SimRoot::optionRecord(input, m_buffer, sizeof(m_buffer));
    }
    // Sets "Info.TestID" of cov.trd through "/Document/cov.trd/Info.TestID", for example. A
    // failing assertion leaves only this helper, and the test itself goes on.
    void set(const std::string &option, const std::string &text, const std::string &name = "cov.trd")
    {
        SOptionValue value = record(text.c_str());
        const std::string url = "/Document/" + name + "/" + option;
        ASSERT_EQ(S_OK, m_ide->Option(URL | DuvalinkIDE3::ofString, "", url.c_str(), &value))
            << url << ": " << lastMessage();
    }
    // A service that refuses still returns S_OK. Its verdict is the text in the buffer, "Result:
    // TRUE" or "Result: FALSE", and the reason is in the last message.
    std::string service(const std::string &url, const std::string &argument)
    {
        SOptionValue value = record(argument.c_str());
        EXPECT_EQ(S_OK, m_ide->Option(URL | DuvalinkIDE3::ofService, "", url.c_str(), &value)) << lastMessage();
        return m_buffer;
    }
    // A new document with coverage on its trigger.
    void create(const char *name = "cov.trd")
    {
        // The trigger switch has to be set before a recording starts, because without it a run
        // leaves every count at zero.
        ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpenOrNew | ANALYZER, name));
        set("Trigger.Items[0].EnableCoverage", "1", name);
    }
    void run() { ASSERT_EQ(S_OK, m_debug->RunControl(RUN_TO_END, 0, 0)) << lastMessage(); }
    // Records one complete run. With daResume as start the new counts are added to the old ones,
    // and with daStart they begin at zero.
    void recordRun(DWORD start = DuvalinkIDE::daStart, const char *name = "cov.trd")
    {
        ASSERT_EQ(S_OK, document(start, name));
        run();
        ASSERT_EQ(S_OK, document(DuvalinkIDE::daStop, name));
    }
    // Uses EXPECT, since ASSERT cannot be used in a function that returns a value. Repeated
    // exports go to the same file, so each text is read back at once.
    std::string exported(const char *name = "cov.trd", const char *file = "out.xml")
    {
        EXPECT_EQ(S_OK, document(DuvalinkIDE::daExport, name, file, ALL)) << lastMessage();
        return readFile(m_folder.path() + "/" + file);
    }

    TempFolder m_folder;
    std::string m_workspace;
    // Must stay before m_root, which is constructed from it and destroyed first.
    SimControl m_sim;
    SimRoot m_root{m_sim};
    DWORD m_pid = 0;
    DuvalinkIDE3 *m_ide = nullptr;
    DuvalinkDebug *m_debug = nullptr;
    char m_buffer[1024];
};

// The expected numbers follow from PROGRAM: never is not called, square is entered four times for
// i from 0 to 3, and main runs once.
TEST_F(CoverageExportTest, FunctionCountersFollowWhatTheProgramExecuted)
{
    create();
    set("Info.TestID", "T-7");
    set("Info.Comments", "nightly");
    recordRun();
    const std::string xml = exported();
    // Position 0 means that the file begins with this text, so the header is checked down to its
    // line breaks.
    ASSERT_EQ(0u, xml.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<coverage>\n  <info>\n    <name>cov.trd</name>\n"
                           "    <id>T-7</id>\n"))
        << xml;
    EXPECT_EQ("nightly", value(xml, "comment"));

    const std::vector<std::string> never = counters(block(xml, "fn", "never"));
    const std::vector<std::string> square = counters(block(xml, "fn", "square"));
    const std::vector<std::string> main = counters(block(xml, "fn", "main"));
    SCOPED_TRACE(xml);
    // l, lx, b, bx, cn, cn1, cn0, cn01, ec, e, cl, clx
    EXPECT_NE("0", never[0]);
    EXPECT_EQ("0", never[1]);
    EXPECT_EQ("0", never[3]);
    EXPECT_EQ("0", never[8]);
    // Each item of e takes eight bytes, so the bytes follow from the number of items.
    EXPECT_EQ(std::to_string(8 * std::stoi(never[9])), never[2]);

    EXPECT_EQ(square[0], square[1]);
    EXPECT_EQ(square[2], square[3]);
    EXPECT_EQ("4", square[8]);
    // The positions 4 to 7 are the condition counters, and square has no condition.
    EXPECT_EQ((std::vector<std::string>{"0", "0", "0", "0"}), std::vector<std::string>(square.begin() + 4, square.begin() + 8));

    EXPECT_EQ(main[0], main[1]);
    EXPECT_EQ(main[2], main[3]);
    // The loop's condition was true and false, the if's always true.
    EXPECT_EQ((std::vector<std::string>{"2", "1", "0", "1", "1"}), std::vector<std::string>(main.begin() + 4, main.begin() + 9));
    // main has one call, square(i). It counts as one executed call, although the loop makes it
    // four times.
    EXPECT_EQ("1", main[10]);
    EXPECT_EQ("1", main[11]);

    // The module adds its functions up; its execution count is their entries.
    const std::vector<std::string> module = counters(block(xml, "module", "prog.c"));
    EXPECT_EQ(std::to_string(std::stoi(never[0]) + std::stoi(square[0]) + std::stoi(main[0])), module[0]);
    // never is left out of the sum because none of its lines were executed. It does count in the
    // total above.
    EXPECT_EQ(std::to_string(std::stoi(square[1]) + std::stoi(main[1])), module[1]);
    // Four entries of square and one of main.
    EXPECT_EQ("5", module[8]);
    // The image has this one module, so the two statistics must be equal in all counters.
    EXPECT_EQ(module, counters(block(xml, "image", "prog.c")));
}

TEST_F(CoverageExportTest, SourceLinesAreStatisticsWithTheirCountsMarkersAndTexts)
{
    create();
    set("Coverage.Export.IncludeFunctionLines", "1");
    set("Coverage.Export.IncludeSources", "1");
    recordRun();
    const std::string xml = exported();
    const std::string main = block(xml, "fn", "main");
    struct Line {
        const char *m_pszLine;
        const char *m_pszText;
        const char *m_pszCount;
        const char *m_pszMarker;
    };
    // The loop condition is evaluated five times, true for 0 to 3 and false for 4, hence "1b" for
    // both outcomes. The sum is 14, so the if is only true, "1t". Lines without a condition have
    // "0e" when executed and "0n" when not.
    const Line lines[] = {
        {"15", "    for (i = 0; i < 4; i++)", "5", "1b"},
        {"16", "        sum += square(i);", "4", "0e"},
        {"17", "    if (sum >= 0)", "1", "1t"},
        {"18", "        calls++;", "1", "0e"},
    };
    for (const Line &line : lines) {
        SCOPED_TRACE(line.m_pszLine);
        // A line element carries its line number as its name, so block finds it like a function.
        const std::string ln = block(main, "ln", line.m_pszLine);
        ASSERT_FALSE(ln.empty()) << main;
        EXPECT_EQ(line.m_pszLine, value(ln, "sn"));
        // The source has '<' and '>' in it, which the export writes as entities.
        EXPECT_EQ(line.m_pszText, unescaped(value(ln, "text")));
        EXPECT_EQ(line.m_pszCount, value(ln, "ec"));
        EXPECT_EQ(line.m_pszMarker, value(ln, "m"));
        EXPECT_EQ("1", value(ln, "lx"));
    }
    EXPECT_EQ("0n", value(block(block(xml, "fn", "never"), "ln", "4"), "m"));
}

// The export option alone gives no disassembly. The switch on the trigger is needed too, and it
// works on a recording that already exists, so the program is not run again.
TEST_F(CoverageExportTest, AsmLinesCarryTheDisassemblyOnlyWithTheAssemblySwitch)
{
    create();
    set("Coverage.Export.IncludeFunctionAsm", "1");
    recordRun();
    EXPECT_EQ(std::string::npos, exported().find("<asm>"));
    set("Trigger.Items[0].Coverage.Assembly", "1");
    const std::string square = block(exported(), "fn", "square");
    // Cut at the first asm element, because value would otherwise find elements of the function
    // that come before it.
    const std::string asmBlock = square.substr(square.find("<asm>"));
    EXPECT_EQ("a", value(asmBlock, "y"));
    EXPECT_EQ("0e", value(asmBlock, "m"));
    EXPECT_EQ("prog.c", value(asmBlock, "mn"));
    // The first instruction listed is the one that enters the function.
    EXPECT_EQ(0u, value(asmBlock, "t").find("enter ")) << asmBlock;
}

TEST_F(CoverageExportTest, ResumeKeepsTheCountsAndAResetOrOpeningForWritingClearsThem)
{
    // Every case starts from one recorded run, in which square has the count 4. Resuming adds
    // another 4, starting again counts from zero to 4, and a reset leaves 0.
    struct Case {
        const char *m_pszWhat;
        std::vector<DWORD> m_actions;
        const char *m_pszCount;
    };
    const Case cases[] = {
        {"resume", {DuvalinkIDE::daResume}, "8"},
        {"start again", {DuvalinkIDE::daStart}, "4"},
        {"content reset", {DuvalinkIDE::daReset}, "0"},
        {"open for writing", {DuvalinkIDE::ffOpenOrNew | ANALYZER, DuvalinkIDE::daAbort, DuvalinkIDE::daReset}, "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        // The domain is named right after this because a document without a recording exports
        // nothing unless it has one, and some cases clear the recording.
        create();
        set("Export.Domain", "Coverage");
        recordRun();
        for (const DWORD action : c.m_actions) {
            // These two actions need a run and a stop after them, so they go through recordRun.
            // The others are single calls, of which the reset takes the number 1.
            if (action == DuvalinkIDE::daResume || action == DuvalinkIDE::daStart) {
                recordRun(action);
            } else {
                ASSERT_EQ(S_OK, document(action, "cov.trd", nullptr, action == DuvalinkIDE::daReset ? 1 : 0));
            }
        }
        EXPECT_EQ(c.m_pszCount, value(block(exported(), "fn", "square"), "ec"));
        // Closed so that the next case opens the document anew.
        ASSERT_EQ(S_OK, document(DuvalinkIDE::ffClose));
    }
}

// The recording itself succeeds without the switch. The domain is set so that there is an export
// to look at, and the document's file must not hold any counts either.
TEST_F(CoverageExportTest, WithoutCoverageOnTheTriggerNothingIsCounted)
{
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpenOrNew | ANALYZER));
    set("Export.Domain", "Coverage");
    recordRun();
    EXPECT_EQ("0", value(block(exported(), "fn", "square"), "ec"));
    EXPECT_EQ(std::string::npos, readFile(m_folder.path() + "/cov.trd").find("Count="));
}

// A recording is enough to make coverage the exported domain. Without one, and without a domain
// set, the export is not implemented.
TEST_F(CoverageExportTest, TheExportDomainAndTheOlderExportPathChooseWhatIsWritten)
{
    create();
    // A new document without a recording and without a domain exports nothing yet.
    EXPECT_EQ(E_NOTIMPL, document(DuvalinkIDE::daExport, "cov.trd", "none.xml", ALL));
    recordRun();
    struct Case {
        const char *m_pszFormat;
        const char *m_pszStart;
        const char *m_pszSquare;
    };
    const Case cases[] = {
        {"Text", "Coverage of cov.trd\nimages cov.trd: lines ",
         "\n        function square: lines 4/4, bytes 112/112, conditions 0 (true 0, false 0, both 0), executions 4, "
         "items 14, calls 0/0\n"},
        {"CSV", "area,path,lines,linesExecuted,", "\nfunction,/cov.trd/prog.c/prog.c/square,4,4,112,112,0,0,0,0,4,14,0,0\n"},
        {"HTML", "<!DOCTYPE html>\n<html>\n", "<tr><td>function</td><td>/cov.trd/prog.c/prog.c/square</td><td>4</td>"},
        {"GCOV", "        -:    0:Source:prog.c\n", "        4:    8:    calls++;\n"},
        {"XML", "<?xml", "<fn>\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszFormat);
        // The older way names the format through an action of the document, not through the option
        // Coverage.Export.Format.
        ASSERT_EQ(S_OK, document(DuvalinkIDE::daSetExportFormat, "cov.trd", c.m_pszFormat));
        const std::string text = exported("cov.trd", "older.txt");
        EXPECT_EQ(0u, text.find(c.m_pszStart)) << text;
        EXPECT_NE(std::string::npos, text.find(c.m_pszSquare)) << text;
    }
    set("Export.Domain", "Timing");
    EXPECT_EQ(E_NOTIMPL, document(DuvalinkIDE::daExport, "cov.trd", "p.xml", ALL));
    EXPECT_EQ("Exports of this domain are not simulated: Timing", lastMessage());
    set("Export.Domain", "Coverage");
    set("Coverage.Export.Format", "PDF");
    // The unknown format was accepted when the option was set. Only the export refuses it.
    EXPECT_EQ(DUVALINK_E_ERROR, document(DuvalinkIDE::daExport, "cov.trd", "p.xml", ALL));
    EXPECT_EQ("Unknown coverage export format: 'PDF'.", lastMessage());
}

TEST_F(CoverageExportTest, ScopeFiltersAndUnreachableCodeChooseTheStatistics)
{
    // The statement after the return in helper can never run. It makes the difference between the
    // counts with and without unreachable code.
    m_folder.write("two.c", "int calls;\nstatic int helper(int x)\n{\n    return x;\n    calls++;\n}\n"
                            "int main(void)\n{\n    return helper(1);\n}\n");
    ASSERT_EQ("", m_sim.loadProgram(m_pid, "two.c", readFile(m_folder.path() + "/two.c")));
    create();
    recordRun();
    const std::string all = block(exported(), "fn", "helper");
    set("Options.Coverage.RemoveNonReachableCode", "1");
    const std::string reachable = block(exported(), "fn", "helper");
    // Without the unreachable part fewer lines remain, and all of those were executed, so the
    // total and the executed counters agree.
    EXPECT_LT(std::stoi(value(reachable, "l")), std::stoi(value(all, "l"))) << all << reachable;
    EXPECT_EQ(value(reachable, "l"), value(reachable, "lx"));
    EXPECT_EQ(value(reachable, "b"), value(reachable, "bx"));

    set("Coverage.Export.FilterFunctions", "ma*");
    std::string xml = exported();
    EXPECT_TRUE(block(xml, "fn", "helper").empty());
    EXPECT_FALSE(block(xml, "fn", "main").empty());
    set("Coverage.Export.FilterFunctions", "");
    set("Trigger.Items[0].Coverage.Scope", "Custom");
    // The entry has to be added before its name and type can be set under index 0. The function
    // filter is emptied first, since "ma*" would keep helper out of the export.
    SOptionValue added = record();
    added.m_dwInteger = ALL;
    ASSERT_EQ(S_OK, m_ide->Option(URL | DuvalinkIDE3::ofDynamicAdd, "",
                                  "/Document/cov.trd/Trigger.Items[0].Coverage.Include", &added));
    set("Trigger.Items[0].Coverage.Include[0].Name", "helper");
    set("Trigger.Items[0].Coverage.Include[0].Type", "Function");
    xml = exported();
    EXPECT_FALSE(block(xml, "fn", "helper").empty());
    EXPECT_TRUE(block(xml, "fn", "main").empty());

    // The options travel with the saved document.
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffSave));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffClose));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpen));
    // One offset, found in the earlier export, cuts both texts, so the part before the images must
    // keep its length. Equality shows that the recording and the options both came back from the
    // file.
    EXPECT_EQ(xml.substr(xml.find("<images>")), exported().substr(xml.find("<images>")));
}

// A custom area is checked against the downloaded program when the recording starts, not when the
// options are set.
TEST_F(CoverageExportTest, ACustomScopeAreaThatNamesNothingFailsTheStart)
{
    struct Case {
        const char *m_pszScope;
        const char *m_pszType;
        const char *m_pszName;
        const char *m_pszMessage;  // empty: the recording starts
    };
    // "calls" exists in the program but is a variable, so it is no function area. A qualified name
    // is accepted for square as well. With the scope DownloadedCode the areas are not used, so a
    // wrong name does no harm.
    const Case cases[] = {
        {"Custom", "Function", "sqare", "The coverage function area names nothing of the downloaded program: 'sqare'."},
        {"Custom", "Function", "calls", "The coverage function area names nothing of the downloaded program: 'calls'."},
        {"Custom", "Module", "prog.h", "The coverage module area names nothing of the downloaded program: 'prog.h'."},
        {"Custom", "Folder", "src", "The coverage folder area names nothing of the downloaded program: 'src'."},
        {"Custom", "Image", "app.elf", "The coverage image area names nothing of the downloaded program: 'app.elf'."},
        {"Custom", "Function", "\"prog.c\"#square,,prog.c", ""},
        {"Custom", "Module", "prog.c", ""},
        {"Custom", "Image", "prog.c", ""},
        {"DownloadedCode", "Function", "sqare", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.m_pszScope) + " " + c.m_pszType + " " + c.m_pszName);
        create();
        set("Trigger.Items[0].Coverage.Scope", c.m_pszScope);
        SOptionValue added = record();
        added.m_dwInteger = ALL;
        ASSERT_EQ(S_OK, m_ide->Option(URL | DuvalinkIDE3::ofDynamicAdd, "",
                                      "/Document/cov.trd/Trigger.Items[0].Coverage.Include", &added));
        set("Trigger.Items[0].Coverage.Include[0].Name", c.m_pszName);
        set("Trigger.Items[0].Coverage.Include[0].Type", c.m_pszType);
        if (*c.m_pszMessage == '\0') {
            recordRun();
            EXPECT_EQ("4", value(block(exported(), "fn", "square"), "ec"));
        } else {
            // The refused start must leave the document usable, so it is asked for its status and
            // closed afterwards.
            EXPECT_EQ(DUVALINK_E_ERROR, document(DuvalinkIDE::daStart));
            EXPECT_EQ(c.m_pszMessage, lastMessage());
            EXPECT_EQ(S_OK, document(DuvalinkIDE::daStatus));
        }
        ASSERT_EQ(S_OK, document(DuvalinkIDE::ffClose));
    }
}

// The paths are built from document, image, module and function. With a module in the folder /f
// the function is /cov.trd/app.lst/f/a.c/fromA.
TEST_F(CoverageExportTest, ThePathsOfTheTableFormatsHaveNoEmptyComponent)
{
    m_folder.write("a.c", "int fromA(void) { return 1; }\nint main(void) { return fromA(); }\n");
    m_folder.write("app.lst", "a.c\n");
    DuvalinkDebug2 *debug = m_root.query<DuvalinkDebug2>(IID_DuvalinkDebug2);
    ASSERT_NE(nullptr, debug);
    SDownloadConfig none = {sizeof(SDownloadConfig), 0x100, 0, 0, 0, {0, 0, 0}};
    // Takes the fixture's program off the download list, so that app.lst is the only image.
    EXPECT_EQ(S_OK, debug->Download(DuvalinkDebug2::daRemoveAll, nullptr, 0, &none, nullptr, 0));
    std::string list = m_folder.path() + "/app.lst";
    SDownloadConfig config = {sizeof(SDownloadConfig), 0x100, 0, 0, 0, {0, 0, 0}};
    // The file name goes in as a writable buffer, and its size includes the terminator. This call
    // only extends the list; the download is made by RunControl below.
    EXPECT_EQ(S_OK, debug->Download(DuvalinkDebug2::daAddToList, &list[0], static_cast<DWORD>(list.size() + 1),
                                    &config, nullptr, 0));
    debug->Release();
    ASSERT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rDownload, 0, 0)) << lastMessage();
    create();
    recordRun();
    // The module's folder is absolute: its own '/' separates it from the image.
    const std::string path = "/cov.trd/app.lst" + m_folder.path() + "/a.c/fromA";
    const std::pair<const char *, std::string> formats[] = {
        {"CSV", "\nfunction," + path + ","}, {"HTML", "<tr><td>function</td><td>" + path + "</td>"}};
    for (const auto &format : formats) {
        SCOPED_TRACE(format.first);
        set("Coverage.Export.Format", format.first);
        const std::string text = exported("cov.trd", "paths.txt");
        EXPECT_NE(std::string::npos, text.find(format.second)) << text;
        // Searches the whole text, so an empty component in the path of any other statistic would
        // be found too.
        EXPECT_EQ(std::string::npos, text.find("//")) << text;
    }
}

// A recording belongs to the document's file. It can be exported after reopening without another
// run, and merged into a document recorded on the same program.
TEST_F(CoverageExportTest, ASavedDocumentKeepsItsRecordingAndMergesInto)
{
    create();
    recordRun();
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffSaveAs, "cov.trd", "first.trd"));
    // After ffSaveAs the open document goes by its new name, so it is closed under that one.
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffClose, "first.trd"));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpen, "first.trd"));
    EXPECT_EQ("4", value(block(exported("first.trd"), "fn", "square"), "ec"));

    create("merged.trd");
    recordRun(DuvalinkIDE::daStart, "merged.trd");
    const std::string merge = "/Document/merged.trd/MergeCoverageResults";
    EXPECT_EQ("Result: TRUE", service(merge, "Path: first.trd"));
    // An empty argument is accepted too. The total of 8 below is 4 of this recording and 4 of
    // first.trd, so this call adds nothing.
    EXPECT_EQ("Result: TRUE", service(merge, ""));
    EXPECT_EQ("8", value(block(exported("merged.trd"), "fn", "square"), "ec"));

    m_folder.write("plain.txt", "coverage\n");
    // Saved without ever recording, which gives a valid document file that holds nothing to merge.
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffNew | ANALYZER, "empty.trd"));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffSaveAs, "empty.trd", "empty-saved.trd"));
    m_folder.write("other.c", OTHER_PROGRAM);
    struct Case {
        const char *m_pszFile;
        std::string m_strMessage;
    };
    const std::string folder = m_folder.path();
    const Case refused[] = {
        {"missing.trd", "Document file not found: " + folder + "/missing.trd"},
        {"plain.txt", "The file is not a document of this IDE: its first line is not [CorvaneSimulatorDocument 1]. (" +
                          folder + "/plain.txt)"},
        {"empty-saved.trd", "The document holds no coverage recording. (" + folder + "/empty-saved.trd)"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.m_pszFile);
        EXPECT_EQ("Result: FALSE", service(merge, std::string("Path: ") + c.m_pszFile));
        EXPECT_EQ(c.m_strMessage, lastMessage());
    }
    // The refused merges must not have changed the counts.
    EXPECT_EQ("8", value(block(exported("merged.trd"), "fn", "square"), "ec"));

    // Recorded on another program: refused, and an export of the old recording says why.
    ASSERT_EQ("", m_sim.loadProgram(m_pid, "other.c", OTHER_PROGRAM));
    create("other.trd");
    recordRun(DuvalinkIDE::daStart, "other.trd");
    EXPECT_EQ("Result: FALSE", service("/Document/other.trd/MergeCoverageResults", "Path: first.trd"));
    EXPECT_EQ("The coverage was recorded on another program. (" + folder + "/first.trd)", lastMessage());
    // first.trd is still open and keeps its counts, but they no longer belong to the program that
    // is loaded now.
    EXPECT_EQ(DUVALINK_E_ERROR, document(DuvalinkIDE::daExport, "first.trd", "old.xml", ALL));
    EXPECT_EQ("The coverage was recorded on another program than the one downloaded.", lastMessage());
    EXPECT_EQ("Result: FALSE", service("/Document/closed.trd/MergeCoverageResults", ""));
}

// Three files define a static helper. Two of them share the image app.lst and need file and image
// in their names, while the one in lib.c is unique in its image and needs only that. The other
// functions keep their plain names.
TEST_F(CoverageExportTest, FunctionNamesAreQualifiedOnlyWhereTheyWouldClash)
{
    m_folder.write("a.c", "static int helper(void) { return 1; }\nint fromA(void) { return helper(); }\n");
    m_folder.write("b.c", "int fromA(void);\nint shared(void);\nstatic int helper(void) { return 2; }\n"
                          "int main(void) { return fromA() + helper() + shared(); }\n");
    m_folder.write("lib.c", "static int helper(void) { return 3; }\nint shared(void) { return helper(); }\n");
    DuvalinkDebug2 *debug = m_root.query<DuvalinkDebug2>(IID_DuvalinkDebug2);
    ASSERT_NE(nullptr, debug);
    // The list names the program the fixture loaded; this download takes the two files alone.
    SDownloadConfig none = {sizeof(SDownloadConfig), 0x100, 0, 0, 0, {0, 0, 0}};
    EXPECT_EQ(S_OK, debug->Download(DuvalinkDebug2::daRemoveAll, nullptr, 0, &none, nullptr, 0));
    // Both entries go on the download list and become images of their own, app.lst with two
    // modules and lib.c with one. lib.c was written above, so only the list file is still to be
    // made.
    for (const std::string name : {"app.lst", "lib.c"}) {
        if (name == "app.lst") {
            m_folder.write(name, "a.c\nb.c\n");
        }
        std::string buffer = m_folder.path() + "/" + name;
        SDownloadConfig config = {sizeof(SDownloadConfig), 0x100, 0, 0, 0, {0, 0, 0}};
        EXPECT_EQ(S_OK, debug->Download(DuvalinkDebug2::daAddToList, &buffer[0], static_cast<DWORD>(buffer.size() + 1),
                                        &config, nullptr, 0));
    }
    debug->Release();
    ASSERT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rDownload, 0, 0)) << lastMessage();
    create();
    recordRun();
    const std::string xml = exported();
    struct Case {
        const char *m_pszImage;
        const char *m_pszModule;
        const char *m_pszName;
    };
    const Case cases[] = {
        {"app.lst", "a.c", "\"a.c\"#helper,,app.lst"}, {"app.lst", "a.c", "fromA"},
        {"app.lst", "b.c", "\"b.c\"#helper,,app.lst"}, {"app.lst", "b.c", "main"},
        {"lib.c", "lib.c", "helper,,lib.c"},           {"lib.c", "lib.c", "shared"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // Searches from the image down to the module and then the function, so a name listed under
        // the wrong module is not found.
        const std::string fn =
            block(block(block(xml, "image", c.m_pszImage), "module", c.m_pszModule), "fn", c.m_pszName);
        // main calls fromA, its own helper and shared once each, and fromA and shared each call
        // the helper of their file once, so every count is 1.
        EXPECT_EQ("1", value(fn, "ec")) << xml;
    }
}

}  // namespace
}  // namespace coverage_export_test
}  // namespace test
}  // namespace velm
