// A recorded call that ends by an exception leaves its lines as comments
// after one that gives the refusal, so that the recording replays as no such
// call; what the call did not write itself stays as it was written. A Java
// recording declares each variable once.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/clogger.h"
#include "core/iexception.h"

#include "../support/recordingfile.h"

using velm::CLogger;

namespace clogger_refusedcall_test {
namespace {

// Runs recorded calls that end in an exception and compares the whole text of the recording, in
// Python and, for the tables of line forms and declarations, in Java. refused() opens a
// CLogger::Call, lets a callback write through the recorder, throws and swallows the exception;
// passed() does the same without the throw. How a call ends is known only when its Call object is
// destroyed, so lines already in the file must be turned into comments at that point. The throw
// functions supply refusals that differ in text, data, line breaks and type, which shapes the note
// above the lines.
typedef std::shared_ptr<CLogger> Logger;

// The refusals a call may end with.
[[noreturn]] void throwEmptyName()
{
    // The note shows the message, the file and the line, as in "...empty string!  [t.cpp, 7]"; the
    // function name given last does not appear in it.
    throw velm::IllegalArgumentException("Function name must not be empty string!", "t.cpp", 7, "velm::T::f");
}
[[noreturn]] void throwWithData()
{
    // Data entries follow the note as comment lines of their own, in the order they were added and
    // with the name between double underscores. A handle of 0 is listed like another value.
    throw velm::IOException("TestCaseController creation failed!", "t.cpp", 9, "velm::T::f")
        .addData("duvalinkError", "Symbol 'nosuch' not found")
        .addData("handle", 0);
}
[[noreturn]] void throwLines()
{
    // One text with both kinds of line break: \n and \r\n each count as a single break, and what
    // follows goes on a new comment line indented by two more blanks. Without a mark on each of
    // those lines, b.trd would replay as code.
    throw velm::IOException("Document file not found: a\nb.trd\r\nc", "t.cpp", 11, "velm::T::f");
}
[[noreturn]] void throwForeign()
{
    // The note for this type is just "Refused when recorded.", without the message, although
    // what() would give one.
    throw std::runtime_error("not of the family");
}

const char EMPTY_NAME_NOTE[] = "Refused when recorded: Function name must not be empty string!  [t.cpp, 7]";

// A call that records with record and then ends by throwing; the caller
// goes on, as a script that catches the refusal does.
void refused(const Logger &logger, const std::function<void(CLogger &)> &record,
             const std::function<void()> &refusal = throwEmptyName)
{
    try {
        // The Call lives inside the try block, so it is destroyed while the exception unwinds,
        // before the handler runs. Moved out of the try, it would end after the exception was
        // handled and look like a call that went through.
        const CLogger::Call call(logger);
        record(*logger);
        // Runs after record, so the lines are in the file before the refusal. A record callback
        // that throws by itself never gets here, and its own exception is the one noted.
        refusal();
    } catch (const std::exception &) {
    }
}

void passed(const Logger &logger, const std::function<void(CLogger &)> &record)
{
    // The Call ends by leaving the scope normally, so its lines stay live unless an outer call is
    // refused or silences them.
    const CLogger::Call call(logger);
    record(*logger);
}

class CLoggerRefusedCallTest : public velm::testsupport::CRecordingFileTest {
protected:
    Logger open(CLogger::LogFileLanguage language)
    {
        return opened(std::make_shared<CLogger>(m_path, language), language);
    }
};

TEST_F(CLoggerRefusedCallTest, EveryLineARefusedCallWroteBecomesACommentAfterTheRefusal)
{
    struct Case {
        const char *name;
        std::function<void(const Logger &, uint64_t &)> record;
        const char *python;
        const char *java;
    };
    const SType int32{SType::tSigned, 32};
    const Case cases[] = {
        {"a call without arguments",
         [](const Logger &l, uint64_t &) { refused(l, [](CLogger &r) { r.log("o", "velm::C::m"); }); },
         "# Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n# o.m();\n",
         "// Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n// o.m();\n"},
        {"a text, an address, a format",
         [](const Logger &l, uint64_t &) {
             // Three refused calls in a row get three notes, one above each line. The arguments
             // keep the form of a live line: the quote in a"b is escaped, the address 16 is
             // decimal and the empty text stays as "".
             refused(l, [](CLogger &r) { r.log("o", "m", std::string("a\"b")); });
             refused(l, [](CLogger &r) { r.log("o", "m", static_cast<ADDRESS_64>(16)); });
             refused(l, [](CLogger &r) { r.logf("o", "m", "is", 5, ""); });
         },
         "# Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n# o.m(\"a\\\"b\");\n"
         "# Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n# o.m(16);\n"
         "# Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n# o.m(5, \"\");\n",
         "// Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n// o.m(\"a\\\"b\");\n"
         "// Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n// o.m(16);\n"
         "// Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n// o.m(5, \"\");\n"},
        {"an object made and an object returned",
         [](const Logger &l, uint64_t &) {
             refused(l, [](CLogger &r) {
                 r.logNew("testCaseCtrl_", "CTestCaseController", "connectionMgr, \"\", \"rv\"");
             });
             // The class name given to logAssign appears only in the Java text, where it declares
             // the variable; Python just assigns the result.
             refused(l, [](CLogger &r) {
                 r.logAssign("testStub", "CTestStubController", "testCaseCtrl_f", "createStub", "\"\"");
             });
         },
         "# Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n"
         "# testCaseCtrl_ = velmora.connect.CTestCaseController(connectionMgr, \"\", \"rv\")\n"
         "# Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n"
         "# testStub = testCaseCtrl_f.createStub(\"\")\n",
         "// Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n"
         "// CTestCaseController testCaseCtrl_ = new CTestCaseController(connectionMgr, \"\", \"rv\");\n"
         "// Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n"
         "// CTestStubController testStub = testCaseCtrl_f.createStub(\"\");\n"},
        {"a value made for the call, its data in the refusal",
         [int32](const Logger &l, uint64_t &) {
             refused(
                 l,
                 [int32](CLogger &r) {
                     // One createValue writes six lines and the logf one more, and all seven
                     // belong to the refused call. The helper objects take their names from the
                     // value: wrValue gives wrValueType and wrValueBits. If only the last line
                     // became a comment, the replay would still build a value for a call that is
                     // not made.
                     SValue bits{};
                     bits.m_qwValue = 5;
                     r.createValue("wrValue", int32, bits);
                     // The letter v puts the text in as it stands, without quotes, so the argument
                     // is the variable made above.
                     r.logf("dataCtrl", "writeValue", "v", "wrValue");
                 },
                 throwWithData);
         },
         "# Refused when recorded: TestCaseController creation failed!  [t.cpp, 9]\n"
         "#     __data__:\n"
         "#       __duvalinkError__: Symbol 'nosuch' not found\n"
         "#       __handle__: 0\n"
         "# wrValueType = velmora.connect.SType()\n"
         "# wrValueType.m_byBitSize = 32\n"
         "# wrValueType.m_byType = velmora.connect.SType.tSigned\n"
         "# wrValueBits = velmora.connect.SValue()\n"
         "# wrValueBits.m_qwValue = 5\n"
         "# wrValue = velmora.connect.CValueType(wrValueType, wrValueBits)\n"
         "# dataCtrl.writeValue(wrValue);\n",
         "// Refused when recorded: TestCaseController creation failed!  [t.cpp, 9]\n"
         "//     __data__:\n"
         "//       __duvalinkError__: Symbol 'nosuch' not found\n"
         "//       __handle__: 0\n"
         "// SType wrValueType = new SType();\n"
         "// wrValueType.m_byBitSize = 32;\n"
         "// wrValueType.m_byType = velmora.connect.SType.tSigned;\n"
         "// SValue wrValueBits = new SValue();\n"
         "// wrValueBits.m_qwValue = 5L;\n"
         "// CValueType wrValue = new CValueType(wrValueType, wrValueBits);\n"
         "// dataCtrl.writeValue(wrValue);\n"},
        {"bytes over two lines, a refusal of another kind",
         [](const Logger &l, uint64_t &) {
             refused(
                 l,
                 [](CLogger &r) {
                     // The recorder breaks this one statement after the first byte, so the comment
                     // mark must be set per line of the file and not per write; otherwise "2, 3,
                     // ])" would be left as code.
                     r.fillVectorBYTE("bytes", velm::ByteVector{1, 2, 3});
                     r.logf("dataCtrl", "writeMemory", "v", "bytes");
                 },
                 throwForeign);
         },
         "# Refused when recorded.\n# bytes = velmora.connect.VectorBYTE([1, \n# 2, 3, ])\n"
         "# dataCtrl.writeMemory(bytes);\n",
         "// Refused when recorded.\n// bytes = velmora.connect.VectorBYTE([1, \n// 2, 3, ])\n"
         "// dataCtrl.writeMemory(bytes);\n"},
        {"a refusal whose text holds line breaks",
         [](const Logger &l, uint64_t &) { refused(l, [](CLogger &r) { r.log("o", "m"); }, throwLines); },
         "# Refused when recorded: Document file not found: a\n#   b.trd\n#   c  [t.cpp, 11]\n# o.m();\n",
         "// Refused when recorded: Document file not found: a\n//   b.trd\n//   c  [t.cpp, 11]\n// o.m();\n"},
        {"an exception made before the call, thrown in it",
         [](const Logger &l, uint64_t &) {
             // The exception exists before the Call does, and throw sends a copy of it. The note
             // must therefore come from the exception that ends the call, not from one seen being
             // constructed during the call.
             const velm::IllegalStateException kept("Kept for later!", "t.cpp", 13, "velm::T::f");
             refused(l, [](CLogger &r) { r.log("o", "m"); }, [&kept] { throw kept; });
         },
         "# Refused when recorded: Kept for later!  [t.cpp, 13]\n# o.m();\n",
         "// Refused when recorded: Kept for later!  [t.cpp, 13]\n// o.m();\n"},
        {"a system error, its data added as it was made",
         [](const Logger &l, uint64_t &) {
             // No addData is called here: the constructor itself adds the system's text and the
             // number for ENOENT, which is 2, and the note lists both.
             refused(l, [](CLogger &r) { r.log("o", "m"); },
                     [] { throw velm::SystemException("Open failed!", ENOENT, "t.cpp", 15, "velm::T::f"); });
         },
         "# Refused when recorded: Open failed!  [t.cpp, 15]\n#     __data__:\n"
         "#       __sysE__: No such file or directory\n#       __sysC__: 2\n# o.m();\n",
         "// Refused when recorded: Open failed!  [t.cpp, 15]\n//     __data__:\n"
         "//       __sysE__: No such file or directory\n//       __sysC__: 2\n// o.m();\n"},
        {"a print and a raw line of two lines",
         [](const Logger &l, uint64_t &) {
             refused(l, [](CLogger &r) {
                 // The second argument is a remark behind the print, so the line already holds a
                 // comment mark; it still needs one at its start.
                 r.logPrint("done", "see here");
                 // A single raw write with a line break inside becomes two comment lines.
                 r.log("a = 1\nb = 2");
             });
         },
         "# Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n"
         "# print(\"done\")   # see here\n# a = 1\n# b = 2\n",
         "// Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n"
         "// System.out.println(\"done\");   // see here\n// a = 1\n// b = 2\n"},
        {"a comment and a wait in the call stay as they are, the indentation too",
         [](const Logger &l, uint64_t &nowMs) {
             l->log("o", "first");
             // The 2000 ms since first become a wait before the call's first line: waitUntil(2) in
             // seconds for Python, VCUtil.waitUntil(2000) in milliseconds for Java. The wait stays
             // live above the note, so the replay keeps its timing though the call is gone.
             nowMs += 2000;
             // The indentation stays in front of the comment mark, so the note and the lines begin
             // with two blanks, as the wait does.
             l->setIndent(2);
             refused(l, [](CLogger &r) {
                 r.log("o", "m");
                 // This line is a comment already and must not get a second mark, while the calls
                 // before and after it each get one.
                 r.logc("status == 3");
                 r.log("o", "n");
             });
         },
         "o.first();\n  waitUntil(2);\n"
         "  # Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n"
         "  # o.m();\n  # status == 3\n  # o.n();\n",
         "o.first();\n  VCUtil.waitUntil(2000);\n"
         "  // Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n"
         "  // o.m();\n  // status == 3\n  // o.n();\n"},
        {"a Java line whose text would end its comment",
         [](const Logger &l, uint64_t &) { refused(l, [](CLogger &r) { r.log("x = \"\\u000a\""); }); },
         "# Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n# x = \"\\u000a\"\n",
         "// Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n// x = \"\\\\u000a\"\n"},
    };
    for (const Case &c : cases) {
        for (CLogger::LogFileLanguage language : {CLogger::PYTHON, CLogger::JAVA}) {
            SCOPED_TRACE(std::string(c.name) + (language == CLogger::PYTHON ? " (Python)" : " (Java)"));
            {
                // The recorder is made anew for each language and released at the end of the
                // block, before the text is read.
                Logger logger = open(language);
                c.record(logger, m_qwNowMs);
            }
            EXPECT_EQ(language == CLogger::PYTHON ? c.python : c.java, contents());
        }
    }
}

// The Python recording alone is enough here, as the rows are about which lines a refusal may touch
// and not about how they are written.
TEST_F(CLoggerRefusedCallTest, WhatOtherCallsWroteStaysAsThoseCallsEnded)
{
    struct Case {
        const char *name;
        std::function<void(const Logger &)> record;
        const char *expected;
    };
    const Case cases[] = {
        {"lines before and after the call",
         [](const Logger &l) {
             // Written without a Call around it, this line belongs to no call; neither it nor the
             // one after the refusal may become a comment.
             l->log("o", "before");
             refused(l, [](CLogger &r) { r.log("o", "m"); });
             l->log("o", "after");
             passed(l, [](CLogger &r) { r.log("o", "later"); });
         },
         "o.before();\n# Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n# o.m();\n"
         "o.after();\no.later();\n"},
        {"an inner call refused, the outer goes on",
         [](const Logger &l) {
             passed(l, [&l](CLogger &r) {
                 r.log("o", "outer");
                 // The inner call is nested and wrote nothing, so its refusal has no line to mark.
                 // refused() swallows the exception, the outer call goes on and ends normally, and
                 // both of its lines stay live.
                 refused(l, [](CLogger &inner) { inner.log("o", "inner"); });
                 r.log("o", "rest");
             });
         },
         "o.outer();\no.rest();\n"},
        {"the outer refused after its inner call went through",
         [](const Logger &l) {
             refused(l, [&l](CLogger &r) {
                 r.log("o", "outer");
                 // The inner call is silent although it goes through; its normal end must not
                 // settle the fate of the outer call, whose two lines both become comments.
                 passed(l, [](CLogger &inner) { inner.log("o", "inner"); });
                 r.log("o", "rest");
             });
         },
         "# Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n# o.outer();\n# o.rest();\n"},
        {"both refused",
         [](const Logger &l) {
             refused(l, [&l](CLogger &r) {
                 r.log("o", "outer");
                 // One exception ends both calls here. The inner one wrote nothing, so the note
                 // appears once, above the outer line, and gives the data of the exception thrown
                 // below, not the default refusal of refused().
                 const CLogger::Call inner(l);
                 r.log("o", "inner");
                 throwWithData();
             });
         },
         "# Refused when recorded: TestCaseController creation failed!  [t.cpp, 9]\n"
         "#     __data__:\n#       __duvalinkError__: Symbol 'nosuch' not found\n#       __handle__: 0\n"
         "# o.outer();\n"},
        {"a line of another thread during the call",
         [](const Logger &l) {
             refused(l, [&l](CLogger &r) {
                 r.log("o", "m");
                 // The other thread's line lands between two lines of the refused call and stays
                 // live, so the lines to mark cannot be taken as one unbroken stretch of the file.
                 // The join makes sure of the order m, elsewhere, n.
                 std::thread other([&l] { l->log("t", "elsewhere"); });
                 other.join();
                 r.log("o", "n");
             });
         },
         "# Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n# o.m();\nt.elsewhere();\n"
         "# o.n();\n"},
        {"a refused call that wrote nothing",
         [](const Logger &l) {
             l->log("o", "before");
             refused(l, [](CLogger &r) {
                 // With logging off the call leaves no line, so its refusal adds no note either: a
                 // note would have nothing below it to explain.
                 r.loggingOff();
                 r.log("o", "m");
                 r.loggingOn();
             });
             // A call that wrote only a comment has nothing to take back, so the comment stays
             // without a note.
             refused(l, [](CLogger &r) { r.logc("only a comment"); });
         },
         "o.before();\n# only a comment\n"},
        {"a refusal after the recording was closed",
         [](const Logger &l) {
             refused(l, [](CLogger &r) {
                 r.log("o", "m");
                 // The recording is closed before the refusal, so o.m() stays a live line and the
                 // closing text remains the last thing in the file.
                 r.closeLog("# end");
             });
         },
         "o.m();\n# end"},
        {"a refusal that unwinds while another one does",
         [](const Logger &l) {
             // A recorded call in a destructor that runs while an exception
             // unwinds, and goes through: the refused call made it.
             struct Cleanup {
                 Logger logger;
                 // An exception is already in flight when this inner call begins and still is when
                 // it ends. To ask only whether something is unwinding would take it for refused;
                 // what counts is whether an exception came up since the call began.
                 ~Cleanup() { passed(logger, [](CLogger &r) { r.log("o", "cleanup"); }); }
             };
             refused(l, [&l](CLogger &r) {
                 // Declared before the throw, so that leaving the callback destroys it inside the
                 // refused call. Its cleanup line is nested and therefore missing from the
                 // expected text.
                 Cleanup cleanup{l};
                 r.log("o", "m");
                 throwEmptyName();
             });
         },
         "# Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n# o.m();\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // As in the table above, the block ends the recorder's use before the text is
            // compared.
            Logger logger = open(CLogger::PYTHON);
            c.record(logger);
        }
        EXPECT_EQ(c.expected, contents());
    }
}

TEST_F(CLoggerRefusedCallTest, WithoutARecorderACallRecordsNothing)
{
    // With a null recorder the Call still has to be constructed, give back null and be destroyed
    // during unwinding, and the exception must reach the caller with its type unchanged.
    EXPECT_THROW(
        {
            const CLogger::Call call(nullptr);
            EXPECT_EQ(nullptr, call.logger());
            throwEmptyName();
        },
        velm::IllegalArgumentException);
    Logger logger = open(CLogger::PYTHON);
    const CLogger::Call call(logger);
    // With a recorder, logger() hands out the very object the shared pointer holds.
    EXPECT_EQ(logger.get(), call.logger());
}

// Java rejects a second declaration of a local variable in the same scope, so the recorder must
// remember which names the live lines have declared and write the type only the first time.
TEST_F(CLoggerRefusedCallTest, AJavaRecordingDeclaresEachVariableOnce)
{
    const SType int32{SType::tSigned, 32};
    {
        Logger logger = open(CLogger::JAVA);
        logger->logNew("testCaseCtrl_f", "CTestCaseController", "connectionMgr, \"f\", \"rv\"");
        logger->logNew("testCaseCtrl_f", "CTestCaseController", "connectionMgr, \"f\", \"rv\"");
        // The same rule holds for a variable set from a call's result: the first line carries
        // CTestStubController, the second, with "h", only the name.
        logger->logAssign("testStub", "CTestStubController", "testCaseCtrl_f", "createStub", "\"g\"");
        logger->logAssign("testStub", "CTestStubController", "testCaseCtrl_f", "createStub", "\"h\"");
        // A refused declaration declares nothing: the next line declares.
        refused(logger, [](CLogger &r) { r.logAssign("addrCtrl", "CDebugFacade", "vcFactory", "getDebugFacade", ""); });
        // The only line that declared addrCtrl so far is now a comment, so the name must count as
        // undeclared again; without the type here the replay would not compile.
        logger->logAssign("addrCtrl", "CDebugFacade", "vcFactory", "getDebugFacade", "");
        // An assignment refused after the declaration leaves it declared.
        refused(logger, [](CLogger &r) { r.logAssign("addrCtrl", "CDebugFacade", "vcFactory", "getDebugFacade", ""); });
        // The refused line just above was a plain assignment, so taking it back must not undo the
        // earlier live declaration; a second type here would be a duplicate.
        logger->logAssign("addrCtrl", "CDebugFacade", "vcFactory", "getDebugFacade", "");
        logger->createVar("cmgr", "ConnectionMgr");
        logger->createVar("cmgr", "ConnectionMgr");
        SValue bits{};
        // All 64 bits set is the edge case for Java, whose long is signed: the same bits are
        // written as -1L, while the unsigned decimal would be too large for a literal.
        bits.m_qwValue = 0xFFFFFFFFFFFFFFFFull;
        // One createValue declares three variables, wrValueType, wrValueBits and wrValue. On the
        // second call all three lose their type, while the field lines in between are the same
        // both times.
        logger->createValue("wrValue", int32, bits);
        logger->createValue("wrValue", int32, bits);
    }
    EXPECT_EQ("CTestCaseController testCaseCtrl_f = new CTestCaseController(connectionMgr, \"f\", \"rv\");\n"
              "testCaseCtrl_f = new CTestCaseController(connectionMgr, \"f\", \"rv\");\n"
              "CTestStubController testStub = testCaseCtrl_f.createStub(\"g\");\n"
              "testStub = testCaseCtrl_f.createStub(\"h\");\n"
              "// Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n"
              "// CDebugFacade addrCtrl = vcFactory.getDebugFacade();\n"
              "CDebugFacade addrCtrl = vcFactory.getDebugFacade();\n"
              "// Refused when recorded: Function name must not be empty string!  [t.cpp, 7]\n"
              "// addrCtrl = vcFactory.getDebugFacade();\n"
              "addrCtrl = vcFactory.getDebugFacade();\n"
              "ConnectionMgr cmgr = new ConnectionMgr();\n"
              "cmgr = new ConnectionMgr();\n"
              "SType wrValueType = new SType();\n"
              "wrValueType.m_byBitSize = 32;\n"
              "wrValueType.m_byType = velmora.connect.SType.tSigned;\n"
              "SValue wrValueBits = new SValue();\n"
              "wrValueBits.m_qwValue = -1L;\n"
              "CValueType wrValue = new CValueType(wrValueType, wrValueBits);\n"
              "wrValueType = new SType();\n"
              "wrValueType.m_byBitSize = 32;\n"
              "wrValueType.m_byType = velmora.connect.SType.tSigned;\n"
              "wrValueBits = new SValue();\n"
              "wrValueBits.m_qwValue = -1L;\n"
              "wrValue = new CValueType(wrValueType, wrValueBits);\n",
              contents());
    {
        // Python assigns a name as often as it is set.
        Logger logger = open(CLogger::PYTHON);
        // Python has no declarations, so both lines come out the same. The path was used for the
        // Java recording just before, and the exact comparison also shows that nothing of it is
        // left.
        logger->logNew("x", "COptionValue", "");
        logger->logNew("x", "COptionValue", "");
    }
    EXPECT_EQ("x = velmora.connect.COptionValue()\nx = velmora.connect.COptionValue()\n", contents());
}

}  // namespace
}  // namespace clogger_refusedcall_test
