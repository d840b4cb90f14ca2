/*
 * Checks the wrapper for the IDE's script service from the memory layout of its records up to its
 * error reports. The fixture loads and records a target program, builds a CTULVScript on the
 * connection and empties the simulator's journal. A test then sends requests through service(),
 * mostly by way of call(), and compares the returned number, the text kept by getLastOutputText()
 * and the journal. Warnings end up in that text, while failures and overlong strings arrive as
 * exceptions.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "controllers/ctulvscript.h"
#include "idefixture.h"
#include "targetfixture.h"

namespace velm {
namespace {

using test::catchFrom;
using test::dataItem;
using test::TargetFixture;
using TULVService::STULV_IN;
using TULVService::STULV_OUT;

// The complete journal line of one request. 1060 and 4100 are the sizes of STULV_IN and STULV_OUT,
// so a change of either record shows up here as well as in the layout test.
const char SERVICE_CALL[] =
    "DuvalinkIDE2::Service(0x30000000, {7F9EF709-3257-444B-8B30-F4D7EB6FE0D1}, 1060, ptr, 4100, ptr, NULL)";

class TULVScriptTest : public TargetFixture {
protected:
    // The order counts: the script object is built after record(), so that its construction is
    // recorded, and the journal is emptied last, so that the tests count only their own service
    // calls.
    void SetUp() override
    {
        TargetFixture::SetUp();
        load();
        record();
        m_script = std::make_unique<CTULVScript>(m_connection);
        m_sim.clearJournal();
    }

    // Shortens service() to the parameters that most cases vary: one string and three numbers. The
    // other three strings go out empty and the last three numbers as 0. Exceptions pass through to
    // the caller.
    int call(int function, const std::string &text = "", int val1 = 0, int val2 = 0, int val3 = 0)
    {
        return m_script->service(function, text, "", "", "", val1, val2, val3, 0, 0, 0);
    }

    // Writes an address as the service prints it, with at least eight upper-case digits: 0x20
    // becomes 0x00000020. The cast keeps the low 32 bits, so the text needs 11 characters with its
    // terminator and fits the array.
    static std::string hexAddress(ADDRESS_64 address)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(address));
        return text;
    }

    std::unique_ptr<CTULVScript> m_script;
};

// The offsets follow from the fields: one function byte and four strings of 256 bytes end at 1025,
// three reserved bytes align the numbers to 1028, and eight numbers of four bytes end at 1060. The
// answer is a four-byte return value and 4096 bytes of text, 4100 in all.
TEST(TULVRecordsTest, RequestAndAnswerAsByteTables)
{
    EXPECT_EQ(1060u, sizeof(STULV_IN));
    EXPECT_EQ(4100u, sizeof(STULV_OUT));
    const struct {
        const char *m_pszField;
        size_t m_offset;
        size_t m_expected;
    } fields[] = {
        {"m_byFunction", offsetof(STULV_IN, m_byFunction), 0},
        {"m_szString1", offsetof(STULV_IN, m_szString1), 1},
        {"m_szString2", offsetof(STULV_IN, m_szString2), 257},
        {"m_szString3", offsetof(STULV_IN, m_szString3), 513},
        {"m_szString4", offsetof(STULV_IN, m_szString4), 769},
        {"reserved", offsetof(STULV_IN, m_abyReserved), 1025},
        {"m_lInt1", offsetof(STULV_IN, m_lInt1), 1028},
        {"m_lInt2", offsetof(STULV_IN, m_lInt2), 1032},
        {"m_lInt3", offsetof(STULV_IN, m_lInt3), 1036},
        {"m_lInt4", offsetof(STULV_IN, m_lInt4), 1040},
        {"m_lInt5", offsetof(STULV_IN, m_lInt5), 1044},
        {"m_lInt6", offsetof(STULV_IN, m_lInt6), 1048},
        {"m_lInt7", offsetof(STULV_IN, m_lInt7), 1052},
        {"m_lInt8", offsetof(STULV_IN, m_lInt8), 1056},
        {"m_lRetVal", offsetof(STULV_OUT, m_lRetVal), 0},
        {"m_szPrint", offsetof(STULV_OUT, m_szPrint), 4},
    };
    for (const auto &f : fields) {
        SCOPED_TRACE(f.m_pszField);
        EXPECT_EQ(f.m_expected, f.m_offset);
    }
    // These numbers travel in the request's single function byte, so an enumerator inserted in the
    // wrong place would silently ask for another function. The largest one listed, 191, still fits
    // the byte.
    const struct {
        int m_nValue;
        int m_nExpected;
    } functions[] = {
        {STULV_IN::fInit, 0},           {STULV_IN::fDone, 1},
        {STULV_IN::fAPIPrintString, 10}, {STULV_IN::fAPIPrintInteger, 12},
        {STULV_IN::fAPIReset, 32},      {STULV_IN::fAPIRun, 33},
        {STULV_IN::fAPIStop, 34},       {STULV_IN::fAPIReadInt, 49},
        {STULV_IN::fAPIWriteInt, 50},   {STULV_IN::fAPIEvaluate, 53},
        {STULV_IN::fAPITerminalConnect, 78}, {STULV_IN::fAPI_HBRENMOR_WriteID2, 137},
        {STULV_IN::fAPI_HBRENMOR_Last, 191},
    };
    for (const auto &f : functions) {
        EXPECT_EQ(f.m_nExpected, f.m_nValue);
    }
    // Compares just the first part and the last byte of the identifier; the test of the real
    // functions compares it in full through SERVICE_CALL.
    EXPECT_EQ(0x7F9EF709u, TULVService::SERVICE_TULV.Data1);
    EXPECT_EQ(0xD1, TULVService::SERVICE_TULV.Data4[7]);
}

// The cases run in order on one target and build on each other. The word 0x12345678 reads back as
// 305419896, and its first byte in little-endian order is 0x78, or 120. Writing the two bytes
// 0xABCD leaves 0x1234ABCD, whose low half is 43981. The reset then brings back 0. Moving or
// dropping a case changes what later ones expect.
TEST_F(TULVScriptTest, EachRealFunctionOfTheService)
{
    const ADDRESS_64 result = addressOf("result");
    const std::string cell = "[" + hexAddress(result) + "]";
    struct Case {
        const char *m_pszName;
        int m_nFunction;
        std::string m_strText;
        int m_nVal1;
        int m_nVal2;
        int m_nVal3;
        int m_nExpected;
        std::string m_strOutput;
    } const cases[] = {
        {"init", STULV_IN::fInit, "", 0, 0, 0, 0, ""},
        {"print a string", STULV_IN::fAPIPrintString, "hello, IDE", 0, 0, 0, 0, "hello, IDE"},
        {"print an integer", STULV_IN::fAPIPrintInteger, "", -42, 0, 0, 0, "-42"},
        {"write a word", STULV_IN::fAPIWriteInt, "", static_cast<int>(result), 0x12345678, 4, 0, ""},
        {"read it back", STULV_IN::fAPIReadInt, "", static_cast<int>(result), 0, 0, 0x12345678,
         cell + " = 305419896"},
        {"read one byte", STULV_IN::fAPIReadInt, "", static_cast<int>(result), 1, 0, 0x78, cell + " = 120"},
        {"write two bytes", STULV_IN::fAPIWriteInt, "", static_cast<int>(result), 0xABCD, 2, 0, ""},
        {"evaluate", STULV_IN::fAPIEvaluate, "result & 0xFFFF", 0, 0, 0, 0xABCD, "result & 0xFFFF = 43981"},
        {"reset restores the initial data", STULV_IN::fAPIReset, "", 0, 0, 0, 0, ""},
        {"evaluate after reset", STULV_IN::fAPIEvaluate, "result", 0, 0, 0, 0, "result = 0"},
        {"done", STULV_IN::fDone, "", 0, 0, 0, 0, ""},
    };
    // The text is compared after each call, also where none is expected: the two-byte write
    // follows an output of "= 120" and must leave an empty text, so old output may not linger.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        EXPECT_EQ(c.m_nExpected, call(c.m_nFunction, c.m_strText, c.m_nVal1, c.m_nVal2, c.m_nVal3));
        EXPECT_EQ(c.m_strOutput, m_script->getLastOutputText());
    }
    EXPECT_EQ(0u, global("result"));
    // Every call is one unrecorded service call; only the construction is recorded.
    const std::vector<std::string> services = calls("DuvalinkIDE2::Service");
    // One journal entry per case: a second service call hidden inside service() would break the
    // equality.
    EXPECT_EQ(sizeof(cases) / sizeof(cases[0]), services.size());
    // calls() yields the arguments without the function's name, so the name and parentheses are
    // put back before comparing.
    EXPECT_EQ(std::string(SERVICE_CALL), "DuvalinkIDE2::Service(" + services.front() + ")");
    EXPECT_EQ(std::vector<std::string>{"tulvScriptCtrl = vc.CTULVScriptCtrl(cmgr)"}, recorded("tulvScriptCtrl"));
}

TEST_F(TULVScriptTest, RunAndStopDriveTheCpu)
{
    // Replaces the program loaded by SetUp() with one whose main never returns, so that the
    // counter keeps moving until the CPU is stopped.
    load(test::programWithMain(test::ENDLESS_MAIN));
    EXPECT_EQ(0, call(STULV_IN::fAPIRun));
    const DWORD counted = global("counter");
    // Two reads in a row must differ while the CPU runs; after the stop, the same pair of reads
    // must agree.
    EXPECT_LT(counted, global("counter"));
    EXPECT_EQ(0, call(STULV_IN::fAPIStop));
    const DWORD stopped = global("counter");
    EXPECT_LT(0u, stopped);
    EXPECT_EQ(stopped, global("counter"));
    EXPECT_EQ(0, call(STULV_IN::fAPIReset));
    EXPECT_EQ(0u, global("counter"));
}

// 0x300 + 10 is 0x30A, and its low byte 0x0A arrives as function 10. service() takes six numbers
// but the record has eight, so the last two go out as 0. The fourth string has the greatest
// permitted length and must arrive uncut, and the journal shows inner quotes unescaped.
TEST_F(TULVScriptTest, TheRequestCarriesTheLowEightBitsOfTheFunctionAndZeroInSevenAndEight)
{
    const std::string longest(CTULVScript::MAX_STRING_LENGTH, 'x');
    EXPECT_EQ(0, m_script->service(0x300 + STULV_IN::fAPIPrintString, "a \"quoted\" one", "two", "", longest, 1, -2,
                                   3, 4, 5, 2147483647));
    EXPECT_EQ("a \"quoted\" one", m_script->getLastOutputText());
    EXPECT_EQ("TULVService::Request(10, \"a \"quoted\" one\", \"two\", \"\", \"" + longest +
                  "\", 1, -2, 3, 4, 5, 2147483647, 0, 0)\n",
              m_sim.takeJournal("TULVService::Request"));
}

// Each round makes one parameter a single character too long and leaves the others empty, so the
// exception has to name the right one. The reported length of 256 means that 255 characters are
// allowed, which leaves room for the terminator in a 256-byte field.
TEST_F(TULVScriptTest, ALongerStringIsRefusedBeforeTheCall)
{
    const std::string tooLong(CTULVScript::MAX_STRING_LENGTH + 1, 'y');
    const char *names[] = {"param1", "param2", "param3", "param4"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        std::vector<std::string> params(4);
        params[i] = tooLong;
        catchFrom(
            [&] { m_script->service(STULV_IN::fAPIPrintString, params[0], params[1], params[2], params[3], 0, 0, 0, 0, 0, 0); },
            [&](const IException &e) {
                EXPECT_EQ(typeid(IllegalArgumentException), typeid(e));
                EXPECT_EQ(names[i], dataItem(e, "parameter"));
                EXPECT_EQ("256", dataItem(e, "length"));
            });
    }
    // The journal was emptied in SetUp(), so an empty list shows that the length check comes
    // before any request is sent.
    EXPECT_TRUE(calls("DuvalinkIDE2::Service").empty());
}

// A warning counts as a completed call: the result is 0 and the message becomes the output text.
// If the answer has a text too, both are joined by " / "; a message alone stands without the
// separator. The first call leaves "earlier" behind, so a text that is not replaced would be
// noticed.
TEST_F(TULVScriptTest, WarningsBecomeTheOutputTextAndAreNotThrown)
{
    EXPECT_EQ(0, call(STULV_IN::fAPIPrintString, "earlier"));
    struct Case {
        const char *m_pszName;
        HRESULT m_planned;
        std::string m_strMessage;
        int m_nFunction;
        std::string m_strText;
        int m_nAddress;
        std::string m_strExpected;
    } const cases[] = {
        {"a failing expression: message and text joined", S_OK, "", STULV_IN::fAPIEvaluate, "counter / zero", 0,
         "Division by zero. / counter / zero = ?"},
        {"unmapped memory", S_OK, "", STULV_IN::fAPIReadInt, "", 0x7FFFFFF0,
         "The target's memory at 0x7FFFFFF0 can not be read. / [0x7FFFFFF0] = ?"},
        {"a warning without text", DUVALINK_S_MSG_WARN, "the IDE is busy", STULV_IN::fAPIPrintString, "x", 0,
         "the IDE is busy"},
        {"a failure message without text", DUVALINK_S_MSG_FAIL, "", STULV_IN::fAPIPrintString, "x", 0, ""},
        {"nothing to write", S_OK, "", STULV_IN::fAPIWriteInt, "", 0x7FFFFFF0,
         "The target's memory at 0x7FFFFFF0 can not be written."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // S_OK marks the cases in which nothing is planned and the service comes up with the
        // warning by itself.
        if (c.m_planned != S_OK) {
            m_sim.failNext("DuvalinkIDE2::Service", c.m_planned, c.m_strMessage);
        }
        EXPECT_EQ(0, call(c.m_nFunction, c.m_strText, c.m_nAddress, 4, 4));
        EXPECT_EQ(c.m_strExpected, m_script->getLastOutputText());
    }
}

// The call before the loop leaves "7" as the last text. Both failures, a planned one and a
// function the service does not offer, must throw and leave that text alone.
TEST_F(TULVScriptTest, AFailureCarriesItsArgumentsAndKeepsTheLastText)
{
    EXPECT_EQ(0, call(STULV_IN::fAPIPrintInteger, "", 7));
    struct Case {
        const char *m_pszName;
        int m_nFunction;
        bool m_isPlanned;
        std::string m_strError;
    } const cases[] = {
        {"planned", STULV_IN::fAPIPrintString, true, std::string(WrapperBase::TXT_E_FAIL) + " / the IDE gave up"},
        {"not offered", STULV_IN::fAPISleep, false,
         std::string(WrapperBase::TXT_E_NOTIMPL) + " / The script service does not offer function 2."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        if (c.m_isPlanned) {
            m_sim.failNext("DuvalinkIDE2::Service", E_FAIL, "the IDE gave up");
        }
        catchFrom(
            [&] { m_script->service(c.m_nFunction, "p1", "p2", "p3", "p4", 11, -12, 13, 14, 15, 16); },
            [&](const IException &e) {
                EXPECT_EQ(typeid(IOException), typeid(e));
                EXPECT_EQ("Call to 'velm::CTULVScript::service' failed!", e.getDescription());
                EXPECT_STREQ("velm::CTULVScript::service", e.getMethod());
                EXPECT_NE(nullptr, std::strstr(e.getFile(), "ctulvscript"));
                const char *items[][2] = {
                    {"functionId", c.m_nFunction == STULV_IN::fAPISleep ? "2" : "10"},
                    {"param1", "p1"}, {"param2", "p2"}, {"param3", "p3"}, {"param4", "p4"},
                    {"val1", "11"},   {"val2", "-12"},  {"val3", "13"},   {"val4", "14"},
                    {"val5", "<none>"}, {"outText", ""},
                };
                for (const auto &item : items) {
                    EXPECT_EQ(item[1], dataItem(e, item[0])) << item[0];
                }
                EXPECT_EQ(c.m_strError, dataItem(e, "stdError"));
                // Checks the order of the items. find() returns the largest possible value for a
                // missing key, so the comparison also fails if the left key is absent.
                EXPECT_LT(e.getData().find("__stdError__"), e.getData().find("__functionId__"));
                EXPECT_LT(e.getData().find("__val4__"), e.getData().find("__outText__"));
            });
        EXPECT_EQ("7", m_script->getLastOutputText());
    }
}

// The text field has 4096 bytes: "full" and 4092 fill characters use it up and leave no
// terminator. The wrapper must therefore stop at the field's end instead of searching for a zero
// byte behind it.
TEST_F(TULVScriptTest, TheOutputTextIsReadNoFurtherThanItsField)
{
    m_sim.fillNextTextBuffer();
    EXPECT_EQ(0, call(STULV_IN::fAPIPrintString, "full"));
    EXPECT_EQ("full" + std::string(4092, '#'), m_script->getLastOutputText());
}

}  // namespace
}  // namespace velm
