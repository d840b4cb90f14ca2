/*
 * Tests CUtil's number parsing, number formatting and text helpers, and the free functions
 * putStrStrMap and readChar. Most tests run a table of inputs and expected results; refused
 * numbers go through expectFailures, which compares the description, the data section and the
 * place in the message. The readChar tests replace the real standard input of the process with a
 * pseudo terminal or a pipe and must put it back, because later tests share it.
 */
#include "core/cutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace velm {
namespace {

// The data section that the given key/value items make, in order.
std::string dataOf(std::initializer_list<std::pair<const char *, const char *>> items)
{
    // Without items there is no section at all, not even its heading.
    if (items.size() == 0) {
        return "";
    }
    std::string data = "  __data__:\n";
    for (const auto &item : items) {
        data += std::string("    __") + item.first + "__: " + item.second + "\n";
    }
    return data;
}

// A text that parsing must refuse, with the exact description and data section expected. Empty
// data means that the message ends right after the throw site.
struct ParseFailure {
    const char *text;
    std::string description;
    std::string data;
};

// Runs parse on every case and checks the exact description, data section
// and the throw site of the message.
void expectFailures(const std::function<void(const std::string &)> &parse,
                    const std::vector<ParseFailure> &cases)
{
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("text: '") + c.text + "'");
        try {
            parse(c.text);
            // Unlike FAIL, this does not leave the function, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const IllegalArgumentException &e) {
            EXPECT_EQ(c.description, e.getDescription());
            EXPECT_EQ(c.data, e.getData());
            const std::string message = e.what();
            // The comparison stops before the line number, so moving code within cutil.cpp does
            // not break these tests.
            const std::string site = c.description + "  [/cutil.cpp, ";
            EXPECT_EQ(site, message.substr(0, site.size()));
            if (!c.data.empty()) {
                // The first "]" closes the throw site, which holds as long as no description in
                // the tables contains one.
                EXPECT_EQ("]\n" + c.data, message.substr(message.find(']')));
            } else {
                EXPECT_EQ(']', message.back());
            }
            EXPECT_EQ(10, e.getPythonTypeIndex());
        }
    }
}

// a2l, aOrHex2l and aOrHex2u all report an empty string with this text, so the last one names
// int64_t although its result is a uint32_t.
const char *const EMPTY_INT64 = "Conversion from string to 'int64_t' failed, because the string is empty!";
const char *const INT64_FAILED = "Conversion from string to 'int64_t' failed!";

TEST(CUtilParse, a2dAcceptsLeadingNumber)
{
    const struct {
        const char *text;
        double expected;
    } cases[] = {
        {"1.5x", 1.5}, {" 2", 2.0}, {"-3.25e2", -325.0}, {"0", 0.0}, {"\t7.", 7.0}, {"1e-3", 0.001},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Blanks in front are skipped and text after the number is ignored, so "1.5x" gives 1.5.
        // a2l is stricter and refuses "12 ".
        EXPECT_DOUBLE_EQ(c.expected, CUtil::a2d(c.text));
    }
}

TEST(CUtilParse, a2dFailures)
{
    // Text without a number and a number that is too large share one description; only the
    // exception item tells them apart.
    expectFailures([](const std::string &t) { CUtil::a2d(t); }, {
        {"", "Conversion from string to double failed, because the string is empty!", ""},
        {"abc", "Conversion from string to double failed!",
         dataOf({{"string", "abc"}, {"exception", "invalid stod argument"}})},
        {"1e999", "Conversion from string to double failed!",
         dataOf({{"string", "1e999"}, {"exception", "stod argument out of range"}})},
    });
}

TEST(CUtilParse, a2lAcceptsDecimalText)
{
    const struct {
        const char *text;
        int64_t expected;
    } cases[] = {
        {"12", 12}, {"-7", -7}, {"+5", 5}, {"1-2", 1}, {"007", 7},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // A sign is accepted at any position, but the conversion stops at the second one, so "1-2"
        // gives 1. Leading zeros do not mean octal: "007" is 7.
        EXPECT_EQ(c.expected, CUtil::a2l(c.text));
    }
}

TEST(CUtilParse, a2lFailures)
{
    // There are two stages of refusal. A character other than a digit or sign gives "Integer
    // expected", while "+-" passes that check and fails only in the conversion, as does a value
    // one above the int64_t maximum.
    expectFailures([](const std::string &t) { CUtil::a2l(t); }, {
        {"", EMPTY_INT64, ""},
        {"12 ", "Integer expected: 12 ", ""},
        {"0x10", "Integer expected: 0x10", ""},
        {"1.5", "Integer expected: 1.5", ""},
        {"+-", INT64_FAILED, dataOf({{"string", "+-"}, {"exception", "invalid stoll argument"}})},
        {"9223372036854775808", INT64_FAILED,
         dataOf({{"string", "9223372036854775808"}, {"exception", "stoll argument out of range"}})},
    });
}

TEST(CUtilParse, aOrHex2lAcceptsHexAndDecimal)
{
    const struct {
        const char *text;
        int64_t expected;
    } cases[] = {
        {"0x1F", 31}, {"0x1f", 31}, {"0xAbC", 0xabc}, {"42", 42}, {"-42", -42},
        {"0x0000000000000000001", 1},
        {"0xFFFFFFFFFFFFFFFF", -1},
        {"0x7fffffffffffffff", std::numeric_limits<int64_t>::max()},
        {"0x00000000ffffffffffffffff", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Hex digits are taken as the 64-bit pattern, so sixteen F give -1 instead of a range
        // error. Leading zeros do not count towards the sixteen digits.
        EXPECT_EQ(c.expected, CUtil::aOrHex2l(c.text));
    }
}

TEST(CUtilParse, aOrHex2lFailures)
{
    // Only a lower-case "0x" starts a hex number; "0X1F" is treated as decimal and refused. The
    // offending character is reported as a signed number, so the byte 0xe9 appears as 233 - 256 =
    // -23.
    expectFailures([](const std::string &t) { CUtil::aOrHex2l(t); }, {
        {"", EMPTY_INT64, ""},
        {"0X1F", "Integer expected: 0X1F", ""},
        {"0x", "Not a valid hex number!", dataOf({{"number", "0x"}})},
        {"0xg1", "Invalid character in hex number!", dataOf({{"number", "0xg1"}, {"char", "103"}})},
        {"0x1 ", "Invalid character in hex number!", dataOf({{"number", "0x1 "}, {"char", "32"}})},
        {"0x\xe9", "Invalid character in hex number!", dataOf({{"number", "0x\xe9"}, {"char", "-23"}})},
        {"0x11111111111111111", "Integer out of range!", dataOf({{"number", "0x11111111111111111"}})},
    });
}

TEST(CUtilParse, aOrHex2uAcceptsUint32Range)
{
    const struct {
        const char *text;
        uint32_t expected;
    } cases[] = {
        {"0", 0}, {"4294967295", 4294967295u}, {"0xffffffff", 0xffffffffu}, {"0x10", 16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, CUtil::aOrHex2u(c.text));
    }
}

TEST(CUtilParse, aOrHex2uFailures)
{
    const std::string bounds = dataOf({{"lowBound", "0"}, {"highBound", "4294967295"}});
    // Sixteen F are -1 as an int64_t and so fall below the low bound: the error is the range
    // error, with the original text in the message. Malformed hex text and empty text keep the
    // errors of the 64-bit parsers.
    expectFailures([](const std::string &t) { CUtil::aOrHex2u(t); }, {
        {"4294967296", "Integer out of range for uint32_t: 4294967296", bounds},
        {"-1", "Integer out of range for uint32_t: -1", bounds},
        {"0x100000000", "Integer out of range for uint32_t: 0x100000000", bounds},
        {"0xFFFFFFFFFFFFFFFF", "Integer out of range for uint32_t: 0xFFFFFFFFFFFFFFFF", bounds},
        {"0x", "Not a valid hex number!", dataOf({{"number", "0x"}})},
        {"", EMPTY_INT64, ""},
    });
}

TEST(CUtilParse, aOrHex2ulUsesAutomaticBase)
{
    const struct {
        const char *text;
        uint64_t expected;
    } cases[] = {
        {"010", 8}, {"0X10", 16}, {"0x10", 16}, {"10", 10}, {" 12abc", 12},
        {"-1", 18446744073709551615ull}, {"18446744073709551615", 18446744073709551615ull},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The prefix selects the base, so "010" is octal and gives 8, unlike in a2l. A minus sign
        // wraps around, which turns "-1" into the largest uint64_t.
        EXPECT_EQ(c.expected, CUtil::aOrHex2ul(c.text));
    }
}

TEST(CUtilParse, aOrHex2ulFailures)
{
    const char *const failed = "Conversion from string to 'uint64_t' failed!";
    // A value of 2 to the power of 64 is refused and does not wrap around to 0, although "-1" is
    // accepted above.
    expectFailures([](const std::string &t) { CUtil::aOrHex2ul(t); }, {
        {"", "Conversion from string to 'uint64_t' failed, because the string is empty!", ""},
        {"xyz", failed, dataOf({{"string", "xyz"}, {"exception", "invalid stoull argument"}})},
        {"18446744073709551616", failed,
         dataOf({{"string", "18446744073709551616"}, {"exception", "stoull argument out of range"}})},
    });
}

TEST(CUtilFormat, doubles)
{
    const struct {
        double value;
        const char *expected;
    } cases[] = {
        {0.1, "0.1"}, {1234567.0, "1.23457e+06"}, {123456.0, "123456"}, {0.0001, "0.0001"},
        {0.00001, "1e-05"}, {-2.5, "-2.5"}, {3.0, "3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        // Without a number of decimals the text has at most six significant digits and no trailing
        // zeros: 123456 fits, while 1234567 is rounded to 1.23457e+06. Small values change to an
        // exponent below 0.0001.
        EXPECT_EQ(c.expected, CUtil::d2a(c.value));
    }
    EXPECT_EQ("2.500", CUtil::d2a(2.5, 3));
    // The value lies just above the tie at 2.5, so the result 3 does not depend on how ties are
    // rounded.
    EXPECT_EQ("3", CUtil::d2a(2.5001, 0));
    EXPECT_EQ("-0.12", CUtil::d2a(-0.123, 2));
    EXPECT_THROW(CUtil::d2a(1.0, -1), IllegalArgumentException);
}

// Beyond the decimals a double can have, the text goes on in zeros, however
// many decimals are asked for; the smallest double needs 1074 of them.
TEST(CUtilFormat, doublesWithManyDecimals)
{
    const std::string smallest = CUtil::d2a(4.9406564584124654e-324, 1074);
    ASSERT_EQ(2u + 1074, smallest.size());
    // The first digit that is not zero is decimal 324, after "0." and 323 zeros.
    EXPECT_EQ("0." + std::string(323, '0') + "4940656", smallest.substr(0, 2 + 323 + 7));
    EXPECT_EQ('5', smallest.back());
    // The 2000 decimals asked for are the 1074 real ones and 926 zeros.
    EXPECT_EQ(smallest + std::string(926, '0'), CUtil::d2a(4.9406564584124654e-324, 2000));
    const int many = 1 << 24;
    const std::string text = CUtil::d2a(-2.5, many);
    // The three extra characters are "-2.", followed by 16777216 decimals; from index 4 on, all of
    // them are zeros.
    ASSERT_EQ(3u + many, text.size());
    EXPECT_EQ("-2.5000", text.substr(0, 7));
    EXPECT_EQ(std::string::npos, text.find_first_not_of('0', 4));
    // Infinity has no decimals, so the count must not add any zeros.
    EXPECT_EQ("inf", CUtil::d2a(HUGE_VAL, many));
}

TEST(CUtilFormat, hexadecimal)
{
    // Negative numbers show their two's complement bits at the width of the type: eight digits
    // here and sixteen for l2hex(-1) below. There is no prefix and no padding, so 26 is "1a".
    EXPECT_EQ("ffffffff", CUtil::i2hex(-1));
    EXPECT_EQ("0", CUtil::i2hex(0));
    EXPECT_EQ("7fffffff", CUtil::i2hex(2147483647));
    EXPECT_EQ("ff", CUtil::u2hex(255));
    EXPECT_EQ("ffffffff", CUtil::u2hex(4294967295u));
    EXPECT_EQ("ffffffffffffffff", CUtil::l2hex(-1));
    EXPECT_EQ("1a", CUtil::l2hex(26));
    EXPECT_EQ("8000000000000000", CUtil::ul2hex(0x8000000000000000ull));
    EXPECT_EQ("0", CUtil::ul2hex(0));
}

TEST(CUtilText, replace)
{
    EXPECT_EQ("a..b..c", CUtil::replace("a.b.c", '.', std::string("..")));
    // Inserted text is not searched again; otherwise an "a" replaced by "aa" would never come to
    // an end.
    EXPECT_EQ("xaay", CUtil::replace("xay", 'a', std::string("aa")));
    EXPECT_EQ("abc", CUtil::replace("abc", 'z', std::string("Q")));
    EXPECT_EQ("a/b/c", CUtil::replace("a\\b\\c", '\\', '/'));
    EXPECT_EQ("one TWO TWO", CUtil::replace("one two two", std::string("two"), std::string("TWO")));
    EXPECT_EQ("abab", CUtil::replace("ab", std::string("ab"), std::string("abab")));
    // An empty search text matches nothing and leaves the string as it is.
    EXPECT_EQ("xx", CUtil::replace("xx", std::string(""), std::string("y")));
    EXPECT_EQ("", CUtil::replace("aaa", std::string("a"), std::string("")));
}

TEST(CUtilText, cleanUp)
{
    EXPECT_EQ("caf?", CUtil::toAscii("caf\xe9"));
    // Bytes are replaced one by one, so a character of two bytes in UTF-8 becomes two question
    // marks.
    EXPECT_EQ("??x", CUtil::toAscii("\xc3\xa9x"));
    // Only the letters A to Z change; the byte 0xc9 stays, whatever letter it is in some character
    // set.
    EXPECT_EQ("abc \xc9z1", CUtil::toLower("AbC \xc9Z1"));

    const struct {
        const char *text;
        const char *trimmed;
        const char *trimmedRight;
    } cases[] = {
        {"   ", "", "   "},
        {"a \r\n", "a", "a"},
        {" \ta b\t", "a b", " \ta b"},
        {"", "", ""},
        {"x", "x", "x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(c.trimmed, CUtil::trim(c.text));
        // A text of blanks alone is a special case: trim empties it, but trimRight returns it
        // unchanged.
        EXPECT_EQ(c.trimmedRight, CUtil::trimRight(c.text));
    }
}

TEST(CUtilText, unquote)
{
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"'a'", "a"}, {"''", "''"}, {"'", "'"}, {"'ab", "'ab"}, {"a'", "a'"}, {"'a b'", "a b"}, {"\"a\"", "\"a\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Only a pair of single quotes with something between them is removed, so "''" stays as it
        // is and double quotes are left alone.
        EXPECT_EQ(c.expected, CUtil::unquote(c.text));
    }
}

TEST(CUtilText, startsAndEndsWith)
{
    EXPECT_TRUE(CUtil::startsWith("T.NET", "T."));
    // The text is shorter than the prefix, so the comparison must not run past its end.
    EXPECT_FALSE(CUtil::startsWith("T", "T."));
    EXPECT_TRUE(CUtil::startsWith("abc", ""));
    EXPECT_FALSE(CUtil::startsWith("abc", "b"));
    EXPECT_TRUE(CUtil::endsWith("file.yaml", ".yaml"));
    EXPECT_FALSE(CUtil::endsWith("aml", ".yaml"));
    EXPECT_TRUE(CUtil::endsWith("abc", ""));
    EXPECT_FALSE(CUtil::endsWith("abc", "b"));
}

TEST(CUtilText, splitAppendsEveryPiece)
{
    const struct {
        const char *text;
        StrVector pieces;
    } cases[] = {
        {"a,,b", {"a", "", "b"}},
        {"a,b,", {"a", "b", ""}},
        {",", {"", ""}},
        {"", {""}},
        {"abc", {"abc"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Each separator adds one piece, even an empty one: "a,b," gives three pieces and empty
        // text gives a single empty piece.
        EXPECT_EQ(c.pieces, CUtil::split(c.text, ','));
        // The form with an output list appends to it, so what the caller already had stays in
        // front.
        StrVector out{"kept"};
        CUtil::split(c.text, ',', out);
        StrVector expected{"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(expected, out);
    }
}

TEST(CUtilFree, putStrStrMapSetsAndReplaces)
{
    StrStrMap map;
    putStrStrMap(map, "k", "v1");
    putStrStrMap(map, "k", "v2");
    putStrStrMap(map, "", "empty");
    EXPECT_EQ((StrStrMap{{"k", "v2"}, {"", "empty"}}), map);
}

// Puts the slave side of a new pseudo terminal in place of standard input
// for as long as it lives; the test types keys into the master side.
class PseudoConsole {
public:
    // A failure at any step leaves isValid() false and does not throw; the destructor then closes
    // just what was opened. O_NOCTTY keeps the new terminal from becoming the controlling terminal
    // of the process.
    PseudoConsole()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
            return;
        }
        m_slave = open(ptsname(m_master), O_RDWR | O_NOCTTY);
        // The copy has to exist before dup2 replaces standard input, or there would be no way back
        // to the original.
        m_savedStdin = dup(STDIN_FILENO);
        m_isValid = m_slave >= 0 && m_savedStdin >= 0 && dup2(m_slave, STDIN_FILENO) == STDIN_FILENO;
    }
    ~PseudoConsole()
    {
        if (m_savedStdin >= 0) {
            // Standard input returns to its saved target before the slave side is closed. A
            // descriptor still at -1 was never opened and is skipped.
            dup2(m_savedStdin, STDIN_FILENO);
            close(m_savedStdin);
        }
        if (m_slave >= 0) {
            close(m_slave);
        }
        if (m_master >= 0) {
            close(m_master);
        }
    }
    bool isValid() const { return m_isValid; }
    void type(const std::string &keys) { ASSERT_EQ(static_cast<ssize_t>(keys.size()), write(m_master, keys.data(), keys.size())); }

private:
    int m_master = -1;
    int m_slave = -1;
    int m_savedStdin = -1;
    bool m_isValid = false;
};

TEST(CUtilFree, readCharTakesOneWaitingKeyAndRestoresTerminal)
{
    PseudoConsole console;
    ASSERT_TRUE(console.isValid());
    termios before{};
    ASSERT_EQ(0, tcgetattr(STDIN_FILENO, &before));

    EXPECT_EQ(0, readChar());
    // The keys come without a line end. In the terminal's normal line mode they would not be
    // readable yet, so readChar has to switch that mode off for the read.
    console.type("k\xe9");
    // The keys reach the terminal's input through a worker of the kernel, a
    // moment later on a busy machine; both come in one piece. The limit only
    // keeps a lost key from hanging the test.
    int first = 0;
    // A result of 0 means that no key is waiting. With 1 ms of sleep per round, the limit is about
    // 30 seconds.
    for (int waited = 0; (first = readChar()) == 0 && waited < 30000; ++waited) {
        usleep(1000);
    }
    EXPECT_EQ('k', first);
    // The byte comes back as 233 and not as a negative number. It also shows that the first call
    // took one key and left the other waiting.
    EXPECT_EQ(0xe9, readChar());
    EXPECT_EQ(0, readChar());

    termios after{};
    ASSERT_EQ(0, tcgetattr(STDIN_FILENO, &after));
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    // Shows that line mode was on at all; without it, equal flags would not prove that readChar
    // restored anything.
    EXPECT_NE(0u, after.c_lflag & ICANON);
}

TEST(CUtilFree, readCharWithoutTerminalReturnsZero)
{
    int pipeEnds[2];
    ASSERT_EQ(0, pipe(pipeEnds));
    // With a byte ready in the pipe, a result of 0 can only mean that readChar ignores input that
    // is not a terminal, not that there was nothing to read.
    ASSERT_EQ(1, write(pipeEnds[1], "x", 1));
    int savedStdin = dup(STDIN_FILENO);
    dup2(pipeEnds[0], STDIN_FILENO);
    const int key = readChar();
    // Standard input is put back before the pipe is closed and the result is checked, so the tests
    // that follow get the original input again.
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    EXPECT_EQ(0, key);
}

}  // namespace
}  // namespace velm
