/*
 * Checks how option calls on a CIDEController turn into DuvalinkIDE3::Option requests and how the
 * answers, warnings and errors come back. A call builds a flag word and a value record; sent()
 * shows both as the simulated IDE received them, and recorded() shows the script line. Reading
 * either trace empties it, so tests clear them before the call under test. The COptionValue tests
 * look at the record holder alone, without an IDE, for its copies and buffers. The last tests walk
 * the descriptor and menu trees, which are handed back through release(), and follow a controller
 * from creation to destruction.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <typeinfo>

#include "controllers/cidecontroller.h"
#include "controllers/coptionvalue.h"
#include "../support/refusednotes.h"
#include "idefixture.h"

namespace velm {
namespace test {
namespace cidecontroller_options_test {
namespace {

// The first four options share one group, so a single options map can cover them. They differ in
// kind: USE takes a bool, PATTERN a whole number, and the other two text. MISSING is unknown to
// the simulated IDE and serves to provoke errors.
const std::string USE = "/IDE/Debug.StackUsage.Use";
const std::string PATTERN = "/IDE/Debug.StackUsage.Pattern";
const std::string POSITION = "/IDE/Debug.StackUsage.Position";
const std::string START = "/IDE/Debug.StackUsage.Start";
const std::string PRECISION = "/IDE/Debug.Symbols.Format.VagueFloatPrecision";
const std::string MISSING = "/IDE/Debug.NoSuchOption";

// Builds the log line of one option request. Path and name are put in quotes, so a request that
// passes NULL for them cannot be written with it and is spelled out where it is needed.
std::string optionLine(const std::string &flags, const std::string &path, const std::string &name,
                       const std::string &record)
{
    return "DuvalinkIDE3::Option(" + flags + ", \"" + path + "\", \"" + name + "\", {" + record + "})\n";
}

// One way of calling an option method with all its visible effects. Every call returns a string,
// so that reads and writes fit one table: numbers are converted to text, and writes return an
// empty string.
struct FormCase {
    const char *m_pszName;
    std::function<std::string(CIDEController &)> m_call;
    std::string m_strSent;
    std::string m_strRecorded;
    // What the call returned, or for a write what the option reads after it.
    std::string m_strResult;
    // When this is empty the loop skips the read after the call, as the rows that only read an
    // option need.
    std::string m_strReadBack;
};

TEST_F(IDEControllerTest, EachOptionFormSendsItsFlagWordAndRecordsItsLine)
{
    // The flag word is put together from parts: 0x80000000 marks a read, the last digit gives the
    // form (1 text, 2 integer, 3 float), and the digit before it is F for a URL or comes from the
    // caller's first argument. Reading text with 0x10 thus gives 0x80000000 + 0x10 + 0x1 =
    // 0x80000011. The character literal has its own row because C++ would rather convert a pointer
    // to bool than to std::string; it must arrive as "main", not as "1".
    const FormCase cases[] = {
        {"text by URL", [](CIDEController &c) { return c.getOptionStr(POSITION); },
         optionLine("0x800000F1", "", POSITION, "in=NULL, int=0, float=0, outSize=4096"),
         "ideCtrl.getOptionStr(\"/IDE/Debug.StackUsage.Position\");\n", "End", ""},
        {"text by path and name", [](CIDEController &c) { return c.getOptionStr(0x10, "Debug.StackUsage", "Position"); },
         optionLine("0x80000011", "Debug.StackUsage", "Position", "in=NULL, int=0, float=0, outSize=4096"),
         "ideCtrl.getOptionStr(16, \"Debug.StackUsage\", \"Position\");\n", "End", ""},
        {"integer by URL", [](CIDEController &c) { return std::to_string(c.getOptionInt(PATTERN)); },
         optionLine("0x800000F2", "", PATTERN, "in=NULL, int=0, float=0, outSize=4096"),
         "ideCtrl.getOptionInt(\"/IDE/Debug.StackUsage.Pattern\");\n", "204", ""},
        {"integer by path and name",
         [](CIDEController &c) { return std::to_string(c.getOptionInt(0x10, "Debug.StackUsage", "Pattern")); },
         optionLine("0x80000012", "Debug.StackUsage", "Pattern", "in=NULL, int=0, float=0, outSize=512"),
         "ideCtrl.getOptionInt(16, \"Debug.StackUsage\", \"Pattern\");\n", "204", ""},
        {"float by URL", [](CIDEController &c) { return CUtil::d2a(c.getOptionFloat(PRECISION)); },
         optionLine("0x800000F3", "", PRECISION, "in=NULL, int=0, float=0, outSize=4096"),
         "ideCtrl.getOptionFloat(\"/IDE/Debug.Symbols.Format.VagueFloatPrecision\");\n", "1e-05", ""},
        {"float by path and name",
         [](CIDEController &c) {
             // The scope 0x10 is written in hexadecimal here but recorded as decimal 16. This form
             // offers a 512 byte output buffer, the URL form of the same read 4096.
             return CUtil::d2a(c.getOptionFloat(0x10, "Debug.Symbols.Format", "VagueFloatPrecision"));
         },
         optionLine("0x80000013", "Debug.Symbols.Format", "VagueFloatPrecision", "in=NULL, int=0, float=0, outSize=512"),
         "ideCtrl.getOptionFloat(16, \"Debug.Symbols.Format\", \"VagueFloatPrecision\");\n", "1e-05", ""},
        {"write text", [](CIDEController &c) { c.setOption(START, std::string("0x100")); return std::string(); },
         optionLine("0xF1", "", START, "in=\"0x100\", int=0, float=0, outSize=512"),
         "ideCtrl.setOption(\"/IDE/Debug.StackUsage.Start\", \"0x100\");\n", "", "0x100"},
        {"write a character literal", [](CIDEController &c) { c.setOption(START, "main"); return std::string(); },
         optionLine("0xF1", "", START, "in=\"main\", int=0, float=0, outSize=512"),
         "ideCtrl.setOption(\"/IDE/Debug.StackUsage.Start\", \"main\");\n", "", "main"},
        {"write a bool as text", [](CIDEController &c) { c.setOption(USE, true); return std::string(); },
         optionLine("0xF1", "", USE, "in=\"1\", int=0, float=0, outSize=512"),
         "ideCtrl.setOption(\"/IDE/Debug.StackUsage.Use\", \"1\");\n", "", "1"},
        {"write a signed number as text",
         [](CIDEController &c) { c.setOption(PATTERN, static_cast<int64_t>(-5)); return std::string(); },
         optionLine("0xF1", "", PATTERN, "in=\"-5\", int=0, float=0, outSize=512"),
         "ideCtrl.setOption(\"/IDE/Debug.StackUsage.Pattern\", \"-5\");\n", "", "-5"},
        {"write a signed number as text by its script name",
         [](CIDEController &c) { c.setOption_i64(PATTERN, -7); return std::string(); },
         optionLine("0xF1", "", PATTERN, "in=\"-7\", int=0, float=0, outSize=512"),
         "ideCtrl.setOption(\"/IDE/Debug.StackUsage.Pattern\", \"-7\");\n", "", "-7"},
        {"write an integer", [](CIDEController &c) { c.setOption_u32(PATTERN, 7); return std::string(); },
         optionLine("0xF2", "", PATTERN, "in=NULL, int=7, float=0, outSize=512"),
         "ideCtrl.setOption(\"/IDE/Debug.StackUsage.Pattern\", 7);\n", "", "7"},
        {"write a float", [](CIDEController &c) { c.setOption_f64(PRECISION, 2.5); return std::string(); },
         optionLine("0xF3", "", PRECISION, "in=NULL, int=0, float=2.5, outSize=512"),
         "ideCtrl.setOption(\"/IDE/Debug.Symbols.Format.VagueFloatPrecision\", 2.5);\n", "", "2.5"},
        {"write text by path and name",
         [](CIDEController &c) { c.setOption(0x10, "Debug.StackUsage", "Start", std::string("0x20")); return std::string(); },
         optionLine("0x11", "Debug.StackUsage", "Start", "in=\"0x20\", int=0, float=0, outSize=512"),
         "ideCtrl.setOption(16, \"Debug.StackUsage\", \"Start\", \"0x20\");\n", "", "0x20"},
        {"write an integer by path and name",
         [](CIDEController &c) { c.setOption(0x10, "Debug.StackUsage", "Pattern", DWORD(9)); return std::string(); },
         optionLine("0x12", "Debug.StackUsage", "Pattern", "in=NULL, int=9, float=0, outSize=512"),
         "ideCtrl.setOption(16, \"Debug.StackUsage\", \"Pattern\", 9);\n", "", "9"},
        {"write a float by path and name",
         [](CIDEController &c) {
             // The literal 0.5 is a double and so selects the float form, while the integer row
             // above needs its DWORD cast to select the other one.
             c.setOption(0x10, "Debug.Symbols.Format", "VagueFloatPrecision", 0.5);
             return std::string();
         },
         optionLine("0x13", "Debug.Symbols.Format", "VagueFloatPrecision", "in=NULL, int=0, float=0.5, outSize=512"),
         "ideCtrl.setOption(16, \"Debug.Symbols.Format\", \"VagueFloatPrecision\", 0.5);\n", "", "0.5"},
        {"write an options map",
         [](CIDEController &c) { c.setOptionsMap("/IDE/Debug.StackUsage", "Start:0x30"); return std::string(); },
         optionLine("0xFE", "", "/IDE/Debug.StackUsage", "in=\"Start:0x30\", int=0, float=0, outSize=512"),
         "ideCtrl.setOptionsMap(\"/IDE/Debug.StackUsage\", \"Start:0x30\");\n", "", "0x30"},
        {"read an options map", [](CIDEController &c) { return c.getOptionsMap("/IDE/Debug.StackUsage", "", 100); },
         optionLine("0x800000FE", "", "/IDE/Debug.StackUsage", "in=\"\", int=0, float=0, outSize=100"), "",
         "Use:0\nPattern:204\nPosition:End\nStart:\nEnd:", ""},
    };
    for (const FormCase &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // Each row starts from a fresh instance, because writes change the options: the rows that
        // read Pattern expect its initial 204, whatever another row has written.
        m_sim.reset();
        m_ide = m_sim.createInstance(WORKSPACE);
        m_connection->disconnect();
        m_connection->connect(m_ide.processId);
        // Resetting and reconnecting may leave traces of their own; both are emptied so that the
        // comparisons below see one call only.
        recorded();
        sent();
        EXPECT_EQ(c.m_strResult, c.m_call(*m_ctrl));
        EXPECT_EQ(c.m_strSent, sent());
        EXPECT_EQ(c.m_strRecorded, recorded());
        if (!c.m_strReadBack.empty()) {
            // The option to read back is worked out from the row's texts, and the order of the
            // tests matters. "2.5" and "0.5" are caught by "Format" in the recorded line, "1"
            // means USE, digits and minus signs such as "-5" mean PATTERN, and the rest, such as
            // "0x100" with its x, means START. A new row has to fit this scheme or it will be
            // checked against the wrong option.
            const std::string url = c.m_strRecorded.find("Format") != std::string::npos ? PRECISION
                                    : c.m_strReadBack == "1"                             ? USE
                                    : c.m_strReadBack.find_first_not_of("-0123456789") == std::string::npos
                                        ? PATTERN
                                        : START;
            EXPECT_EQ(c.m_strReadBack, m_ctrl->getOptionStr(url));
        }
    }
}

TEST_F(IDEControllerTest, AnIntegerOptionReadsWithoutSignExtension)
{
    // All 32 bits are set. Read as a signed 32-bit number this would be -1, so the result has to
    // be widened without a sign.
    m_ctrl->setOption_u32(PATTERN, 0xFFFFFFFF);
    EXPECT_EQ(4294967295, m_ctrl->getOptionInt(PATTERN));
}

TEST_F(IDEControllerTest, AFailedRequestReportsTheWholeRecordAndLeavesTheRecorderAsItWas)
{
    // Both states of the recorder are tried, since a failing call must put back the state it found
    // and not simply switch recording on.
    for (bool wasOn : {true, false}) {
        SCOPED_TRACE(wasOn);
        if (wasOn) {
            m_connection->getLogger()->loggingOn();
        } else {
            m_connection->getLogger()->loggingOff();
        }
        catchFrom([&] { m_ctrl->getOptionStr(MISSING); },
                  [](const IException &e) {
                      EXPECT_EQ(typeid(IOException), typeid(e));
                      // The whole text is compared, so a new, missing or renamed field fails the
                      // test. The flags are printed in hexadecimal without a prefix and without
                      // the 0xF0 of a URL request: 80000001, where the request itself carries
                      // 0x800000F1.
                      EXPECT_EQ("  __data__:\n"
                                "    __function__: velm::CIDEController::option\n"
                                "    __flags__: 80000001\n"
                                "    __m_pszStringOut__: \n"
                                "    __optOptSeparator__: 0\n"
                                "    __optPathSeparator__: 0\n"
                                "    __optValFloat__: 0\n"
                                "    __optValInt__: 0\n"
                                "    __optValSeparator__: 0\n"
                                "    __optValStr__: NULL\n"
                                "    __option__: /IDE/Debug.NoSuchOption\n",
                                e.getData());
                  });
        // This runs after the exception has passed through the controller, so the state must be
        // restored on the error path too.
        EXPECT_EQ(wasOn, m_connection->getLogger()->isLoggingOn());
    }
    // The last turn of the loop left recording off; it has to be on for the lines checked below.
    m_connection->getLogger()->loggingOn();
    recorded();
    // A write by path and name reports 11, which is 0x10 + 0x1 in hexadecimal, and adds the path
    // as __scope__, a field the URL form above does not have.
    catchFrom([&] { m_ctrl->setOption(0x10, "Debug", "NoSuch", std::string("v")); },
              [](const IException &e) {
                  EXPECT_NE(std::string::npos, e.getData().find("    __flags__: 11\n")) << e.getData();
                  EXPECT_NE(std::string::npos, e.getData().find("    __optValStr__: v\n")) << e.getData();
                  EXPECT_NE(std::string::npos, e.getData().find("    __option__: NoSuch\n    __scope__: Debug\n"))
                      << e.getData();
              });
    m_ctrl->getOptionStr(USE);
    // The refused request replays as no call; the next one records as before.
    EXPECT_EQ("# Refused when recorded: DUVALINK_E_ERROR: Error occurred while performing the requested operation. / "
              "Unknown option: /IDE/Debug.NoSuch / \n"
              "# ideCtrl.setOption(16, \"Debug\", \"NoSuch\", \"v\");\nideCtrl.getOptionStr(\"" + USE + "\");\n",
              testsupport::withRefusalDescriptions(recorded()));
}

TEST_F(IDEControllerTest, FloatsThatNoWholeNumberHoldsAreReportedAsFloats)
{
    // A value that fits a 64-bit integer is reported by its whole part, cut toward zero: 2.75 as 2
    // and -2.75 as -2. The other rows cannot be converted, and C++ leaves such a conversion
    // undefined, so they must be printed as floats. 9223372036854775808.0 is 2 to the power 63,
    // one more than the largest signed 64-bit integer.
    struct Case {
        double m_dValue;
        const char *m_pszReported;
    } cases[] = {
        {2.75, "2"},
        {-2.75, "-2"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {1e300, "1e+300"},
        {9223372036854775808.0, "9.22337e+18"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszReported);
        // Writing to the unknown option makes the request fail, which is how the reported value
        // becomes visible.
        catchFrom([&] { m_ctrl->setOption(MISSING, c.m_dValue); },
                  [&](const IException &e) {
                      EXPECT_NE(std::string::npos,
                                e.getData().find(std::string("    __optValFloat__: ") + c.m_pszReported + "\n"))
                          << e.getData();
                  });
    }
}

TEST_F(IDEControllerTest, ABoolOptionTakesOnlyZeroAndOneAsNumbers)
{
    // A null m_pszReadBack marks a value that must be refused. -0.0 is accepted because it
    // compares equal to 0.0; 0.5 must not be cut to 0, and NaN equals neither allowed number.
    struct Case {
        const char *m_pszName;
        std::function<void(CIDEController &)> m_write;
        const char *m_pszReadBack;
    } cases[] = {
        {"float 1", [](CIDEController &c) { c.setOption_f64(USE, 1.0); }, "1"},
        {"float 0", [](CIDEController &c) { c.setOption_f64(USE, 0.0); }, "0"},
        {"float -0", [](CIDEController &c) { c.setOption_f64(USE, -0.0); }, "0"},
        {"integer 1", [](CIDEController &c) { c.setOption_u32(USE, 1); }, "1"},
        {"float 2.75", [](CIDEController &c) { c.setOption_f64(USE, 2.75); }, nullptr},
        {"float 0.5", [](CIDEController &c) { c.setOption_f64(USE, 0.5); }, nullptr},
        {"float -1", [](CIDEController &c) { c.setOption_f64(USE, -1.0); }, nullptr},
        {"float NaN", [](CIDEController &c) { c.setOption_f64(USE, std::numeric_limits<double>::quiet_NaN()); }, nullptr},
        {"integer 7", [](CIDEController &c) { c.setOption_u32(USE, 7); }, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // Gives the refused rows a known value: the check at the end of the loop expects this "1"
        // to have survived the failed write.
        m_ctrl->setOption(USE, std::string("1"));
        if (c.m_pszReadBack != nullptr) {
            // The option is first set to the opposite of what the row will write, so a write that
            // silently does nothing is noticed.
            m_ctrl->setOption(USE, std::string(std::string(c.m_pszReadBack) == "1" ? "0" : "1"));
            c.m_write(*m_ctrl);
            EXPECT_EQ(c.m_pszReadBack, m_ctrl->getOptionStr(USE));
            continue;
        }
        catchFrom([&] { c.m_write(*m_ctrl); },
                  [](const IException &e) {
                      EXPECT_EQ(typeid(IOException), typeid(e));
                      EXPECT_NE(std::string::npos, std::string(e.what()).find("Not a bool value")) << e.what();
                  });
        EXPECT_EQ("1", m_ctrl->getOptionStr(USE));
    }
}

TEST_F(IDEControllerTest, ALongTextIsReadUpToTheBuffersEnd)
{
    // Text of exactly 4096 characters fills the read buffer to its last byte and still counts as
    // complete.
    const std::string fills(4096, 'f');
    m_ctrl->setOption(START, fills);
    EXPECT_EQ(fills, m_ctrl->getOptionStr(START));
    // One character more no longer fits. The read ends in a WarningException instead of returning
    // shortened text, and the first 4096 characters remain available in the exception data.
    m_ctrl->setOption(START, fills + "g");
    catchFrom([&] { m_ctrl->getOptionStr(START); },
              [&](const IException &e) {
                  EXPECT_EQ(typeid(WarningException), typeid(e));
                  EXPECT_NE(std::string::npos, e.getData().find("__m_pszStringOut__: " + fills + "\n"));
              });
}

TEST_F(IDEControllerTest, OptionExistsAnswersWithoutThrowingOrRecordingMore)
{
    EXPECT_TRUE(m_ctrl->optionExists(USE));
    EXPECT_FALSE(m_ctrl->optionExists(MISSING));
    // No download file has been added in this test, so the list has no entry 0 and the path below
    // it does not exist either.
    EXPECT_FALSE(m_ctrl->optionExists("/IDE/Debug.DownloadFiles.File[0].Path"));
    // One line per question is expected: the read that optionExists makes inside must not show up
    // as a getOptionStr line.
    EXPECT_EQ("ideCtrl.optionExists(\"" + USE + "\");\nideCtrl.optionExists(\"" + MISSING +
                  "\");\nideCtrl.optionExists(\"/IDE/Debug.DownloadFiles.File[0].Path\");\n",
              recorded());
    // Position 0 means that the first request is the same text read by URL that getOptionStr
    // sends.
    EXPECT_EQ(0u, sent().find(optionLine("0x800000F1", "", USE, "in=NULL, int=0, float=0, outSize=4096")));
}

TEST_F(IDEControllerTest, AnOptionWhoseTextDoesNotFitTheBufferExists)
{
    // The lengths lie just below, at and beyond the 4096 byte buffer. From 4097 on the read warns
    // that the text was cut, which still proves that the option exists.
    for (size_t length : {4095u, 4096u, 4097u, 70000u}) {
        SCOPED_TRACE(length);
        m_ctrl->setOption(START, std::string(length, 'f'));
        EXPECT_TRUE(m_ctrl->optionExists(START));
    }
    // A planned warning of another kind is still no answer that it exists.
    m_sim.failNext("DuvalinkIDE3::Option", DUVALINK_S_MSG_WARN);
    EXPECT_FALSE(m_ctrl->optionExists(START));
}

TEST_F(IDEControllerTest, CommitsSendTheirWordsAndRecordTheNestedRequest)
{
    m_ctrl->setOption(START, std::string("0x10"));
    recorded();
    sent();
    m_ctrl->commitOptions("/IDE/Debug.StackUsage");
    // The script shows the commit twice: as its own line and as the option call made inside.
    // 1073741824 is 0x40000000 in decimal, again without the 0xF0 that the sent word carries.
    EXPECT_EQ("ideCtrl.commitOptions();\noptVal = velmora.connect.COptionValue()\n"
              "ideCtrl.option(1073741824, \"/IDE/Debug.StackUsage\", optVal);\n",
              recorded());
    EXPECT_EQ(optionLine("0x400000F0", "", "/IDE/Debug.StackUsage", "in=NULL, int=0, float=0, outSize=512"), sent());
    // This write is not committed. Reverting must bring back 0x10, which shows that the commit
    // above stored that value.
    m_ctrl->setOption(START, std::string("0x20"));
    ASSERT_TRUE(m_sim.revertOptions(m_ide.processId, "/IDE/Debug.StackUsage"));
    EXPECT_EQ("0x10", m_ctrl->getOptionStr(START));

    sent();
    // The cast selects the overload that takes flags instead of a URL. They are joined to the
    // commit bit, 0x40000000 + 0x10, and both path and name are passed as NULL.
    m_ctrl->commitOptions(DWORD(0x10));
    EXPECT_EQ("DuvalinkIDE3::Option(0x40000010, NULL, NULL, {in=NULL, int=0, float=0, outSize=1024})\n", sent());
    m_sim.failNext("DuvalinkIDE3::Option", DUVALINK_E_ERROR);
    catchFrom([&] { m_ctrl->commitOptions(DWORD(0x20)); },
              [](const IException &e) {
                  // The flags given as 0x20 are reported in decimal here, as 32, unlike the
                  // __flags__ field of the option requests.
                  EXPECT_EQ("  __data__:\n    __function__: velm::CIDEController::commitOptions\n"
                            "    __destFlags__: 32\n    __outStr__: \n",
                            e.getData());
              });
}

TEST_F(IDEControllerTest, OptionsMapsUseTheRecordsSeparators)
{
    // Entries are separated by a line break, and a name from its value by a colon. The separators
    // in the record stay 0 and these are used.
    m_ctrl->setOptionsMap("/IDE/Debug.StackUsage", "Use:1\nStart:0x40");
    // The second argument limits the answer to the named options, so Pattern, Position and End are
    // left out.
    EXPECT_EQ("Use:1\nStart:0x40", m_ctrl->getOptionsMap("/IDE/Debug.StackUsage", "Use\nStart", 4096));
    catchFrom([&] { m_ctrl->setOptionsMap("/IDE/Debug.StackUsage", "Use:1\nNoSuch:2"); },
              [](const IException &e) {
                  // Only the start of the data is compared; the fields after __dest__ are left
                  // open. A value of several lines is printed below its key, one indented line per
                  // entry.
                  EXPECT_EQ(0u, e.getData().find("  __data__:\n    __function__: velm::CIDEController::setOptionsMap\n"
                                                 "    __assignmentsMap__: \n      Use:1\n      NoSuch:2\n    __dest__: /IDE/Debug.StackUsage\n"))
                      << e.getData();
              });
    EXPECT_EQ("1", m_ctrl->getOptionStr(USE));
    recorded();
    // The full answer would be "Use:1", five characters. A buffer of 4 holds just "Use:", and that
    // part is kept in the exception data.
    catchFrom([&] { m_ctrl->getOptionsMap("/IDE/Debug.StackUsage", "Use", 4); },
              [](const IException &e) {
                  EXPECT_EQ("  __data__:\n    __function__: velm::CIDEController::getOptionsMap\n"
                            "    __dest__: /IDE/Debug.StackUsage\n    __m_pszStringOut__: Use:\n"
                            "    __optOptSeparator__: 0\n    __optPathSeparator__: 0\n    __optValFloat__: 0\n"
                            "    __optValInt__: 0\n    __optValSeparator__: 0\n    __optValStr__: Use\n"
                            "    __options__: Use\n",
                            e.getData());
              });
    // The record was emptied before the call, so this shows that getOptionsMap leaves no script
    // line even when it fails.
    EXPECT_EQ("", recorded());
}

TEST_F(IDEControllerTest, BufferSizesBelowOneAreRefusedBeforeAnyCall)
{
    // Both zero and negative sizes are tried. The size field of the record is unsigned, where -1
    // would turn into 4294967295, so the check has to come before the conversion.
    const std::function<void()> calls[] = {
        [&] { m_ctrl->getOptionsMap("/IDE", "", 0); },
        [&] { m_ctrl->getOptionsMap("/IDE", "", -1); },
        [&] { m_ctrl->serviceCall("/IDE/Echo", "a: 1", 0); },
        [&] {
            // This form of serviceCall returns its answer through a map passed by reference, so a
            // variable is needed even though the call is refused.
            StrStrMap result;
            m_ctrl->serviceCall("/IDE/Echo", StrStrMap{{"a", "1"}}, result, -4096);
        },
    };
    for (const auto &call : calls) {
        catchFrom(call, [](const IException &e) {
            EXPECT_EQ(typeid(IllegalArgumentException), typeid(e));
            EXPECT_EQ("Buffer size must be at least 1!", e.getDescription());
        });
    }
    // Both traces are empty, so the size is checked before the request is sent and also before the
    // call is recorded.
    EXPECT_EQ("", sent(""));
    EXPECT_EQ("", recorded());
}

TEST(COptionValueTest, AHolderStartsEmptyWithItsOwnBuffer)
{
    COptionValue empty;
    const SOptionValue &record = empty.getOptionValue();
    // The record states its own size in its first check here, and the holder has to fill that in
    // itself.
    EXPECT_EQ(sizeof(SOptionValue), record.m_dwSize);
    EXPECT_EQ(nullptr, record.m_pszStringIn);
    EXPECT_EQ(0u, record.m_dwInteger);
    EXPECT_EQ(0.0, record.m_dFloat);
    // These 512 bytes are the outSize seen in the option requests that do not ask for another
    // buffer.
    EXPECT_EQ(512u, record.m_dwStringOutSize);
    EXPECT_EQ(empty.getOutputBuffer(), record.m_pszStringOut);
    EXPECT_EQ('\0', record.m_pszStringOut[0]);

    COptionValue text(std::string("abc"));
    text.setSeparators('/', '=', ';');
    COptionValue copy(text);
    EXPECT_STREQ("abc", copy.getOptionValue().m_pszStringIn);
    // The copy needs its own input text. With a shared pointer, the copy would be left pointing at
    // freed memory once the first holder is gone.
    EXPECT_NE(text.getOptionValue().m_pszStringIn, copy.getOptionValue().m_pszStringIn);
    // The output pointer must be aimed at the copy's own buffer; copying the record field by field
    // would leave it on the buffer of the source.
    EXPECT_EQ(copy.getOutputBuffer(), copy.getOptionValue().m_pszStringOut);
    EXPECT_EQ(';', copy.getOptionValue().m_cOptionSeparator);
    // A buffer of no bytes could not even hold the terminating zero.
    catchFrom([&] { copy.allocOutputBuffer(0); },
              [](const IException &e) { EXPECT_EQ(typeid(IllegalArgumentException), typeid(e)); });
}

// Pages this process holds in memory.
long residentPages()
{
    long size = 0;
    long resident = 0;
    // On Linux this file gives the memory use of the process in pages: the total size first, then
    // the part held in memory.
    FILE *statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return -1;
    }
    const int read = std::fscanf(statm, "%ld %ld", &size, &resident);
    std::fclose(statm);
    // Both numbers must have been read. The result -1 stands for failure, and the caller stops on
    // it by requiring a count above zero.
    return read == 2 ? resident : -1;
}

TEST(COptionValueTest, ALargeBufferCostsOnlyThePagesWritten)
{
    // A script may ask for a buffer of any size the record can state; the
    // memory is the IDE's to fill, so asking must not fill it.
    const DWORD size = 0x20000000u;
    const long pageSize = 4096;
    COptionValue value;
    // The count is taken after the holder has been built with its small buffer, so the difference
    // shows the large allocation alone.
    const long before = residentPages();
    ASSERT_GT(before, 0);
    value.allocOutputBuffer(size);
    const long grown = residentPages() - before;
    // The buffer is 512 MiB, or 131072 pages of 4096 bytes, and growth must stay under 64 MiB, or
    // 16384 pages. The margin allows for other memory the process touches meanwhile, yet filling
    // the buffer would exceed it by far.
    EXPECT_LT(grown * pageSize, 64L << 20) << grown << " pages became resident";
    const SOptionValue &record = value.getOptionValue();
    EXPECT_EQ(size, record.m_dwStringOutSize);
    EXPECT_EQ(value.getOutputBuffer(), record.m_pszStringOut);
    EXPECT_EQ('\0', record.m_pszStringOut[0]);
    // The last byte is read after the measurement, since touching the buffer could itself bring in
    // a page. It shows that the memory reads as zero to its end without having been filled.
    EXPECT_EQ('\0', record.m_pszStringOut[size - 1]);
}

TEST(COptionValueTest, AReallocatedBufferKeepsWhatItHeldAndZeroesTheRest)
{
    // The rows cover growing, shrinking, keeping the size, and growing from a single byte.
    const struct {
        DWORD from;
        DWORD to;
    } rows[] = {{512, 4096}, {4096, 8}, {8, 8}, {1, 3}};
    for (const auto &row : rows) {
        COptionValue value;
        value.allocOutputBuffer(row.from);
        // Every byte is overwritten, including the first and the last, so no zero from the first
        // allocation can be mistaken for one written by the second.
        std::memset(value.getOutputBuffer(), 'x', row.from);
        value.allocOutputBuffer(row.to);
        const SOptionValue &record = value.getOptionValue();
        ASSERT_EQ(row.to, record.m_dwStringOutSize);
        EXPECT_EQ(value.getOutputBuffer(), record.m_pszStringOut);
        std::string expected(row.to, '\0');
        // The first byte is expected to be zero, so the buffer reads as empty text, while the
        // bytes after it are kept up to the smaller size. For 512 to 4096 that is one zero, 511
        // times x and 3584 zeros; for 1 to 3 nothing is kept and all three bytes are zero.
        expected.replace(1, std::min(row.from, row.to) - 1, std::min(row.from, row.to) - 1, 'x');
        // The length is passed explicitly. Without it the string would end at the leading zero and
        // the kept bytes would not be compared.
        EXPECT_EQ(expected, std::string(record.m_pszStringOut, row.to)) << row.from << " -> " << row.to;

        COptionValue copy(value);
        EXPECT_NE(value.getOutputBuffer(), copy.getOutputBuffer());
        EXPECT_EQ(expected, std::string(copy.getOutputBuffer(), copy.getOptionValue().m_dwStringOutSize));
        // Assignment is checked apart from copying because the target already owns a 512 byte
        // buffer, which has to give way to one of the new size.
        COptionValue assigned;
        assigned = value;
        EXPECT_EQ(assigned.getOutputBuffer(), assigned.getOptionValue().m_pszStringOut);
        EXPECT_EQ(expected, std::string(assigned.getOutputBuffer(), assigned.getOptionValue().m_dwStringOutSize));
    }
}

}  // namespace
}  // namespace cidecontroller_options_test
}  // namespace test
}  // namespace velm

namespace velm {
namespace test {
namespace cidecontroller_options_test {
namespace {

TEST_F(IDEControllerTest, TheDataDescriptorDescribesTheOptionsTypesAndValues)
{
    // The two changes made here reappear in the tree: Use carries the data "1", and the list of
    // files has a dimension of 1.
    m_ctrl->setOption("/IDE/Debug.StackUsage.Use", true);
    m_ctrl->addDynamicOption("/IDE/Debug.DownloadFiles.File");
    recorded();
    sent();
    DataDescriptor::IDescriptor *descriptor = m_ctrl->getOptionDataDescriptor("/IDE/Debug");
    ASSERT_NE(nullptr, descriptor);
    EXPECT_EQ("DuvalinkIDE3::Option(0x200000F0, \"\", \"/IDE/Debug\", {in=NULL, int=0, float=0, outSize=512})\n",
              sent());
    EXPECT_EQ("ideCtrl.getOptionDataDescriptor(\"/IDE/Debug\");\n", recorded());
    DataDescriptor::IItemDescriptors *top = descriptor->VariableDescriptors();
    // The tree starts with the option asked for, as a single item, and not with its children.
    ASSERT_EQ(1u, top->size());
    EXPECT_STREQ("Debug", top->at(0)->Name());
    DataDescriptor::IItemDescriptors *groups = top->at(0)->DataDescriptor()->Struct();
    ASSERT_NE(nullptr, groups);
    ASSERT_EQ(4u, groups->size());
    // Groups and items are picked by position, so the checks depend on the order in which the
    // simulated IDE lists them.
    DataDescriptor::IItemDescriptor *stackUsage = groups->at(0);
    EXPECT_STREQ("StackUsage", stackUsage->Name());
    EXPECT_EQ(DWORD(DataDescriptor::IDataDescriptor::tGroup), stackUsage->DataDescriptor()->Type());
    DataDescriptor::IItemDescriptor *use = stackUsage->DataDescriptor()->Struct()->at(0);
    EXPECT_STREQ("Use", use->Name());
    EXPECT_STREQ("Measure the stack usage", use->Info());
    EXPECT_STREQ("1", use->Data());
    EXPECT_EQ(DWORD(DataDescriptor::IDataDescriptor::tBool), use->DataDescriptor()->Type());
    // A plain value has no Struct and a group has no Enum; both are null, so code that walks the
    // tree has to test them before going down.
    EXPECT_EQ(nullptr, use->DataDescriptor()->Struct());
    DataDescriptor::IEnumMaps *values = use->DataDescriptor()->Enum();
    ASSERT_NE(nullptr, values);
    ASSERT_EQ(2u, values->size());
    EXPECT_EQ(0, values->at(0)->Value());
    EXPECT_STREQ("FALSE", values->at(0)->Name());
    EXPECT_EQ(1, values->at(1)->Value());
    EXPECT_STREQ("TRUE", values->at(1)->Name());
    EXPECT_STREQ("On", values->at(1)->Info());
    // An index past the end gives null instead of an exception. The two entries of a bool are 0
    // and 1, so 2 is the first one outside.
    EXPECT_EQ(nullptr, values->at(2));
    EXPECT_EQ(nullptr, stackUsage->DataDescriptor()->Enum());

    DataDescriptor::IItemDescriptor *files = groups->at(2)->DataDescriptor()->Struct()->at(1);
    EXPECT_STREQ("File", files->Name());
    EXPECT_EQ(1u, files->Dimension());
    // For a list, the item describes the list itself, and Container describes the shape of one
    // entry, here a structure that starts with Path.
    DataDescriptor::IDataDescriptor *item = files->DataDescriptor()->Container();
    ASSERT_NE(nullptr, item);
    EXPECT_STREQ("Path", item->Struct()->at(0)->Name());
    EXPECT_EQ(DWORD(DataDescriptor::IDataDescriptor::tString), item->Struct()->at(0)->DataDescriptor()->Type());
    EXPECT_EQ(nullptr, item->Struct()->at(9));
    // The tree is handed back through the controller once the last check on it is done; the item
    // pointers taken from it are not used after this.
    m_ctrl->release(descriptor);

    catchFrom([&] { m_ctrl->getOptionDataDescriptor("/IDE/No.Such"); },
              [](const IException &e) { EXPECT_EQ(typeid(IOException), typeid(e)); });
}

TEST_F(IDEControllerTest, TheMenuStructureListsTheMainMenu)
{
    IMenuStructure *menu = m_ctrl->getMenuStructure("/IDE");
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ("DuvalinkIDE3::Option(0x4000F0, \"\", \"/IDE\", {in=NULL, int=0, float=0, outSize=512})\n", sent());
    // The root is itself an item of type menu; its children, the menus of the bar, come from
    // Root().
    EXPECT_EQ(DWORD(IMenuItem::tMenu), menu->RootItem()->Type());
    IMenuItems *menus = menu->Root();
    ASSERT_EQ(2u, menus->size());
    EXPECT_STREQ("File", menus->at(0)->Name());
    IMenuItem *save = menus->at(0)->MenuItems()->at(2);
    EXPECT_STREQ("Save Workspace", save->Name());
    EXPECT_EQ(103u, save->Command());
    EXPECT_EQ(DWORD(IMenuItem::stateEnabled), save->State());
    // Separators take a position of their own in the list, so they count when an item is picked by
    // index.
    EXPECT_EQ(DWORD(IMenuItem::tSeparator), menus->at(0)->MenuItems()->at(3)->Type());
    // An item that opens no submenu has a null list, not an empty one.
    EXPECT_EQ(nullptr, save->MenuItems());
    m_ctrl->release(menu);
    // Releasing null is allowed. The cast is needed because release also accepts a descriptor, and
    // a bare nullptr would fit both overloads.
    m_ctrl->release(static_cast<IMenuStructure *>(nullptr));
    catchFrom([&] { m_ctrl->getMenuStructure("/KADRO"); },
              [](const IException &e) { EXPECT_EQ(typeid(IOException), typeid(e)); });
}

}  // namespace
}  // namespace cidecontroller_options_test
}  // namespace test
}  // namespace velm

namespace velm {
namespace test {
namespace cidecontroller_options_test {
namespace {

TEST_F(IDEControllerTest, AControllerRecordsItsCreationAndItsEnd)
{
    // The second controller shares the fixture's connection, so its lines end up in the same
    // record that recorded() reads.
    auto second = std::make_shared<CIDEController>(m_connection);
    // Dropping the only reference destroys the controller at once, before the record is read. Its
    // end appears as a script comment, so replaying the script does nothing for it.
    second.reset();
    EXPECT_EQ("ideCtrl = vcFactory.getIdeCtrl()\n# Dtor: ~CIDEController\n", recorded());
}

}  // namespace
}  // namespace cidecontroller_options_test
}  // namespace test
}  // namespace velm
