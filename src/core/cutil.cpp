/*
 * Converts between texts and numbers, edits strings byte by byte and fetches a waiting key from
 * the console. The parsers refuse an empty text first and turn the standard library's exceptions
 * into IllegalArgumentException with the text and a fixed reason. They build on each other:
 * aOrHex2u narrows the result of aOrHex2l, which passes a text without the 0x prefix on to a2l, so
 * an error of the inner parser reaches the outer one's caller unchanged. The integer formatters
 * all end in one template for unsigned types. No state is kept between calls, but readChar changes
 * the terminal's settings for the time of one read.
 */
#include "core/cutil.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>

#include <termios.h>
#include <unistd.h>

namespace velm {

namespace {

const char *const EMPTY_DOUBLE_MSG = "Conversion from string to double failed, because the string is empty!";
const char *const DOUBLE_FAILED_MSG = "Conversion from string to double failed!";
const char *const EMPTY_INT64_MSG = "Conversion from string to 'int64_t' failed, because the string is empty!";
const char *const INT64_FAILED_MSG = "Conversion from string to 'int64_t' failed!";
const char *const EMPTY_UINT64_MSG = "Conversion from string to 'uint64_t' failed, because the string is empty!";
const char *const UINT64_FAILED_MSG = "Conversion from string to 'uint64_t' failed!";
const char *const INTEGER_EXPECTED_MSG = "Integer expected: ";
const char *const INVALID_HEX_MSG = "Not a valid hex number!";
const char *const INVALID_HEX_CHAR_MSG = "Invalid character in hex number!";
const char *const INTEGER_RANGE_MSG = "Integer out of range!";
const char *const UINT32_RANGE_MSG = "Integer out of range for uint32_t: ";
const char *const NEGATIVE_DECIMALS_MSG = "The number of decimals must not be negative!";

// The texts of the standard conversions' own errors as the system reports
// them; they are fixed here so that they do not depend on the library.
const char *const INVALID_STOD = "invalid stod argument";
const char *const RANGE_STOD = "stod argument out of range";
const char *const INVALID_STOLL = "invalid stoll argument";
const char *const RANGE_STOLL = "stoll argument out of range";
const char *const INVALID_STOULL = "invalid stoull argument";
const char *const RANGE_STOULL = "stoull argument out of range";

const char *const DECIMAL_CHARS = "+-0123456789";
const char *const WHITE_SPACE = " \t\r\n";
const char *const HEX_PREFIX = "0x";

// Fills the buffer from its end, since the lowest digit comes out first: 0x1a0 puts 0, a and 1
// into the last three places, and count 3 then tells where the text starts. The body runs before
// the test so that 0 gives "0". T must be unsigned: a negative value shifted right would not reach
// 0, and the loop would run past the buffer.
template <typename T>
std::string toHex(T value)
{
    // Lower-case digits without leading zeros, as std::hex writes them; a
    // run names every test point's address so, and a stream costs more
    // than the rest of its work.
    char digits[2 * sizeof(T)];
    size_t count = 0;
    do {
        digits[sizeof digits - ++count] = "0123456789abcdef"[value & 0xF];
        value = static_cast<T>(value >> 4);
    } while (value != 0);
    return std::string(digits + sizeof digits - count, count);
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Puts the console into raw mode for as long as it lives, so that a waiting
// key can be read without Enter and without echo.
class RawConsole {
public:
    // m_saved is declared before m_isValid, so it is cleared first and then filled by tcgetattr.
    // With the members in the other order the clearing would wipe the saved settings.
    RawConsole() : m_isValid(tcgetattr(STDIN_FILENO, &m_saved) == 0)
    {
        if (m_isValid) {
            termios raw = m_saved;
            // Just line buffering and echo are switched off; the flag for signal keys such as
            // Ctrl+C stays as it was.
            raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
            // With both values at 0 a read returns at once, with no byte when no key waits.
            raw.c_cc[VMIN] = 0;
            raw.c_cc[VTIME] = 0;
            m_isValid = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
        }
    }
    ~RawConsole()
    {
        // False also when the settings could not be read or changed, and then there is nothing to
        // put back.
        if (m_isValid) {
            tcsetattr(STDIN_FILENO, TCSANOW, &m_saved);
        }
    }
    RawConsole(const RawConsole &) = delete;
    RawConsole &operator=(const RawConsole &) = delete;

    bool isValid() const { return m_isValid; }

private:
    termios m_saved{};
    bool m_isValid;
};

}  // namespace

double CUtil::a2d(const std::string &text)
{
    if (text.empty()) {
        VELM_THROW(IllegalArgumentException, EMPTY_DOUBLE_MSG);
    }
    try {
        // A number too large for a double, such as "1e999", ends in out_of_range; a text that does
        // not start with a number ends in invalid_argument.
        return std::stod(text);
    } catch (const std::invalid_argument &) {
        throw VELM_EXC(IllegalArgumentException, DOUBLE_FAILED_MSG)
            .addData("string", text).addData("exception", INVALID_STOD);
    } catch (const std::out_of_range &) {
        throw VELM_EXC(IllegalArgumentException, DOUBLE_FAILED_MSG)
            .addData("string", text).addData("exception", RANGE_STOD);
    }
}

int64_t CUtil::a2l(const std::string &text)
{
    if (text.empty()) {
        VELM_THROW(IllegalArgumentException, EMPTY_INT64_MSG);
    }
    // stoll alone would skip leading white space and stop quietly at the first letter, so " 12"
    // and "12abc" would both give 12. This test refuses them before the conversion.
    if (text.find_first_not_of(DECIMAL_CHARS) != std::string::npos) {
        VELM_THROW(IllegalArgumentException, std::string(INTEGER_EXPECTED_MSG), text);
    }
    // A lone sign passes the character test above, and stoll then reports it as invalid_argument.
    // The base is fixed at 10, so "010" is ten.
    try {
        return std::stoll(text, nullptr, 10);
    } catch (const std::invalid_argument &) {
        throw VELM_EXC(IllegalArgumentException, INT64_FAILED_MSG)
            .addData("string", text).addData("exception", INVALID_STOLL);
    } catch (const std::out_of_range &) {
        throw VELM_EXC(IllegalArgumentException, INT64_FAILED_MSG)
            .addData("string", text).addData("exception", RANGE_STOLL);
    }
}

int64_t CUtil::aOrHex2l(const std::string &text)
{
    if (text.empty()) {
        VELM_THROW(IllegalArgumentException, EMPTY_INT64_MSG);
    }
    // The prefix is matched in lower case and at the very start; "0X10" and "-0x10" go to a2l,
    // which refuses them because of the letter.
    if (!startsWith(text, HEX_PREFIX)) {
        return a2l(text);
    }
    // Without this test the loop below would not run for a bare "0x", and the result would be 0.
    if (text.size() == 2) {
        throw VELM_EXC(IllegalArgumentException, INVALID_HEX_MSG).addData("number", text);
    }
    uint64_t value = 0;
    for (size_t i = 2; i < text.size(); ++i) {
        // A further shift by four bits would push digits out of the 64 bits.
        if ((value >> 32) > 0x0FFFFFFFu) {
            throw VELM_EXC(IllegalArgumentException, INTEGER_RANGE_MSG).addData("number", text);
        }
        int digit = hexDigitValue(text[i]);
        if (digit < 0) {
            // The cast through signed char gives the same number whether or not plain char is
            // signed: byte 0xE4 is reported as -28.
            throw VELM_EXC(IllegalArgumentException, INVALID_HEX_CHAR_MSG)
                .addData("number", text)
                .addData("char", static_cast<int>(static_cast<signed char>(text[i])));
        }
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    // The 64 bits are taken over as they are, so "0xffffffffffffffff" becomes -1.
    return static_cast<int64_t>(value);
}

uint32_t CUtil::aOrHex2u(const std::string &text)
{
    int64_t value = aOrHex2l(text);
    // The test for negative values also catches hex texts that use the top bit, which aOrHex2l
    // returns as negative numbers. "0xffffffff" is the largest accepted; "0x100000000" throws.
    if (value < 0 || value > static_cast<int64_t>(UINT32_MAX)) {
        throw VELM_EXC(IllegalArgumentException, std::string(UINT32_RANGE_MSG), text)
            .addData("lowBound", "0").addData("highBound", "4294967295");
    }
    return static_cast<uint32_t>(value);
}

uint64_t CUtil::aOrHex2ul(const std::string &text)
{
    if (text.empty()) {
        VELM_THROW(IllegalArgumentException, EMPTY_UINT64_MSG);
    }
    try {
        // Base 0 lets the text choose: 0x means hex and a leading 0 octal, so "010" gives 8 here
        // but 10 through aOrHex2l.
        return std::stoull(text, nullptr, 0);
    } catch (const std::invalid_argument &) {
        throw VELM_EXC(IllegalArgumentException, UINT64_FAILED_MSG)
            .addData("string", text).addData("exception", INVALID_STOULL);
    } catch (const std::out_of_range &) {
        throw VELM_EXC(IllegalArgumentException, UINT64_FAILED_MSG)
            .addData("string", text).addData("exception", RANGE_STOULL);
    }
}

std::string CUtil::d2a(double value)
{
    std::ostringstream out;
    // The classic locale keeps the point as decimal sign and adds no digit grouping, whatever the
    // global locale is. With the stream's default of six significant digits, 1234567.0 becomes
    // "1.23457e+06".
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

std::string CUtil::d2a(double value, int decimals)
{
    if (decimals < 0) {
        throw VELM_EXC(IllegalArgumentException, NEGATIVE_DECIMALS_MSG).addData("decimals", decimals);
    }
    // Every finite double ends within its first 1074 decimals; the stream
    // would build a many-megabyte precision on the stack, so the decimals
    // after those are appended as the zeros they are.
    const int exactDecimals = 1100;
    // For 1500 decimals the stream writes 1100, and 400 zeros are appended below. Infinity and NaN
    // keep the full count, so that the difference is 0 and no zeros follow "inf" or "nan".
    const int written = std::isfinite(value) ? std::min(decimals, exactDecimals) : decimals;
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(written) << value;
    std::string text = out.str();
    text.append(static_cast<size_t>(decimals - written), '0');
    return text;
}

std::string CUtil::i2hex(int value)
{
    // The cast to unsigned comes first, so a negative number shows its two's complement: -1 gives
    // "ffffffff".
    return toHex(static_cast<uint32_t>(value));
}

std::string CUtil::u2hex(uint32_t value)
{
    return toHex(value);
}

std::string CUtil::l2hex(int64_t value)
{
    return toHex(static_cast<uint64_t>(value));
}

std::string CUtil::ul2hex(uint64_t value)
{
    return toHex(value);
}

std::string CUtil::replace(const std::string &text, char c, const std::string &s)
{
    std::string result;
    result.reserve(text.size());
    // Reads from text and writes to result, so a c inside s is not replaced again; an empty s
    // removes every c.
    for (char ch : text) {
        if (ch == c) {
            result += s;
        } else {
            result += ch;
        }
    }
    return result;
}

std::string CUtil::replace(const std::string &text, char c, char d)
{
    std::string result(text);
    for (char &ch : result) {
        if (ch == c) {
            ch = d;
        }
    }
    return result;
}

std::string CUtil::replace(const std::string &text, const std::string &what, const std::string &with)
{
    // An empty pattern is found at any position, so with a non-empty replacement the loop below
    // would never end.
    if (what.empty()) {
        return text;
    }
    std::string result(text);
    size_t pos = 0;
    while ((pos = result.find(what, pos)) != std::string::npos) {
        result.replace(pos, what.size(), with);
        // Searching goes on behind the inserted text, so replacing "a" by "aa" ends, and "aaa"
        // with "aa" replaced by "b" gives "ba".
        pos += with.size();
    }
    return result;
}

std::string CUtil::toAscii(const std::string &text)
{
    std::string result(text);
    for (char &ch : result) {
        if (static_cast<unsigned char>(ch) >= 128) {
            ch = '?';
        }
    }
    return result;
}

std::string CUtil::toLower(const std::string &text)
{
    std::string result(text);
    for (char &ch : result) {
        // Limited to A to Z and independent of the locale, so the bytes of UTF-8 characters are
        // left alone.
        if (ch >= 'A' && ch <= 'Z') {
            ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
    return result;
}

std::string CUtil::trim(const std::string &text)
{
    size_t first = text.find_first_not_of(WHITE_SPACE);
    if (first == std::string::npos) {
        return std::string();
    }
    // A character to keep exists here, so last is valid and not before first. For "  ab " first is
    // 2 and last is 3, which gives a length of 2.
    size_t last = text.find_last_not_of(WHITE_SPACE);
    return text.substr(first, last - first + 1);
}

std::string CUtil::trimRight(const std::string &text)
{
    size_t last = text.find_last_not_of(WHITE_SPACE);
    if (last == std::string::npos) {
        return text;
    }
    return text.substr(0, last + 1);
}

std::string CUtil::unquote(const std::string &text)
{
    if (text.size() > 2 && text.front() == '\'' && text.back() == '\'') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

bool CUtil::startsWith(const std::string &text, const std::string &prefix)
{
    return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool CUtil::endsWith(const std::string &text, const std::string &suffix)
{
    // The size test must come first: the unsigned subtraction would wrap around for a suffix
    // longer than the text.
    return suffix.size() <= text.size()
        && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void CUtil::split(const std::string &text, char separator, StrVector &out)
{
    size_t start = 0;
    size_t pos;
    // "a,,b" gives "a", an empty piece and "b". A text with n separators gives n + 1 pieces, so an
    // empty text adds one empty piece, and a separator at the end adds an empty last one.
    while ((pos = text.find(separator, start)) != std::string::npos) {
        out.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
    out.push_back(text.substr(start));
}

StrVector CUtil::split(const std::string &text, char separator)
{
    StrVector pieces;
    split(text, separator, pieces);
    return pieces;
}

void putStrStrMap(StrStrMap &map, const std::string &key, const std::string &value)
{
    map[key] = value;
}

int readChar()
{
    // Input from a pipe or a file is left unread for whoever reads it next.
    if (isatty(STDIN_FILENO) == 0) {
        return 0;
    }
    RawConsole console;
    if (!console.isValid()) {
        return 0;
    }
    // Unsigned, so that a byte from 128 on is returned as a positive number. The console's
    // settings are put back when the function returns, on each path.
    unsigned char key = 0;
    if (read(STDIN_FILENO, &key, 1) != 1) {
        return 0;
    }
    return key;
}

}  // namespace velm
