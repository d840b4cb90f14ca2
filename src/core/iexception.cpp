/*
 * Builds the texts of the exception family and keeps a note per thread of the newest one made.
 * Each constructor sets the description and leaves the throw site and the first full message to
 * init; addData then extends the data section and the message in step. what() returns that running
 * message, while toString() lays out the separate parts anew. Every change to the message goes
 * through noteMade, which keeps the thread's note current. The end of the file turns compiler
 * signatures into the short method names that throw sites carry.
 */
#include "core/iexception.h"

#include <cstring>
#include <mutex>
#include <set>

#include "platform/platform.h"

namespace velm {

const std::string INDENT("  ");

namespace {

const char *const NULL_TEXT = "NULL";

// One per thread, so it needs no lock. The note outlives its exception: m_pNewest may point to a
// destroyed object and is only compared here, not dereferenced.
thread_local SMadeOnThread t_made;

// The throw site's file from its last separator on, separator included.
const char *fileField(const char *file)
{
    // The result points into the given text, which must therefore outlive the exception, as a
    // __FILE__ literal does. For "src/a.cpp" it is "/a.cpp".
    if (file == nullptr) {
        return "";
    }
    const char *slash = std::strrchr(file, '/');
    const char *backslash = std::strrchr(file, '\\');
    const char *last = slash > backslash ? slash : backslash;
    return last != nullptr ? last : file;
}

// A value of several lines starts on a line of its own and every inner line
// is indented by three units, so the data section stays readable.
std::string indentValue(const std::string &value)
{
    const std::string lineIndent = INDENT + INDENT + INDENT;
    std::string result;
    bool hasInnerBreak = false;
    for (size_t i = 0; i < value.size(); ++i) {
        result += value[i];
        // A line end that closes the value is no inner break: "a\n" stays as it is, while "a\nb"
        // gets both lines indented by six blanks, below the key. A value that starts with a line
        // end is already on its own line and gets no second one.
        if (value[i] == '\n' && i + 1 < value.size()) {
            result += lineIndent;
            hasInnerBreak = true;
        }
    }
    if (hasInnerBreak && value[0] != '\n') {
        result = "\n" + lineIndent + result;
    }
    return result;
}

// A key stands on its item's line, between its underscores, where the
// readers of the data section look for it: a line end in it would split the
// item. One that ends the key asks for the value on a line of its own.
std::string oneLineKey(const std::string &key, bool &isValueOnOwnLine)
{
    std::string line = key;
    isValueOnOwnLine = false;
    // "regs\r\n" becomes "regs" and sets the flag; "a\nb" becomes "a b" and does not.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
        isValueOnOwnLine = true;
    }
    for (char &c : line) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return line;
}

}  // namespace

IException::IException(const std::string &message, const char *file, int line, const char *method)
    : m_strDescription(message)
{
    init(file, line, method);
}

IException::IException(const char *message, const char *file, int line, const char *method)
    : m_strDescription(message != nullptr ? message : NULL_TEXT)
{
    init(file, line, method);
}

IException::IException(const std::string &first, const std::string &second,
                       const char *file, int line, const char *method)
    : m_strDescription(first + second)
{
    init(file, line, method);
}

IException::IException(const std::string &message, int number,
                       const char *file, int line, const char *method)
    : m_strDescription(message + intToStr(number))
{
    init(file, line, method);
}

// The cause is kept as text, so it need not outlive this call. It shows in toString() at once, but
// in what() only after appendCauseToMessage.
IException::IException(const std::string &message, const IException &cause,
                       const char *file, int line, const char *method)
    : m_strDescription(message), m_strCause(cause.toString())
{
    init(file, line, method);
}

// Declaring this constructor leaves the class without an implicit move, so a move counts as a copy
// too. A throw chained with addData counts at least two, since addData returns a reference that
// the throw copies from. The count thus tells whether any exception was made, not how many
// failures there were.
IException::IException(const IException &other)
    : std::exception(other), m_strMessage(other.m_strMessage), m_strDescription(other.m_strDescription),
      m_strData(other.m_strData), m_strCause(other.m_strCause), m_pszFile(other.m_pszFile),
      m_nLine(other.m_nLine), m_pszMethod(other.m_pszMethod)
{
    noteMade(true);
}

void IException::init(const char *file, int line, const char *method)
{
    m_pszFile = fileField(file);
    m_nLine = line;
    m_pszMethod = method;
    m_strMessage = m_strDescription + INDENT + "[" + m_pszFile + ", " + intToStr(line) + "]";
    noteMade(true);
}

void IException::noteMade(bool isNew) const
{
    if (isNew) {
        ++t_made.m_qwCount;
        // From here on, only this object can refresh the note. Data added later to an older
        // exception of the thread changes that exception alone.
        t_made.m_pNewest = this;
    } else if (t_made.m_pNewest != this) {
        return;
    }
    t_made.m_strMessage = m_strMessage;
}

// The reference is to the calling thread's live note, which the next exception on that thread
// overwrites; copy what must be kept.
const SMadeOnThread &madeOnThisThread()
{
    return t_made;
}

// The pointer holds only until the message is extended or the exception is destroyed or assigned
// to.
const char *IException::what() const noexcept
{
    return m_strMessage.c_str();
}

// Copies the fields of IException alone; what a derived class adds, such as the error code of
// SystemException, stays as it was. Unlike the copy constructor, this does not touch the thread's
// note.
void IException::assign(const IException &other)
{
    *this = other;
}

const std::string &IException::getDescription() const
{
    return m_strDescription;
}

const std::string &IException::getData() const
{
    return m_strData;
}

const std::string &IException::getCause() const
{
    return m_strCause;
}

// Each item ends its line, and a cause follows in the same layout, as it was made by this method
// as well. The data section brings its own heading and is left out when there are no data.
std::string IException::toString() const
{
    std::string text;
    text += INDENT + "__desc__: " + m_strDescription + "\n";
    text += m_strData;
    text += INDENT + "_cppFile_: " + m_pszFile + "\n";
    text += INDENT + "_cppLine_: " + intToStr(m_nLine) + "\n";
    text += INDENT + "_cppMethod_: " + (m_pszMethod != nullptr ? m_pszMethod : NULL_TEXT) + "\n";
    text += m_strCause;
    return text;
}

// Without a cause the message stays the same; a second call would append the cause again.
void IException::appendCauseToMessage()
{
    m_strMessage += m_strCause;
    noteMade(false);
}

std::string IException::getJavaClassName() const
{
    return "java/lang/Exception";
}

int IException::getPythonTypeIndex() const
{
    return 0;
}

IException &IException::addData(const std::string &key, const std::string &value)
{
    // Empty data mark the first item, so the heading is written once, to the data and to the
    // message alike.
    if (m_strData.empty()) {
        m_strData = INDENT + "__data__:\n";
        m_strMessage += "\n" + m_strData;
    }
    bool isValueOnOwnLine = false;
    const std::string itemKey = oneLineKey(key, isValueOnOwnLine);
    // The leading line end makes indentValue treat the value as one of several lines: "5" under
    // the key "v\n" lands on the next line, behind six blanks.
    const std::string itemValue = isValueOnOwnLine && !value.empty() && value[0] != '\n' ? "\n" + value : value;
    const std::string item = INDENT + INDENT + "__" + itemKey + "__: " + indentValue(itemValue) + "\n";
    m_strData += item;
    m_strMessage += item;
    noteMade(false);
    return *this;
}

IException &IException::addData(const std::string &key, const char *value)
{
    return addData(key, std::string(value != nullptr ? value : NULL_TEXT));
}

IException &IException::addData(const std::string &key, int value)
{
    return addData(key, intToStr(value));
}

IException &IException::addData(const std::string &key, DWORD value)
{
    return addData(key, numToStr(value));
}

IException &IException::addData(const std::string &key, int64_t value)
{
    return addData(key, std::to_string(value));
}

IException &IException::addData(const std::string &key, uint64_t value)
{
    return addData(key, std::to_string(value));
}

// The items follow in key order, because the map is sorted, and not in the order in which they
// were put.
IException &IException::addDataMap(const StrStrMap &params)
{
    addData("function", m_pszMethod);
    for (const auto &entry : params) {
        addData(entry.first, entry.second);
    }
    return *this;
}

// The added text shows in toString() and getDescription(), but not in what().
void IException::appendToDescription(const std::string &text)
{
    m_strDescription += text;
}

std::string IException::intToStr(int value)
{
    return std::to_string(value);
}

std::string IException::numToStr(unsigned int value)
{
    return std::to_string(value);
}

// Defines the two overrides that the header declares for each class, so a new class needs an entry
// here too, or it will not link. Kinds may share an index: FileNotFoundException has the 2 of
// IOException, and 0 is also that of the base class.
#define VELM_EXCEPTION_KIND(Name, pythonIndex, javaName)                         \
    std::string Name::getJavaClassName() const { return javaName; }              \
    int Name::getPythonTypeIndex() const { return pythonIndex; }

VELM_EXCEPTION_KIND(IllegalArgumentException, 10, "java/lang/IllegalArgumentException")
VELM_EXCEPTION_KIND(IllegalStateException, 1, "java/lang/IllegalStateException")
VELM_EXCEPTION_KIND(IOException, 2, "java/io/IOException")
VELM_EXCEPTION_KIND(SystemException, 9, "java/lang/Exception")
VELM_EXCEPTION_KIND(VersionConflictException, 0, "java/lang/Exception")
VELM_EXCEPTION_KIND(TimeoutException, 0, "java/util/concurrent/TimeoutException")
VELM_EXCEPTION_KIND(FeatureNotImplementedException, 6, "java/lang/UnsupportedOperationException")
VELM_EXCEPTION_KIND(IndexOutOfBoundsException, 3, "java/lang/IndexOutOfBoundsException")
VELM_EXCEPTION_KIND(IllegalSizeException, 10, "java/lang/IllegalArgumentException")
VELM_EXCEPTION_KIND(FileNotFoundException, 2, "java/io/FileNotFoundException")
VELM_EXCEPTION_KIND(BreakpointException, 0, "java/lang/Exception")
VELM_EXCEPTION_KIND(IllegalExpressionException, 10, "java/lang/IllegalArgumentException")
VELM_EXCEPTION_KIND(InterruptedException, 11, "java/lang/InterruptedException")
VELM_EXCEPTION_KIND(ItemAlreadyExistsException, 10, "java/lang/IllegalArgumentException")
VELM_EXCEPTION_KIND(MemoryAccessException, 4, "java/lang/Exception")
VELM_EXCEPTION_KIND(NoSuchMethodException, 5, "java/lang/UnsupportedOperationException")
VELM_EXCEPTION_KIND(NumberFormatException, 10, "java/lang/NumberFormatException")
VELM_EXCEPTION_KIND(ParserException, 8, "java/lang/Exception")
VELM_EXCEPTION_KIND(WarningException, 0, "java/lang/Exception")

#undef VELM_EXCEPTION_KIND

SystemException::SystemException(const std::string &message, DWORD errorCode,
                                 const char *file, int line, const char *method)
    : ExceptionOf<SystemException>(message, file, line, method), m_dwErrorCode(errorCode)
{
    // errno 0 has a text here ("Success"), the closest match of the system's
    // own message for it.
    std::string text;
    IException::addData("sysE", platform::systemErrorText(errorCode, text) ? text : std::string("NULL"));
    // The code is written as a signed number: 0xFFFFFFFF reads -1.
    IException::addData("sysC", intToStr(static_cast<int32_t>(errorCode)));
}

StrStrMap &putParam(StrStrMap &params, const std::string &key, const std::string &value)
{
    // A key that is already present gets the new value.
    params[key] = value;
    return params;
}

StrStrMap &putParam(StrStrMap &params, const std::string &key, int64_t value)
{
    params[key] = std::to_string(value);
    return params;
}

StrStrMap &putParam(StrStrMap &params, const std::string &key, uint64_t value)
{
    params[key] = std::to_string(value);
    return params;
}

namespace {

// Cuts "R ns::C::f(args) const [with T = int]" and
// "ns::C::f(args)::<lambda()>" down to "ns::C::f".
std::string qualifiedName(const std::string &pretty)
{
    std::string text = pretty.substr(0, pretty.find(" [with "));
    // A throw inside a lambda names the enclosing method.
    const size_t lambda = text.find("::<lambda");
    // This cut must come before the search for the parameter list, or the last ")" would be the
    // one of the lambda.
    if (lambda != std::string::npos) {
        text.resize(lambda);
    }
    // The parameter list is the last balanced "(...)"; anything after it
    // (const, noexcept) is a qualifier.
    size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return text;
    }
    int depth = 0;
    size_t open = close;
    // The loop counts down to index 0 without wrapping, and the depth keeps nested lists together:
    // in "f(void (*)(int))" the match is the "(" right behind f.
    for (size_t i = close + 1; i-- > 0;) {
        if (text[i] == ')') {
            ++depth;
        } else if (text[i] == '(' && --depth == 0) {
            open = i;
            break;
        }
    }
    text.resize(open);
    // The name starts after the last blank that is outside template brackets.
    int angle = 0;
    // Read backwards, ">" opens a bracket level and "<" closes it, so the blank in "C<int,
    // int>::f" does not cut the name. Without a return type there is no such blank and the whole
    // text is the name.
    for (size_t i = text.size(); i-- > 0;) {
        if (text[i] == '>') {
            ++angle;
        } else if (text[i] == '<') {
            --angle;
        } else if (text[i] == ' ' && angle == 0) {
            return text.substr(i + 1);
        }
    }
    return text;
}

}  // namespace

const char *qualifiedMethodName(const char *prettyFunction)
{
    static std::mutex lock;
    static std::set<std::string> *names = new std::set<std::string>();  // lives until exit
    std::lock_guard<std::mutex> guard(lock);
    // Equal names share one entry. The nodes of a std::set do not move and none is erased, so the
    // pointer stays valid while other threads insert. prettyFunction must not be null.
    return names->insert(qualifiedName(prettyFunction)).first->c_str();
}

}  // namespace velm
