/*
 * Turns recorded calls into the source lines of a replayable Python or Java script. A log method
 * first lets timingStep write a wait line if enough time has passed, then builds its text and
 * hands it to writeLine, which goes through writeOut to the file and flushes. While a Call is
 * open, the lines are also kept in m_written, each with the id of its thread's innermost open
 * call. When a call ends through an exception, refuse uses that list to cut the file back and
 * write the call's lines again as comments. For this, m_written must match the end of the file
 * byte for byte from m_qwWrittenStart on.
 */
#include "core/clogger.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <exception>
#include <locale>
#include <sstream>

#include "core/cfilewriter.h"
#include "core/ctextcrossing.h"
#include "core/iexception.h"
#include "platform/platform.h"

namespace velm {

const char *const CLogger::MSG_CAN_NOT_OPEN = "Can not open log file: ";
const char *const CLogger::MSG_INVALID_LANGUAGE = "Invalid output language selected for log file: ";
// Python honours a coding declaration in the first two lines of a source file, so init writes this
// one before anything else.
const char *const CLogger::PYTHON_CODING_LINE = "# -*- coding: utf-8 -*-";
const char *const CLogger::PYTHON_PRELUDE_LINE =
    "from velmora_recording import *  # examples/velmora_recording.py, with its folder on PYTHONPATH";

namespace {

const char PYTHON_COMMENT_PREFIX[] = "# ";
const char JAVA_COMMENT_PREFIX[] = "// ";
// The two wait functions take different units: init sets the multiplier to 1 for Python and to
// 1000 for Java, so the first gets seconds and the second milliseconds.
const char PYTHON_WAIT_FUNCTION[] = "waitUntil";
const char JAVA_WAIT_FUNCTION[] = "VCUtil.waitUntil";
const char PYTHON_PRINT_START[] = "print(";
const char PYTHON_PRINT_END[] = ")";
const char JAVA_PRINT_START[] = "System.out.println(";
const char JAVA_PRINT_END[] = ");";
// Between a line and the comment after it.
const char LINE_COMMENT_GAP[] = "   ";
const char NOTE_SEPARATOR[] = "; ";
const char ARGUMENT_SEPARATOR[] = ", ";
const char HEX_DIGITS[] = "0123456789abcdef";
const char ARRAY_SIZE_ERROR[] = "CLogger ERROR: Unsupported array element size: ";
const char VECTOR_BYTE_START[] = " = velmora.connect.VectorBYTE([";
const char STYPE_CREATE[] = " = velmora.connect.SType()";
// Put before the refusal in the comment above a refused call's lines.
const char REFUSED_NOTE[] = "Refused when recorded";
const char REFUSAL_LINE_INDENT[] = "  ";
const char JAVA_STYPE_CLASS[] = "SType";
const char JAVA_SVALUE_CLASS[] = "SValue";
const char JAVA_VALUE_CLASS[] = "CValueType";
const char JAVA_STATEMENT_END[] = ";";
const char JAVA_LONG_SUFFIX[] = "L";
const char PYTHON_MODULE[] = "velmora.connect.";
const char JAVA_NEW[] = "new ";
// A line break follows every this many elements, starting with the first.
constexpr size_t VECTOR_ELEMENTS_PER_LINE = 25;
// In seconds, as timingStep converts its clock's milliseconds before it compares.
constexpr double DEFAULT_IGNORABLE_TIME_DIFF = 1.0;

struct FlagName {
    int value;
    const char *name;
};

// Its value 0 has no bit to test, so it stays out of the table below and is compared as a whole.
const FlagName ACCESS_MONITOR = {0, "DuvalinkDebug.fMonitor"};
const FlagName ACCESS_FLAG_NAMES[] = {
    {1, "DuvalinkDebug.fRealTime"},
    {4, "DuvalinkDebug.fSFR"},
    {16, "DuvalinkDebug.fCacheDefault"},
    {32, "DuvalinkDebug.fCacheStop"},
};
// This is the two bits 16 and 32 together, so both must be set for the name to apply; a plain test
// for non-zero would also match 16 alone.
const FlagName ACCESS_CACHE_CODE = {48, "DuvalinkDebug.fCacheCode"};
const FlagName ACCESS_NO_REFRESH = {64, "DuvalinkDebug.fNoRefresh"};
// Matched as a whole value, not bit by bit: 4096 finds its name, while 12288 (4096 + 8192) gets
// the fallback text.
const FlagName ADDRESS_FLAG_NAMES[] = {
    {0, "DuvalinkDebug.gafExpression"},
    {4096, "DuvalinkDebug.gafVariables"},
    {8192, "DuvalinkDebug.gafLabels"},
    {16384, "DuvalinkDebug.gafFunctions"},
};
const FlagName EVALUATE_FLAG_NAMES[] = {
    {0, "DuvalinkDebug.efDefaultMemAreaDisplay"},
    {0x1000100, "DuvalinkDebug.efNoMemAreaDisplay"},
};
const FlagName SYMBOL_FLAG_NAMES[] = {
    {1, "DuvalinkDebug.sVariables"}, {2, "DuvalinkDebug.sLabels"},     {4, "DuvalinkDebug.sFunctions"},
    {8, "DuvalinkDebug.sLines"},     {16, "DuvalinkDebug.sConstants"},
};
const FlagName STYPE_TYPE_NAMES[] = {
    {0, "velmora.connect.SType.tUndefined"}, {1, "velmora.connect.SType.tUnsigned"},
    {2, "velmora.connect.SType.tSigned"},    {3, "velmora.connect.SType.tFloat"},
    {4, "velmora.connect.SType.tAddress"},   {255, "velmora.connect.SType.tCompound"},
};

// Looks for an exact match and otherwise returns the fallback followed by the number. The callers'
// fallbacks contain " = ", which isNamePath rejects, so lineValue puts such a text into the
// comment and the plain number into the code.
template <size_t N>
std::string nameOrFallback(const FlagName (&names)[N], int value, const char *fallback)
{
    for (const FlagName &name : names) {
        if (name.value == value) {
            return name.name;
        }
    }
    return std::string(fallback) + std::to_string(value);
}

// The result points into the table passed in, so it stays valid as long as the table does; null
// means that no entry has this name.
template <size_t N>
const FlagName *findName(const FlagName (&names)[N], const std::string &text)
{
    for (const FlagName &name : names) {
        if (text == name.name) {
            return &name;
        }
    }
    return nullptr;
}

// A name that one of the helpers writes, or null.
const FlagName *helperName(const std::string &text)
{
    static const FlagName *const singles[] = {&ACCESS_MONITOR, &ACCESS_CACHE_CODE, &ACCESS_NO_REFRESH};
    for (const FlagName *single : singles) {
        if (text == single->name) {
            return single;
        }
    }
    // The first table that knows the name wins. No name stands in two of the tables, so the order
    // of the lookups does not change the result.
    const FlagName *found = findName(ACCESS_FLAG_NAMES, text);
    found = found != nullptr ? found : findName(ADDRESS_FLAG_NAMES, text);
    found = found != nullptr ? found : findName(EVALUATE_FLAG_NAMES, text);
    found = found != nullptr ? found : findName(SYMBOL_FLAG_NAMES, text);
    return found != nullptr ? found : findName(STYPE_TYPE_NAMES, text);
}

// Accepts identifiers joined by single dots, in ASCII. While isPartStart is true the next
// character must begin an identifier, so "a.b1" passes, and "", "1a", "a..b" and "a." fail.
bool isNamePath(const std::string &text)
{
    bool isPartStart = true;
    for (char c : text) {
        // The character functions of the C library take values of unsigned char; a negative char
        // would be outside their range.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '.' && !isPartStart) {
            isPartStart = true;
        } else if (byte < 0x80 && (std::isalpha(byte) != 0 || c == '_' || (!isPartStart && std::isdigit(byte) != 0))) {
            isPartStart = false;
        } else {
            return false;
        }
    }
    return !isPartStart;
}

// Strips spaces at both ends, but not tabs or line breaks. For "  ab " first is 2 and the last
// other character is at 3, so the length is 3 + 1 - 2 = 2. A text of spaces gives an empty string.
std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// value as a literal of both languages: an unsigned 32-bit value above
// Java's int range in hexadecimal, which Java reads as the same bits.
std::string numberLiteral(int64_t value)
{
    if (value > INT32_MAX && value <= static_cast<int64_t>(UINT32_MAX)) {
        std::string digits;
        // Takes the lowest four bits first and inserts each digit at the front: 2147483648 becomes
        // 0x80000000. The value is above INT32_MAX here, so at least one digit is written.
        for (uint64_t rest = static_cast<uint64_t>(value); rest != 0; rest >>= 4) {
            digits.insert(digits.begin(), HEX_DIGITS[rest & 0xF]);
        }
        return "0x" + digits;
    }
    return std::to_string(value);
}

// Whether text reads as value in both languages: its number literal, or
// names joined by '|'. The helpers' own names must add up to the value;
// names from elsewhere are taken as their function wrote them.
bool expresses(const std::string &text, int64_t value)
{
    // A plain number needs no look at names. It must be tested first, as isNamePath below would
    // reject a term that begins with a digit.
    if (text == numberLiteral(value)) {
        return true;
    }
    uint32_t sum = 0;
    bool isChecked = true;
    size_t start = 0;
    for (;;) {
        // Each turn takes the term up to the next bar or the end. An empty term, from an empty
        // text or a bar at the end, is no name path and makes the whole text fail.
        const size_t bar = text.find('|', start);
        const size_t length = bar == std::string::npos ? std::string::npos : bar - start;
        const std::string term = trimmed(text.substr(start, length));
        if (!isNamePath(term)) {
            return false;
        }
        if (const FlagName *name = helperName(term)) {
            // Combined with OR because names may overlap: the access flags 16, 32 and 48 together
            // give 48, where a sum would give 96 and reject a correct text.
            sum |= static_cast<uint32_t>(name->value);
        } else {
            // One name from elsewhere turns the comparison off for the whole text, as its value is
            // not known here.
            isChecked = false;
        }
        if (bar == std::string::npos) {
            break;
        }
        start = bar + 1;
    }
    // Compared as 32-bit patterns, so that a negative value matches flags with the same bits.
    return !isChecked || sum == static_cast<uint32_t>(value);
}

// The default clock, in milliseconds. timingStep relies on that unit, so a clock given to setClock
// must count in it as well.
uint64_t monotonicClock()
{
    return platform::monotonicMs();
}

// Java turns \uXXXX into a character before it reads the source, also in
// comments; an even number of backslashes before the u disarms it.
std::string disarmJavaUnicodeEscapes(const std::string &text)
{
    std::string result;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '\\') {
            result += text[i++];
            continue;
        }
        // The whole run of backslashes is counted before deciding, since its parity matters: one
        // before a u gets a second, two stay as they are.
        size_t run = 0;
        while (i < text.size() && text[i] == '\\') {
            ++run;
            ++i;
        }
        result.append(run, '\\');
        if (run % 2 == 1 && i < text.size() && text[i] == 'u') {
            result += '\\';
        }
    }
    return result;
}

}  // namespace

// A real number loses its fraction toward zero, so 2.9 gives 2. Texts and functions give 0, so a
// format letter that does not fit its argument still writes a number.
int64_t CLogger::Arg::number() const
{
    switch (m_kind) {
    case NUMBER:
        return m_llNumber;
    case REAL:
        return static_cast<int64_t>(m_dReal);
    default:
        return 0;
    }
}

double CLogger::Arg::real() const
{
    return m_kind == REAL ? m_dReal : static_cast<double>(number());
}

std::string CLogger::Arg::text() const
{
    switch (m_kind) {
    case TEXT:
        return m_strText;
    case NUMBER:
        return std::to_string(m_llNumber);
    case REAL:
        return formatDouble(m_dReal);
    default:
        return std::string();
    }
}

// Tells logfArgs whether the second argument of an 'E' can name the value; without a function it
// writes the bare number.
bool CLogger::Arg::hasFunction() const
{
    return m_kind == FUNCTION && (m_pfnToText != nullptr || m_pfnToCText != nullptr);
}

// A null from the C function becomes an empty text. lineValue then writes the number with an empty
// comment, which trailingComment leaves out.
std::string CLogger::Arg::enumText(int value) const
{
    if (m_kind == FUNCTION && m_pfnToText != nullptr) {
        return m_pfnToText(value);
    }
    if (m_kind == FUNCTION && m_pfnToCText != nullptr) {
        const char *text = m_pfnToCText(value);
        return text != nullptr ? text : "";
    }
    return std::to_string(value);
}

// Takes the two counts that close compares with. Counting the exceptions, instead of asking
// whether there is one, lets a call made during unwinding end normally: opened and closed with one
// on its way it is accepted, closed with two it is refused.
void CLogger::Call::open(ENested nested)
{
    m_qwId = m_logger->openCall(nested);
    m_nUncaught = std::uncaught_exceptions();
    m_qwMade = madeOnThisThread().m_qwCount;
}

void CLogger::Call::close()
{
    // More exceptions on their way than when the call began: this one ends
    // the call. The family notes its message, other exceptions give none.
    const bool isRefused = std::uncaught_exceptions() > m_nUncaught;
    if (!isRefused) {
        m_logger->closeCall(m_qwId, false, std::string());
        return;
    }
    // The stored message belongs to this call only if the thread's count moved since open. With
    // the same count it is from an earlier exception, and the refusal is noted without a message.
    const SMadeOnThread &made = madeOnThisThread();
    m_logger->closeCall(m_qwId, true, made.m_qwCount != m_qwMade ? made.m_strMessage : std::string());
}

CLogger::CLogger(const std::string &fileName, LogFileLanguage language)
{
    init(fileName, language, DEFAULT_IGNORABLE_TIME_DIFF);
}

// The unnamed bool has no effect. The header is written even when it is empty, which leaves a
// blank line after the first lines.
CLogger::CLogger(const std::string &fileName, LogFileLanguage language, bool, double ignorableTimeDiff,
                 const std::string &header)
{
    init(fileName, language, ignorableTimeDiff);
    writeHeader(header);
}

// Both constructors run this. If it throws, the object was never constructed, so the destructor
// and its closeLog do not run.
void CLogger::init(const std::string &fileName, LogFileLanguage language, double ignorableTimeDiff)
{
    m_isLoggingOn = true;
    m_isClosed = false;
    m_dIgnorableTimeDiff = ignorableTimeDiff;
    // A negative time marks that nothing was recorded yet; timingStep then takes its first time as
    // the start.
    m_dLastRecordTime = -1.0;
    m_dStartTime = 0.0;
    m_language = language;
    m_clock = monotonicClock;
    // Checked before the file is opened, so that a bad language never
    // truncates an existing recording.
    if (language != JAVA && language != PYTHON) {
        VELM_THROW(IOException, std::string(MSG_INVALID_LANGUAGE), static_cast<int>(language));
    }
    try {
        m_file.reset(new CFileWriter(platform::toNativePath(VELM_C_PATH(fileName, "fileName")), MSG_CAN_NOT_OPEN,
                                     CFileWriter::E_REPLACE, CFileWriter::F_WRITES_ON));
    } catch (const SystemException &e) {
        // Reports the failed open as the same exception type as the other errors of this method,
        // with the file name and the system's error text attached.
        throw VELM_EXC(IOException, std::string(MSG_CAN_NOT_OPEN), fileName)
            .addData("error", platform::errnoText(static_cast<int>(e.getErrorCode())));
    }
    m_file->stream().imbue(std::locale::classic());
    if (language == PYTHON) {
        m_strCommentPrefix = PYTHON_COMMENT_PREFIX;
        m_strWaitFunction = PYTHON_WAIT_FUNCTION;
        m_dTimeMultiplier = 1.0;
        writeLine(PYTHON_CODING_LINE, LINE_HEADER);
        writeLine(PYTHON_PRELUDE_LINE, LINE_HEADER);
    } else {
        m_strCommentPrefix = JAVA_COMMENT_PREFIX;
        m_strWaitFunction = JAVA_WAIT_FUNCTION;
        m_dTimeMultiplier = 1000.0;
    }
    // The recording replaces an earlier one only once its first lines are
    // in it; from then on each line goes straight into the file.
    if (!m_file->commit()) {
        throw VELM_EXC(IOException, std::string(MSG_CAN_NOT_OPEN), fileName)
            .addData("error", platform::errnoText(m_file->error()));
    }
}

CLogger::~CLogger()
{
    closeLog("");
}

// The kind LINE_HEADER lets the text through even inside a silenced nested call. The result is the
// state of the stream after the write.
bool CLogger::writeHeader(const std::string &text)
{
    writeLine(text, LINE_HEADER);
    return m_file->stream().good();
}

// May be called again, as the destructor does: after the first time it just turns logging off. The
// text goes to the stream as given, without a line break, past writeLine and its byte count.
void CLogger::closeLog(const std::string &text)
{
    if (!m_isClosed) {
        m_file->stream() << text;
        m_file->close();
        m_isClosed = true;
        // Calls may still be open here. Their close finds m_isClosed in refuse and leaves the file
        // alone.
        m_written.clear();
    }
    m_isLoggingOn = false;
}

// A negative number counts as no indent. Lines already written keep theirs.
void CLogger::setIndent(int n)
{
    m_strIndent.assign(n > 0 ? static_cast<size_t>(n) : 0, ' ');
}

void CLogger::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(monotonicClock);
}

// The time is looked at before the line is written, so that a wait stands in front of the call
// that it delays. The semicolon ends a statement in Java and is legal at the end of a Python line,
// so both languages share this form.
void CLogger::log(const std::string &objName, const std::string &method)
{
    if (!m_isLoggingOn) {
        return;
    }
    timingStep();
    writeLine(m_strIndent + objName + "." + methodName(method) + "();");
}

void CLogger::log(const std::string &objName, const std::string &method, const std::string &arg)
{
    if (!m_isLoggingOn) {
        return;
    }
    timingStep();
    writeLine(m_strIndent + objName + "." + methodName(method) + "(" + quoted(arg) + ");");
}

void CLogger::log(const std::string &objName, const std::string &method, ADDRESS_64 arg)
{
    if (!m_isLoggingOn) {
        return;
    }
    timingStep();
    writeLine(m_strIndent + objName + "." + methodName(method) + "(" + std::to_string(arg) + ");");
}

// The text goes into the script as it is, without escaping or a semicolon, so it must already be
// valid code of the recording's language.
void CLogger::log(const std::string &text)
{
    if (!m_isLoggingOn) {
        return;
    }
    timingStep();
    writeLine(m_strIndent + text);
}

void CLogger::logPrint(const std::string &text, const std::string &comment)
{
    if (!m_isLoggingOn) {
        return;
    }
    timingStep();
    // One parenthesised string prints the same in Python 2 and 3.
    const bool isPython = m_language == PYTHON;
    std::string line = m_strIndent + (isPython ? PYTHON_PRINT_START : JAVA_PRINT_START) + quoted(text) +
                       (isPython ? PYTHON_PRINT_END : JAVA_PRINT_END);
    if (!comment.empty()) {
        line += LINE_COMMENT_GAP + m_strCommentPrefix + comment;
    }
    writeLine(line);
}

// Writes one call with its arguments, one format letter at a time. With the method "CDebug::read",
// the format "DE" and the arguments 16, 5 and the function vcDebugAccessFlags2str, the object dbg
// gives dbg.read(16, DuvalinkDebug.fRealTime | DuvalinkDebug.fSFR); without a note, as 1 | 4 is 5.
void CLogger::logfArgs(const std::string &objName, std::string_view method, const char *format, const Arg *args,
                       size_t count)
{
    if (!m_isLoggingOn) {
        return;
    }
    timingStep();
    // Built in place: a recorded call costs its script little more than the
    // line's own bytes.
    const std::string_view name = methodPart(method);
    // A null format means a call without arguments.
    const std::string_view letters = format != nullptr ? format : "";
    std::string line;
    // Sixteen bytes a letter is an estimate that the string may outgrow; the 4 covers the dot, the
    // opening bracket and the closing ");".
    line.reserve(m_strIndent.size() + objName.size() + name.size() + 16 * letters.size() + 4);
    line.append(m_strIndent).append(objName).append(1, '.').append(name).append(1, '(');
    size_t next = 0;
    std::vector<std::string> notes;
    // A format that asks for more arguments than were given writes nothing
    // for the missing ones.
    auto take = [&]() -> const Arg * { return next < count ? &args[next++] : nullptr; };
    for (size_t i = 0; i < letters.size(); ++i) {
        const Arg *arg = nullptr;
        switch (letters[i]) {
        case 'D':
        case 'u':
            if ((arg = take()) != nullptr) {
                // Keeps the low 32 bits as an unsigned number: -1 is written as 4294967295, while
                // 'i' and 'b' write it as -1.
                line += std::to_string(static_cast<uint32_t>(arg->number()));
            }
            break;
        case 'i':
        case 'b':
            if ((arg = take()) != nullptr) {
                line += std::to_string(static_cast<int32_t>(arg->number()));
            }
            break;
        case 'l':
            if ((arg = take()) != nullptr) {
                line += std::to_string(arg->number());
            }
            break;
        case 'd':
            if ((arg = take()) != nullptr) {
                line += formatDouble(arg->real());
            }
            break;
        case 's':
            if ((arg = take()) != nullptr) {
                line += quoted(arg->text());
            }
            break;
        case 'v':
            if ((arg = take()) != nullptr) {
                // Unlike 's', this writes the text without quotes, for arguments that are already
                // source code.
                line += arg->text();
            }
            break;
        case 'E': {
            // Both are taken before either is looked at, since 'E' uses up two arguments and the
            // next letter must find the one after them.
            const Arg *value = take();
            const Arg *function = take();
            if (value == nullptr) {
                break;
            }
            const int number = static_cast<int32_t>(value->number());
            if (function != nullptr && function->hasFunction()) {
                // The name may not stand for the value, for example when a bit has no name.
                // lineValue decides which of the two goes into the code and which into the note.
                const SLineValue written = lineValue(value->number(), function->enumText(number));
                line += written.m_strExpression;
                notes.push_back(written.m_strComment);
            } else {
                line += std::to_string(number);
            }
            break;
        }
        case 'a':
            if (i + 1 < letters.size()) {
                // The character after 'a' is its element size and not a letter of its own, so the
                // index moves past it. Neither takes an argument. A size other than 1 puts the
                // error text on a line of its own.
                char digit = letters[++i];
                if (digit != '1') {
                    line += std::string("\n") + ARRAY_SIZE_ERROR + std::to_string(digit - '0') + "\n";
                }
            }
            break;
        default:
            break;
        }
        // Depends on the letters left, not on what was written, so a missing argument still leaves
        // its separator.
        if (i + 1 < letters.size()) {
            line += ARGUMENT_SEPARATOR;
        }
    }
    line += ");";
    if (!notes.empty()) {
        // The notes wait until the call is complete, because a comment runs to the end of its line
        // and would swallow the arguments after it.
        line += trailingComment(notes);
    }
    writeLine(std::move(line));
}

// Takes no timing step, so a comment neither writes a wait nor counts as the last recorded call.
// As LINE_KEPT it stays as it is when the call around it is refused.
void CLogger::logc(const std::string &text)
{
    if (!m_isLoggingOn) {
        return;
    }
    for (const std::string &line : commentLines(text)) {
        writeLine(m_strIndent + line, LINE_KEPT);
    }
}

// Returns at least one line: an empty text gives the bare prefix, and a text that ends with a line
// break gives a bare prefix as its last line. "a\r\nb" gives two lines, not three.
std::vector<std::string> CLogger::commentLines(const std::string &text) const
{
    std::string comment = m_language == JAVA ? disarmJavaUnicodeEscapes(text) : text;
    // Both languages end a line at CR, LF or CR LF; every line gets the
    // prefix so that no part of the text can become code.
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < comment.size(); ++i) {
        char c = comment[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(m_strCommentPrefix + line);
            line.clear();
            if (c == '\r' && i + 1 < comment.size() && comment[i + 1] == '\n') {
                ++i;
            }
        } else {
            line += c;
        }
    }
    lines.push_back(m_strCommentPrefix + line);
    return lines;
}

// Puts the prefix after the indent, so "  a.b();" becomes "  # a.b();" in Python. A text of
// several lines comes back as one string with inner breaks and none at its end, as refuse adds
// that one.
std::string CLogger::commentedLine(const std::string &line) const
{
    const size_t code = line.find_first_not_of(' ');
    const std::string indent = line.substr(0, code == std::string::npos ? line.size() : code);
    std::string text;
    for (const std::string &comment : commentLines(code == std::string::npos ? std::string() : line.substr(code))) {
        text += (text.empty() ? "" : "\n") + indent + comment;
    }
    return text;
}

void CLogger::createVar(const std::string &varName, const std::string &className)
{
    if (m_language == PYTHON) {
        writeLine(m_strIndent + varName + " = " + className + "()");
    } else if (m_language == JAVA) {
        // Java refuses a second declaration of a variable in the same scope, so a later creation
        // is written as an assignment. The name goes along to writeLine, which notes it only if
        // the line is really written.
        const bool isDeclaring = m_declared.count(varName) == 0;
        writeLine(m_strIndent + declarationStart(varName, className) + " = new " + className + "();", LINE_CALL,
                  isDeclaring ? varName : std::string());
    } else {
        VELM_THROW(IOException, std::string(MSG_INVALID_LANGUAGE), static_cast<int>(m_language));
    }
}

void CLogger::logDeclaration(const std::string &varName, const std::string &className, const std::string &expression)
{
    if (!m_isLoggingOn) {
        return;
    }
    timingStep();
    // Must be asked before the write, which adds the name to m_declared.
    const bool isDeclaring = m_language == JAVA && m_declared.count(varName) == 0;
    writeLine(m_strIndent + declarationStart(varName, className) + " = " + expression +
                  (m_language == JAVA ? JAVA_STATEMENT_END : ""),
              LINE_CALL, isDeclaring ? varName : std::string());
}

// Just reads m_declared: in Java a new name gives "SType x", a known one "x", and Python gives "x"
// in both cases. The name becomes known in writeOut.
std::string CLogger::declarationStart(const std::string &varName, const std::string &className) const
{
    return m_language == JAVA && m_declared.count(varName) == 0 ? className + " " + varName : varName;
}

// The arguments are ready source text. For the class SType, Java gets "new SType(...)" and Python
// "velmora.connect.SType(...)".
void CLogger::logNew(const std::string &varName, const std::string &className, const std::string &arguments)
{
    const std::string expression = (m_language == JAVA ? JAVA_NEW : PYTHON_MODULE) + className;
    logDeclaration(varName, className, expression + "(" + arguments + ")");
}

void CLogger::logAssign(const std::string &varName, const std::string &className, const std::string &objName,
                        const std::string &method, const std::string &arguments)
{
    logDeclaration(varName, className, objName + "." + methodName(method) + "(" + arguments + ")");
}

// Works byte by byte: "a-b.1" becomes "a_b_1", and a character of two bytes in UTF-8 becomes two
// underscores. A digit at the start stays, and different texts may give the same name.
std::string CLogger::identifier(const std::string &text)
{
    std::string name = text;
    for (char &c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || (std::isalnum(byte) == 0 && byte != '_')) {
            c = '_';
        }
    }
    return name;
}

void CLogger::createSType(const std::string &varName, const SType &type)
{
    writeLine(m_strIndent + varName + STYPE_CREATE);
    writeLine(m_strIndent + varName + ".m_byBitSize = " + std::to_string(type.m_byBitSize));
    // A type without a name, such as 7, is written as the number 7 with the fallback text in the
    // comment; a known one is written by name without a comment.
    const SLineValue kind = lineValue(type.m_byType, vcSTypeType2str(type.m_byType));
    writeLine(m_strIndent + varName + ".m_byType = " + kind.m_strExpression + trailingComment({kind.m_strComment}));
}

// Builds the value from two helper variables named after it, with "Type" and "Bits" appended. They
// must be written first, as the last line passes them to the constructor.
void CLogger::createValue(const std::string &varName, const SType &type, const SValue &value)
{
    const std::string typeName = varName + "Type";
    const std::string bitsName = varName + "Bits";
    if (m_language != JAVA) {
        createSType(typeName, type);
        writeLine(m_strIndent + bitsName + " = velmora.connect.SValue()");
        writeLine(m_strIndent + bitsName + ".m_qwValue = " + std::to_string(value.m_qwValue));
        writeLine(m_strIndent + varName + " = velmora.connect.CValueType(" + typeName + ", " + bitsName + ")");
        return;
    }
    // Not the Python form that createSType writes: these lines are the
    // system's own, and they compile as Java.
    const auto declare = [this](const std::string &name, const char *className, const std::string &arguments) {
        // Asked for each of the three names on its own, since one may be declared already while
        // another is new.
        const bool isDeclaring = m_declared.count(name) == 0;
        writeLine(m_strIndent + declarationStart(name, className) + " = " + JAVA_NEW + className + "(" + arguments +
                      ")" + JAVA_STATEMENT_END,
                  LINE_CALL, isDeclaring ? name : std::string());
    };
    declare(typeName, JAVA_STYPE_CLASS, "");
    writeLine(m_strIndent + typeName + ".m_byBitSize = " + std::to_string(type.m_byBitSize) + JAVA_STATEMENT_END);
    const SLineValue kind = lineValue(type.m_byType, vcSTypeType2str(type.m_byType));
    writeLine(m_strIndent + typeName + ".m_byType = " + kind.m_strExpression + JAVA_STATEMENT_END +
              trailingComment({kind.m_strComment}));
    declare(bitsName, JAVA_SVALUE_CLASS, "");
    // Java's long holds the 64 bits as a signed number.
    writeLine(m_strIndent + bitsName + ".m_qwValue = " + std::to_string(static_cast<int64_t>(value.m_qwValue)) +
              JAVA_LONG_SUFFIX + JAVA_STATEMENT_END);
    declare(varName, JAVA_VALUE_CLASS, typeName + ", " + bitsName);
}

void CLogger::fillVectorBYTE(const std::string &varName, const ByteVector &bytes)
{
    std::string text = m_strIndent + varName + VECTOR_BYTE_START;
    for (size_t i = 0; i < bytes.size(); ++i) {
        text += std::to_string(bytes[i]);
        text += ARGUMENT_SEPARATOR;
        // True for the elements 0, 25, 50 and so on. Thirty bytes give a line with one element, a
        // line with the next 25, and the last four before the closing bracket. Python allows both
        // the break inside the brackets and the comma after the last element.
        if (i % VECTOR_ELEMENTS_PER_LINE == 0) {
            writeLine(text);
            text.clear();
        }
    }
    writeLine(text + "])");
}

// Chooses what stands in the code and what in the comment. The text is used as code if it reads as
// the value; otherwise the number is, so that a replay passes the recorded value, and the text
// explains it.
CLogger::SLineValue CLogger::lineValue(int64_t value, const std::string &text)
{
    if (expresses(text, value)) {
        return {text, std::string()};
    }
    return {numberLiteral(value), text};
}

// Bits without a name are dropped from the text. For 129 it is the name of 1 alone, so lineValue
// sees 1 instead of 129, writes 129 and puts the name in the comment. For 48 it names 16, 32 and
// the combined flag.
std::string CLogger::vcDebugAccessFlags2str(int flags)
{
    if (flags == ACCESS_MONITOR.value) {
        return ACCESS_MONITOR.name;
    }
    std::string text;
    auto append = [&text](const char *name) {
        if (!text.empty()) {
            text += " | ";
        }
        text += name;
    };
    for (const FlagName &name : ACCESS_FLAG_NAMES) {
        if ((flags & name.value) != 0) {
            append(name.name);
        }
    }
    if ((flags & ACCESS_CACHE_CODE.value) == ACCESS_CACHE_CODE.value) {
        append(ACCESS_CACHE_CODE.name);
    }
    if ((flags & ACCESS_NO_REFRESH.value) != 0) {
        append(ACCESS_NO_REFRESH.name);
    }
    return text;
}

std::string CLogger::vcDebugAddressFlags2str(int flags)
{
    return nameOrFallback(ADDRESS_FLAG_NAMES, flags, "DuvalinkDebug.EGetAddressFlags = ");
}

std::string CLogger::vcDebugEvaluateFlags2str(int flags)
{
    return nameOrFallback(EVALUATE_FLAG_NAMES, flags, "DuvalinkDebug.EEvaluate = ");
}

// Names single flags only: 2 gives a name, while 3 gives the fallback text with the number.
std::string CLogger::vcDebugSymbolFlags2str(int flags)
{
    return nameOrFallback(SYMBOL_FLAG_NAMES, flags, "DuvalinkDebug.ESymbolFlags = ");
}

std::string CLogger::vcSTypeType2str(int type)
{
    return nameOrFallback(STYPE_TYPE_NAMES, type, "velmora.connect.SType.m_byType = ");
}

std::string CLogger::lang2str(LogFileLanguage language)
{
    switch (language) {
    case JAVA:
        return "CLogger.JAVA";
    case PYTHON:
        return "CLogger.PYTHON";
    default:
        return std::to_string(static_cast<int>(language));
    }
}

std::string CLogger::escapeString(const std::string &s, LogFileLanguage language)
{
    std::string result;
    result.reserve(s.size());
    for (char c : s) {
        unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            // Doubling also keeps Java from decoding a backslash and u of the text as a Unicode
            // escape, since the number of backslashes before the u becomes even.
            result += "\\\\";
            break;
        case '"':
            result += "\\\"";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\t':
            result += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                if (language == JAVA) {
                    // Octal, because Java would decode a \u escape before
                    // reading the literal.
                    result += '\\';
                    // Three digits are written even for small values, so that a digit after them
                    // is not read as part of the escape: byte 1 before "7" becomes \0017.
                    result += static_cast<char>('0' + ((byte >> 6) & 7));
                    result += static_cast<char>('0' + ((byte >> 3) & 7));
                    result += static_cast<char>('0' + (byte & 7));
                } else {
                    // Python reads exactly two digits after \x, so a hexadecimal digit that
                    // follows stays a character of its own.
                    result += "\\x";
                    result += HEX_DIGITS[byte >> 4];
                    result += HEX_DIGITS[byte & 0xF];
                }
            } else {
                // Bytes from 0x80 up pass unchanged, which keeps UTF-8 sequences whole.
                result += c;
            }
        }
    }
    return result;
}

// Writes a wait line when the pause since the last recorded step exceeds the ignorable difference.
// The line gives the time since the first step, not the pause: with steps at 10, 12 and 15.5 s the
// last pause is 3.5 s, and Python gets waitUntil(5.5), Java VCUtil.waitUntil(5500).
void CLogger::timingStep()
{
    // A silenced call writes no line, so it must not move the last time either, or the pause
    // before the next written line would come out too short.
    if (isInNestedCall()) {
        return;
    }
    double now = static_cast<double>(m_clock()) / 1000.0;
    if (m_dLastRecordTime < 0.0) {
        m_dStartTime = now;
        m_dLastRecordTime = now;
        return;
    }
    // Both times are whole milliseconds; rounding the difference back to
    // them keeps a gap of exactly the ignorable difference from counting as
    // longer through the error of subtracting two large numbers.
    double gap = std::round((now - m_dLastRecordTime) * 1000.0) / 1000.0;
    if (gap > m_dIgnorableTimeDiff) {
        writeLine(m_strIndent + m_strWaitFunction + "(" + formatDouble((now - m_dStartTime) * m_dTimeMultiplier) + ");",
                  LINE_KEPT);
    }
    // Moves on even when no wait was written, so short pauses do not add up: with a limit of 1 s,
    // steps 0.9 s apart give no wait.
    m_dLastRecordTime = now;
}

void CLogger::writeLine(const std::string &text, ELineKind kind, const std::string &declared)
{
    if (writeOut(text, kind, declared)) {
        // Keeps the line for a possible refusal, with the call it belongs to and the name it
        // declared.
        m_written.push_back({text, kind, innermostCall(), declared});
    }
}

// The text is moved only after writeOut has put it into the file, which spares a copy of a line
// built for this one use.
void CLogger::writeLine(std::string &&text, ELineKind kind, const std::string &declared)
{
    if (writeOut(text, kind, declared)) {
        m_written.push_back({std::move(text), kind, innermostCall(), declared});
    }
}

bool CLogger::writeOut(const std::string &text, ELineKind kind, const std::string &declared)
{
    // Headers pass even here; lines of other kinds from a silenced nested call are dropped, and
    // the names they would declare are not noted.
    if (kind != LINE_HEADER && isInNestedCall()) {
        return false;
    }
    std::ostream &out = m_file->stream();
    out << text << '\n';
    out.flush();
    // Counts the bytes with the line break. refuse computes file positions from this number, so
    // whatever is written while a call is open must be counted here.
    m_qwWritten += text.size() + 1;
    if (!declared.empty()) {
        m_declared.insert(declared);
    }
    // True while a call is open on some thread, which tells writeLine to keep the line.
    return !m_openCalls.empty();
}

uint64_t CLogger::openCall(Call::ENested nested)
{
    // The first open call of all threads starts a new list and notes where in the file it begins.
    // Later calls, nested or from other threads, must not reset it, as the lines of the earlier
    // ones are still needed.
    if (m_openCalls.empty()) {
        m_written.clear();
        m_qwWrittenStart = m_qwWritten;
    }
    m_openCalls.push_back({++m_qwLastCall, std::this_thread::get_id(), nested});
    return m_qwLastCall;
}

// The refusal is handled first, because the lines it rewrites are forgotten below once no call is
// left open.
void CLogger::closeCall(uint64_t id, bool isRefused, const std::string &refusal)
{
    if (isRefused) {
        try {
            refuse(id, refusal);
        } catch (const std::exception &) {
            // Called while the refusal unwinds, which must go on: the lines
            // stay as they were written.
        }
    }
    // Looked up by id instead of taken from the end, as calls of different threads may end in
    // another order than they began.
    for (auto call = m_openCalls.begin(); call != m_openCalls.end(); ++call) {
        if (call->m_qwId == id) {
            m_openCalls.erase(call);
            break;
        }
    }
    if (m_openCalls.empty()) {
        m_written.clear();
    }
}

// Rewrites the file from the call's first line on, with a note of the refusal above it and the
// call's own lines as comments. The new lines are built completely before the file is cut, so an
// exception while building them leaves the file as it was.
void CLogger::refuse(uint64_t id, const std::string &refusal)
{
    if (m_isClosed) {
        return;
    }
    size_t first = 0;
    // Finds the first line of this call that may be commented out. A wait or comment before it is
    // LINE_KEPT and stays above the note.
    while (first < m_written.size() && (m_written[first].m_qwCall != id || m_written[first].m_kind != LINE_CALL)) {
        ++first;
    }
    if (first == m_written.size()) {
        return;
    }
    // With a start of 100 and two earlier lines of 9 and 19 bytes, the first line to replace
    // begins at 100 + 10 + 20 = 130.
    uint64_t offset = m_qwWrittenStart;
    for (size_t i = 0; i < first; ++i) {
        offset += m_written[i].m_strText.size() + 1;
    }
    std::vector<SWrittenLine> lines(m_written.begin(), m_written.begin() + static_cast<std::ptrdiff_t>(first));
    const std::string &firstText = m_written[first].m_strText;
    // The minimum covers a line without code, where the search returns npos: the whole line is
    // then the indent.
    const std::string indent = firstText.substr(0, std::min(firstText.find_first_not_of(' '), firstText.size()));
    // The family's message ends its data with a line break, which would
    // only add an empty comment. Its other lines are indented under the
    // first, so that none of them reads as a line of the call.
    std::string text;
    for (size_t i = 0; i < refusal.size(); ++i) {
        const char c = refusal[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < refusal.size() && refusal[i + 1] == '\n') {
                ++i;
            }
            text += '\n';
            text += REFUSAL_LINE_INDENT;
        } else {
            text += c;
        }
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    for (const std::string &note : commentLines(std::string(REFUSED_NOTE) + (text.empty() ? "." : ": " + text))) {
        lines.push_back({indent + note, LINE_KEPT, id, std::string()});
    }
    for (size_t i = first; i < m_written.size(); ++i) {
        SWrittenLine line = m_written[i];
        // Lines of nested calls and of other threads have another id and remain code, in their old
        // order.
        if (line.m_qwCall == id && line.m_kind == LINE_CALL) {
            line.m_strText = commentedLine(line.m_strText);
            line.m_kind = LINE_KEPT;
            if (!line.m_strDeclared.empty()) {
                // The declaration is now just a comment, so the next use of the name in Java must
                // write its type again.
                m_declared.erase(line.m_strDeclared);
                line.m_strDeclared.clear();
            }
        }
        lines.push_back(line);
    }
    if (!m_file->cutTo(offset)) {
        return;
    }
    std::ostream &out = m_file->stream();
    // The count follows the cut and then grows with the lines written again, so that it equals the
    // length of the output once more.
    m_qwWritten = offset;
    for (size_t i = first; i < lines.size(); ++i) {
        out << lines[i].m_strText << '\n';
        m_qwWritten += lines[i].m_strText.size() + 1;
    }
    out.flush();
    // The list must describe the file as it is now, since an enclosing call that is refused later
    // computes its positions from it.
    m_written.swap(lines);
}

// Searches from the newest call back, so the first one of this thread is its innermost. 0 stands
// for a line written outside the thread's calls.
uint64_t CLogger::innermostCall() const
{
    const std::thread::id thread = std::this_thread::get_id();
    for (auto call = m_openCalls.rbegin(); call != m_openCalls.rend(); ++call) {
        if (call->m_thread == thread) {
            return call->m_qwId;
        }
    }
    return 0;
}

// True when an open call of this thread lies inside a silent one. The silent call's own lines are
// still written: with it alone the answer is false, and it turns true once a second call opens
// within it. Calls of other threads do not count.
bool CLogger::isInNestedCall() const
{
    const std::thread::id thread = std::this_thread::get_id();
    bool isSilenced = false;
    for (const SOpenCall &call : m_openCalls) {
        if (call.m_thread == thread) {
            if (isSilenced) {
                return true;
            }
            isSilenced = call.m_nested == Call::NESTED_SILENT;
        }
    }
    return false;
}

// Joins the notes that are not empty, so "a", "" and "b" give "a; b" after the gap and prefix.
// Without such a note the result is empty and the line gets no trailing spaces.
std::string CLogger::trailingComment(const std::vector<std::string> &notes) const
{
    std::string text;
    for (const std::string &note : notes) {
        if (!note.empty()) {
            text += (text.empty() ? "" : NOTE_SEPARATOR) + note;
        }
    }
    if (text.empty()) {
        return text;
    }
    // The comment ends with the line: no line break of a note may end it early.
    for (char &c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return LINE_COMMENT_GAP + m_strCommentPrefix + (m_language == JAVA ? disarmJavaUnicodeEscapes(text) : text);
}

std::string CLogger::quoted(const std::string &s) const
{
    return "\"" + escapeString(s, m_language) + "\"";
}

std::string CLogger::methodName(const std::string &method)
{
    return std::string(methodPart(method));
}

// Cuts after the last colon, so "CDebug::read" gives "read" and a name without a colon stays
// whole. The result is a view into the argument and must not outlive it.
std::string_view CLogger::methodPart(std::string_view method)
{
    const size_t colon = method.rfind(':');
    return colon == std::string_view::npos ? method : method.substr(colon + 1);
}

std::string CLogger::formatDouble(double value)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << value;
    return stream.str();
}

}  // namespace velm
