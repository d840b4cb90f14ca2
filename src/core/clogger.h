// Records the system's API calls as a script in Python or Java that replays
// them in the same order and, through wait lines, at the same pace. Every
// line is flushed as it is written, so the file is complete after a crash.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/cutil.h"
#include "duvalink.h"
#include "platform/wintypes.h"

namespace velm {

class CFileWriter;

class CLogger {
public:
    // A fixed underlying type, so that any number a caller passes is a value
    // of the type that the checks refuse, not undefined behaviour.
    enum LogFileLanguage : int { JAVA = 0, PYTHON = 1 };

    // Milliseconds of a monotonic clock; replaceable so that wait lines can
    // be produced without waiting.
    typedef std::function<uint64_t()> Clock;
    // Turn an enum value into its script text, for the format letter E.
    typedef std::string (*EnumToText)(int);
    typedef const char *(*EnumToCText)(int);

    static const char *const MSG_CAN_NOT_OPEN;
    static const char *const MSG_INVALID_LANGUAGE;
    // The first lines of every Python recording: its source is UTF-8 (texts
    // are recorded as given), and the module that defines the names it uses
    // (examples/velmora_recording.py).
    static const char *const PYTHON_CODING_LINE;
    static const char *const PYTHON_PRELUDE_LINE;

    // One argument of logf; the format letter decides how it is written.
    class Arg {
    public:
        template <class T, typename std::enable_if<std::is_integral<T>::value || std::is_enum<T>::value,
                                                   int>::type = 0>
        Arg(T value) : m_kind(NUMBER), m_llNumber(static_cast<int64_t>(value))
        {
        }
        Arg(double value) : m_kind(REAL), m_dReal(value) {}
        Arg(const char *text) : m_kind(TEXT), m_strText(text != nullptr ? text : "") {}
        Arg(const std::string &text) : m_kind(TEXT), m_strText(text) {}
        Arg(EnumToText function) : m_kind(FUNCTION), m_pfnToText(function) {}
        Arg(EnumToCText function) : m_kind(FUNCTION), m_pfnToCText(function) {}
        Arg(std::nullptr_t) : m_kind(FUNCTION) {}

        int64_t number() const;
        double real() const;
        std::string text() const;
        // The function's text for value, or value in decimal without one.
        std::string enumText(int value) const;
        bool hasFunction() const;

    private:
        enum Kind : int { NUMBER, REAL, TEXT, FUNCTION };
        Kind m_kind;
        int64_t m_llNumber = 0;
        double m_dReal = 0.0;
        std::string m_strText;
        EnumToText m_pfnToText = nullptr;
        EnumToCText m_pfnToCText = nullptr;
    };

    // Switches recording off for the nested calls of a recorded call, so
    // that only the outer call is recorded, and gives back the state it had
    // on every way out. Takes null for a connection without a recorder.
    class Pause {
    public:
        explicit Pause(CLogger *logger) : m_pLogger(logger), m_wasOn(logger != nullptr && logger->isLoggingOn())
        {
            if (m_pLogger != nullptr) {
                m_pLogger->loggingOff();
            }
        }
        ~Pause()
        {
            if (m_wasOn) {
                m_pLogger->loggingOn();
            }
        }
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;

    private:
        CLogger *m_pLogger;
        bool m_wasOn;
    };

    // A call of the system that records itself, from before its first line
    // until it returns. Only the outermost call of a thread records: the
    // calls it makes in turn write nothing, as the replay of its line makes
    // them itself, unless it lets them record (NESTED_RECORDED). A call that
    // ends by an exception (the system or the IDE refused it) leaves the
    // lines it recorded as comments, after one that gives the refusal: its
    // replay makes no call and goes on, as the recorded script went on; what
    // the calls it let record wrote stays as those calls ended. A function
    // that records lines of its caller's call takes the caller's Call.
    class Call {
    public:
        // What the calls that a recorded call makes in turn write.
        enum ENested : int {
            // Nothing: the replay of the call's line makes them again.
            NESTED_SILENT,
            // Their own lines, which do the call's work in a replay: the
            // call's line can not carry what it sends, and replays as no call.
            NESTED_RECORDED
        };

        // logger is the connection's recorder, null without one. Without
        // one (most calls) nothing happens, at no cost worth a call.
        explicit Call(std::shared_ptr<CLogger> logger, ENested nested = NESTED_SILENT)
            : m_logger(std::move(logger))
        {
            if (m_logger) {
                open(nested);
            }
        }
        ~Call()
        {
            if (m_logger) {
                close();
            }
        }
        Call(const Call &) = delete;
        Call &operator=(const Call &) = delete;

        // The recorder the call records into, or null.
        CLogger *logger() const { return m_logger.get(); }

    private:
        void open(ENested nested);
        void close();

        std::shared_ptr<CLogger> m_logger;
        uint64_t m_qwId = 0;
        int m_nUncaught = 0;
        uint64_t m_qwMade = 0;
    };

    CLogger(const std::string &fileName, LogFileLanguage language);
    // isUnused has no effect; header is written on its own line.
    CLogger(const std::string &fileName, LogFileLanguage language, bool isUnused,
            double ignorableTimeDiff, const std::string &header);
    ~CLogger();

    CLogger(const CLogger &) = delete;
    CLogger &operator=(const CLogger &) = delete;

    // Writes text and a line break whether or not recording is on; true
    // while the file is still in good state.
    bool writeHeader(const std::string &text);
    // Writes text without a line break and closes the file, once; always
    // switches recording off.
    void closeLog(const std::string &text);

    void loggingOn() { m_isLoggingOn = true; }
    void loggingOff() { m_isLoggingOn = false; }
    bool isLoggingOn() const { return m_isLoggingOn; }
    LogFileLanguage getLanguage() const { return m_language; }
    void setIndent(int n);
    void setIgnorableTimeDiff(double seconds) { m_dIgnorableTimeDiff = seconds; }
    // The next record starts a new time base and gets no wait line.
    void resetStartTime() { m_dLastRecordTime = -1.0; }
    void setClock(Clock clock);

    // Of method only the part after the last ':' is written. String
    // arguments are escaped for the recording's language.
    void log(const std::string &objName, const std::string &method);
    void log(const std::string &objName, const std::string &method, const std::string &arg);
    void log(const std::string &objName, const std::string &method, ADDRESS_64 arg);
    // A raw line.
    void log(const std::string &text);
    // A line that prints text when the script runs, in the recording's
    // language, with comment after it on the same line.
    void logPrint(const std::string &text, const std::string &comment);

    // Letters: D, u DWORD; i int; b bool; l int64; d double; s quoted
    // string; v text as it stands; E a value and an EnumToText (or null),
    // written through lineValue; a1 nothing, a with another digit an error
    // note; others write nothing.
    template <class... Args>
    void logf(const std::string &objName, std::string_view method, const char *format, const Args &...args)
    {
        if (m_isLoggingOn) {
            // On the stack: a recorded call makes no allocation for its
            // list of arguments.
            const Arg list[] = {Arg(args)..., Arg(nullptr)};
            logfArgs(objName, method, format, list, sizeof...(args));
        }
    }
    void logfArgs(const std::string &objName, std::string_view method, const char *format, const Arg *args,
                  size_t count);

    // A comment; each line of a text with line breaks stays a comment.
    void logc(const std::string &text);

    void createVar(const std::string &varName, const std::string &className);
    // A record that makes an object of the binding's class from arguments
    // (script text) and keeps it in varName, in the recording's language:
    // varName = velmora.connect.Class(arguments), or in Java
    // Class varName = new Class(arguments);
    void logNew(const std::string &varName, const std::string &className, const std::string &arguments);
    // A record that keeps in varName the object of className that
    // objName.method(arguments) returns; of method only the part after the
    // last ':' is written.
    void logAssign(const std::string &varName, const std::string &className, const std::string &objName,
                   const std::string &method, const std::string &arguments);
    // text as a script's variable name: every byte that an identifier can
    // not hold becomes '_'.
    static std::string identifier(const std::string &text);
    void createSType(const std::string &varName, const SType &type);
    void fillVectorBYTE(const std::string &varName, const ByteVector &bytes);
    // Lines that build in varName the typed value of a call recorded with
    // that variable's name (its type in varName + "Type", its 64 bits in
    // varName + "Bits"), in the Python form as createSType writes, so that
    // the call replays with the value it was given.
    void createValue(const std::string &varName, const SType &type, const SValue &value);

    // A flag or enum value as a recorded line carries it. The helpers below
    // name values for a reader; where a name is missing their text is no
    // expression of either language, so every line that holds a helper's
    // text takes it through lineValue (logf's letter E does).
    struct SLineValue {
        // The helper's text where it is an expression of the value, else
        // the number.
        std::string m_strExpression;
        // The helper's text where the expression is not, for a comment after
        // the line; empty otherwise.
        std::string m_strComment;
    };
    // value as the call takes it, text as a helper gave it for that value.
    static SLineValue lineValue(int64_t value, const std::string &text);

    static std::string vcDebugAccessFlags2str(int flags);
    static std::string vcDebugAddressFlags2str(int flags);
    static std::string vcDebugEvaluateFlags2str(int flags);
    static std::string vcDebugSymbolFlags2str(int flags);
    static std::string vcSTypeType2str(int type);
    static std::string lang2str(LogFileLanguage language);

    // The text of s as a string literal body of the language.
    static std::string escapeString(const std::string &s, LogFileLanguage language);
    // s as a string literal of the recording's language.
    std::string quoted(const std::string &s) const;

private:
    // What a written line is, for a call that is refused after writing it.
    enum ELineKind : int {
        // A line that runs: it becomes a comment when its call is refused.
        LINE_CALL,
        // A line that stays as it is: a comment, a wait.
        LINE_KEPT,
        // A header: stays as it is, and is written whatever call is open.
        LINE_HEADER
    };
    // A line written while a call is open: its text (without its line
    // break), its kind, the innermost open call of the thread that wrote it
    // (0 for none), the variable it declares in a Java recording.
    struct SWrittenLine {
        std::string m_strText;
        ELineKind m_kind;
        uint64_t m_qwCall;
        std::string m_strDeclared;
    };
    struct SOpenCall {
        uint64_t m_qwId;
        std::thread::id m_thread;
        Call::ENested m_nested;
    };

    void init(const std::string &fileName, LogFileLanguage language, double ignorableTimeDiff);
    void timingStep();
    void writeLine(const std::string &text, ELineKind kind = LINE_CALL, const std::string &declared = std::string());
    // The same for a line made for it, which a call keeps without a copy.
    void writeLine(std::string &&text, ELineKind kind = LINE_CALL, const std::string &declared = std::string());
    // Writes text and its line break; whether a call keeps the line.
    bool writeOut(const std::string &text, ELineKind kind, const std::string &declared);
    uint64_t openCall(Call::ENested nested);
    void closeCall(uint64_t id, bool isRefused, const std::string &refusal);
    // Turns the lines that the call wrote itself into comments after a
    // comment with the refusal, writing the file again from the first.
    void refuse(uint64_t id, const std::string &refusal);
    // The innermost open call of the calling thread, 0 for none.
    uint64_t innermostCall() const;
    // Whether the calling thread is inside a call that another of its open
    // calls made and silences: what it writes is no line of the recording.
    bool isInNestedCall() const;
    // Each line of text (ended by CR, LF or CR LF) as a comment line.
    std::vector<std::string> commentLines(const std::string &text) const;
    // A line that runs as a comment, its indentation kept.
    std::string commentedLine(const std::string &line) const;
    // The comment after a line that carries the non-empty notes; empty
    // without them.
    std::string trailingComment(const std::vector<std::string> &notes) const;
    // A record of varName declared as className and set to expression.
    // In a Java recording only the first line of a variable declares it;
    // later ones assign it, as a variable is declared once in a scope.
    void logDeclaration(const std::string &varName, const std::string &className, const std::string &expression);
    // The start of a line that sets varName, of className in a Java
    // recording: its declaration or, once declared, its name.
    std::string declarationStart(const std::string &varName, const std::string &className) const;
    static std::string methodName(const std::string &method);
    // The part of method after its last ':'.
    static std::string_view methodPart(std::string_view method);
    static std::string formatDouble(double value);

    bool m_isLoggingOn;
    bool m_isClosed;
    std::unique_ptr<CFileWriter> m_file;
    double m_dIgnorableTimeDiff;
    double m_dLastRecordTime;
    double m_dStartTime;
    std::string m_strCommentPrefix;
    std::string m_strWaitFunction;
    double m_dTimeMultiplier;
    LogFileLanguage m_language;
    std::string m_strIndent;
    Clock m_clock;
    // Bytes written to the file.
    uint64_t m_qwWritten = 0;
    std::vector<SOpenCall> m_openCalls;
    uint64_t m_qwLastCall = 0;
    // The lines written since the first of the open calls began, from the
    // file offset m_qwWrittenStart on.
    std::vector<SWrittenLine> m_written;
    uint64_t m_qwWrittenStart = 0;
    // The variables a Java recording declared.
    std::set<std::string> m_declared;
};

typedef std::shared_ptr<CLogger> CLoggerSPtr;

}  // namespace velm
