/*
 * Drives an IDE controller against a simulated IDE and compares three results of a call: its
 * return value or exception, the request text that reached the IDE, and the script line recorded
 * for it. Both logs, read through sent() and recorded(), are emptied by reading, so a read covers
 * what happened since the previous one, and some reads exist just to discard earlier entries.
 * Service calls come first, then the map format they carry, then dynamic lists. The order of steps
 * within a test matters, since later expectations build on list items and log reads left by
 * earlier steps.
 */
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "controllers/cidecontroller.h"
#include "idefixture.h"

namespace velm {
namespace test {
namespace {

const std::string ECHO = "/IDE/Echo";
const std::string FILES = "/IDE/Debug.DownloadFiles.File";

TEST_F(IDEControllerTest, ATextServiceCallSendsItsArgumentAndRecordsTheNestedRequest)
{
    // The file really exists, so the refusal that follows comes from the closed document and not
    // from a missing path.
    const std::string coverage = m_folder.write("merge.cov", "data");
    const std::string service = "/Document/test.trd/MergeCoverageResults";
    // No document of that name is open, so the IDE refuses the merge and says why.
    EXPECT_EQ("Result: FALSE", m_ctrl->serviceCall(service, "Path: " + coverage));
    EXPECT_EQ("The document to merge into is not open.", m_ctrl->getLastServerMsg());
    // The request carries 0x40000F0, while the script line below shows 67108864, which is
    // 0x4000000: the same number without the low 0xF0. The output size of 4096 appears in both
    // texts, so a changed default buffer has to be changed in both.
    EXPECT_EQ("DuvalinkIDE3::Option(0x40000F0, \"\", \"" + service + "\", {in=\"Path: " + coverage +
                  "\", int=0, float=0, outSize=4096})\n",
              sent());
    EXPECT_EQ("ideCtrl.serviceCall(\"" + service + "\", \"Path: " + coverage + "\");\n" +
                  "optVal = velmora.connect.COptionValue(\"Path: " + coverage + "\")\n" +
                  "optVal.allocOutputBuffer(4096);\n" + "ideCtrl.option(67108864, \"" + service + "\", optVal);\n",
              recorded());
    // A missing input file is an ordinary FALSE answer of the service. An unknown service name, as
    // in the next step, raises an exception instead.
    EXPECT_EQ("Result: FALSE", m_ctrl->serviceCall(service, "Path: " + m_folder.path() + "/none.cov"));

    catchFrom([&] { m_ctrl->serviceCall("/IDE/NoSuchService", "a: 1"); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(IOException), typeid(e));
                  // The two lines are searched as one string, which fixes their order and
                  // adjacency in the exception data as well as their values.
                  EXPECT_NE(std::string::npos, e.getData().find("    __optValStr__: a: 1\n"
                                                                "    __option__: /IDE/NoSuchService\n"))
                      << e.getData();
              });
}

TEST_F(IDEControllerTest, TheMapFormWritesKeysInOrderAndParsesTheAnswer)
{
    // The stale entry shows that the call replaces the caller's map instead of merging into it.
    StrStrMap result{{"stale", "entry"}};
    // The keys are passed as b, a and go out as a, b. The return value is the raw answer text, and
    // result receives the same text parsed back into pairs.
    const std::string answer = m_ctrl->serviceCall(ECHO, StrStrMap{{"b", "2"}, {"a", "x y"}}, result);
    EXPECT_EQ("a: x y, b: 2", answer);
    EXPECT_EQ((StrStrMap{{"a", "x y"}, {"b", "2"}}), result);
    EXPECT_EQ("DuvalinkIDE3::Option(0x40000F0, \"\", \"/IDE/Echo\", {in=\"a: x y, b: 2\", int=0, float=0, "
              "outSize=4096})\n",
              sent());
    EXPECT_EQ("ideCtrl.serviceCall(\"/IDE/Echo\", \"a: x y, b: 2\");\n"
              "optVal = velmora.connect.COptionValue(\"a: x y, b: 2\")\n"
              "optVal.allocOutputBuffer(4096);\n"
              "ideCtrl.option(67108864, \"/IDE/Echo\", optVal);\n",
              recorded());
    // At this point result still holds a and b, so an empty map afterwards means that an empty
    // answer clears it too.
    m_ctrl->serviceCall(ECHO, StrStrMap(), result);
    EXPECT_TRUE(result.empty());
}

// A value is put in quotes when it holds a comma, colon, quote, backslash, line break or tab, or
// has blanks at its ends. Inside the quotes, backslash escapes stand for the quote, backslash,
// line break and tab. A blank in the middle, as in "x y" above, needs no quotes, and an empty
// value is sent as nothing after the colon.
TEST_F(IDEControllerTest, MapValuesThatHoldSeparatorsQuotesOrBackslashesAreQuoted)
{
    struct Case {
        const char *m_pszValue;
        const char *m_pszSent;
    } cases[] = {
        {"plain", "k: plain"},
        {"c,d", "k: \"c,d\""},
        {"e:f", "k: \"e:f\""},
        {"say \"hi\"", "k: \"say \\\"hi\\\"\""},
        {"back\\slash", "k: \"back\\\\slash\""},
        {"line\nbreak\ttab", "k: \"line\\nbreak\\ttab\""},
        {" padded ", "k: \" padded \""},
        {"", "k: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszSent);
        const StrStrMap params{{"k", c.m_pszValue}};
        StrStrMap result;
        m_ctrl->serviceCall(ECHO, params, result);
        // The echo service returns what it was sent, so equality proves that the writer and the
        // parser agree on quoting. Changing one of them alone breaks this round trip.
        EXPECT_EQ(params, result);
        const std::string journal = sent();
        // The journal prints the argument without further escaping. The closing quote in the
        // search text makes the match cover the whole argument, so for "plain" the text sought is
        // {in="k: plain".
        EXPECT_NE(std::string::npos, journal.find(std::string("{in=\"") + c.m_pszSent + "\"")) << journal;
    }
    StrStrMap result;
    // Keys follow the quoting rule as well: unquoted, the colon in this key would end it after
    // "odd".
    m_ctrl->serviceCall(ECHO, StrStrMap{{"odd: key", "v"}}, result);
    EXPECT_EQ((StrStrMap{{"odd: key", "v"}}), result);
}

TEST_F(IDEControllerTest, AnAnswerLongerThanTheBufferIsReportedUpToTheBuffersEnd)
{
    // The answer "a: 1" has four characters. A buffer of 3 keeps "a: ", and the call raises a
    // warning exception that carries this part instead of returning a shortened answer. The 5 used
    // afterwards has room for the four characters and a terminating zero.
    catchFrom([&] { m_ctrl->serviceCall(ECHO, "a: 1", 3); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(WarningException), typeid(e));
                  EXPECT_NE(std::string::npos, e.getData().find("    __m_pszStringOut__: a: \n")) << e.getData();
              });
    EXPECT_EQ("a: 1", m_ctrl->serviceCall(ECHO, "a: 1", 5));
}

// One parser input with its outcome. A null m_pszError marks input that must parse, and m_pszData
// is then unused; m_expected is compared in both outcomes, because a failed parse may leave pairs
// behind.
struct ParseCase {
    const char *m_pszText;
    StrStrMap m_expected;
    const char *m_pszError;
    const char *m_pszData;
};

// Two kinds of position occur. For bad characters, __atPosition__ is the zero-based index: q in b:
// "x\q" is at 6. For unexpected tokens, __position__ counts the characters read up to and
// including the token: the second colon in a: b: c has index 4 and is reported as 5. Token type 1
// appears where a colon is in the way, type 3 where the text ends. A trailing comma is accepted,
// the last of two equal keys wins, and a backslash outside quotes is an ordinary character.
TEST(ServiceCallMapTest, TheAnswerParserReadsItsGrammarAndNamesEachError)
{
    const ParseCase cases[] = {
        {"a: 1, b: \"x, y\"", {{"a", "1"}, {"b", "x, y"}}, nullptr, nullptr},
        {"a:", {{"a", ""}}, nullptr, nullptr},
        {"a: 1,", {{"a", "1"}}, nullptr, nullptr},
        {"", {}, nullptr, nullptr},
        {" \t\r\n ", {}, nullptr, nullptr},
        {"my key: my value", {{"my key", "my value"}}, nullptr, nullptr},
        {"a: 1, a: 2", {{"a", "2"}}, nullptr, nullptr},
        {"\"k:\": \"\\\"\\'\\\\\\n\\r\\t\"", {{"k:", "\"'\\\n\r\t"}}, nullptr, nullptr},
        {"a: x\\y", {{"a", "x\\y"}}, nullptr, nullptr},
        {"b: \"x\\q\"", {}, "Illegal escape sequence encountered in input string!",
         "    __input__: b: \"x\\q\"\n    __invalidChar__: q\n    __atPosition__: 6\n"},
        {"a: x\"y\"", {}, "Quotes are allowed only inside quoted strings (must be escaped as '\\\"')!",
         "    __input__: a: x\"y\"\n    __invalidChar__: \"\n    __atPosition__: 4\n"},
        {"a: \"xy", {}, "Invalid quoted value in input string - ending quote is missing!",
         "    __string__: a: \"xy\n"},
        {"a: b: c", {{"a", "b"}}, "Illegal token encountered, ',' expected!",
         "    __inputString__: a: b: c\n    __tokenType__: 1\n    __position__: 5\n"},
        {"a b", {}, "Illegal token encountered, ':' expected!",
         "    __inputString__: a b\n    __tokenType__: 3\n    __position__: 3\n"},
        {": a", {}, "Illegal token encountered, string for mapping key expected!",
         "    __inputString__: : a\n    __tokenType__: 1\n    __position__: 1\n"},
        {"a: :", {}, "Illegal token encountered, string for mapping value expected!",
         "    __inputString__: a: :\n    __tokenType__: 1\n    __position__: 4\n"},
        {"a: 1, b c", {{"a", "1"}}, "Illegal token encountered, ':' expected!",
         "    __inputString__: a: 1, b c\n    __tokenType__: 3\n    __position__: 9\n"},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.m_pszText);
        // The old entry must vanish even when parsing fails, so the parser has to clear the map
        // before it can raise an error.
        StrStrMap result{{"old", "entry"}};
        if (c.m_pszError == nullptr) {
            CIDEController::parseServiceCallMap(c.m_pszText, result);
            EXPECT_EQ(c.m_expected, result);
            continue;
        }
        catchFrom([&] { CIDEController::parseServiceCallMap(c.m_pszText, result); },
                  [&](const IException &e) {
                      EXPECT_EQ(typeid(IllegalArgumentException), typeid(e));
                      EXPECT_EQ(c.m_pszError, e.getDescription());
                      EXPECT_NE(std::string::npos, e.getData().find(c.m_pszData)) << e.getData();
                  });
        // Pairs completed before the error stay in the map: "a: 1, b c" leaves a=1, while "a b"
        // leaves nothing.
        EXPECT_EQ(c.m_expected, result);
    }
}

TEST_F(IDEControllerTest, DynamicListsAddInsertFindAndRemoveItems)
{
    EXPECT_EQ(0, m_ctrl->getDynamicOptionSize(FILES));
    // On an empty list the search ends after asking for the size, which is why the journal below
    // holds two identical size requests and no item read.
    EXPECT_EQ(-1, m_ctrl->findDynamicOption(FILES, "Path", "a.c"));
    EXPECT_EQ("DuvalinkIDE3::Option(0x30000F0, \"\", \"" + FILES + "\", {in=NULL, int=0, float=0, outSize=512})\n"
              "DuvalinkIDE3::Option(0x30000F0, \"\", \"" + FILES + "\", {in=NULL, int=0, float=0, outSize=512})\n",
              sent());
    // Discards what the two reads may have recorded, so that the next check sees the add alone.
    recorded();

    // Without an index the item is appended. The default -1 travels as the unsigned 32-bit value
    // 4294967295 but is recorded as -1.
    EXPECT_EQ(0, m_ctrl->addDynamicOption(FILES));
    EXPECT_EQ("DuvalinkIDE3::Option(0x10000F0, \"\", \"" + FILES +
                  "\", {in=NULL, int=4294967295, float=0, outSize=512})\n",
              sent());
    EXPECT_EQ("ideCtrl.addDynamicOption(\"" + FILES + "\", -1);\n", recorded());
    m_ctrl->setOption(FILES + "[0].Path", std::string("b.c"));
    // This form returns the address of the new item instead of its index, yet records the same
    // addDynamicOption line as the plain form.
    EXPECT_EQ(FILES + "[1]", m_ctrl->addDynamicOptionUrl(FILES));
    m_ctrl->setOption(FILES + "[1].Path", std::string("c.c"));
    EXPECT_EQ("ideCtrl.setOption(\"" + FILES + "[0].Path\", \"b.c\");\nideCtrl.addDynamicOption(\"" + FILES +
                  "\", -1);\nideCtrl.setOption(\"" + FILES + "[1].Path\", \"c.c\");\n",
              recorded());
    // Inserting at 0 moves b.c and c.c up by one, so the path set next belongs to the new item and
    // overwrites neither.
    EXPECT_EQ(0, m_ctrl->addDynamicOption(FILES, 0));
    m_ctrl->setOption(FILES + "[0].Path", std::string("a.c"));

    StrVector paths{"stale"};
    m_ctrl->getDynamicOptions(FILES, "Path", paths);
    EXPECT_EQ((StrVector{"a.c", "b.c", "c.c"}), paths);
    EXPECT_EQ(2, m_ctrl->findDynamicOption(FILES, "Path", "c.c"));
    // The value must match as a whole; c.c is merely the beginning of c.cc.
    EXPECT_EQ(-1, m_ctrl->findDynamicOption(FILES, "Path", "c.cc"));

    // The items behind the removed one close the gap, so two remain and index 2 is then out of
    // range.
    m_ctrl->removeDynamicOption(FILES, 1);
    m_ctrl->getDynamicOptions(FILES, "Path", paths);
    EXPECT_EQ((StrVector{"a.c", "c.c"}), paths);
    catchFrom([&] { m_ctrl->removeDynamicOption(FILES, 2); },
              [](const IException &e) { EXPECT_EQ(typeid(IOException), typeid(e)); });
    // Without an index the whole list is emptied.
    m_ctrl->removeDynamicOption(FILES);
    EXPECT_EQ(0, m_ctrl->getDynamicOptionSize(FILES));
}

TEST_F(IDEControllerTest, TheThreePartListFormsNeedAnIDEOf9_10_98)
{
    EXPECT_EQ(0, m_ctrl->addDynamicOption(0x10, "Debug.DownloadFiles", "File"));
    EXPECT_EQ(1, m_ctrl->getDynamicOptionSize(0x10, "Debug.DownloadFiles", "File"));
    m_ctrl->removeDynamicOption(0x10, "Debug.DownloadFiles", "File", 0);
    EXPECT_EQ(0, m_ctrl->getDynamicOptionSize(0x10, "Debug.DownloadFiles", "File"));

    m_sim.setIDEVersion(9, 10, 97);
    // The second controller is built after the version is lowered, so it works with 9.10.97 from
    // the start. The sent() call after it discards whatever its construction put in the journal.
    CIDEController old(m_connection);
    sent();
    catchFrom([&] { old.addDynamicOption(0x10, "Debug.DownloadFiles", "File"); },
              [](const IException &e) { EXPECT_EQ(typeid(VersionConflictException), typeid(e)); });
    catchFrom([&] { old.removeDynamicOption(0x10, "Debug.DownloadFiles", "File"); },
              [](const IException &e) { EXPECT_EQ(typeid(VersionConflictException), typeid(e)); });
    // The version is checked before a request goes out, so a refused call cannot have changed the
    // list. The address form still works with this IDE, and its index 0 shows the list is empty.
    EXPECT_EQ("", sent());
    EXPECT_EQ(0, old.addDynamicOption(FILES));
}

TEST_F(IDEControllerTest, ANegativeListSizeIsAnErrorNotALongLoop)
{
    // One real item must exist, so that an unguarded loop would have something to read at
    // [0].Path.
    m_ctrl->addDynamicOption(FILES);
    const std::function<void()> calls[] = {
        [&] { m_ctrl->getDynamicOptionSize(FILES); },
        [&] { m_ctrl->findDynamicOption(FILES, "Path", "x"); },
        [&] {
            StrVector values;
            m_ctrl->getDynamicOptions(FILES, "Path", values);
        },
        [&] { m_ctrl->getDynamicOptionSize(0x10, "Debug.DownloadFiles", "File"); },
    };
    for (const auto &call : calls) {
        // 0x80000000 is 2147483648 unsigned but negative as a signed 32-bit number. It is set
        // again for every call, and the true size of 1 is back once the loop is done.
        m_sim.overrideNextListSize(0x80000000);
        sent();
        catchFrom(call, [](const IException &e) {
            EXPECT_EQ(typeid(IOException), typeid(e));
            EXPECT_NE(std::string::npos, e.getData().find("    __size__: 2147483648\n")) << e.getData();
        });
        // The size has to be rejected before the first item is requested, not after a failed read.
        EXPECT_EQ(std::string::npos, sent().find("[0].Path"));
    }
    EXPECT_EQ(1, m_ctrl->getDynamicOptionSize(FILES));
}

}  // namespace
}  // namespace test
}  // namespace velm
