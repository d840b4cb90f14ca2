// Function-like macros and the predefined macros of the simulated target's
// preprocessor: each program leaves the value gcc gives it for a 32-bit
// target (checked against gcc -m32 where it is installed); the faults of a
// macro name their file, line and column; the code of a use over several
// lines keeps the lines of the file after it.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "target/preprocessor.h"
#include "target/program.h"
#include "compilerrun.h"

using namespace duvasim::target;
using namespace compilerrun;

namespace compiler_macros_test {
namespace {

// A row is made of literals only, so the table of these needs no work at the start of the program,
// unlike that of RejectCase.
struct RunCase {
    // Becomes the last part of the test's name: unique in the table, and made of letters, digits
    // and underscores only.
    const char *m_pszName;
    const char *m_pszSource;  // leaves its result in `long long r`
    // Wider than the target's int because some programs go beyond 32 bits:
    // RescanningAndSelfReference leaves 26200600219.
    long long m_llExpected;   // what gcc -m32 -std=c99 -ffreestanding gives
};

// Each program adds up its checks with decimal weights. FirmwareHelpers gives 7 - 90 + 4000 +
// 3200000 + 10000000 = 13203917; the last term is there only because 1u << 31 is unsigned and so
// above 0. StringizingSpellsTheArgument expects 13 characters: outer blanks go, inner runs of
// blanks become one space, and the quotes and the backslash of the string are kept. That is 13 *
// 1000 + 34 * 100 for the quote at s[4], + 92 for the backslash at s[6], + 1000000 for the empty
// S() = 1016492.
const RunCase RUN_CASES[] = {
    {"FirmwareHelpers",
     "#define ARRAY_LEN(a) (sizeof(a) / sizeof((a)[0]))\n"
     "#define MIN(a, b) ((a) < (b) ? (a) : (b))\n"
     "#define MAX(a, b) ((a) > (b) ? (a) : (b))\n"
     "#define BIT(n) (1u << (n))\n"
     "long long r; short table[7]; int main(void) { int a = 4, b = -9;\n"
     "r = ARRAY_LEN(table) + MIN(a, b) * 10 + MAX(a, MIN(b, 100)) * 1000 + BIT(a + 1) * 100000\n"
     "  + (BIT(31) > 0) * 10000000; return 0; }\n",
     13203917},
    {"ArgumentsWithParenthesesAndCommas",
     "#define FIRST(a, b) a\n#define SECOND(a, b) b\n"
     "long long r; int f(int x, int y) { return x * 10 + y; }\n"
     "int main(void) { r = FIRST(f(1, 2), 3) * 1000 + SECOND((4, 5), (6, 7)); return 0; }\n",
     12007},
    {"EmptyArguments",
     "#define ADD(a, b) (a + b + 0)\n#define NONE() 40\n#define ONE(x) (x 2)\n"
     "long long r; int main(void) { r = ADD(, ) + ADD(1, ) + ADD(, 2) * 10 + NONE() + ONE() * 100; return 0; }\n",
     261},
    {"StringizingSpellsTheArgument",
     "#define S(x) #x\n"
     "long long r; const char *s = S(  a  +\t\"b\\n\"   'c' );\n"
     "int main(void) { int n = 0; while (s[n]) n++; r = n * 1000 + s[4] * 100 + s[6] + (sizeof(S()) == 1) * 1000000;\n"
     "return 0; }\n",
     1016492},
    {"PastingMakesNamesAndNumbers",
     "#define CONCAT_(a, b) a ## b\n#define CONCAT(a, b) CONCAT_(a, b)\n#define U(n) n ## u\n#define ID 7\n"
     "#define PLUS(a, b) a ## b\n"
     "long long r; int var7 = 5, CONCAT_(var, ID) = 9, x1;\n"
     "int main(void) { int i = 1; PLUS(+, +) i; CONCAT(x, 1) = CONCAT_(0x, 1F);\n"
     "r = CONCAT(var, ID) * 10000 + CONCAT_(var, ID) * 1000 + (U(3) - 4 > 0) * 100 + i + x1 * 1000000; return 0; }\n",
     31059102},
    {"PastingEmptyArguments",
     "#define P(a, b) a ## b\n"
     "long long r; int xy = 3, x = 4, y = 5;\n"
     "int main(void) { r = P(x, y) * 100 + P(x, ) * 10 + P(, y) + P(, ) 0; return 0; }\n",
     345},
    {"VariadicArguments",
     "#define NARGS_(a, b, c, n, ...) n\n#define NARGS(...) NARGS_(__VA_ARGS__, 3, 2, 1, 0)\n"
     "#define CALL(f, ...) f(__VA_ARGS__)\n#define COUNT(x, ...) NARGS(x, ##__VA_ARGS__)\n"
     "#define STRV(...) #__VA_ARGS__\n"
     "long long r; int add3(int a, int b, int c) { return a + b * 10 + c * 100; }\n"
     "int main(void) { r = CALL(add3, 1, (2, 3), 4) + NARGS(a, b) * 1000 + COUNT(a) * 10000\n"
     "  + COUNT(a, b, c) * 100000 + sizeof(STRV(a,  b)) * 1000000; return 0; }\n",
     5312431},
    {"LoggingMacroForwardsItsArguments",
     "#define LOG(level, fmt, ...) logged(level, fmt, __VA_ARGS__)\n"
     "#define TRACE(fmt, ...) LOG(1, fmt, (0, ##__VA_ARGS__))\n"
     "long long r; int logged(int level, const char *fmt, int a) { return level * 1000 + fmt[0] + a * 10; }\n"
     "int main(void) { r = TRACE(\"x\") * 100000 + TRACE(\"y\", 7); return 0; }\n",
     112001191},
    {"StatementMacroInIfElse",
     "#define SWAP(a, b) do { int t_ = (a); (a) = (b); (b) = t_; } while (0)\n"
     "long long r; int main(void) { int p[2] = { 1, 2 }; int q = 1;\n"
     "if (q) SWAP(p[0], p[1]); else SWAP(p[0], q);\n"
     "r = p[0] * 100 + p[1] * 10 + q; return 0; }\n",
     211},
    {"RescanningAndSelfReference",
     "long long r; int foo = 5, BB = 20, obj = 3;\n"
     "int f(int x) { return x + 100; }\n"
     "#define foo (foo + 1)\n#define f(x) x * g\n#define g f\n#define AA BB\n#define BB(x) x + AA\n"
     "#define obj (obj + 10)\n#define fn(x) fn(x)\n"
     "int fn(int v) { return v * 2; }\n"
     "int main(void) { r = foo * 100000 + f(2)(9) + AA(1) * 10000000 + fn(obj) * 1000000000LL; return 0; }\n",
     26200600219LL},
    {"NameWithoutParenthesisIsLeftAlone",
     "long long r; int twice(int v) { return v * 3; }\n"
     "#define twice(x) (2 * (x))\n"
     "int main(void) { int (*p)(int) = twice; r = twice(5) * 100 + (twice)(5) + p(1) * 1000; return 0; }\n",
     4015},
    {"ParenthesisOnTheNextLine",
     "#define F(x) (x + 1)\n"
     "long long r; int main(void) { r = F\n"
     "\n"
     "(41); return 0; }\n",
     42},
    {"NestedUsesAndStringizingAfterExpansion",
     "#define BIT(n) (1u << (n))\n#define STR_(x) #x\n#define STR(x) STR_(x)\n#define MAX(a, b) ((a) > (b) ? (a) : (b))\n"
     "long long r; int main(void) { r = sizeof(STR(BIT(2))) * 1000 + sizeof(STR_(BIT(2))) * 10\n"
     "  + MAX(MAX(1, 2), MAX(MAX(3, 4), 2)); return 0; }\n",
     12074},
    {"FunctionLikeMacrosInIf",
     "#define MAX(a, b) ((a) > (b) ? (a) : (b))\n#define VERSION(major, minor) ((major) * 100 + (minor))\n"
     "#define EMPTY_ARGS(...) 7\n"
     "#if VERSION(2, 5) > 204 && MAX(1, 3) == 3 && EMPTY_ARGS() == 7\n#define OK 1\n#else\n#define OK 0\n#endif\n"
     "long long r; int main(void) { r = OK; return 0; }\n",
     1},
    {"OffsetofOfStddef",
     "#include <stddef.h>\n#include <stdint.h>\n"
     "struct frame { uint8_t start; uint16_t length; uint32_t crc; uint8_t data[5]; };\n"
     "long long r; int main(void) { r = offsetof(struct frame, length) * 100 + offsetof(struct frame, data) * 10\n"
     "  + (INT64_C(5) << 40 > 0) + UINT32_C(7) * 1000; return 0; }\n",
     7281},
    {"StandardMacros",
     "long long r; int main(void) { r = __STDC__ + __STDC_HOSTED__ * 10 + __STDC_VERSION__ * 100LL; return 0; }\n",
     19990101},
    {"LineOfTheUseAndOfEachArgument",
     "#define AT(a, b) (__LINE__ * 10000 + (a) * 100 + (b))\n"
     "long long r; int main(void) { r = AT(__LINE__,\n"
     "  __LINE__\n"
     "  ); return 0; }\n",
     20203},
    {"FuncIsTheFunctionsName",
     "long long r; int name_of(const char *s) { return s[0] * 100 + (int)sizeof(__func__); }\n"
     "int checksum(void) { return name_of(__func__); }\n"
     "int main(void) { r = checksum(); return 0; }\n",
     9908},
    // _Pragma("...") where it stands after expansion, its operand expanded
    // first; pragmas other than pack are ignored.
    {"PragmaOperatorInMacros",
     "#define STR(x) #x\n"
     "#define DO_PRAGMA(x) _Pragma(STR(x))\n"
     "#define QUIET(expr) _Pragma(\"GCC diagnostic push\") \\\n"
     "    _Pragma(\"GCC diagnostic ignored \\\"-Wunused\\\"\") expr _Pragma(\"GCC diagnostic pop\")\n"
     "DO_PRAGMA(pack(push, 2))\n"
     "struct two { char c; int i; };\n"
     "DO_PRAGMA(pack(pop))\n"
     "long long r;\n"
     "int main(void)\n"
     "{\n"
     "    int v = 42;\n"
     "    QUIET(v++;)\n"
     "    r = v * 100 + sizeof(struct two);\n"
     "    return 0;\n"
     "}\n",
     4306},
};

class MacroRunTest : public testing::TestWithParam<RunCase> {};

TEST_P(MacroRunTest, LeavesWhatGccGivesForA32BitTarget)
{
    const RunCase &c = GetParam();
    // The mode matters to the values: StandardMacros expects 1 + 0 * 10 + 199901 * 100 = 19990101,
    // which holds only for C99 and a freestanding compile, where __STDC_HOSTED__ is 0.
    expectAsGcc(c.m_pszSource, c.m_llExpected, GCC_M32_C99);
}

// The lambda names each test after its row instead of its index, so a row can be moved or inserted
// without renaming the others.
INSTANTIATE_TEST_SUITE_P(Programs, MacroRunTest, testing::ValuesIn(RUN_CASES),
                         [](const testing::TestParamInfo<RunCase> &info) { return std::string(info.param.m_pszName); });


// ---- faults of macros --------------------------------------------------------------

struct RejectCase {
    const char *m_pszName;
    // A std::string, not a pointer, because some rows build their source with exponential() or
    // nested(); a pointer into such a temporary would dangle once the table is made.
    std::string m_strSource;
    const char *m_pszDiagnostic;  // after the file's path: line:column: text
};

std::string exponential(const char *first, const char *step, const char *use)
{
    std::string text = first;
    // Makes all 39 steps even when the use names a lower macro such as A16, so the line of the use
    // does not depend on the level.
    for (int i = 1; i < 40; ++i) {
        char line[128];
        // step is the format and must take exactly three ints: the new macro's number, then the
        // previous one twice. The text is cut at 127 characters, which would lose the newline and
        // run two definitions together; the steps used here stay well below that.
        std::snprintf(line, sizeof(line), step, i, i - 1, i - 1);
        text += line;
    }
    return text + use;
}

// The last diagnostic of compiling one source, or "compiled".
std::string diagnosticOf(const std::string &source)
{
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "src/app.lst";
    // The path given here is the one that diagnostics start with, so callers that compare a whole
    // message have to expect src/bad.c.
    partitions[0].m_sources.push_back(SourceText{"src/bad.c", source});
    const CompileResult compiled = compile(partitions);
    // A warning counts as well: "compiled" means that there was no diagnostic at all. The test for
    // emptiness has to come first, as back() on an empty vector is undefined.
    return compiled.m_diagnostics.empty() ? std::string("compiled") : compiled.m_diagnostics.back().toString();
}

// text inside `levels` uses of a macro: F(F(...F(text)...)). Built from the
// outside in, as the table is made at every start of the test program.
std::string nested(const std::string &use, const std::string &text, int levels)
{
    std::string result;
    // The exact final size: each level adds the text of the use and one ')'. For "F(" at 20000
    // levels around an empty text that is 20000 * 3 = 60000 characters, reserved once.
    result.reserve(levels * (use.size() + 1) + text.size());
    for (int i = 0; i < levels; ++i) {
        result += use;
    }
    result += text;
    // One ')' per level, so use must open exactly one parenthesis, as "F(" and "X2(" do.
    result.append(static_cast<size_t>(levels), ')');
    return result;
}

// The bounds are reached in different ways. ExponentialWithoutOutput yields no token, yet needs 2
// to the power of 39 uses of A0. LongNameCopiedOverAndOver makes only 16384 tokens, but 16384 *
// 60000 = 983040000 characters. PastingThatDoublesOneToken keeps a single token that would grow to
// 1000 * 2^20 characters. Column 19 in the nested rows is the sixth use from the outside, 9 + 5 *
// 2. Rows that end in an undeclared x show by its position that the lines after a use are still
// counted right, and that what stands before it was accepted.
const RejectCase REJECT_CASES[] = {
    {"UnterminatedArguments", "#define F(a) a\nint v = F(1,\n  2;\n", "2:9: unterminated argument list invoking macro 'F'"},
    {"TooFewArguments", "#define F(a, b) a\nint v = 1 +\n  F(1);\n", "3:3: macro 'F' requires 2 arguments, but only 1 given"},
    {"TooManyArguments", "#define F(a) a\nint v = F(1, (2, 3), 4);\n", "2:9: macro 'F' passed 3 arguments, but takes just 1"},
    {"ArgumentsToAMacroWithoutParameters", "#define F() 1\nint v = F(2);\n", "2:9: macro 'F' passed 1 arguments, but takes just 0"},
    {"TooFewForVariadic", "#define F(a, b, ...) a\nint v = F(1);\n", "2:9: macro 'F' requires 3 arguments, but only 1 given"},
    {"HashWithoutParameter", "#define S(x) # y\n", "1:14: '#' is not followed by a macro parameter"},
    {"PasteAtTheStart", "#define P(x) ## x\n", "1:14: '##' cannot appear at either end of a macro expansion"},
    {"PasteAtTheEnd", "#define P x ##\n", "1:13: '##' cannot appear at either end of a macro expansion"},
    {"DuplicateParameter", "#define F(a, a) a\n", "1:14: duplicate macro parameter 'a'"},
    {"BadParameter", "#define F(a, 1) a\n", "1:14: expected parameter name in the parameters of macro 'F'"},
    {"UnclosedParameters", "#define F(a b\n", "1:13: expected ',' or ')' in the parameters of macro 'F'"},
    {"VaArgsOutsideVariadic", "#define F(a) __VA_ARGS__\n", "1:14: __VA_ARGS__ can only appear in the expansion of a variadic macro"},
    {"PasteMakesTwoTokens", "#define P(a, b) a ## b\nint v = P(1, +);\n", "2:9: pasting '1' and '+' does not give a valid preprocessing token"},
    {"PasteOfAComment", "#define P(a, b) a ## b\nint v = P(/, /);\n", "2:9: pasting '/' and '/' does not give a valid preprocessing token"},
    {"NumberNotPastedIntoAConstant", "#define HEX(n) 0x ## n\nint v = HEX();\n", "2:9: invalid number '0x'"},
    {"NumberOfTheFileStaysInvalid", "int v = 1F;\n", "1:9: invalid number '1F'"},
    {"IncludeAmongArguments", "#define F(a) a\nint v = F(1\n#include \"x.h\"\n);\n", "3:1: #include inside the arguments of macro 'F'"},
    {"UndefinedAmongItsArguments", "#define F(a) a\nint v = F(1\n#undef F\n);\n",
     "2:9: macro 'F' redefined inside its own arguments"},
    {"ConditionalsAmongArguments", "#define F(a) a\nint v = F(1\n#ifdef F\n+ 2\n#else\n+ 3\n#endif\n);\nint w = x;\n",
     "9:9: 'x' undeclared"},
    {"IncludeOfAMacroThatIsNoName", "#define H 3\n#include H\n", "2:1: #include expects \"FILENAME\" or <FILENAME>"},
    {"ExponentialObjectLike", exponential("#define A0 x x\n", "#define A%d A%d A%d\n", "int v =\n  A39;\n"),
     "42:3: macro expansion too large"},
    {"ExponentialFunctionLike", exponential("#define A0(x) x x\n", "#define A%d(x) A%d(A%d(x))\n", "int v = A39(1);\n"),
     "41:9: macro expansion too large"},
    {"ExponentialWithoutOutput", exponential("#define A0(x)\n", "#define A%d(x) A%d(x) A%d(x)\n", "int v = A39(1);\n"),
     "41:9: macro expansion too large"},
    {"ArgumentsNestedWithoutEnd", "#define F(x) x\nint v = " + nested("F(", "", 20000) + ";\n",
     "2:19: macro expansion too large"},
    // A long text copied over and over grows memory as many tokens do.
    {"LongNameCopiedOverAndOver", "#define D(x) x x\nint v = " + nested("D(", std::string(60000, 'n'), 14) + ";\n",
     "2:19: macro expansion too large"},
    {"LongStringCopiedOverAndOver",
     "#define D(x) x x\nconst char *v = " + nested("D(", "\"" + std::string(60000, 's') + "\"", 14) + ";\n",
     "2:27: macro expansion too large"},
    {"PastingThatDoublesOneToken",
     "#define C(a, b) a ## b\n#define X2(x) C(x, x)\nint v = " + nested("X2(", std::string(1000, 'p'), 20) + ";\n",
     "3:30: macro expansion too large"},
    {"LineAfterAMultiLineUse", "#define F(a, b) a + b\nint v = F(1,\n  2\n  );\nint w = x;\n", "5:9: 'x' undeclared"},
    {"ErrorInsideAMultiLineUseIsAtTheUse", "#define F(a, b) a + b\nint v = 1 + F(1,\n  y\n  );\n", "2:13: 'y' undeclared"},
    {"PragmaOperatorWithoutParentheses", "int v;\n_Pragma \"pack(1)\"\n", "2:1: _Pragma takes a parenthesized string literal"},
    {"PragmaOperatorOfNoString", "#define PACK(n) _Pragma(n)\nPACK(1)\n", "2:1: _Pragma takes a parenthesized string literal"},
    {"PragmaOperatorNeverClosed", "int v;\n_Pragma(\"once\"\n", "2:1: _Pragma takes a parenthesized string literal"},
};

class MacroRejectTest : public testing::TestWithParam<RejectCase> {};

TEST_P(MacroRejectTest, NamesFileLineAndWhat)
{
    const RejectCase &c = GetParam();
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "src/app.lst";
    // Must be the same path as the prefix in the comparison below.
    partitions[0].m_sources.push_back(SourceText{"src/bad.c", c.m_strSource});
    const CompileResult compiled = compile(partitions);
    // The table leaves out the path, which is put in front here. A source that is accepted without
    // a diagnostic yields "compiled", so the row fails with a readable difference instead of
    // reading the back of an empty vector.
    EXPECT_EQ(std::string("src/bad.c:") + c.m_pszDiagnostic,
              compiled.m_diagnostics.empty() ? std::string("compiled") : compiled.m_diagnostics.back().toString());
}

INSTANTIATE_TEST_SUITE_P(Sources, MacroRejectTest, testing::ValuesIn(REJECT_CASES),
                         [](const testing::TestParamInfo<RejectCase> &info) { return std::string(info.param.m_pszName); });

// ---- the stop request during long work ---------------------------------------------

// A compile's host that holds no header, whose include folders are many, and
// that ends the preprocess when it is asked for its stop request more often
// than allowed.
class StoppingHost : public IncludeHost {
public:
    // A type of its own, so that EXPECT_THROW can tell a stop from the CompileError that the
    // preprocessor throws for a fault in the source.
    struct Stopped {
    };
    // allowed is the number of checkStop() calls that pass before one throws; folders is how many
    // include folders a header search has to go through.
    StoppingHost(long allowed, size_t folders) : m_lAllowed(allowed)
    {
        for (size_t i = 0; i < folders; ++i) {
            // The folder ends in a slash, and the place looked in is folder and name together:
            // /inc/0/ and absent.h give /inc/0/absent.h, as the expected message below has it.
            m_folders.push_back("/inc/" + std::to_string(i) + "/");
        }
    }
    // Reports each header as missing and leaves the output strings alone, so a search does not end
    // early at a folder that has it.
    bool read(const std::string &, std::string &, std::string &) override { return false; }
    uint32_t moduleOf(const std::string &, const std::string &, bool) override { return 0; }
    std::string programFolder() const override { return std::string(); }
    size_t includeFolderCount() const override { return m_folders.size(); }
    // The reference stays good for the life of the host, as the list is not changed after the
    // constructor. The index is not checked and must be below includeFolderCount().
    const std::string &includeFolder(size_t index) const override { return m_folders[index]; }
    void checkStop() override
    {
        // Counts down before testing, so with 1000 allowed the first 1000 calls return and call
        // 1001 throws. The count stays negative from then on, and later calls throw too.
        if (--m_lAllowed < 0) {
            throw Stopped();
        }
    }

private:
    // Calls still allowed. LONG_MAX serves the tests as "do not stop".
    long m_lAllowed;
    std::vector<std::string> m_folders;
};

TEST(MacroBoundTest, ExpansionsReadOneAfterAnotherAreNotHeldTogether)
{
    // 200000 uses of a macro of 200 bytes make 40 MB of text over the
    // compile, each held only while it is read.
    std::string uses = "#define LONG " + std::string(200, 'n') + "\n#if LONG";
    // Starts at 1 because the #if line already holds the first LONG. All the uses stand on one
    // line, in one expression, so they are read in a single evaluation.
    for (int i = 1; i < 200000; ++i) {
        uses += " + LONG";
    }
    const std::string program = "long long r;\nint main(void) { r = 1; return 0; }\n";
    // The long name is no macro, so it counts as 0 in #if and the whole sum is 0. The group with
    // #error is therefore skipped and the program after #endif compiles; a wrong sum would bring
    // up the #error instead of "compiled".
    EXPECT_EQ("compiled", diagnosticOf(uses + "\n#error wrong group\n#endif\n" + program));
}

TEST(PreprocessorStopTest, ALongExpansionFeelsTheStopRequestAsItGoes)
{
    // One use that expands to 65536 tokens: within the bounds, but long.
    const std::string source = exponential("#define A0 x\n", "#define A%d A%d A%d\n", "int v =\n  A16;\n");
    // The run that is not stopped comes first: it shows that the source is within the bounds, so
    // the exception of the second run can only be due to the stop request.
    StoppingHost patient(LONG_MAX, 0);
    // A0 is a single x here, so A16 gives 2^16 = 65536 of them; int, v, = and ; are four of the 5
    // others.
    EXPECT_EQ(65536u + 5u, preprocess(source, "a.c", 0, &patient).m_tokens.size());
    // The source has only 42 lines, so asking once per line would not use up the 1000 calls. The
    // request has to be looked at within the expansion of A16 itself.
    StoppingHost stopping(1000, 0);
    EXPECT_THROW(preprocess(source, "a.c", 0, &stopping), StoppingHost::Stopped);
}

TEST(PreprocessorStopTest, AHeaderSearchFeelsTheStopRequestAtEachPlace)
{
    const std::string source = "#include \"absent.h\"\n";
    // 100000 folders, none with the header, make the search long while the source stays one line.
    StoppingHost patient(LONG_MAX, 100000);
    try {
        preprocess(source, "a.c", 0, &patient);
        // Reached only if preprocess() returns, which would mean that the missing header raised no
        // CompileError.
        ADD_FAILURE() << "the header was found";
    } catch (const CompileError &error) {
        // The message names the first places and is cut long before the last.
        EXPECT_EQ(0u, error.m_strMessage.find("'absent.h' file not found (looked for 'absent.h' and "
                                              "'/inc/0/absent.h' and '/inc/1/absent.h' and "))
            << error.m_strMessage;
        // The ending is five characters long. substr() throws std::out_of_range if the message is
        // shorter than that, as the subtraction then wraps around.
        EXPECT_EQ(" ...)", error.m_strMessage.substr(error.m_strMessage.size() - 5));
        // A list of all places would be over 2 million characters, at 22 or more for each folder
        // with its quotes and the " and " after it.
        EXPECT_GT(10000u, error.m_strMessage.size());
    }
    // Passes only if the search asks more than 1000 times on its way through the folders. Asking
    // once per #include would let it run to the end and throw CompileError instead.
    StoppingHost stopping(1000, 100000);
    EXPECT_THROW(preprocess(source, "a.c", 0, &stopping), StoppingHost::Stopped);
}

// ---- lines and names after macro uses ----------------------------------------------

const char MULTI_LINE_SOURCE[] =
    "#define CHECK(cond, code) do { if (!(cond)) { return (code); } } while (0)\n"  // 1
    "long long r;\n"                                                                 // 2
    "int check(int v)\n"                                                             // 3
    "{\n"                                                                            // 4
    "    CHECK(v > 0,\n"                                                             // 5
    "          -1);\n"                                                               // 6
    "    CHECK(v < 100,\n"                                                           // 7
    "          -2\n"                                                                 // 8
    "         );\n"                                                                  // 9
    "    return v * 2;\n"                                                            // 10
    "}\n"                                                                            // 11
    "const char *file = __FILE__;\n"                                                 // 12
    "int main(void) { r = check(5); return 0; }\n";                                  // 13

TEST(MacroLinesTest, CodeAfterAUseOverSeveralLinesKeepsTheLinesOfTheFile)
{
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "src/app.lst";
    partitions[0].m_sources.push_back(SourceText{"src/check.c", MULTI_LINE_SOURCE});
    const CompileResult compiled = compile(partitions);
    // An ASSERT because the program is dereferenced next. The message after << is evaluated only
    // on failure, so back() is not called for a compile that succeeded without diagnostics.
    ASSERT_TRUE(compiled.m_program) << compiled.m_diagnostics.back().toString();
    const Program &program = *compiled.m_program;
    const Function *check = program.findFunction("check");
    ASSERT_NE(nullptr, check);
    EXPECT_EQ(3u, check->m_dwLine);
    EXPECT_EQ(11u, check->m_dwEndLine);
    // Each use is a statement of its first line; the lines inside a use and
    // after it have theirs.
    std::vector<uint32_t> lines;
    for (const LineEntry &entry : program.m_lines) {
        // The function's range is half open: m_dwHigh is the first address after it. Only a repeat
        // right after the same line is dropped, so a line that came back later would show up again
        // and the order is checked too.
        if (entry.m_dwAddress >= check->m_dwLow && entry.m_dwAddress < check->m_dwHigh && entry.m_bStatement &&
            (lines.empty() || lines.back() != entry.m_dwLine)) {
            lines.push_back(entry.m_dwLine);
        }
    }
    // 6, 8 and 9 are absent because the code of each CHECK counts for the line where its use
    // starts, 5 or 7.
    EXPECT_EQ((std::vector<uint32_t>{3, 5, 7, 10, 11}), lines);
    EXPECT_FALSE(program.addressesOfLine(check->m_dwModule, 10).empty());
    EXPECT_TRUE(program.addressesOfLine(check->m_dwModule, 8).empty());
    const Variable *file = program.findGlobal("file");
    ASSERT_NE(nullptr, file);
    // A global after the function shows that the lines also hold outside it, past both uses.
    EXPECT_EQ(12u, file->m_dwLine);
}

TEST(MacroLinesTest, FileIsThePathOfTheSource)
{
    std::string error;
    // __FILE__ is reached through another macro, and r is 1 only if it spells prog.c, the name the
    // program is compiled under here.
    EXPECT_EQ(1, runOnTarget("#include <string.h>\n#define WHERE __FILE__\nlong long r;\n"
                             "int main(void) { r = strcmp(WHERE, \"prog.c\") == 0; return 0; }\n",
                             error));
    // Checked apart from the value, so that a failure to compile or run shows its own text.
    EXPECT_EQ("", error);
}

}  // namespace
}  // namespace compiler_macros_test
