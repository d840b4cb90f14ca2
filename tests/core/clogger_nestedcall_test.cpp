// Only the outermost recorded call of a thread records: a call that another
// recorded call makes writes nothing, whichever of the recorder's
// operations it uses, since the replay of the outer line makes it again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "core/clogger.h"

#include "../support/recordingfile.h"

using velm::CLogger;

namespace clogger_nestedcall_test {
namespace {

// Runs the recorder against a real file and compares the file's whole text with the expected
// lines. A CLogger::Call object stands for one recorded call and lasts as long as its scope, so
// two of them alive on one thread are a call and the call it makes. The tests open such scopes
// inside each other, write through the shared recorder and vary the operation, the flag, the clock
// and the thread. The text is read after the block that holds the Logger has closed, so the
// recorder is let go before the comparison.
typedef std::shared_ptr<CLogger> Logger;

class CLoggerNestedCallTest : public velm::testsupport::CRecordingFileTest {
protected:
    Logger open(CLogger::LogFileLanguage language)
    {
        return opened(std::make_shared<CLogger>(m_path, language), language);
    }
};

// The empty braces zero the fields first, so the type holds nothing undefined besides the kind and
// the size set here.
SType intType()
{
    SType type = {};
    type.m_byType = SType::tSigned;
    type.m_byBitSize = 32;
    return type;
}

// Each writer runs in two recordings per language: alone in an outermost call, where it must leave
// some text, and then in an inner call between two lines of the outer one, where it must leave
// none.
TEST_F(CLoggerNestedCallTest, ACallThatARecordedCallMakesWritesNoLineWhateverItWrites)
{
    struct Case {
        const char *name;
        std::function<void(CLogger &)> write;
    };
    const Case cases[] = {
        {"log", [](CLogger &r) { r.log("o", "m"); }},
        {"log with a text", [](CLogger &r) { r.log("o", "m", "x"); }},
        {"log with an address", [](CLogger &r) { r.log("o", "m", static_cast<ADDRESS_64>(7)); }},
        {"a raw line", [](CLogger &r) { r.log("raw = 1"); }},
        {"logf", [](CLogger &r) { r.logf("o", "m", "is", 5, "x"); }},
        {"logPrint", [](CLogger &r) { r.logPrint("done", "why"); }},
        {"logc", [](CLogger &r) { r.logc("a comment"); }},
        {"logNew", [](CLogger &r) { r.logNew("t", "CTestCaseController", "connectionMgr, 0"); }},
        {"logAssign", [](CLogger &r) { r.logAssign("s", "CTestStubController", "t", "createStub", "\"f\""); }},
        {"createVar", [](CLogger &r) { r.createVar("v", "CValueType"); }},
        {"createSType", [](CLogger &r) { r.createSType("st", intType()); }},
        {"createValue",
         [](CLogger &r) {
             SValue value = {};
             value.m_qwValue = 5;
             r.createValue("val", intType(), value);
         }},
        {"fillVectorBYTE", [](CLogger &r) { r.fillVectorBYTE("bytes", velm::ByteVector{1, 2}); }},
    };
    for (CLogger::LogFileLanguage language : {CLogger::PYTHON, CLogger::JAVA}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (language == CLogger::JAVA ? " in Java" : " in Python"));
            {
                Logger logger = open(language);
                const CLogger::Call outer(logger);
                c.write(*logger);
            }
            // The writer writes something in a call of its own, so that its
            // silence below is the nested call's.
            EXPECT_NE("", contents());
            {
                // This opens the same path again and has to start the file afresh: text left from
                // the first block would stand before o.outer() and fail the exact comparison.
                Logger logger = open(language);
                const CLogger::Call outer(logger);
                logger->log("o", "outer");
                {
                    const CLogger::Call inner(logger);
                    c.write(*logger);
                }
                // Written after the inner call has ended, this line shows that the end of a nested
                // call leaves the outer one recording.
                logger->log("o", "rest");
            }
            // One text serves both languages, since a plain method call is written alike in Python
            // and Java.
            EXPECT_EQ("o.outer();\no.rest();\n", contents());
        }
    }
}

TEST_F(CLoggerNestedCallTest, AfterTheOutermostCallEndsTheNextCallRecordsAgain)
{
    {
        Logger logger = open(CLogger::PYTHON);
        {
            const CLogger::Call outer(logger);
            logger->log("t", "clean");
            // Declared after the outer line, inner and deeper stay alive to the end of the block
            // and are destroyed in reverse order, deeper, inner, outer. No call is open when next
            // begins, so its destroy line is written while the first one is not.
            const CLogger::Call inner(logger);
            logger->log("t", "destroy");
            const CLogger::Call deeper(logger);
            logger->log("t", "deeper");
        }
        const CLogger::Call next(logger);
        logger->log("t", "destroy");
    }
    EXPECT_EQ("t.clean();\nt.destroy();\n", contents());
}

TEST_F(CLoggerNestedCallTest, ACallWhoseLineReplaysAsNoCallKeepsTheLinesOfTheCallsItMakes)
{
    {
        Logger logger = open(CLogger::PYTHON);
        {
            // NESTED_RECORDED lets the calls directly below this one record as if they were
            // outermost: request writes its option line. The flag is not handed down, so deeper,
            // made by request, is silent again.
            const CLogger::Call outer(logger, CLogger::Call::NESTED_RECORDED);
            logger->log("ideCtrl", "serviceCall", "/IDE/Echo");
            const CLogger::Call request(logger);
            logger->log("ideCtrl", "option", "/IDE/Echo");
            const CLogger::Call deeper(logger);
            logger->log("ideCtrl", "deeper");
        }
        {
            const CLogger::Call outer(logger);
            logger->log("o", "silencing");
            // The flag cannot lift a silence from above: outer is a plain call that records, so
            // neither this call nor the one below it writes.
            const CLogger::Call inner(logger, CLogger::Call::NESTED_RECORDED);
            logger->log("o", "inner");
            const CLogger::Call deeper(logger);
            logger->log("o", "deeper");
        }
    }
    EXPECT_EQ("ideCtrl.serviceCall(\"/IDE/Echo\");\nideCtrl.option(\"/IDE/Echo\");\no.silencing();\n", contents());
}

TEST_F(CLoggerNestedCallTest, ANestedCallNeitherWaitsNorMovesTheTimeBase)
{
    {
        Logger logger = open(CLogger::PYTHON);
        const CLogger::Call outer(logger);
        logger->log("o", "first");
        // If the inner line moved the time base, the wait before second would count from it, 0.5
        // s. It counts from first instead: 3000 + 500 ms gives waitUntil(3.5).
        m_qwNowMs += 3000;
        {
            const CLogger::Call inner(logger);
            logger->log("o", "inner");
        }
        // 0.5 s after the nested call, 3.5 s after the last line.
        m_qwNowMs += 500;
        logger->log("o", "second");
    }
    EXPECT_EQ("o.first();\nwaitUntil(3.5);\no.second();\n", contents());
}

TEST_F(CLoggerNestedCallTest, TheCallsOfAnotherThreadAreTheirOwn)
{
    {
        Logger logger = open(CLogger::PYTHON);
        const CLogger::Call outer(logger);
        logger->log("o", "outer");
        const CLogger::Call inner(logger);
        // The main thread is two calls deep here, yet the new thread starts with no open call, so
        // own is outermost there and records. The join puts its line before the main thread goes
        // on.
        std::thread other([&logger] {
            const CLogger::Call own(logger);
            logger->log("t", "elsewhere");
        });
        other.join();
        logger->log("o", "inner");
    }
    EXPECT_EQ("o.outer();\nt.elsewhere();\n", contents());
}

TEST_F(CLoggerNestedCallTest, AHeaderIsWrittenInsideANestedCall)
{
    {
        Logger logger = open(CLogger::PYTHON);
        const CLogger::Call outer(logger);
        const CLogger::Call inner(logger);
        // The header is no line of a call, so the nesting does not hold it back; the result is
        // true and the text is in the file.
        EXPECT_TRUE(logger->writeHeader("#!python"));
    }
    EXPECT_EQ("#!python\n", contents());
}

}  // namespace
}  // namespace clogger_nestedcall_test
