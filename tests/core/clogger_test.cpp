/*
 * Records short sessions with CLogger into a file and compares the text with the Python or Java
 * script that should result. The recording fixture supplies the path, a millisecond clock that the
 * tests move by hand, and contents() to read the file back, so the waitUntil lines come out the
 * same on each run. Tests that record usually keep the logger in an inner block, so it is
 * destroyed before the file is read. A last group checks how a flag value becomes script text: a
 * static helper gives a name for the value, and lineValue() keeps that name if it really stands
 * for the value, or else writes a number and moves the name into a comment.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "core/clogger.h"
#include "core/iexception.h"

#include "../support/recordingfile.h"

using velm::CLogger;

namespace clogger_test {
namespace {

// Adds CLogger to the recording fixture. The path m_path, the clock value m_qwNowMs, opened() and
// contents() come from the base class, and the tests move time by adding to m_qwNowMs.
class CLoggerTest : public velm::testsupport::CRecordingFileTest {
protected:
    // Gives a recorder whose expected texts start at the first recorded line, without the Python
    // header. The golden tests construct CLogger themselves, because there the header and the
    // import line are part of what is compared.
    std::unique_ptr<CLogger> open(CLogger::LogFileLanguage language)
    {
        // The new logger goes straight into a unique_ptr, so it has an owner before opened() runs.
        // Callers of open() do not call setClock(), yet they expect wait lines after they move
        // m_qwNowMs.
        return opened(std::unique_ptr<CLogger>(new CLogger(m_path, language)), language);
    }
};

// The same session recorded in either language.
void recordSession(CLogger &logger, uint64_t &nowMs)
{
    // nowMs is the same variable that the logger's clock reads, which is why this function takes
    // it by reference: adding to it is the passing of time. createVar() writes the class name bare
    // in Python, while logNew() on the next line puts the package name in front of it.
    logger.createVar("cmgr", "ConnectionMgr");
    logger.logNew("testCaseCtrl_f", "CTestCaseController", "connectionMgr, \"f\", \"rv\"");
    // The class name is used by the Java declaration alone; Python writes just the variable. The
    // qualification before createStub is dropped, and the last parameter is an argument list
    // already in script form, so its quotes must be part of it.
    logger.logAssign("testStub", "CTestStubController", "testCaseCtrl_f", "velm::CTestCaseController::createStub",
                     "\"g\"");
    // An empty string still counts as an argument: the line ends in connectMRU("") and not in
    // connectMRU().
    logger.log("cmgr", "velm::ConnectionMgr::connectMRU", std::string(""));
    // Half a second is below the ignorable gap of 1.0 s that both golden tests pass to the
    // constructor, so reset() is recorded without a wait line.
    nowMs += 500;
    logger.log("exec", "velm::CExecutionController::reset");
    nowMs += 1000;  // exactly the ignorable gap: no wait line
    // The letter v inserts the flag text without quotes, so it stays an expression of the script.
    // The numbers behind i and D are written in decimal: 0x1000 becomes 4096.
    logger.logf("dataCtrl", "velm::CDataController::readMemory", "viDDi",
                CLogger::vcDebugAccessFlags2str(0), 0, 0x1000u, 16u, 1);
    // The gap to the previous call is now 2000 ms, longer than 1 s. The comment line that follows
    // does not carry the wait; the wait line stands after it, in front of runUntilAddress. Its
    // value is the time since the start and not the gap: 500 + 1000 + 2000 = 3500 ms, written as
    // 3.5 in Python and 3500 in Java.
    nowMs += 2000;
    logger.logc("status == 3");
    logger.log("exec", "velm::CExecutionController::runUntilAddress", static_cast<ADDRESS_64>(4096));
    velm::ByteVector bytes{1, 2, 3};
    // Writes an assignment over two lines, since a line break follows the first element. The
    // variable name bytes is used again by the writeMemory call below.
    logger.fillVectorBYTE("bytes", bytes);
    // The indent applies to the writeMemory line and the print line, and has to go back to 0
    // before createSType(), whose lines are expected at the left edge.
    logger.setIndent(4);
    nowMs += 100;
    // 65 is 64 + 1, so the flag text joins two names with a bar. The last v passes the name of the
    // variable filled above; with s it would be written as a quoted string instead of a reference
    // to that variable.
    logger.logf("dataCtrl", "velm::CDataController::writeMemory", "viDDiv",
                CLogger::vcDebugAccessFlags2str(65), 0, 0x1000u, 3u, 1, "bytes");
    // With a single argument the text is written as it stands, with the indent in front and no
    // semicolon added.
    logger.log("print 'done'");
    logger.setIndent(0);
    SType type{SType::tSigned, 32};
    logger.createSType("t", type);
    // The closing text gets no line break after it, so both golden texts end right behind "# end".
    logger.closeLog("# end");
}

TEST_F(CLoggerTest, GoldenPythonScript)
{
    {
        // 1.0 is the ignorable gap in seconds, and the last argument becomes a line of its own
        // before the first recorded call. In Python it comes after the fixed recording header.
        CLogger logger(m_path, CLogger::PYTHON, false, 1.0, "import velmora.connect as ic");
        // The lambda reads the member at each call instead of copying its value, so the steps that
        // recordSession() adds are seen by the logger. It must be set before the first record.
        logger.setClock([this]() { return m_qwNowMs; });
        recordSession(logger, m_qwNowMs);
    }
    EXPECT_EQ(std::string(velm::testsupport::RECORDING_PYTHON_HEADER) +
              "import velmora.connect as ic\n"
              "cmgr = ConnectionMgr()\n"
              "testCaseCtrl_f = velmora.connect.CTestCaseController(connectionMgr, \"f\", \"rv\")\n"
              "testStub = testCaseCtrl_f.createStub(\"g\")\n"
              "cmgr.connectMRU(\"\");\n"
              "exec.reset();\n"
              "dataCtrl.readMemory(DuvalinkDebug.fMonitor, 0, 4096, 16, 1);\n"
              "# status == 3\n"
              "waitUntil(3.5);\n"
              "exec.runUntilAddress(4096);\n"
              "bytes = velmora.connect.VectorBYTE([1, \n"
              "2, 3, ])\n"
              "    dataCtrl.writeMemory(DuvalinkDebug.fRealTime | DuvalinkDebug.fNoRefresh, 0, 4096, 3, 1, bytes);\n"
              "    print 'done'\n"
              "t = velmora.connect.SType()\n"
              "t.m_byBitSize = 32\n"
              "t.m_byType = velmora.connect.SType.tSigned\n"
              "# end",
              contents());
}

// Runs the same session as the Python test, so a difference between the two expected texts is a
// difference between the languages. Java declares each created variable with its type, marks
// comments with two slashes and waits through VCUtil in milliseconds. The byte vector, the raw
// line, the SType lines and the closing text are the same in both.
TEST_F(CLoggerTest, GoldenJavaScript)
{
    {
        CLogger logger(m_path, CLogger::JAVA, false, 1.0, "import velmora.connect.*;");
        logger.setClock([this]() { return m_qwNowMs; });
        recordSession(logger, m_qwNowMs);
    }
    // The import line is the first line here: a Java recording has no header like the one expected
    // in front of the Python text.
    EXPECT_EQ("import velmora.connect.*;\n"
              "ConnectionMgr cmgr = new ConnectionMgr();\n"
              "CTestCaseController testCaseCtrl_f = new CTestCaseController(connectionMgr, \"f\", \"rv\");\n"
              "CTestStubController testStub = testCaseCtrl_f.createStub(\"g\");\n"
              "cmgr.connectMRU(\"\");\n"
              "exec.reset();\n"
              "dataCtrl.readMemory(DuvalinkDebug.fMonitor, 0, 4096, 16, 1);\n"
              "// status == 3\n"
              "VCUtil.waitUntil(3500);\n"
              "exec.runUntilAddress(4096);\n"
              "bytes = velmora.connect.VectorBYTE([1, \n"
              "2, 3, ])\n"
              "    dataCtrl.writeMemory(DuvalinkDebug.fRealTime | DuvalinkDebug.fNoRefresh, 0, 4096, 3, 1, bytes);\n"
              "    print 'done'\n"
              "t = velmora.connect.SType()\n"
              "t.m_byBitSize = 32\n"
              "t.m_byType = velmora.connect.SType.tSigned\n"
              "# end",
              contents());
}

TEST_F(CLoggerTest, WaitLineOnlyWhenTheGapIsStrictlyLonger)
{
    // Pairs that sit on the limit and just above it. The time is written with six significant
    // digits, so 7654321 ms becomes 7654.32, while 1001 ms keeps all its digits as 1.001.
    struct Case {
        double ignorable;
        uint64_t gapMs;
        const char *expected;
    } cases[] = {
        {1.0, 1000, "o.a();\no.b();\n"},
        {1.0, 1001, "o.a();\nwaitUntil(1.001);\no.b();\n"},
        {1.0, 1200, "o.a();\nwaitUntil(1.2);\no.b();\n"},
        {0.1, 100, "o.a();\no.b();\n"},
        {0.1, 150, "o.a();\nwaitUntil(0.15);\no.b();\n"},
        {1.0, 7654321, "o.a();\nwaitUntil(7654.32);\no.b();\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gapMs);
        {
            // A new logger for each case truncates the file and starts its own time base. The
            // clock is not set back between cases, so without that new base the third case would
            // not give 1.2 but a sum with the gaps before it.
            std::unique_ptr<CLogger> logger = open(CLogger::PYTHON);
            // Replaces the logger's default limit, and has to come before the second call, which
            // is where the gap is judged.
            logger->setIgnorableTimeDiff(c.ignorable);
            logger->log("o", "a");
            m_qwNowMs += c.gapMs;
            logger->log("o", "b");
        }
        EXPECT_EQ(c.expected, contents());
    }
}

TEST_F(CLoggerTest, AGapOfExactlyTheIgnorableDifferenceNeverWaitsWhateverTheClockReads)
{
    // Seconds made of large tick counts differ by a hair more than the gap
    // for many clock values; the gap itself is what counts.
    struct Case {
        // The limit is given in seconds and the gap in milliseconds. 0.1 has no exact binary form,
        // which makes 100 ms the delicate case, while 0.25 can be represented exactly.
        double ignorable;
        uint64_t gapMs;
        bool isWaitLine;
    } cases[] = {
        {0.1, 100, false}, {0.1, 101, true}, {1.0, 1000, false}, {1.0, 1001, true}, {0.25, 250, false},
    };
    for (const Case &c : cases) {
        // Start values of different size. The largest does not fit in a signed 32-bit integer, so
        // it also covers tick counts beyond that range.
        for (uint64_t start : {uint64_t(1000000), uint64_t(1000001), uint64_t(123456789), uint64_t(3000000007)}) {
            SCOPED_TRACE(std::to_string(c.gapMs) + " ms after " + std::to_string(start));
            // Set before the logger is created, so that its start and its first call read the same
            // tick count.
            m_qwNowMs = start;
            {
                std::unique_ptr<CLogger> logger = open(CLogger::PYTHON);
                logger->setIgnorableTimeDiff(c.ignorable);
                logger->log("o", "a");
                m_qwNowMs += c.gapMs;
                logger->log("o", "b");
            }
            // Looks just for the presence of a wait line, since the text of its value depends on
            // the gap and is checked by the test above. The recording is printed when the
            // expectation fails.
            EXPECT_EQ(c.isWaitLine, contents().find("waitUntil(") != std::string::npos) << contents();
        }
    }
}

TEST_F(CLoggerTest, ResetStartTimeBeginsANewTimeBase)
{
    {
        std::unique_ptr<CLogger> logger = open(CLogger::PYTHON);
        logger->log("o", "a");
        m_qwNowMs += 5000;
        // Without this call the 5 s before b would give a wait line, and c would wait until 7.
        // With it, b follows at once and c counts from the new base, so the line says 2.
        logger->resetStartTime();
        logger->log("o", "b");
        m_qwNowMs += 2000;
        logger->log("o", "c");
    }
    EXPECT_EQ("o.a();\no.b();\nwaitUntil(2);\no.c();\n", contents());
}

TEST_F(CLoggerTest, StringArgumentsAreEscapedForTheLanguage)
{
    // One argument with its expected literal in each language. The two differ for control
    // characters: Python has \x escapes, while Java gets three octal digits, so 0x1b becomes \x1b
    // in one and \033 in the other. Quotes, backslashes and line breaks are escaped so that the
    // argument cannot end its literal and run on as script text; UTF-8 bytes pass unchanged. The
    // doubled backslash before u0022 also keeps Java from reading a Unicode escape, which would be
    // a double quote.
    struct Case {
        const char *argument;
        const char *python;
        const char *java;
    } cases[] = {
        {"main.c", "\"main.c\"", "\"main.c\""},
        {"a b (1) ;'x'", "\"a b (1) ;'x'\"", "\"a b (1) ;'x'\""},
        {"C:\\dir\\f.c", "\"C:\\\\dir\\\\f.c\"", "\"C:\\\\dir\\\\f.c\""},
        {"x\");\nimport os #", "\"x\\\");\\nimport os #\"", "\"x\\\");\\nimport os #\""},
        {"\t\r", "\"\\t\\r\"", "\"\\t\\r\""},
        {"\x01\x1b\x7f", "\"\\x01\\x1b\\x7f\"", "\"\\001\\033\\177\""},
        {"\\u0022", "\"\\\\u0022\"", "\"\\\\u0022\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\"", "\"caf\xc3\xa9\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument);
        for (CLogger::LogFileLanguage language : {CLogger::PYTHON, CLogger::JAVA}) {
            const std::string literal = language == CLogger::PYTHON ? c.python : c.java;
            {
                std::unique_ptr<CLogger> logger = open(language);
                // The same text goes in by three routes, log() with a std::string and logf() with
                // a C string and with a std::string. All three must give the same literal, so
                // escaping cannot depend on the overload used.
                logger->log("o", "m", std::string(c.argument));
                logger->logf("o", "f", "is", 1, c.argument);
                logger->logf("o", "g", "s", std::string(c.argument));
            }
            EXPECT_EQ("o.m(" + literal + ");\no.f(1, " + literal + ");\no.g(" + literal + ");\n", contents());
        }
    }
}

TEST_F(CLoggerTest, APrintLineRunsInTheRecordingsLanguage)
{
    // The statement is print() in Python and System.out.println() with a semicolon in Java. An
    // empty comment leaves nothing behind the statement, neither a marker nor trailing spaces.
    struct Case {
        CLogger::LogFileLanguage language;
        const char *comment;
        const char *expected;
    } cases[] = {
        {CLogger::PYTHON, "see here", "  print(\"it's \\\"done\\\"\")   # see here\n"},
        {CLogger::PYTHON, "", "  print(\"it's \\\"done\\\"\")\n"},
        {CLogger::JAVA, "see here", "  System.out.println(\"it's \\\"done\\\"\");   // see here\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        {
            std::unique_ptr<CLogger> logger = open(c.language);
            // The indent stands before the statement; the three spaces before the comment marker
            // do not depend on it.
            logger->setIndent(2);
            logger->logPrint("it's \"done\"", c.comment);
            // The second logPrint() must leave no trace, so a print line obeys the switch like an
            // ordinary call record.
            logger->loggingOff();
            logger->logPrint("not recorded", c.comment);
        }
        EXPECT_EQ(c.expected, contents());
    }
}

TEST_F(CLoggerTest, CommentsStayCommentsAcrossLineBreaks)
{
    {
        std::unique_ptr<CLogger> logger = open(CLogger::PYTHON);
        logger->setIndent(2);
        logger->logc("Dtor: ~CIDEController");
        // A line feed, a carriage return with line feed and a lone carriage return each end one
        // line. Each part needs its own marker and indent, or "import os" would run as a statement
        // when the script is played.
        logger->logc("a\nimport os\r\nb\rc");
        // An empty comment still writes its line: the indent, the marker and the space after it.
        logger->logc("");
    }
    EXPECT_EQ("  # Dtor: ~CIDEController\n  # a\n  # import os\n  # b\n  # c\n  # \n", contents());
    {
        std::unique_ptr<CLogger> logger = open(CLogger::JAVA);
        logger->logc("path C:\\new\\user \\u000a System.exit(0); \\\\u0041");
    }
    EXPECT_EQ("// path C:\\new\\\\user \\\\u000a System.exit(0); \\\\u0041\n", contents());
}

TEST_F(CLoggerTest, FormatLetters)
{
    // One logf() or log() call for each row. The lambdas capture nothing, so they convert to plain
    // function pointers. A letter that writes nothing still gets its separator: "xi" with 7 gives
    // (, 7), which also shows that an unknown letter uses up no argument. E takes two arguments,
    // the value and the function that names it, and falls back to the number when the function is
    // null. Doubles are written with six significant digits, so 1234567.0 becomes 1.23457e+06.
    struct Case {
        const char *name;
        void (*record)(CLogger &);
        const char *line;
    } cases[] = {
        {"i and s", [](CLogger &l) { l.logf("o", "m", "is", 5, "x"); }, "o.m(5, \"x\");"},
        {"empty format", [](CLogger &l) { l.logf("o", "m", ""); }, "o.m();"},
        {"numbers", [](CLogger &l) { l.logf("o", "m", "Dulbi", 0xFFFFFFFFu, 7u, -(int64_t(3) << 40), true, -2); },
         "o.m(4294967295, 7, -3298534883328, 1, -2);"},
        {"doubles", [](CLogger &l) { l.logf("o", "m", "dddd", 2.5, 1e-5, 1234567.0, 0.0001); },
         "o.m(2.5, 1e-05, 1.23457e+06, 0.0001);"},
        {"v as it stands", [](CLogger &l) { l.logf("o", "m", "v", "a | \"b\""); }, "o.m(a | \"b\");"},
        {"E with a function", [](CLogger &l) { l.logf("o", "m", "E", 16, &CLogger::vcDebugAccessFlags2str); },
         "o.m(DuvalinkDebug.fCacheDefault);"},
        {"E without a function", [](CLogger &l) { l.logf("o", "m", "Ei", 5, nullptr, 6); }, "o.m(5, 6);"},
        {"a1 writes nothing", [](CLogger &l) { l.logf("o", "m", "ia1", 3); }, "o.m(3, );"},
        {"a with another digit",
         [](CLogger &l) { l.logf("o", "m", "a4i", 3); },
         "o.m(\nCLogger ERROR: Unsupported array element size: 4\n, 3);"},
        {"unknown letter", [](CLogger &l) { l.logf("o", "m", "xi", 7); }, "o.m(, 7);"},
        {"missing arguments", [](CLogger &l) { l.logf("o", "m", "isD", 1); }, "o.m(1, , );"},
        {"qualified method", [](CLogger &l) { l.logf("o", "velm::CIDEController::setOption", "i", 1); },
         "o.setOption(1);"},
        {"single colon", [](CLogger &l) { l.log("o", "ns:reset"); }, "o.reset();"},
        {"plain method", [](CLogger &l) { l.log("o", "reset"); }, "o.reset();"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::unique_ptr<CLogger> logger = open(CLogger::PYTHON);
            c.record(*logger);
        }
        // The line break is added here for all rows. The text for an unsupported array size has
        // further breaks inside it, so that row spans three lines of the file.
        EXPECT_EQ(std::string(c.line) + "\n", contents());
    }
}

TEST_F(CLoggerTest, SwitchingOffStopsRecordsButNotCreationLines)
{
    {
        std::unique_ptr<CLogger> logger = open(CLogger::PYTHON);
        // From here to loggingOn() the call records, comments, logNew() and logAssign() are
        // dropped. createVar() and writeHeader() still write, so the expected text begins with
        // their two lines, in the order of the calls.
        logger->loggingOff();
        EXPECT_FALSE(logger->isLoggingOn());
        logger->log("o", "a");
        logger->log("o", "a", std::string("x"));
        logger->log("o", "a", static_cast<ADDRESS_64>(1));
        logger->log("raw");
        logger->logf("o", "a", "i", 1);
        logger->logc("c");
        logger->logNew("n", "C", "");
        logger->logAssign("n", "C", "o", "a", "");
        logger->createVar("v", "C");
        // The result tells whether the text was written, and being switched off does not count as
        // a failure. After closeLog() the same call returns false.
        EXPECT_TRUE(logger->writeHeader("h"));
        logger->loggingOn();
        logger->log("o", "b");
    }
    EXPECT_EQ("v = C()\nh\no.b();\n", contents());
}

TEST_F(CLoggerTest, ClosingWritesTheFirstTextOnceAndStopsRecording)
{
    std::unique_ptr<CLogger> logger = open(CLogger::PYTHON);
    logger->log("o", "a");
    logger->closeLog("# first");
    // The second text must not appear. A caller may close twice without checking first, and the
    // text of the first call stands.
    logger->closeLog("# second");
    EXPECT_FALSE(logger->isLoggingOn());
    // Switching on again does not reopen a closed recording: neither the call nor the comment
    // below reaches the file.
    logger->loggingOn();
    logger->log("o", "b");
    logger->logc("c");
    EXPECT_FALSE(logger->writeHeader("late"));
    // Destroying the logger after closeLog() adds nothing, so the file still ends in the first
    // closing text without a line break.
    logger.reset();
    EXPECT_EQ("o.a();\n# first", contents());
}

TEST_F(CLoggerTest, EveryLineIsInTheFileAsSoonAsItIsRecorded)
{
    // The logger stays alive through both reads on purpose. The text can be in the file at that
    // point only if each record is flushed, which keeps a recording useful when the program ends
    // abruptly.
    std::unique_ptr<CLogger> logger = open(CLogger::PYTHON);
    logger->log("o", "a");
    EXPECT_EQ("o.a();\n", contents());
    logger->fillVectorBYTE("b", velm::ByteVector{9});
    EXPECT_EQ("o.a();\nb = velmora.connect.VectorBYTE([9, \n])\n", contents());
}

TEST_F(CLoggerTest, ByteVectorBreaksAfterTheFirstAndEveryTwentyFifthFurtherElement)
{
    // 27 elements are the fewest that reach past the second break: one before the first break, 25
    // up to the second, and one more. The values run from 200 to 226, so they fit in a byte but
    // lie above 127 and must be written as unsigned numbers.
    velm::ByteVector bytes;
    for (int i = 0; i < 27; ++i) {
        bytes.push_back(static_cast<BYTE>(i + 200));
    }
    {
        std::unique_ptr<CLogger> logger = open(CLogger::JAVA);
        // An empty vector has no first element and so no line break: the brackets close at once.
        logger->fillVectorBYTE("e", velm::ByteVector());
        // The indent applies to the start of the assignment; the continuation lines carry none.
        logger->setIndent(1);
        logger->fillVectorBYTE("v", bytes);
    }
    std::string expected = "e = velmora.connect.VectorBYTE([])\n v = velmora.connect.VectorBYTE([200, \n";
    // Adds elements 1 to 25, that is 201 to 225, as the second line. Element 26 with the value 226
    // then stands alone after the second break.
    for (int i = 1; i <= 25; ++i) {
        expected += std::to_string(i + 200) + ", ";
    }
    expected += "\n226, ])\n";
    EXPECT_EQ(expected, contents());
}

TEST_F(CLoggerTest, BadLanguageIsRefusedBeforeTheFileIsTouched)
{
    {
        // The stream lives in its own block, so the text is flushed and the file closed before the
        // logger's constructor runs.
        std::ofstream existing(m_path);
        existing << "keep me\n";
    }
    try {
        // 2 is neither PYTHON nor JAVA. The language has to be checked before the file is opened,
        // because opening truncates it and the old text would be lost for a recorder that was
        // never created.
        CLogger logger(m_path, static_cast<CLogger::LogFileLanguage>(2));
        // FAIL() returns from the test instead of throwing, so the handler below does not swallow
        // it.
        FAIL() << "no exception";
    } catch (const velm::IOException &e) {
        EXPECT_EQ("Invalid output language selected for log file: 2", e.getDescription());
    }
    EXPECT_EQ("keep me\n", contents());
}

TEST_F(CLoggerTest, UnopenableFileThrowsWithItsName)
{
    // The folder in the middle does not exist and the logger does not create it, so opening fails.
    // The message must carry the full path as it was passed.
    std::string path = m_folder + "/missing/rec.py";
    try {
        CLogger logger(path, CLogger::PYTHON);
        FAIL() << "no exception";
    } catch (const velm::IOException &e) {
        EXPECT_EQ("Can not open log file: " + path, e.getDescription());
    }
}

TEST_F(CLoggerTest, ExistingFileIsTruncated)
{
    {
        std::ofstream existing(m_path);
        existing << "old content\n";
    }
    {
        std::unique_ptr<CLogger> logger = open(CLogger::PYTHON);
        logger->log("o", "a");
    }
    EXPECT_EQ("o.a();\n", contents());
}

TEST(CLoggerTexts, FlagAndTypeNames)
{
    // The access flags are treated as a set of bits, the other helpers look for one exact value.
    // 65 gives two names, while 4097 is not split into 4096 + 1 but written with the name of its
    // enumeration. 48 gives three names because its bits contain 16 and 32 as well as the combined
    // 48. For 2 | 128 no access bit has a name, and the text is empty.
    struct Case {
        std::string (*function)(int);
        int value;
        const char *text;
    } cases[] = {
        {&CLogger::vcDebugAccessFlags2str, 0, "DuvalinkDebug.fMonitor"},
        {&CLogger::vcDebugAccessFlags2str, 16, "DuvalinkDebug.fCacheDefault"},
        {&CLogger::vcDebugAccessFlags2str, 48,
         "DuvalinkDebug.fCacheDefault | DuvalinkDebug.fCacheStop | DuvalinkDebug.fCacheCode"},
        {&CLogger::vcDebugAccessFlags2str, 65, "DuvalinkDebug.fRealTime | DuvalinkDebug.fNoRefresh"},
        {&CLogger::vcDebugAccessFlags2str, 4 | 32, "DuvalinkDebug.fSFR | DuvalinkDebug.fCacheStop"},
        {&CLogger::vcDebugAccessFlags2str, 2 | 128, ""},
        {&CLogger::vcDebugAddressFlags2str, 0, "DuvalinkDebug.gafExpression"},
        {&CLogger::vcDebugAddressFlags2str, 4096, "DuvalinkDebug.gafVariables"},
        {&CLogger::vcDebugAddressFlags2str, 8192, "DuvalinkDebug.gafLabels"},
        {&CLogger::vcDebugAddressFlags2str, 16384, "DuvalinkDebug.gafFunctions"},
        {&CLogger::vcDebugAddressFlags2str, 4097, "DuvalinkDebug.EGetAddressFlags = 4097"},
        {&CLogger::vcDebugEvaluateFlags2str, 0, "DuvalinkDebug.efDefaultMemAreaDisplay"},
        {&CLogger::vcDebugEvaluateFlags2str, 0x1000100, "DuvalinkDebug.efNoMemAreaDisplay"},
        {&CLogger::vcDebugEvaluateFlags2str, -1, "DuvalinkDebug.EEvaluate = -1"},
        {&CLogger::vcDebugSymbolFlags2str, 1, "DuvalinkDebug.sVariables"},
        {&CLogger::vcDebugSymbolFlags2str, 2, "DuvalinkDebug.sLabels"},
        {&CLogger::vcDebugSymbolFlags2str, 4, "DuvalinkDebug.sFunctions"},
        {&CLogger::vcDebugSymbolFlags2str, 8, "DuvalinkDebug.sLines"},
        {&CLogger::vcDebugSymbolFlags2str, 16, "DuvalinkDebug.sConstants"},
        {&CLogger::vcDebugSymbolFlags2str, 3, "DuvalinkDebug.ESymbolFlags = 3"},
        {&CLogger::vcSTypeType2str, 0, "velmora.connect.SType.tUndefined"},
        {&CLogger::vcSTypeType2str, 1, "velmora.connect.SType.tUnsigned"},
        {&CLogger::vcSTypeType2str, 2, "velmora.connect.SType.tSigned"},
        {&CLogger::vcSTypeType2str, 3, "velmora.connect.SType.tFloat"},
        {&CLogger::vcSTypeType2str, 4, "velmora.connect.SType.tAddress"},
        {&CLogger::vcSTypeType2str, 255, "velmora.connect.SType.tCompound"},
        {&CLogger::vcSTypeType2str, 7, "velmora.connect.SType.m_byType = 7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.text, c.function(c.value));
    }
    EXPECT_EQ("CLogger.JAVA", CLogger::lang2str(CLogger::JAVA));
    EXPECT_EQ("CLogger.PYTHON", CLogger::lang2str(CLogger::PYTHON));
    // A language outside the enumeration is written as its number and causes no exception, unlike
    // in the constructor.
    EXPECT_EQ("5", CLogger::lang2str(static_cast<CLogger::LogFileLanguage>(5)));
}

// The names that the helpers write, with their values as the scripting
// package defines them.
const std::map<std::string, uint32_t> SCRIPT_NAMES = {
    {"DuvalinkDebug.fMonitor", 0},
    {"DuvalinkDebug.fRealTime", 1},
    {"DuvalinkDebug.fSFR", 4},
    {"DuvalinkDebug.fCacheDefault", 16},
    {"DuvalinkDebug.fCacheStop", 32},
    {"DuvalinkDebug.fCacheCode", 48},
    {"DuvalinkDebug.fNoRefresh", 64},
    {"DuvalinkDebug.gafExpression", 0},
    {"DuvalinkDebug.gafVariables", 4096},
    {"DuvalinkDebug.gafLabels", 8192},
    {"DuvalinkDebug.gafFunctions", 16384},
    {"DuvalinkDebug.efDefaultMemAreaDisplay", 0},
    {"DuvalinkDebug.efNoMemAreaDisplay", 0x1000100},
    {"DuvalinkDebug.sVariables", 1},
    {"DuvalinkDebug.sLabels", 2},
    {"DuvalinkDebug.sFunctions", 4},
    {"DuvalinkDebug.sLines", 8},
    {"DuvalinkDebug.sConstants", 16},
    {"velmora.connect.SType.tUndefined", 0},
    {"velmora.connect.SType.tUnsigned", 1},
    {"velmora.connect.SType.tSigned", 2},
    {"velmora.connect.SType.tFloat", 3},
    {"velmora.connect.SType.tAddress", 4},
    {"velmora.connect.SType.tCompound", 255},
};

// The 32 bits that text stands for in Python and Java: names of
// SCRIPT_NAMES or one int literal of both languages, joined by " | "; false
// for anything else.
bool scriptValue(const std::string &text, uint32_t &value)
{
    // Starts at 0 because the operands are combined by OR. After a false result the value may hold
    // the first few operands, so callers use it just when the function returns true.
    value = 0;
    std::istringstream terms(text);
    std::string term;
    // True while an operand is due. In "A | B" it goes false after A, true after the bar and false
    // after B, so two names without a bar, a leading bar and a trailing bar are all refused.
    bool isOperand = true;
    bool isEmpty = true;
    // Terms are split at white space, so a bar needs spaces around it; "1|2" is one term and fails
    // the digit check.
    while (terms >> term) {
        if (!isOperand) {
            if (term != "|") {
                return false;
            }
            isOperand = true;
            continue;
        }
        isOperand = false;
        isEmpty = false;
        const auto name = SCRIPT_NAMES.find(term);
        if (name != SCRIPT_NAMES.end()) {
            value |= name->second;
            continue;
        }
        // Just the lower-case prefix counts as hexadecimal, and a minus sign is accepted for
        // decimal numbers only: "-0x5" leaves "0x5" as its digits, where the x is refused.
        const bool isHex = term.compare(0, 2, "0x") == 0;
        const std::string digits = term.substr(isHex ? 2 : (term[0] == '-' ? 1 : 0));
        // Also stops a lone "-" or "0x", which leave no digits. stoll() would accept a number
        // followed by other text, so the digits are checked before it is called.
        if (digits.empty() || digits.find_first_not_of(isHex ? "0123456789ABCDEFabcdef" : "0123456789") !=
                                  std::string::npos) {
            return false;
        }
        const long long number = std::stoll(term, nullptr, isHex ? 16 : 10);
        // Java's int literals: decimal within the int range, hexadecimal up to 32 bits.
        if (isHex ? number > 0xFFFFFFFFll : (number > INT32_MAX || number < INT32_MIN)) {
            return false;
        }
        // The conversion to unsigned wraps, so -1 becomes 0xFFFFFFFF and can be compared bit for
        // bit with the value that was asked for.
        value |= static_cast<uint32_t>(number);
    }
    // Refuses an empty text, such as the one the access helper returns for 2, and a text that ends
    // in a bar.
    return !isEmpty && !isOperand;
}

// The common signature lets one table hold all five helpers and one loop test them.
typedef std::string (*FlagHelper)(int);

TEST(CLoggerLineValue, EveryHelperGivesAnExpressionOfTheValue)
{
    const struct {
        const char *name;
        FlagHelper helper;
    } helpers[] = {
        {"access", &CLogger::vcDebugAccessFlags2str},     {"address", &CLogger::vcDebugAddressFlags2str},
        {"evaluate", &CLogger::vcDebugEvaluateFlags2str}, {"symbol", &CLogger::vcDebugSymbolFlags2str},
        {"type", &CLogger::vcSTypeType2str},
    };
    // 64-bit values, so that 0x80000000 and 0xFFFFFFFF can stand beside INT32_MIN and -1, which
    // have the same 32 bits. The rest are single flags, combinations and numbers that some or all
    // helpers have no name for.
    const int64_t values[] = {0,    1,     2,     3,     4,         5,         8,          16,        17,
                              32,   48,    49,    64,    65,        100,       128,        255,       256,
                              4096, 8192,  12288, 16384, 0x1000000, 0x1000100, 0x1000101,  -1,        -5,
                              INT32_MAX, INT32_MIN, 0x80000000ll, 0xFFFFFFFFll};
    for (const auto &helper : helpers) {
        for (int64_t value : values) {
            SCOPED_TRACE(std::string(helper.name) + " " + std::to_string(value));
            // The helper sees the value as a signed 32-bit number, whereas lineValue() gets all 64
            // bits and can tell 0xFFFFFFFF from -1.
            const std::string text = helper.helper(static_cast<int32_t>(value));
            const CLogger::SLineValue written = CLogger::lineValue(value, text);
            uint32_t bits = 0;
            ASSERT_TRUE(scriptValue(written.m_strExpression, bits)) << written.m_strExpression;
            EXPECT_EQ(static_cast<uint32_t>(value), bits) << written.m_strExpression;
            uint32_t textBits = 0;
            // Two outcomes are allowed. For the access value 48 the three names give 16 | 32 | 48
            // = 48, so the text stays and needs no comment. For the access value 3 the text is
            // fRealTime, which is just 1, so the number is written and the text moves into the
            // comment.
            if (scriptValue(text, textBits) && textBits == static_cast<uint32_t>(value)) {
                // A name that says it stays, with nothing to add.
                EXPECT_EQ(text, written.m_strExpression);
                EXPECT_EQ("", written.m_strComment);
            } else {
                EXPECT_EQ(text, written.m_strComment);
            }
        }
    }
}

TEST(CLoggerLineValue, ValuesWithoutANameBecomeNumbers)
{
    // Exact results for chosen values. 0xFFFFFFFF is written in hexadecimal because Java accepts
    // no decimal int literal of that size, while -1 stays decimal. The comment shows what the
    // helper said, so it can read -1 beside 0xffffffff.
    struct Case {
        FlagHelper helper;
        int64_t value;
        const char *expression;
        const char *comment;
    } cases[] = {
        {&CLogger::vcDebugSymbolFlags2str, 5, "5", "DuvalinkDebug.ESymbolFlags = 5"},
        {&CLogger::vcDebugSymbolFlags2str, 4, "DuvalinkDebug.sFunctions", ""},
        {&CLogger::vcDebugSymbolFlags2str, 0xFFFFFFFFll, "0xffffffff", "DuvalinkDebug.ESymbolFlags = -1"},
        {&CLogger::vcDebugEvaluateFlags2str, -1, "-1", "DuvalinkDebug.EEvaluate = -1"},
        {&CLogger::vcDebugEvaluateFlags2str, 0x1000100, "DuvalinkDebug.efNoMemAreaDisplay", ""},
        {&CLogger::vcDebugAddressFlags2str, 12288, "12288", "DuvalinkDebug.EGetAddressFlags = 12288"},
        {&CLogger::vcSTypeType2str, 7, "7", "velmora.connect.SType.m_byType = 7"},
        {&CLogger::vcSTypeType2str, 255, "velmora.connect.SType.tCompound", ""},
        // The access flags' text leaves out bits without a name.
        {&CLogger::vcDebugAccessFlags2str, 2, "2", ""},
        {&CLogger::vcDebugAccessFlags2str, 3, "3", "DuvalinkDebug.fRealTime"},
        {&CLogger::vcDebugAccessFlags2str, 48,
         "DuvalinkDebug.fCacheDefault | DuvalinkDebug.fCacheStop | DuvalinkDebug.fCacheCode", ""},
        {&CLogger::vcDebugAccessFlags2str, 0, "DuvalinkDebug.fMonitor", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        const CLogger::SLineValue written = CLogger::lineValue(c.value, c.helper(static_cast<int32_t>(c.value)));
        EXPECT_EQ(c.expression, written.m_strExpression);
        EXPECT_EQ(c.comment, written.m_strComment);
    }
    // Texts of other functions: a name is taken as it stands, anything else
    // is replaced.
    EXPECT_EQ("DuvalinkTest.stateEnded", CLogger::lineValue(4, "DuvalinkTest.stateEnded").m_strExpression);
    EXPECT_EQ("4", CLogger::lineValue(4, "4").m_strExpression);
    // A call is not a name, and neither is a text with an empty part between two dots, as on the
    // next line. In both cases the number takes its place.
    EXPECT_EQ("4", CLogger::lineValue(4, "state(4)").m_strExpression);
    EXPECT_EQ("4", CLogger::lineValue(4, "a..b").m_strExpression);
}

const char *twoLineName(int)
{
    // If this text went into a comment unchanged, the comment would end after "no name" and "x =
    // 1" would become a statement. The row that uses it expects the break turned into a space.
    return "no name\nx = 1";
}

// A value without a name is recorded as its number, its helper's text after
// the line as a comment, in either language.
TEST_F(CLoggerTest, RecordedValuesWithoutANameStayExpressions)
{
    // One recorded call with the same arguments and both scripts, which differ just in the comment
    // marker. When two values of one call lack a name, their texts share the comment after the
    // line, separated by a semicolon.
    struct Case {
        const char *name;
        void (*record)(CLogger &);
        const char *python;
        const char *java;
    } cases[] = {
        {"symbol flags",
         [](CLogger &l) {
             // E takes 5 and its helper, so 0 belongs to i and 4096 to D. 5 is 4 + 1, and the
             // symbol helper does not split combinations.
             l.logf("a", "getAnySymbolAtAddress", "EiD", 5u, &CLogger::vcDebugSymbolFlags2str, 0, 4096u);
         },
         "a.getAnySymbolAtAddress(5, 0, 4096);   # DuvalinkDebug.ESymbolFlags = 5",
         "a.getAnySymbolAtAddress(5, 0, 4096);   // DuvalinkDebug.ESymbolFlags = 5"},
        {"two values without names",
         [](CLogger &l) {
             l.logf("d", "evaluate", "EEs", 3, &CLogger::vcDebugAccessFlags2str, -1, &CLogger::vcDebugEvaluateFlags2str,
                    "x");
         },
         "d.evaluate(3, -1, \"x\");   # DuvalinkDebug.fRealTime; DuvalinkDebug.EEvaluate = -1",
         "d.evaluate(3, -1, \"x\");   // DuvalinkDebug.fRealTime; DuvalinkDebug.EEvaluate = -1"},
        {"named values",
         [](CLogger &l) {
             l.logf("d", "evaluate", "EEs", 0, &CLogger::vcDebugAccessFlags2str, 0x1000100,
                    &CLogger::vcDebugEvaluateFlags2str, "x");
         },
         "d.evaluate(DuvalinkDebug.fMonitor, DuvalinkDebug.efNoMemAreaDisplay, \"x\");",
         "d.evaluate(DuvalinkDebug.fMonitor, DuvalinkDebug.efNoMemAreaDisplay, \"x\");"},
        {"a text of two lines",
         [](CLogger &l) { l.logf("o", "m", "E", 4, static_cast<CLogger::EnumToCText>(&twoLineName)); },
         "o.m(4);   # no name x = 1", "o.m(4);   // no name x = 1"},
        {"a type without a name",
         [](CLogger &l) {
             // The type comes first and the bit size second, but the size is written first. The
             // comment must follow the m_byType line, since that is where the number replaced a
             // name.
             SType type{7, 32};
             l.createSType("t", type);
         },
         "t = velmora.connect.SType()\nt.m_byBitSize = 32\nt.m_byType = 7   # velmora.connect.SType.m_byType = 7",
         "t = velmora.connect.SType()\nt.m_byBitSize = 32\nt.m_byType = 7   // velmora.connect.SType.m_byType = 7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (CLogger::LogFileLanguage language : {CLogger::PYTHON, CLogger::JAVA}) {
            {
                std::unique_ptr<CLogger> logger = open(language);
                c.record(*logger);
            }
            const std::string text = contents();
            EXPECT_EQ(std::string(language == CLogger::PYTHON ? c.python : c.java) + "\n", text);
            if (language != CLogger::JAVA) {
                continue;
            }
            // Java: a call's arguments hold no assignment, and the line ends
            // after its statement or in a comment.
            const size_t open = text.find('(');
            const size_t close = text.find(");");
            // The SType row has no ");" in its text, so it is left out here and checked by the
            // full comparison alone.
            if (open != std::string::npos && close != std::string::npos) {
                EXPECT_EQ(std::string::npos, text.substr(open, close - open).find('=')) << text;
                // Skips the two characters of ");". What remains may be the line break alone or a
                // comment after three spaces.
                const std::string rest = text.substr(close + 2);
                EXPECT_TRUE(rest == "\n" || rest.compare(0, 6, "   // ") == 0) << text;
            }
        }
    }
}

}  // namespace
}  // namespace clogger_test
