/*
 * Pins down the exact texts, site details, copying and class identity of the exception family.
 * Most tests build an exception with a fixed path, line and method, so that what(), getData(),
 * getCause() and toString() can be compared as whole strings. Data items show up in both what()
 * and getData(), while a cause stays out of what() until appendCauseToMessage is called. The two
 * throw-site structs use the throwing macro instead, to check the file, line and method it
 * records. The tested header comes first, so it has to compile without help from the other
 * includes.
 */
#include "core/iexception.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "core/cumiexception.h"
#include "platform/platform.h"

namespace velm {

// Outside the unnamed namespace so that the qualified method name is known.
struct IExceptionThrowSite {
    // Written by raise() just before it throws and read by the test afterwards, so the expected
    // message follows when lines move in this file.
    static int line;
    static void raise()
    {
        // The + 1 holds as long as the throw stays on the very next line; anything put between
        // them breaks the test that compares the message.
        line = __LINE__ + 1;
        throw VELM_EXC(IllegalStateException, "x").addData("a", "b");
    }
};
int IExceptionThrowSite::line = 0;

// Throws from inside a lambda, where the compiler's function name carries a lambda part. The
// recorded method must still be the enclosing raise.
struct IExceptionLambdaSite {
    static void raise(const std::string &text)
    {
        [&text](int) { throw VELM_EXC(IllegalArgumentException, text); }(1);
    }
};

namespace {

// Messages show just the last part of this path with its separator, "/module.cpp".
const char *const FILE_PATH = "/home/dev/src/core/module.cpp";
// Not part of what(); it appears in getMethod(), in toString() and as the __function__ item that
// addDataMap puts first.
const char *const METHOD = "velm::CModule::run";

// The file is cut at its last separator, slash or backslash, and the separator is kept:
// "src/win\module.cpp" gives "\module.cpp". A name without one is shown whole. With no items and
// no cause, both of those texts are empty.
TEST(IExceptionMessage, withoutDataIsDescriptionAndSite)
{
    const struct {
        const char *file;
        const char *expected;
    } cases[] = {
        {FILE_PATH, "D  [/module.cpp, 57]"},
        {"C:\\work\\src\\module.cpp", "D  [\\module.cpp, 57]"},
        {"src/win\\module.cpp", "D  [\\module.cpp, 57]"},
        {"src\\win/module.cpp", "D  [/module.cpp, 57]"},
        {"module.cpp", "D  [module.cpp, 57]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        IOException e("D", c.file, 57, METHOD);
        EXPECT_STREQ(c.expected, e.what());
        EXPECT_EQ("D", e.getDescription());
        EXPECT_EQ("", e.getData());
        EXPECT_EQ("", e.getCause());
    }
}

// The two-part forms join prefix and value with nothing between them, so the space has to be in
// the prefix: "Index: " and -5 give "Index: -5". The last check prints line -1 as a signed number.
TEST(IExceptionMessage, constructorFormsBuildTheDescription)
{
    EXPECT_EQ("Integer expected: 12x",
              IllegalArgumentException(std::string("Integer expected: "), std::string("12x"), FILE_PATH, 1, METHOD)
                  .getDescription());
    EXPECT_EQ("Index: -5", IndexOutOfBoundsException(std::string("Index: "), -5, FILE_PATH, 1, METHOD).getDescription());
    EXPECT_EQ("Size 42", IllegalSizeException(std::string("Size "), 42, FILE_PATH, 1, METHOD).getDescription());
    EXPECT_STREQ("plain  [/module.cpp, 3]", IException("plain", FILE_PATH, 3, METHOD).what());
    EXPECT_STREQ("neg  [/module.cpp, -1]", IException("neg", FILE_PATH, -1, METHOD).what());
}

TEST(IExceptionMessage, firstItemAddsHeaderOnce)
{
    IOException e("D", FILE_PATH, 57, METHOD);
    // The first item brings the __data__ header with it. In what() a line end separates it from
    // the bracket, while getData() starts with the header itself.
    e.addData("file", "V");
    EXPECT_STREQ("D  [/module.cpp, 57]\n  __data__:\n    __file__: V\n", e.what());
    EXPECT_EQ("  __data__:\n    __file__: V\n", e.getData());

    // Appended under the existing header, with the earlier item unchanged. The description must
    // stay the bare "D" however many items follow.
    e.addData("second", "W");
    EXPECT_STREQ("D  [/module.cpp, 57]\n  __data__:\n    __file__: V\n    __second__: W\n", e.what());
    EXPECT_EQ("  __data__:\n    __file__: V\n    __second__: W\n", e.getData());
    EXPECT_EQ("D", e.getDescription());
}

// A line end before the last character makes a value a block: it starts on a new line, and each
// line is indented by six spaces. A leading line end is not doubled, so "\na" and a block holding
// just "a" look the same. A single final line end doesn't count, so "a\n" stays as it is, and the
// item's own line end follows it.
TEST(IExceptionMessage, valuesAreIndented)
{
    const struct {
        const char *value;
        const char *stored;
    } cases[] = {
        {"a\nb", "\n      a\n      b"},
        {"\na", "\n      a"},
        {"a\n", "a\n"},
        {"a\nb\n", "\n      a\n      b\n"},
        {"\na\nb", "\n      a\n      b"},
        {"one line", "one line"},
        {"", ""},
        {"\n", "\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        IException e("D", FILE_PATH, 1, METHOD);
        e.addData("k", std::string(c.value));
        EXPECT_EQ(std::string("  __data__:\n    __k__: ") + c.stored + "\n", e.getData());
    }
}

// A key stays on its item's line; one that ends in a line end puts the value
// on a line of its own.
TEST(IExceptionMessage, keysStayOnTheirLine)
{
    // The line end closing a key is dropped, with its carriage return if there is one, and moves
    // the value to an indented line. An empty value gets no such line. A line end inside a key
    // turns into a space, so "two\nlines" is shown as "two lines".
    const struct {
        const char *key;
        const char *value;
        const char *item;
    } cases[] = {
        {"spec\n", "id: a\nfunc: f\n", "    __spec__: \n      id: a\n      func: f\n\n"},
        {"spec\n", "one", "    __spec__: \n      one\n"},
        {"spec\r\n", "one", "    __spec__: \n      one\n"},
        {"spec\n", "\none", "    __spec__: \n      one\n"},
        {"spec\n", "", "    __spec__: \n"},
        {"two\nlines", "v", "    __two lines__: v\n"},
        {"plain", "v", "    __plain__: v\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        IException e("D", FILE_PATH, 1, METHOD);
        e.addData(c.key, std::string(c.value));
        EXPECT_EQ(std::string("  __data__:\n") + c.item, e.getData());
        EXPECT_EQ(std::string("D  [/module.cpp, 1]\n  __data__:\n") + c.item, e.what());
    }
}

// Items print the full range of their type: the largest DWORD must appear as 4294967295 and not as
// -1, and a null C string as NULL.
TEST(IExceptionMessage, dataItemsOfEveryValueType)
{
    IException e("D", FILE_PATH, 1, METHOD);
    // The cast selects the overload for C strings, which a bare nullptr would not name clearly.
    e.addData("null", static_cast<const char *>(nullptr));
    e.addData("text", "t");
    e.addData("dword", static_cast<DWORD>(4294967295u));
    e.addData("int", -1);
    // The lowest value is written as a subtraction because 9223372036854775808 doesn't fit a
    // signed 64-bit literal. The int check below does the same.
    e.addData("i64", static_cast<int64_t>(-9223372036854775807LL - 1));
    e.addData("u64", static_cast<uint64_t>(18446744073709551615ULL));
    EXPECT_EQ("  __data__:\n"
              "    __null__: NULL\n"
              "    __text__: t\n"
              "    __dword__: 4294967295\n"
              "    __int__: -1\n"
              "    __i64__: -9223372036854775808\n"
              "    __u64__: 18446744073709551615\n",
              e.getData());
    EXPECT_EQ("-2147483648", IException::intToStr(-2147483647 - 1));
    EXPECT_EQ("4294967295", IException::numToStr(4294967295u));
}

TEST(IExceptionMessage, addDataMapStartsWithFunction)
{
    StrStrMap params;
    putParam(params, "zeta", std::string("last"));
    putParam(params, "Alpha", static_cast<int64_t>(-5));
    putParam(params, "beta", static_cast<uint64_t>(18446744073709551615ULL));
    // A second put under the same key replaces the value, so four puts leave three entries. They
    // are printed in key order, Alpha, beta, zeta, and not in the order they were put.
    putParam(params, "beta", std::string("replaced"));
    EXPECT_EQ(3u, params.size());

    const struct {
        const char *method;
        const char *function;
    } cases[] = {
        {METHOD, METHOD},
        {nullptr, "NULL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.function);
        // addDataMap writes the exception's own method as __function__ ahead of the map's entries;
        // a null method becomes the text NULL.
        IOException e("D", FILE_PATH, 1, c.method);
        e.addDataMap(params);
        EXPECT_EQ(std::string("  __data__:\n    __function__: ") + c.function + "\n"
                      "    __Alpha__: -5\n    __beta__: replaced\n    __zeta__: last\n",
                  e.getData());
    }
}

TEST(IExceptionCause, toStringAndAppendCause)
{
    IOException inner("inner", "/x/in.cpp", 5, "velm::A::b");
    inner.addData("k", "v");
    // toString gives description, data, file, line and method in this order, and then the text of
    // the cause if there is one. The file is shortened as in what().
    const std::string innerText =
        "  __desc__: inner\n  __data__:\n    __k__: v\n  _cppFile_: /in.cpp\n  _cppLine_: 5\n"
        "  _cppMethod_: velm::A::b\n";
    EXPECT_EQ(innerText, inner.toString());

    // The cause is available as its complete toString() text, while what() of the new exception
    // shows no trace of it yet.
    IllegalStateException middle("middle", inner, "C:\\x\\mid.cpp", 7, "velm::M::n");
    EXPECT_EQ(innerText, middle.getCause());
    EXPECT_STREQ("middle  [\\mid.cpp, 7]", middle.what());
    // An exception without items has no __data__ header here. Its cause's text follows unindented,
    // so a chain reads from the outermost exception to the innermost.
    const std::string middleText =
        "  __desc__: middle\n  _cppFile_: \\mid.cpp\n  _cppLine_: 7\n  _cppMethod_: velm::M::n\n" + innerText;
    EXPECT_EQ(middleText, middle.toString());

    // Wraps an exception that has a cause itself, so its text must hold all three levels. The null
    // method is printed as NULL.
    IException outer(std::string("outer"), middle, "/y/out.cpp", 9, nullptr);
    EXPECT_EQ("  __desc__: outer\n  _cppFile_: /out.cpp\n  _cppLine_: 9\n  _cppMethod_: NULL\n" + middleText,
              outer.toString());

    // Without data, the cause's first line follows the bracket directly.
    outer.appendCauseToMessage();
    EXPECT_EQ("outer  [/out.cpp, 9]" + middleText, std::string(outer.what()));

    IllegalStateException withData("w", inner, "/w.cpp", 1, METHOD);
    withData.addData("d", "e");
    withData.appendCauseToMessage();
    // With items present, the last one's line end separates the cause from them, so it starts on a
    // line of its own.
    EXPECT_EQ("w  [/w.cpp, 1]\n  __data__:\n    __d__: e\n" + innerText, std::string(withData.what()));
}

TEST(IExceptionCopy, copyAndAssignKeepEverything)
{
    IOException cause("c", "/c.cpp", 2, "velm::C::c");
    IllegalStateException original("D", cause, FILE_PATH, 11, METHOD);
    original.addData("k", "v");

    // The copy has to keep its class as well as its texts. typeid and the index are asked through
    // a base reference, so they report the object's real class; 1 belongs to
    // IllegalStateException, where the base would give 0.
    IllegalStateException copy(original);
    const IException &asBase = copy;
    EXPECT_EQ(typeid(IllegalStateException), typeid(asBase));
    EXPECT_STREQ(original.what(), copy.what());
    EXPECT_EQ(original.toString(), copy.toString());
    EXPECT_EQ(1, asBase.getPythonTypeIndex());

    // Starts with a different description, file, line and method, so a field that assign leaves
    // out would show. Its class remains IException; assign carries over the contents.
    IException target("other", "/o.cpp", 1, "velm::O::o");
    target.assign(original);
    EXPECT_STREQ(original.what(), target.what());
    EXPECT_EQ("D", target.getDescription());
    EXPECT_EQ(original.getData(), target.getData());
    EXPECT_EQ(original.getCause(), target.getCause());
    EXPECT_STREQ("/module.cpp", target.getFile());
    EXPECT_EQ(11, target.getLine());
    EXPECT_STREQ(METHOD, target.getMethod());
}

// A throw copies its operand by static type. An addData that returned the base would therefore
// slice the exception, and the handler for the derived class would miss it.
TEST(IExceptionThrow, chainingKeepsTheClassAndSite)
{
    try {
        IExceptionThrowSite::raise();
        FAIL() << "no exception";
    } catch (const IllegalStateException &e) {
        EXPECT_EQ("x  [/iexception_test.cpp, " + std::to_string(IExceptionThrowSite::line) +
                      "]\n  __data__:\n    __a__: b\n",
                  std::string(e.what()));
        EXPECT_STREQ("velm::IExceptionThrowSite::raise", e.getMethod());
    } catch (...) {
        FAIL() << "caught as another class";
    }

    // Repeats the class check for other constructors: one with a system code, one with its number
    // first, and one that chains addDataMap into addData. Each is caught as the base, and typeid
    // shows whether the class survived.
    const std::function<void()> throwers[] = {
        [] { throw VELM_EXC(SystemException, "s", 5u).addData("k", 1); },
        [] { throw CUMIException(3, "u", __FILE__, __LINE__, "f").addData("k", 1); },
        [] { throw VELM_EXC(FileNotFoundException, "f").addDataMap(StrStrMap{{"k", "v"}}).addData("x", "y"); },
    };
    const std::type_index expected[] = {typeid(SystemException), typeid(CUMIException), typeid(FileNotFoundException)};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        try {
            throwers[i]();
            ADD_FAILURE() << "no exception";
        } catch (const IException &e) {
            EXPECT_EQ(expected[i], std::type_index(typeid(e)));
        }
    }
}

// Return type, parameters, trailing const, template notes and lambda parts all have to go, leaving
// the qualified name. The space inside "std::map<int, int>" must not be taken for the start of the
// name, and nested lambdas lead back to the method around them.
TEST(IExceptionThrow, methodNameIsTheQualifiedNameOfTheEnclosingMethod)
{
    const struct {
        const char *pretty;
        const char *method;
    } cases[] = {
        {"double velm::CUtil::a2d(const string&)", "velm::CUtil::a2d"},
        {"void velm::CTestBench::save() const", "velm::CTestBench::save"},
        {"T velm::Foo::baz(T) const [with T = std::__cxx11::basic_string<char>]", "velm::Foo::baz"},
        {"std::map<int, int> velm::Foo::table(int)", "velm::Foo::table"},
        {"velm::Foo::Foo(int)", "velm::Foo::Foo"},
        {"velm::Foo::bar(const std::string&)::<lambda(int)>", "velm::Foo::bar"},
        {"void velm::Foo::bar()::<lambda()>::<lambda()>", "velm::Foo::bar"},
        {"velm::Foo::bar(int)::<lambda(auto:1)> [with auto:1 = int]", "velm::Foo::bar"},
        {"void exceptionsTest(int)", "exceptionsTest"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pretty);
        EXPECT_STREQ(c.method, qualifiedMethodName(c.pretty));
    }

    // The table uses fixed strings; this throw checks the same rule on the name that the compiler
    // in use really produces.
    try {
        IExceptionLambdaSite::raise("in a lambda");
        FAIL() << "no exception";
    } catch (const IllegalArgumentException &e) {
        EXPECT_STREQ("velm::IExceptionLambdaSite::raise", e.getMethod());
    }
}

TEST(IExceptionSystem, codeAndItems)
{
    // Codes without a text of the system get "NULL"; the Windows codes that
    // stand for a POSIX condition get that condition's text.
    const struct {
        DWORD code;
        const char *sysE;
        const char *sysC;
    } cases[] = {
        {0, "Success", "0"},
        {2, "No such file or directory", "2"},
        {ERROR_BROKEN_PIPE, "Broken pipe", "109"},
        {ERROR_ALREADY_EXISTS, "File exists", "183"},
        {4000, "NULL", "4000"},
        {0x80000000u, "NULL", "-2147483648"},
        {4294967295u, "NULL", "-1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sysC);
        // The constructor adds both items itself. getErrorCode keeps the unsigned value, while
        // __sysC__ prints it as a signed 32-bit number: 0x80000000 becomes -2147483648 and
        // 4294967295 becomes -1.
        SystemException e("S", c.code, FILE_PATH, 4, METHOD);
        EXPECT_EQ(c.code, e.getErrorCode());
        EXPECT_EQ(std::string("  __data__:\n    __sysE__: ") + c.sysE + "\n    __sysC__: " + c.sysC + "\n",
                  e.getData());
        EXPECT_EQ(9, e.getPythonTypeIndex());
    }
}

TEST(IExceptionKinds, pythonIndexAndJavaName)
{
    const struct {
        // Builds the exception behind a base pointer, so one loop can cover constructors that
        // differ: the last two rows take an extra number.
        std::function<IExceptionSPtr()> make;
        const char *name;
        // Several classes share an index, 10 for IllegalArgumentException and
        // NumberFormatException among them, so it can't be used to tell the exact class.
        int pythonIndex;
        const char *javaName;
    } cases[] = {
#define KIND(Class, index, java) \
    {[] { return IExceptionSPtr(new Class("m", FILE_PATH, 1, METHOD)); }, #Class, index, java}
        KIND(IException, 0, "java/lang/Exception"),
        KIND(IllegalArgumentException, 10, "java/lang/IllegalArgumentException"),
        KIND(IllegalStateException, 1, "java/lang/IllegalStateException"),
        KIND(IOException, 2, "java/io/IOException"),
        KIND(VersionConflictException, 0, "java/lang/Exception"),
        KIND(TimeoutException, 0, "java/util/concurrent/TimeoutException"),
        KIND(FeatureNotImplementedException, 6, "java/lang/UnsupportedOperationException"),
        KIND(IndexOutOfBoundsException, 3, "java/lang/IndexOutOfBoundsException"),
        KIND(IllegalSizeException, 10, "java/lang/IllegalArgumentException"),
        KIND(FileNotFoundException, 2, "java/io/FileNotFoundException"),
        KIND(BreakpointException, 0, "java/lang/Exception"),
        KIND(IllegalExpressionException, 10, "java/lang/IllegalArgumentException"),
        KIND(InterruptedException, 11, "java/lang/InterruptedException"),
        KIND(ItemAlreadyExistsException, 10, "java/lang/IllegalArgumentException"),
        KIND(MemoryAccessException, 4, "java/lang/Exception"),
        KIND(NoSuchMethodException, 5, "java/lang/UnsupportedOperationException"),
        KIND(NumberFormatException, 10, "java/lang/NumberFormatException"),
        KIND(ParserException, 8, "java/lang/Exception"),
        KIND(WarningException, 0, "java/lang/Exception"),
#undef KIND
        {[] { return IExceptionSPtr(new SystemException("m", 0, FILE_PATH, 1, METHOD)); },
         "SystemException", 9, "java/lang/Exception"},
        {[] { return IExceptionSPtr(new CUMIException(0, "m", FILE_PATH, 1, METHOD)); },
         "CUMIException", 7, "java/io/IOException"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        IExceptionSPtr e = c.make();
        EXPECT_EQ(c.pythonIndex, e->getPythonTypeIndex());
        EXPECT_EQ(c.javaName, e->getJavaClassName());
        // The family is flat: no class derives from another one but the base.
        if (std::string(c.name) == "FileNotFoundException") {
            // FileNotFoundException has the same Python index as IOException, yet a handler for
            // IOException doesn't catch it.
            EXPECT_EQ(nullptr, dynamic_cast<IOException *>(e.get()));
        }
    }
}

// Ties each number from 0 to 20 to its class and description. A kind that is added or renumbered
// in exceptionsTest has to be changed here too.
TEST(IExceptionKinds, exceptionsTestThrowsEveryKind)
{
    const struct {
        int kind;
        std::type_index type;
        const char *description;
    } cases[] = {
        {0, typeid(BreakpointException), "BREAKPOINT_EXCEPTION"},
        {1, typeid(FeatureNotImplementedException), "FEATURE_NOT_IMPLEMENTED_EXCEPTION"},
        {2, typeid(FileNotFoundException), "FILE_NOT_FOUND_EXCEPTION"},
        {3, typeid(IException), "IEXCEPTION"},
        {4, typeid(IllegalArgumentException), "ILLEGAL_ARGUMENT_EXCEPTION"},
        {5, typeid(IllegalExpressionException), "ILLEGAL_EXPRESSION_EXCEPTION"},
        {6, typeid(IllegalSizeException), "ILLEGAL_SIZE_EXCEPTION"},
        {7, typeid(IllegalStateException), "ILLEGAL_STATE_EXCEPTION"},
        {8, typeid(IndexOutOfBoundsException), "INDEX_OUT_OF_BOUNDS_EXCEPTION"},
        {9, typeid(InterruptedException), "INTERRUPTED_EXCEPTION"},
        {10, typeid(IOException), "IO_EXCEPTION"},
        {11, typeid(ItemAlreadyExistsException), "ITEM_ALREADY_EXISTS_EXCEPTION"},
        {12, typeid(MemoryAccessException), "MEMORY_ACCESS_EXCEPTION"},
        {13, typeid(NoSuchMethodException), "NO_SUCH_METHOD_EXCEPTION"},
        {14, typeid(NumberFormatException), "NUMBER_FORMAT_EXCEPTION"},
        {15, typeid(ParserException), "PARSER_EXCEPTION"},
        {16, typeid(SystemException), "SYSTEM_EXCEPTION"},
        {17, typeid(TimeoutException), "TIMEOUT_EXCEPTION"},
        {18, typeid(CUMIException), "UMI_EXCEPTION"},
        {19, typeid(VersionConflictException), "VERSION_CONFLICT_EXCEPTION"},
        {20, typeid(WarningException), "WARNING_EXCEPTION"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.description);
        try {
            exceptionsTest(c.kind);
            ADD_FAILURE() << "no exception";
        } catch (const IException &e) {
            EXPECT_EQ(c.type, std::type_index(typeid(e)));
            EXPECT_EQ(c.description, e.getDescription());
            EXPECT_STREQ("exceptionsTest", e.getMethod());
            // The prefix stops before the line number, so the check doesn't depend on where the
            // throws stand in their file.
            const std::string site = std::string(c.description) + "  [/unittests.cpp, ";
            EXPECT_EQ(site, std::string(e.what()).substr(0, site.size()));
        }
    }
    try {
        exceptionsTest(16);
    } catch (const SystemException &e) {
        // Kind 16 is thrown with system code 0, which must show both in the getter and in the item
        // text.
        EXPECT_EQ(0u, e.getErrorCode());
        EXPECT_NE(std::string::npos, e.getData().find("    __sysC__: 0\n"));
    }
    // -1 and 21 lie just outside the range of kinds, and 1000 far beyond it; for these the
    // function returns without throwing.
    for (int kind : {-1, 21, 1000}) {
        SCOPED_TRACE(kind);
        EXPECT_NO_THROW(exceptionsTest(kind));
    }
}

}  // namespace
}  // namespace velm
