// The exception family through which the system reports every failure: a
// description, the throw site, named data items and the text of a nested
// cause, plus the Python kind and Java class that each class maps to.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>

#include "platform/wintypes.h"

namespace velm {

typedef std::map<std::string, std::string> StrStrMap;

// Two blanks: the unit every indented part of an exception text is built of.
extern const std::string INDENT;

class IException : public std::exception {
public:
    IException(const std::string &message, const char *file, int line, const char *method);
    IException(const char *message, const char *file, int line, const char *method);
    IException(const std::string &first, const std::string &second,
               const char *file, int line, const char *method);
    IException(const std::string &message, int number,
               const char *file, int line, const char *method);
    IException(const std::string &message, const IException &cause,
               const char *file, int line, const char *method);
    // A copy is the newest exception of the family on its thread, as the
    // one that a throw copies is.
    IException(const IException &other);
    IException &operator=(const IException &other) = default;
    ~IException() override = default;

    const char *what() const noexcept override;
    virtual void assign(const IException &other);
    virtual const std::string &getDescription() const;
    virtual const std::string &getData() const;
    virtual const std::string &getCause() const;
    virtual std::string toString() const;
    virtual void appendCauseToMessage();
    virtual std::string getJavaClassName() const;
    virtual int getPythonTypeIndex() const;

    IException &addData(const std::string &key, const std::string &value);
    IException &addData(const std::string &key, const char *value);
    IException &addData(const std::string &key, int value);
    IException &addData(const std::string &key, DWORD value);
    IException &addData(const std::string &key, int64_t value);
    IException &addData(const std::string &key, uint64_t value);
    // The item "function" with the method name, then every entry of the map.
    IException &addDataMap(const StrStrMap &params);

    // Extends the description; the full message keeps what it had.
    void appendToDescription(const std::string &text);

    const char *getFile() const { return m_pszFile; }
    int getLine() const { return m_nLine; }
    const char *getMethod() const { return m_pszMethod; }

    static std::string intToStr(int value);
    static std::string numToStr(unsigned int value);

private:
    void init(const char *file, int line, const char *method);
    // Keeps this exception's full message as the newest of the calling
    // thread; isNew counts it as one more made.
    void noteMade(bool isNew) const;

    std::string m_strMessage;
    std::string m_strDescription;
    std::string m_strData;
    std::string m_strCause;
    const char *m_pszFile;
    int32_t m_nLine;
    const char *m_pszMethod;
};

typedef std::shared_ptr<IException> IExceptionSPtr;

// The full message of the newest exception of the family made on the
// calling thread, and how many were made on it: a recorded call that ends
// by an exception reads here what refused it (when the count did not move,
// the exception was none of the family's).
struct SMadeOnThread {
    uint64_t m_qwCount = 0;
    std::string m_strMessage;
    // The exception noted last, whose later data still belong to its note.
    const void *m_pNewest = nullptr;
};
const SMadeOnThread &madeOnThisThread();

// Gives a class of the family its constructors and data operations that
// return the class itself, so that `throw X(...).addData(...)` throws an X.
template <class Derived>
class ExceptionOf : public IException {
public:
    using IException::IException;

    Derived &addData(const std::string &key, const std::string &value) { return chain(IException::addData(key, value)); }
    Derived &addData(const std::string &key, const char *value) { return chain(IException::addData(key, value)); }
    Derived &addData(const std::string &key, int value) { return chain(IException::addData(key, value)); }
    Derived &addData(const std::string &key, DWORD value) { return chain(IException::addData(key, value)); }
    Derived &addData(const std::string &key, int64_t value) { return chain(IException::addData(key, value)); }
    Derived &addData(const std::string &key, uint64_t value) { return chain(IException::addData(key, value)); }
    Derived &addDataMap(const StrStrMap &params) { return chain(IException::addDataMap(params)); }

private:
    Derived &chain(IException &) { return static_cast<Derived &>(*this); }
};

#define VELM_EXCEPTION_CLASS(Name)                                   \
    class Name : public ExceptionOf<Name> {                          \
    public:                                                          \
        using ExceptionOf<Name>::ExceptionOf;                        \
        std::string getJavaClassName() const override;               \
        int getPythonTypeIndex() const override;                     \
    }

VELM_EXCEPTION_CLASS(IllegalArgumentException);
VELM_EXCEPTION_CLASS(IllegalStateException);
VELM_EXCEPTION_CLASS(IOException);
VELM_EXCEPTION_CLASS(VersionConflictException);
VELM_EXCEPTION_CLASS(TimeoutException);
VELM_EXCEPTION_CLASS(FeatureNotImplementedException);
VELM_EXCEPTION_CLASS(IndexOutOfBoundsException);
VELM_EXCEPTION_CLASS(IllegalSizeException);
VELM_EXCEPTION_CLASS(FileNotFoundException);
VELM_EXCEPTION_CLASS(BreakpointException);
VELM_EXCEPTION_CLASS(IllegalExpressionException);
VELM_EXCEPTION_CLASS(InterruptedException);
VELM_EXCEPTION_CLASS(ItemAlreadyExistsException);
VELM_EXCEPTION_CLASS(MemoryAccessException);
VELM_EXCEPTION_CLASS(NoSuchMethodException);
VELM_EXCEPTION_CLASS(NumberFormatException);
VELM_EXCEPTION_CLASS(ParserException);
VELM_EXCEPTION_CLASS(WarningException);

#undef VELM_EXCEPTION_CLASS

// A failed operating-system call, with its error code and the system's text.
class SystemException : public ExceptionOf<SystemException> {
public:
    SystemException(const std::string &message, DWORD errorCode,
                    const char *file, int line, const char *method);
    DWORD getErrorCode() const { return m_dwErrorCode; }
    std::string getJavaClassName() const override;
    int getPythonTypeIndex() const override;

private:
    DWORD m_dwErrorCode;
};

// Sets map[key] = value and returns the map, for collecting the arguments of
// a call before its result is checked.
StrStrMap &putParam(StrStrMap &params, const std::string &key, const std::string &value);
StrStrMap &putParam(StrStrMap &params, const std::string &key, int64_t value);
StrStrMap &putParam(StrStrMap &params, const std::string &key, uint64_t value);

// Throws the member of the family numbered kind (0 to 20); any other number
// returns normally. Lets scripts check how exceptions reach them.
void exceptionsTest(int kind);

}  // namespace velm

namespace velm {
// The qualified name ("velm::CUtil::a2d") of a function from the compiler's
// full signature; the text lives as long as the process, as the throw site's
// method pointer must.
const char *qualifiedMethodName(const char *prettyFunction);
}  // namespace velm

#define VELM_FUNC ::velm::qualifiedMethodName(__PRETTY_FUNCTION__)

// An exception of the family with the throw site filled in; the arguments
// are those of the constructor before the site. Chain data and throw:
//   throw VELM_EXC(IllegalArgumentException, "Bad value").addData("v", v);
#define VELM_EXC(Class, ...) ::velm::Class(__VA_ARGS__, __FILE__, __LINE__, VELM_FUNC)
#define VELM_THROW(Class, ...) throw VELM_EXC(Class, __VA_ARGS__)
