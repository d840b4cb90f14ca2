// The preprocessor of the C subset: directive lines with comments, the groups
// of conditionals, headers of the program and the standard headers the target
// provides. A header's code, declarations and diagnostics belong to the
// header's own file and lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "target/cpu.h"
#include "target/preprocessor.h"
#include "target/program.h"

using namespace duvasim::target;

namespace compiler_preprocessor_test {
namespace {

// A temporary folder with the files a test writes into it.
class Folder {
public:
    // Creates the directory at once, so every Folder object has one of its own and tests that run
    // side by side don't share files. Pass a Folder by reference: the destructor removes the
    // directory, so a copy going out of scope would delete the files the first object still uses.
    Folder()
    {
        // mkdtemp writes the generated name over the six X's, so this has to be a writable array
        // and not a pointer to a string literal.
        char name[] = "/tmp/velm_pp_XXXXXX";
        // The slash is part of the stored path. path(name) only concatenates, and tests compare it
        // with module folders, which end in a slash too.
        m_strPath = std::string(mkdtemp(name)) + "/";
    }
    // Removes the whole tree, subfolders included. Whatever still has to read the files must be
    // done before the Folder leaves its scope.
    ~Folder() { std::filesystem::remove_all(m_strPath); }

    const std::string &path() const { return m_strPath; }
    // Plain concatenation without normalizing: path("shared/") keeps its slash, and a name with
    // ".." would stay as written.
    std::string path(const std::string &name) const { return m_strPath + name; }
    void write(const std::string &name, const std::string &text) const
    {
        // Names may hold folders, as "lib/counter.h" does. For a plain name the parent is the
        // folder itself, which exists already, and the call changes nothing.
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before a compile looks for it. Binary mode keeps the line ends exactly as the test
        // spells them.
        std::ofstream(path(name), std::ios::binary) << text;
    }

private:
    std::string m_strPath;
};

using Files = std::vector<std::pair<std::string, std::string>>;

// Compiles sources (named from the folder) as the partition of a list file in
// the folder; the sources are written into the folder too.
CompileResult compileIn(const Folder &folder, const Files &sources, const std::string &list = "app.lst")
{
    // One partition takes all sources, in the order given; the module order that the tests expect
    // starts with that order.
    std::vector<PartitionInput> partitions(1);
    // Only the path of the list file is handed over, the file itself is not written here. Its
    // folder is the second place where quoted headers are looked for.
    partitions[0].m_strPath = folder.path(list);
    for (const auto &source : sources) {
        folder.write(source.first, source.second);
        partitions[0].m_sources.push_back(SourceText{folder.path(source.first), source.second});
    }
    return compile(partitions);
}

// "r=<value of long long r>" after main ran, else the first diagnostic.
std::string outcome(const CompileResult &compiled)
{
    if (!compiled.m_program) {
        // The text comes from the last entry of the list, so warnings recorded ahead of an error
        // don't hide it from the tests that compare this string.
        return compiled.m_diagnostics.empty() ? "no program" : compiled.m_diagnostics.back().toString();
    }
    Memory memory;
    Cpu cpu(memory);
    cpu.load(*compiled.m_program);
    // Any stop but a halt ends here, a program that uses up the limit of the run included, so an
    // endless loop in a test program gives a readable mismatch instead of a hanging test.
    if (cpu.run(10000000) != Cpu::STOP_HALT) {
        return "stopped: " + cpu.fault().m_strText;
    }
    const Variable *r = compiled.m_program->findGlobal("r");
    uint32_t low = 0;
    uint32_t high = 0;
    // r has to be a long long: it is read as two 32-bit words, the low one at its own address and
    // the high one 4 bytes further. A missing r and an unreadable word give the same "no r".
    if (r == nullptr || !cpu.readWord(r->m_dwAddress, low) || !cpu.readWord(r->m_dwAddress + 4, high)) {
        return "no r";
    }
    // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // The cast to signed comes last, so that a negative r prints with its minus sign.
    return "r=" + std::to_string(static_cast<long long>(static_cast<uint64_t>(high) << 32 | low));
}

// For programs that need no header files of their own. The folder lives until outcome has
// returned, and only a string leaves the function.
std::string outcomeOf(const std::string &source)
{
    Folder folder;
    return outcome(compileIn(folder, {{"prog.c", source}}));
}

// Gives the index of the first module with this file name, folder not considered, or -1. Callers
// cast the result to uint32_t, where -1 becomes 0xFFFFFFFF and matches no real module index.
int moduleNamed(const Program &program, const std::string &name)
{
    for (size_t i = 0; i < program.m_modules.size(); ++i) {
        if (program.m_modules[i].m_strName == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// ---- comments on directive lines ----------------------------------------------

struct CommentCase {
    // Becomes the last part of the test's name, so it must be unique in its table and made of
    // letters, digits and underscores only, as GoogleTest demands.
    const char *m_pszName;
    const char *m_pszDirectives;  // the lines before `int next(void)`
    const char *m_pszValue;       // what next returns
    // Compared as the text "r=<value>", the form outcome gives.
    long long m_llExpected;
};

// Each row puts a comment where it could leak into the macro's value or swallow the line after it.
// In TwoCommentedDefinesInARow, A * 10 + B is 1 * 10 + 2 = 12 only if the comment of A ends on its
// own line and B is still defined. CommentOverTwoLines continues a directive past its line end, so
// there the program resumes one line later.
const CommentCase COMMENT_CASES[] = {
    {"IncludeWithBlockComment", "#include \"board.h\" /* pins */\n", "BOARD_PINS", 3},
    {"DefineWithBlockComment", "#define N 2 /* two */\n", "N", 2},
    {"MacroNameInsideTheComment", "#define LIMIT 5 /* LIMIT of tries */\n", "LIMIT", 5},
    {"TwoCommentedDefinesInARow", "#define A 1 /* a */\n#define B 2 /* b */\n", "A * 10 + B", 12},
    {"CommentOverTwoLines", "#define C 3 /* three,\n   over two lines */\n", "C", 3},
    {"CommentBetweenNameAndValue", "#define E /* five */ 5\n", "E", 5},
    {"LineComment", "#define D 4 // four\n", "D", 4},
    {"ConditionalsWithComments", "#define F 6 /* six */\n#ifdef F /* set */\n#define G F\n#endif /* F */\n", "G", 6},
};

// Adds nothing to the fixture; a class of its own gives the rows of CommentCase their own suite.
class DirectiveCommentTest : public testing::TestWithParam<CommentCase> {};

// Puts the directives directly before the function next. The value of r shows that the macro was
// read correctly, and the line recorded for next shows that no line was lost or counted twice.
TEST_P(DirectiveCommentTest, EndsAtItsLineAndLeavesTheNextLineToTheProgram)
{
    const CommentCase &c = GetParam();
    Folder folder;
    // Written for every row, though only IncludeWithBlockComment includes it.
    folder.write("board.h", "#define BOARD_PINS 3\n");
    const std::string directives = c.m_pszDirectives;
    const uint32_t nextLine = static_cast<uint32_t>(std::count(directives.begin(), directives.end(), '\n')) + 1;
    const std::string valid = directives + "int next(void) { return " + c.m_pszValue +
                              "; }\nlong long r;\nint main(void) { r = next(); return 0; }\n";
    const CompileResult compiled = compileIn(folder, {{"prog.c", valid}});
    EXPECT_EQ("r=" + std::to_string(c.m_llExpected), outcome(compiled));
    // Ends the test here if there is no program, because the next line dereferences it; the EXPECT
    // above has then already shown the diagnostic.
    ASSERT_TRUE(compiled.m_program);
    const Function *next = compiled.m_program->findFunction("next");
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(nextLine, next->m_dwLine);
}

// Runs the test once per row and names each run after the row instead of its index.
INSTANTIATE_TEST_SUITE_P(Lines, DirectiveCommentTest, testing::ValuesIn(COMMENT_CASES),
                         [](const testing::TestParamInfo<CommentCase> &info) { return std::string(info.param.m_pszName); });

// ---- conditional compilation --------------------------------------------------

struct ConditionCase {
    const char *m_pszName;
    // Defines V at file scope, or (m_isBody) is the body of `int v(void)`,
    // whose groups add to `int x`, the result.
    const char *m_pszSource;
    // The value of V in main. Where several groups of a body could add to x, each adds a different
    // amount, so a wrong result tells which group was compiled.
    long long m_llExpected;
    // Selects how the test wraps m_pszSource: true puts it between "int x = 0;" and "return x;"
    // and defines V as v(), false leaves defining V to the source.
    bool m_isBody;
};

// Some rows worth tracing. FirstTrueElifIsTaken: LEVEL 2 fulfils both ==2 and >=2, and the first
// gives 20. UnsignedOperandMakesUnsigned: beside 0u, -1 becomes the largest unsigned value, while
// -1 < 0 stays signed. SkippedGroupsAreNotRead: the #endif inside the comment must not close the
// group, and neither the stray quotes nor #bogus may be reported. MacroNamedLikeAKeyword: float
// turns into int, so 7 / 2.0 = 3.5 is stored as 3 and V is 30, not 35.
const ConditionCase CONDITION_CASES[] = {
    {"IfdefTakesTheFirstGroup",
     "#define UNIT_TEST\n#ifdef UNIT_TEST\nint mode(void) { return 1; }\n#else\nint mode(void) { return 2; }\n#endif\n"
     "#define V mode()\n",
     1, false},
    {"IfdefTakesTheElseGroup",
     "#ifdef UNIT_TEST\nint mode(void) { return 1; }\n#else\nint mode(void) { return 2; }\n#endif\n#define V mode()\n", 2,
     false},
    {"IfdefInsideAFunctionBody", "    x = 1;\n#ifdef DEBUG\n    x = 99;\n#endif\n", 1, true},
    {"IfndefDefinesOnce", "#ifndef V\n#define V 7\n#endif\n#ifndef V\n#define V 8\n#endif\n", 7, false},
    {"FirstTrueElifIsTaken",
     "#define LEVEL 2\n#if LEVEL == 1\n#define V 10\n#elif LEVEL == 2\n#define V 20\n#elif LEVEL >= 2\n#define V 30\n"
     "#else\n#define V 40\n#endif\n",
     20, false},
    {"ElseWhenNoGroupApplies", "#if 0\n    x += 1;\n#elif 0\n    x += 2;\n#else\n    x += 4;\n#endif\n", 4, true},
    {"NestedInsideASkippedGroup",
     "#if 0\n#if 1\n    x += 1;\n#else\n    x += 2;\n#endif\n#else\n#if 0\n    x += 4;\n#else\n    x += 8;\n#endif\n#endif\n",
     8, true},
    {"DefinedInBothForms",
     "#define A\n#if defined A && defined(A) && !defined B && !defined(B)\n    x += 1;\n#else\n    x += 2;\n#endif\n", 1, true},
    {"UnknownNamesAreZero", "#if UNKNOWN == 0 && !UNKNOWN && !(UNKNOWN + 1 == 2)\n    x += 1;\n#else\n    x += 2;\n#endif\n",
     1, true},
    {"MacrosAreExpanded",
     "#define SIZE 16 /* bytes */\n#define TWICE (SIZE * 2)\n#if TWICE > 31 && TWICE < 33\n    x += TWICE;\n#else\n"
     "    x += 1000;\n#endif\n",
     32, true},
    {"UnsignedOperandMakesUnsigned",
     "#if -1 > 0u && -1 < 0 && 0xFFFFFFFFFFFFFFFF > 0\n    x += 1;\n#else\n    x += 2;\n#endif\n", 1, true},
    {"OperatorsOfIntegerConstantExpressions",
     "#if 'A' == 65 && (1 << 4) == 16 && (-16 >> 2) == -4 && 7 / 2 == 3 && -7 % 3 == -1 && (0 ? 1 : 7) == 7 \\\n"
     "    && (6 & 3) == 2 && (6 | 3) == 7 && (6 ^ 3) == 5 && ~0 == -1 && +2 - -2 == 4 && (2 <= 2) + (3 != 3) == 1\n"
     "    x += 1;\n#else\n    x += 2;\n#endif\n",
     1, true},
    {"UnevaluatedOperandsMayDivideByZero",
     "#if (1 || 1 / 0) && !(0 && 1 % 0) && (1 ? 2 : 1 / 0) == 2\n    x += 1;\n#else\n    x += 2;\n#endif\n", 1, true},
    {"ElifAfterATakenGroupIsNotEvaluated", "#if 1\n#define V 1\n#elif 1 / 0\n#define V 2\n#endif\n", 1, false},
    {"UndefRemovesTheMacro", "#define X\n#undef X /* gone */\n#ifdef X\n    x += 1;\n#else\n    x += 2;\n#endif\n", 2, true},
    {"SkippedGroupsAreNotRead",
     "#if 0\nthis is ' not C \" at all\n/* a comment with\n#endif\ninside */\n#error not compiled\n#include <stdio.h>\n"
     "#bogus\n#endif\n#define V 9\n",
     9, false},
    {"ErrorInsideASkippedGroup", "#ifndef V\n#define V 3\n#endif\n#if V != 3\n#error V must be 3\n#endif\n", 3, false},
    {"MacroNamedLikeAKeyword", "#define float int\nfloat half = 7 / 2.0;\n#define V (half * 10)\n", 30, false},
};

// Empty like the other parameterized fixtures: the Folder is made in outcomeOf, so rows share no
// files.
class ConditionTest : public testing::TestWithParam<ConditionCase> {};

// Takes every row through the same main, which stores V in r. Both wrong selections show: a group
// compiled by mistake changes the value or redefines something, a group left out leaves the value
// too small or V undefined.
TEST_P(ConditionTest, CompilesTheGroupsTheConditionsSelect)
{
    const ConditionCase &c = GetParam();
    // The #define of V follows the closing brace of v, on a line of its own. This relies on
    // m_pszSource ending in a line end, otherwise "    return x;" would join the row's last
    // directive.
    const std::string program = c.m_isBody ? "int v(void)\n{\n    int x = 0;\n" + std::string(c.m_pszSource) +
                                                 "    return x;\n}\n#define V v()\n"
                                           : std::string(c.m_pszSource);
    EXPECT_EQ("r=" + std::to_string(c.m_llExpected),
              outcomeOf(program + "long long r;\nint main(void) { r = V; return 0; }\n"));
}

INSTANTIATE_TEST_SUITE_P(Groups, ConditionTest, testing::ValuesIn(CONDITION_CASES),
                         [](const testing::TestParamInfo<ConditionCase> &info) { return std::string(info.param.m_pszName); });

// ---- refused sources ------------------------------------------------------------

struct RejectCase {
    // Used as the test name's suffix, under the same rule as in the tables above: unique, without
    // spaces or punctuation.
    const char *m_pszName;
    // The whole text of src/bad.c, so the lines and columns in m_pszDiagnostic count from its
    // first character.
    const char *m_pszSource;
    const char *m_pszDiagnostic;  // after the file's path: line:column: text
};

const RejectCase REJECT_CASES[] = {
    {"DivisionByZeroInIf", "#if 2 / (1 - 1)\n#endif\n", "1:7: division by zero in #if"},
    {"RemainderByZeroInElif", "#if 0\n#elif 1 % 0\n#endif\n", "2:9: division by zero in #elif"},
    {"IfWithoutExpression", "#if\n#endif\n", "1:1: #if with no expression"},
    {"IfdefWithoutName", "#ifdef\n#endif\n", "1:1: no macro name given in #ifdef directive"},
    {"IfdefOfANumber", "#ifdef 3\n#endif\n", "1:8: macro names must be identifiers"},
    {"ElseWithoutIf", "int a;\n#else\n", "2:1: #else without #if"},
    {"EndifWithoutIf", "#endif\n", "1:1: #endif without #if"},
    {"ElifAfterElse", "#if 1\n#else\n#elif 1\n#endif\n", "3:1: #elif after #else"},
    {"ElseAfterElse", "#if 1\n#else\n#else\n#endif\n", "3:1: #else after #else"},
    {"UnterminatedIfdef", "int a;\n#ifdef X\nint b;\n", "2:1: unterminated #ifdef"},
    {"UnterminatedNested", "#if 1\n#if 0\n#endif\n", "1:1: unterminated #if"},
    {"FloatingConstant", "#if 1.5\n#endif\n", "1:5: floating constant in #if"},
    {"StringConstant", "#if \"yes\"\n#endif\n", "1:5: string constant in #if"},
    {"MissingOperator", "#if 1 2\n#endif\n", "1:7: missing binary operator before numeric constant"},
    {"AssignmentInIf", "#if X = 1\n#endif\n", "1:7: '=' is not valid in #if"},
    {"MissingParenthesis", "#if (1\n#endif\n", "1:7: missing ')' in #if before end of line"},
    {"MissingOperand", "#if 1 +\n#endif\n", "1:8: expected a value in #if before end of line"},
    {"DefinedWithoutName", "#if defined\n#endif\n", "1:12: macro name missing after 'defined' in #if"},
    {"DefinedWithoutClosingParenthesis", "#if defined(A\n#endif\n", "1:14: missing ')' after 'defined' in #if"},
    {"Error", "#ifndef F_CPU\n#error F_CPU is not set /* in config.h */\n#endif\n", "2:1: #error F_CPU is not set"},
    {"InvalidDirective", "#bogus 1\n", "1:1: invalid preprocessing directive #bogus"},
    {"DefineWithoutName", "#define\n", "1:1: no macro name given in #define directive"},
    {"DefinedAsMacroName", "#define defined 1\n", "1:9: 'defined' cannot be used as a macro name"},
    {"UnknownSystemHeader", "#include <stdio.h>\n",
     "1:1: <stdio.h> is not a header of the simulated target: it provides <stdint.h>, <stdbool.h>, <stddef.h>, "
     "<limits.h>, <stdarg.h> and <string.h>"},
    {"IncludeWithoutName", "#include board.h\n", "1:1: #include expects \"FILENAME\" or <FILENAME>"},
    {"UnknownTypeAfterStatic", "static uint8_t buffer[4];\n", "1:8: unknown type name 'uint8_t'"},
    {"UnknownTypeOfAParameter", "int twice(uint16_t v) { return 2 * v; }\n", "1:11: unknown type name 'uint16_t'"},
    {"UnknownTypeOfALocal", "int main(void)\n{\n    uint32_t n = 0;\n    return n;\n}\n", "3:5: unknown type name 'uint32_t'"},
    {"LinesAfterASkippedGroup", "#if 0\nthis is not C\n#endif\nint main(void) { return x; }\n", "4:25: 'x' undeclared"},
};

// Needs no Folder, as the sources of these rows are never written to disk.
class PreprocessorRejectTest : public testing::TestWithParam<RejectCase> {};

// Compares the complete diagnostic, path included, so a change of wording in the preprocessor or
// the parser has to be made in the table too.
TEST_P(PreprocessorRejectTest, NamesFileLineAndWhat)
{
    const RejectCase &c = GetParam();
    // The lambda turns the compile into one string. A source that is accepted without any
    // diagnostic gives "compiled", so the mismatch says plainly that nothing was refused.
    EXPECT_EQ(std::string("src/bad.c:") + c.m_pszDiagnostic, [&] {
        std::vector<PartitionInput> partitions(1);
        partitions[0].m_strPath = "src/app.lst";
        // The text is handed over in memory under a relative path, and the diagnostic must repeat
        // that path just as it is given here.
        partitions[0].m_sources.push_back(SourceText{"src/bad.c", c.m_pszSource});
        const CompileResult compiled = compile(partitions);
        // The last diagnostic is the one compared, as in outcome.
        return compiled.m_diagnostics.empty() ? std::string("compiled") : compiled.m_diagnostics.back().toString();
    }());
}

INSTANTIATE_TEST_SUITE_P(Sources, PreprocessorRejectTest, testing::ValuesIn(REJECT_CASES),
                         [](const testing::TestParamInfo<RejectCase> &info) { return std::string(info.param.m_pszName); });

// Neither directive may stop the compile: both are recorded in source order, and the program still
// has to run with the value from a.h.
TEST(PreprocessorTest, WarningAndExtraTokensAreWarningsOfTheirLines)
{
    Folder folder;
    folder.write("a.h", "int a_value = 4;\n");
    // No b.h is written. If the extra name were taken as a second header, the compile would fail
    // for a missing file instead of giving a warning.
    CompileResult compiled = compileIn(folder, {{"prog.c", "#warning check the clock\n#include \"a.h\" \"b.h\"\n"
                                                           "long long r;\nint main(void) { r = a_value; return 0; }\n"}});
    // Exactly two, and fatal if not, since both entries are indexed below.
    ASSERT_EQ(2u, compiled.m_diagnostics.size());
    EXPECT_EQ(folder.path("prog.c") + ":1:1: warning: #warning check the clock", compiled.m_diagnostics[0].toString());
    EXPECT_EQ(folder.path("prog.c") + ":2:1: warning: extra tokens at end of #include directive",
              compiled.m_diagnostics[1].toString());
    // a_value is defined only in a.h, so 4 proves that the include with the extra token was still
    // carried out.
    EXPECT_EQ("r=4", outcome(compiled));
}

// ---- headers ----------------------------------------------------------------------

const char COUNTER_H[] =
    "/* A counter that wraps. */\n"                    // 1
    "#ifndef COUNTER_H\n"                               // 2
    "#define COUNTER_H\n"                               // 3
    "\n"                                                // 4
    "#include <stdint.h>\n"                             // 5
    "#include \"config.h\" /* the program's */\n"       // 6
    "\n"                                                // 7
    "#define COUNTER_LIMIT 200u /* wraps here */\n"     // 8
    "\n"                                                // 9
    "typedef struct {\n"                                // 10
    "    uint8_t value;\n"                              // 11
    "} counter_t;\n"                                    // 12
    "\n"                                                // 13
    "static int twice(int v)\n"                         // 14
    "{\n"                                               // 15
    "    int doubled = 2 * v;\n"                        // 16
    "    return doubled;\n"                             // 17
    "}\n"                                               // 18
    "\n"                                                // 19
    "uint8_t counter_step(counter_t *counter);\n"       // 20
    "\n"                                                // 21
    "#endif /* COUNTER_H */\n";                         // 22

const char COUNTER_C[] =
    "#include \"counter.h\"\n"                          // 1
    "\n"                                                // 2
    "uint8_t counter_step(counter_t *counter)\n"        // 3
    "{\n"                                               // 4
    "    counter->value = (uint8_t)(counter->value + STEP);\n"  // 5
    "    if (counter->value >= COUNTER_LIMIT) {\n"      // 6
    "        counter->value = 0;\n"                     // 7
    "    }\n"                                           // 8
    "    return (uint8_t)twice(counter->value);\n"      // 9
    "}\n";                                              // 10

const char MAIN_C[] =
    "#include \"lib/counter.h\"\n"                      // 1
    "#include \"lib/counter.h\" /* guarded */\n"        // 2
    "#include \"lib\\..\\lib/./counter.h\"\n"           // 3
    "long long r;\n"                                    // 4
    "int main(void)\n"                                  // 5
    "{\n"                                               // 6
    "    counter_t c = { 190 };\n"                      // 7
    "    uint8_t first = counter_step(&c);\n"           // 8
    "    r = first * 1000 + counter_step(&c) + twice(1) * 100000;\n"  // 9
    "    return 0;\n"                                   // 10
    "}\n";                                              // 11

// Compiles the two sources and their headers afresh for each test; the tests then look at
// different parts of the same result.
class HeaderTest : public testing::Test {
protected:
    // The headers must be on disk before compileIn runs, as it writes only the sources it is
    // given.
    void SetUp() override
    {
        m_folder.write("config.h", "#define STEP 7\n");
        m_folder.write("lib/counter.h", COUNTER_H);
        m_compiled = compileIn(m_folder, {{"main.c", MAIN_C}, {"lib/counter.c", COUNTER_C}});
        // A fatal failure in SetUp makes GoogleTest skip the test's body, which is why the tests
        // below dereference m_program without checking it again.
        ASSERT_TRUE(m_compiled.m_program) << m_compiled.m_diagnostics.back().toString();
    }

    // Kept as a member because the tests build expected paths from it after the compile.
    Folder m_folder;
    CompileResult m_compiled;
};

// Runs code from all files together. The parts are scaled so they stay apart in r: 138 * 1000 for
// the first step, 0 for the wrapped second one and 2 * 100000 from main.c's own copy of twice,
// 338000 in all.
TEST_F(HeaderTest, AModuleWithItsHeaderRuns)
{
    // 190 + 7 = 197 (doubled: 394, as uint8_t 138), then 204 wraps to 0.
    EXPECT_EQ("r=" + std::to_string(138 * 1000 + 0 + 2 * 100000), outcome(m_compiled));
    // Including a guarded header three times is ordinary C and must not even give a warning.
    EXPECT_TRUE(m_compiled.m_diagnostics.empty());
}

// Checks the list of the partition and the link back from each module. The name of a standard
// header stands without a folder, whereas the program's headers carry the folder they were found
// in.
TEST_F(HeaderTest, EachHeaderIsAModuleOfThePartitionAfterItsSources)
{
    const Program &program = *m_compiled.m_program;
    std::vector<std::string> names;
    for (uint32_t module : program.m_partitions[0].m_modules) {
        names.push_back(program.m_modules[module].m_strPath + program.m_modules[module].m_strName);
        EXPECT_EQ(0u, program.m_modules[module].m_dwPartition);
    }
    // The sources come first in the order given, then the headers in the order they are first
    // reached: counter.h from main.c, then stdint.h and config.h from inside counter.h. The
    // further includes in main.c and counter.c add nothing.
    EXPECT_EQ((std::vector<std::string>{m_folder.path("main.c"), m_folder.path("lib/counter.c"),
                                        m_folder.path("lib/counter.h"), "stdint.h", m_folder.path("config.h")}),
              names);
    // With equal counts no module exists outside the partition's list.
    EXPECT_EQ(program.m_modules.size(), names.size());
}

// Follows twice from the header into the line table. It is static, so main.c and counter.c each
// get their own code, yet both copies must point to counter.h and not to the file that included
// it.
TEST_F(HeaderTest, AFunctionOfAHeaderHasTheHeadersLinesInEachFileThatIncludesIt)
{
    const Program &program = *m_compiled.m_program;
    const int header = moduleNamed(program, "counter.h");
    // Checked before the casts below, which would turn a -1 into a large module number.
    ASSERT_GE(header, 0);
    int copies = 0;
    for (const Function &function : program.m_functions) {
        if (function.m_strName != "twice") {
            continue;
        }
        ++copies;
        EXPECT_EQ(static_cast<uint32_t>(header), function.m_dwModule);
        EXPECT_EQ(14u, function.m_dwLine);
        EXPECT_EQ(18u, function.m_dwEndLine);
        // Only doubled counts as a local, the parameter v doesn't. The check is fatal because the
        // element is read next.
        ASSERT_EQ(1u, function.m_locals.size());
        EXPECT_EQ(static_cast<uint32_t>(header), function.m_locals[0].m_dwModule);
        EXPECT_EQ(16u, function.m_locals[0].m_dwLine);
        // m_dwHigh is the first address after the function, so it is not looked up itself.
        // Stepping by INSTRUCTION_SIZE visits each instruction once, and every one must have a row
        // of the header between the function's first and last line.
        for (uint32_t address = function.m_dwLow; address < function.m_dwHigh; address += INSTRUCTION_SIZE) {
            const LineEntry *row = program.lineAt(address);
            ASSERT_NE(nullptr, row);
            EXPECT_EQ(static_cast<uint32_t>(header), row->m_dwModule);
            EXPECT_TRUE(row->m_dwLine >= 14 && row->m_dwLine <= 18) << row->m_dwLine;
        }
    }
    EXPECT_EQ(2, copies);  // static: one in each file
    EXPECT_EQ(2u, program.addressesOfLine(static_cast<uint32_t>(header), 17).size());

    // The files' own lines stay true after their includes.
    const Function *main = program.findFunction("main");
    const Function *step = program.findFunction("counter_step");
    // Three includes stand above main, and the text they bring in must not shift its line.
    EXPECT_EQ(5u, main->m_dwLine);
    EXPECT_EQ(3u, step->m_dwLine);
    EXPECT_EQ(static_cast<uint32_t>(moduleNamed(program, "counter.c")), step->m_dwModule);
    EXPECT_FALSE(program.addressesOfLine(static_cast<uint32_t>(moduleNamed(program, "main.c")), 9).empty());
    EXPECT_FALSE(program.addressesOfLine(step->m_dwModule, 7).empty());
}

// Both sources read counter.h and stdint.h, so each definition is met twice in the compile. The
// program's tables must hold it once, under the header that wrote it and not under the including
// source.
TEST_F(HeaderTest, TypedefsAndMacrosOfAHeaderAreItsOwnAndListedOnce)
{
    const Program &program = *m_compiled.m_program;
    const uint32_t header = static_cast<uint32_t>(moduleNamed(program, "counter.h"));
    const uint32_t standard = static_cast<uint32_t>(moduleNamed(program, "stdint.h"));
    int counters = 0;
    int bytes = 0;
    for (const Typedef &definition : program.m_typedefs) {
        if (definition.m_strName == "counter_t") {
            ++counters;
            EXPECT_EQ(header, definition.m_dwModule);
        } else if (definition.m_strName == "uint8_t") {
            ++bytes;
            EXPECT_EQ(standard, definition.m_dwModule);
            // uint8_t is listed with the type it stands for, not as a type of its own.
            EXPECT_EQ("unsigned char", program.m_types[definition.m_dwType].m_strName);
        }
    }
    EXPECT_EQ(1, counters);
    EXPECT_EQ(1, bytes);
    // A typedef's name can also be looked up as a type; a negative result would mean not found.
    EXPECT_GE(program.findType("uint8_t"), 0);
    int limits = 0;
    for (const Macro &macro : program.m_macros) {
        if (macro.m_strName == "COUNTER_LIMIT") {
            ++limits;
            EXPECT_EQ(header, macro.m_dwModule);
            EXPECT_EQ(8u, macro.m_dwLine);
            // The value ends before the comment on the directive's line, and keeps its suffix as
            // spelled.
            EXPECT_EQ("200u", macro.m_strValue);
        }
    }
    EXPECT_EQ(1, limits);
}

// Two cases of lines across an include: an error inside a header, and statements of one function
// that stand in two files.
TEST(HeaderFilesTest, ADiagnosticInAHeaderNamesTheHeaderAndItsLine)
{
    Folder folder;
    folder.write("bad.h", "/* broken */\n\nint broken(void) { return missing; }\n");
    CompileResult compiled = compileIn(folder, {{"prog.c", "#include \"bad.h\"\nint main(void) { return 0; }\n"}});
    // One mistake gives one diagnostic; the including prog.c adds none of its own.
    ASSERT_EQ(1u, compiled.m_diagnostics.size());
    EXPECT_EQ(folder.path("bad.h") + ":3:27: 'missing' undeclared", compiled.m_diagnostics[0].toString());

    // A function whose body includes code: each line is the file's it stands in.
    folder.write("body.inc", "\n    total += 5;\n");
    compiled = compileIn(folder, {{"prog.c", "long long r;\nint main(void)\n{\n    int total = 1;\n"
                                             "#include \"body.inc\"\n    r = total;\n    return 0;\n}\n"}});
    // total starts at 1 and the included statement adds 5.
    EXPECT_EQ("r=6", outcome(compiled));
    ASSERT_TRUE(compiled.m_program);
    const Program &program = *compiled.m_program;
    EXPECT_FALSE(program.addressesOfLine(static_cast<uint32_t>(moduleNamed(program, "body.inc")), 2).empty());
    EXPECT_FALSE(program.addressesOfLine(static_cast<uint32_t>(moduleNamed(program, "prog.c")), 6).empty());
}

// Two headers named board.h decide the order of the search. src/a.c must take PINS 8 from its own
// folder: 8 * 2 + 30 = 46, where the one in the program's folder would give 4 * 2 + 30 = 38.
TEST(HeaderFilesTest, QuotedHeadersAreFoundBesideTheFileThenInTheProgramsFolder)
{
    Folder folder;
    folder.write("board.h", "#define PINS 4\n");
    folder.write("src/board.h", "#define PINS 8\n");
    folder.write("shared/util.h", "#define UTIL 2\n");
    // src/a.c finds its neighbour; src/b.c's own folder has no common.h, the
    // program's (the list file's) has.
    folder.write("common.h", "#define COMMON 30\n");
    CompileResult compiled =
        compileIn(folder, {{"src/a.c", "#include \"board.h\"\n#include \"..\\shared\\util.h\"\nint a(void) { return PINS * UTIL; }\n"},
                           {"src/b.c", "#include \"common.h\"\nint a(void);\nlong long r;\n"
                                       "int main(void) { r = a() + COMMON; return 0; }\n"}});
    EXPECT_EQ("r=46", outcome(compiled));
    ASSERT_TRUE(compiled.m_program);
    EXPECT_EQ(folder.path("shared/"), compiled.m_program->m_modules[moduleNamed(*compiled.m_program, "util.h")].m_strPath);

    // When nothing is found the message names both places in the order they were tried, and the
    // diagnostic belongs to the including file.
    compiled = compileIn(folder, {{"src/c.c", "#include \"nowhere.h\"\n"}});
    ASSERT_EQ(1u, compiled.m_diagnostics.size());
    EXPECT_EQ(folder.path("src/c.c") + ":1:1: 'nowhere.h' file not found (looked for '" + folder.path("src/nowhere.h") +
                  "' and '" + folder.path("nowhere.h") + "')",
              compiled.m_diagnostics[0].toString());
}

// The places a quoted header is looked for, in order and each once, however
// its folders and its name are spelled: the host finds no header and keeps
// every path it was asked to read.
class SearchingHost : public IncludeHost {
public:
    // Both arguments are taken by value and moved into the members, so each host owns its folders.
    SearchingHost(std::vector<std::string> folders, std::string program)
        : m_folders(std::move(folders)), m_strProgram(std::move(program))
    {
    }
    // found.h is there in every place but the source's own folder.
    bool read(const std::string &path, std::string &text, std::string &) override
    {
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so a bare name such as
        // "h.h" is compared as a whole.
        if (path.substr(path.find_last_of('/') + 1) == "found.h") {
            // The header found is empty, so the preprocessor goes straight on to the next include.
            // Reads of found.h are not kept in m_read, which lets both runs of a row share one
            // list of expected paths.
            text.clear();
            return path != "/w/src/found.h";
        }
        m_read.push_back(path);
        return false;
    }
    // One module number serves for everything, as the search tests look only at the paths.
    uint32_t moduleOf(const std::string &, const std::string &, bool) override { return 0; }
    std::string programFolder() const override { return m_strProgram; }
    size_t includeFolderCount() const override { return m_folders.size(); }
    const std::string &includeFolder(size_t index) const override { return m_folders[index]; }

    // Every path asked for except those of found.h, in order and with repeats, so a place looked
    // in twice shows up as an extra entry.
    std::vector<std::string> m_read;

private:
    std::vector<std::string> m_folders;
    std::string m_strProgram;
};

struct SearchCase {
    const char *m_pszTitle;
    // The name as written between the quotes of the #include.
    std::string m_strName;
    // Include folders in search order, each with its separator at the end, which may be a
    // backslash.
    std::vector<std::string> m_folders;
    // May be empty: the expected path is then the bare name, the same place that "./" stands for.
    std::string m_strProgram;
    // Compared as a whole, so order, spelling and number of reads all count.
    std::vector<std::string> m_expected;
};

// The source is /w/src/a.c. Folders that name one place twice (a doubled or
// a "./" separator, "..", backslashes, the source's own folder, the
// program's) are looked in once, at their first place.
const std::vector<std::string> SPELLED_FOLDERS = {"/w/inc/",  "/w/inc//", "/w/./inc/", "/w/src/", "/w/x/../inc2/",
                                                  "rel/",     "./rel/",   "..\\up\\", "/", "/w/"};

// In NameThatClimbs ".." cancels the last folder: /w/src/, /w/inc/ and /w/inc2/ all lead to
// /w/h.h, rel/ to h.h and ../up/ to ../h.h, while / and /w/ both end at /h.h, since nothing lies
// above the root. The rows copy SPELLED_FOLDERS while the globals are initialized, which happens
// in order of definition, so that vector has to stay above this table.
const SearchCase SEARCH_CASES[] = {
    {"PlainName", "h.h", SPELLED_FOLDERS, "/w/",
     {"/w/src/h.h", "/w/inc/h.h", "/w/inc2/h.h", "rel/h.h", "../up/h.h", "/h.h", "/w/h.h"}},
    {"NameWithAFolder", "sub/h.h", SPELLED_FOLDERS, "/w/",
     {"/w/src/sub/h.h", "/w/inc/sub/h.h", "/w/inc2/sub/h.h", "rel/sub/h.h", "../up/sub/h.h", "/sub/h.h",
      "/w/sub/h.h"}},
    {"NameWithADotPart", "./h.h", SPELLED_FOLDERS, "/w/",
     {"/w/src/h.h", "/w/inc/h.h", "/w/inc2/h.h", "rel/h.h", "../up/h.h", "/h.h", "/w/h.h"}},
    // One header reached from several folders is looked for once.
    {"NameThatClimbs", "../h.h", SPELLED_FOLDERS, "/w/", {"/w/h.h", "h.h", "../h.h", "/h.h"}},
    {"NameWithBackslashes", "sub\\h.h", {"/w/inc/", "/w/inc\\"}, "/p/",
     {"/w/src/sub/h.h", "/w/inc/sub/h.h", "/p/sub/h.h"}},
    {"ProgramFolderLast", "h.h", {"/w/inc/"}, "/w/./p//", {"/w/src/h.h", "/w/inc/h.h", "/w/p/h.h"}},
    {"ProgramFolderIsTheSourcesOwn", "h.h", {"/w/inc/"}, "/w/src/", {"/w/src/h.h", "/w/inc/h.h"}},
    {"NoIncludeFolders", "h.h", {}, "/p/", {"/w/src/h.h", "/p/h.h"}},
    {"RelativeProgramFolder", "h.h", {"./"}, "", {"/w/src/h.h", "h.h"}},
};

class HeaderSearchTest : public testing::TestWithParam<SearchCase> {
};

// Calls preprocess directly with a host that never finds the wanted header, which forces the
// search through its complete list of places.
TEST_P(HeaderSearchTest, LooksInEveryPlaceOnceInOrder)
{
    const SearchCase &row = GetParam();
    // Alone, and after a header found in an include folder, so that the
    // search runs on what an earlier one learnt of the folders too.
    for (const std::string before : {"", "#include \"found.h\"\n"}) {
        // A new host for each run, so m_read starts empty.
        SearchingHost host(row.m_folders, row.m_strProgram);
        // The failed search must end in a CompileError. The paths are looked at only afterwards,
        // when the list is complete.
        EXPECT_THROW(preprocess(before + "#include \"" + row.m_strName + "\"\n", "/w/src/a.c", 0, &host), CompileError);
        EXPECT_EQ(row.m_expected, host.m_read) << (before.empty() ? "alone" : "after another header");
    }
}

INSTANTIATE_TEST_SUITE_P(Spellings, HeaderSearchTest, testing::ValuesIn(SEARCH_CASES),
                         [](const testing::TestParamInfo<SearchCase> &info) { return std::string(info.param.m_pszTitle); });

// STR needs STR_ behind it: an operand of # is not expanded, so a single macro would give
// "BOARD.h". With two, BOARD becomes board_v2 first and the result is "board_v2.h". STD covers the
// form in angle brackets. 12 + 1 gives 13, and uint8_t proves that <stdint.h> was read.
TEST(HeaderFilesTest, AnIncludeNamedByAMacroIncludesWhatItExpandsTo)
{
    Folder folder;
    folder.write("board_v2.h", "#define PINS 12\n");
    EXPECT_EQ("r=13", outcome(compileIn(folder, {{"prog.c", "#define STR_(x) #x\n#define STR(x) STR_(x)\n"
                                                             "#define BOARD board_v2\n#include STR(BOARD.h)\n"
                                                             "#define STD <stdint.h>\n#include STD\n"
                                                             "long long r;\nint main(void) { uint8_t x = PINS + 1; r = x; return 0; }\n"}})));
}

// Both headers define a variable with an initializer, so a second reading could not go unnoticed:
// it would be a redefinition. The comment above the #ifndef in guarded.h must not keep the guard
// from working.
TEST(HeaderFilesTest, PragmaOnceAndIncludeGuardsKeepASecondInclusionOut)
{
    Folder folder;
    folder.write("once.h", "#pragma once\nint once_value = 5;\n");
    folder.write("guarded.h", "// guarded\n#ifndef GUARDED_H\n#define GUARDED_H\nint guarded_value = 7;\n#endif\n");
    EXPECT_EQ("r=57", outcome(compileIn(folder, {{"prog.c", "#include \"once.h\"\n#include \"guarded.h\"\n"
                                                              "#include \"once.h\"\n#include \"guarded.h\"\nlong long r;\n"
                                                              "int main(void) { r = once_value * 10 + guarded_value; return 0; }\n"}})));
    // Without the guard's macro the header counts again.
    EXPECT_EQ(folder.path("guarded.h") + ":4:5: redefinition of 'guarded_value'",
              outcome(compileIn(folder, {{"prog.c", "#include \"guarded.h\"\n#undef GUARDED_H\n#include \"guarded.h\"\n"
                                                    "int main(void) { return 0; }\n"}})));
}

// Two separate limits: the depth of nesting for a header that includes itself, and the total
// number of inclusions for headers that multiply without ever nesting deeply.
TEST(HeaderFilesTest, IncludesThatNeverEndAreRefused)
{
    Folder folder;
    folder.write("loop.h", "/* no guard */\n#include \"loop.h\"\n");
    EXPECT_EQ(folder.path("loop.h") + ":2:1: #include nested more than 200 levels deep ('" + folder.path("loop.h") +
                  "' includes itself without an include guard)",
              outcome(compileIn(folder, {{"prog.c", "#include \"loop.h\"\nint main(void) { return 0; }\n"}})));

    // Each header includes the next twice, without guards: 2^14 inclusions.
    for (int i = 0; i < 14; ++i) {
        // Each level doubles the count, so h14.h alone would be read 2^14 = 16384 times, above the
        // limit of 10000. The nesting stays near 15 levels, far below 200, so only the total can
        // stop it.
        const std::string next = "#include \"h" + std::to_string(i + 1) + ".h\"\n";
        folder.write("h" + std::to_string(i) + ".h", next + next);
    }
    folder.write("h14.h", "\n");
    const std::string result =
        outcome(compileIn(folder, {{"prog.c", "#include \"h0.h\"\nint main(void) { return 0; }\n"}}));
    // Only the wording is searched for, because the file and line where the count runs out depend
    // on the order of the inclusions. The full text is printed on failure.
    EXPECT_NE(std::string::npos,
              result.find("more than 10000 headers included: do headers without an include guard include each other?"))
        << result;
}

TEST(StandardHeadersTest, GiveTheTypesAndLimitsOfTheTarget)
{
    // Every check owns one decimal digit of r. u8 is 250 + 10 = 260, which wraps to 4, and each
    // condition that holds adds a 1 at its own power of ten, up to 10^14. A 0 in the result
    // therefore tells which check failed. The four pointer-sized types have 4 bytes each, hence
    // 16. The #if near the end tests the limits in the preprocessor as well, where a wrong one
    // leads to the #error.
    const char *source =
        "#include <stdint.h>\n#include <stdbool.h>\n#include <stddef.h>\n#include <limits.h>\n#include \"stdint.h\"\n"
        "long long r;\n"
        "int main(void)\n"
        "{\n"
        "    uint8_t u8 = 250;\n"
        "    int8_t i8 = INT8_MIN;\n"
        "    uint16_t u16 = UINT16_MAX;\n"
        "    int16_t i16 = INT16_MIN;\n"
        "    uint32_t u32 = UINT32_MAX;\n"
        "    int64_t i64 = INT64_MAX;\n"
        "    uint64_t u64 = UINT64_MAX;\n"
        "    bool yes = true;\n"
        "    int *none = NULL;\n"
        "    size_t size = sizeof(uintptr_t) + sizeof(intptr_t) + sizeof(ptrdiff_t) + sizeof(size_t);\n"
        "    u8 += 10;\n"
        "    r = u8 + (i8 == -128) * 10 + (u16 == 65535) * 100 + (i16 == -32768) * 1000 + (u32 == 4294967295u) * 10000\n"
        "        + (i64 == 9223372036854775807LL) * 100000 + (u64 + 1 == 0) * 1000000 + yes * 10000000\n"
        "        + (none == 0) * 100000000 + (size == 16) * 1000000000LL + (!false) * 10000000000LL\n"
        "        + (CHAR_BIT == 8 && CHAR_MIN == -128 && SCHAR_MAX == 127 && UCHAR_MAX == 255) * 100000000000LL\n"
        "        + (INT_MAX == 2147483647 && INT_MIN < 0 && UINT_MAX == 4294967295u && LONG_MAX == INT_MAX) * 1000000000000LL\n"
        "        + (SHRT_MIN == -32768 && USHRT_MAX == 65535 && LLONG_MIN < 0 && ULLONG_MAX == UINT64_MAX) * 10000000000000LL\n"
        "        + (SIZE_MAX == UINT32_MAX && UINTPTR_MAX == UINT32_MAX && sizeof(int_least16_t) == 2) * 100000000000000LL;\n"
        "#if INT32_MAX != 2147483647 || UINT32_MAX != 0xFFFFFFFF || INT64_MIN >= 0 || !__bool_true_false_are_defined\n"
        "#error wrong limits\n"
        "#endif\n"
        "    return 0;\n"
        "}\n";
    EXPECT_EQ("r=111111111111114", outcomeOf(source));
}

// ---- the user module of tests/fixtures/usermodule ----------------------------------

class UserModuleTest : public testing::Test {
protected:
    // VELM_SOURCE_DIR must be defined by the build as a string with the root of the source tree,
    // so the tests don't depend on the folder they are started from.
    static std::string fixture(const std::string &name)
    {
        return std::string(VELM_SOURCE_DIR) + "/tests/fixtures/usermodule/" + name;
    }
    // A file that can't be opened gives an empty string and no error here; it shows up later as a
    // failed compile or a missing function.
    static std::string read(const std::string &name)
    {
        std::ifstream in(fixture(name));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The module's files as its list names them, main.c left out for a
    // driver that stores its findings in r.
    CompileResult compileWith(const std::string &driver)
    {
        std::vector<PartitionInput> partitions(1);
        // The list's path lies in the fixture folder, so that is the program's folder for the
        // headers as well.
        partitions[0].m_strPath = fixture("app.lst");
        partitions[0].m_sources.push_back(SourceText{fixture("frame.c"), read("frame.c")});
        partitions[0].m_sources.push_back(SourceText{fixture("filter.c"), read("filter.c")});
        // The driver's text comes from the test, but its path places it beside the module, which
        // is how its includes of frame.h and filter.h are found.
        partitions[0].m_sources.push_back(SourceText{fixture("driver.c"), driver});
        return compile(partitions);
    }
};

// Feeds a byte stream through the parser and the filter, and packs everything observed into r. The
// counts and the state stay below 10000, level takes the digits from there and the offset starts
// at 10^8, so the parts can't overlap. The LL factors matter: 32767 * 10^8 doesn't fit in 32 bits.
TEST_F(UserModuleTest, ItsFunctionsRunUnchanged)
{
    const CompileResult compiled = compileWith(
        "#include \"frame.h\"\n#include \"filter.h\"\n"
        "extern uint8_t uart_rx;\n"
        "long long r;\n"
        "int main(void)\n"
        "{\n"
        "    static const uint8_t stream[] = { 0x7E, 3, 1, 2, 3, 0xFA, 0x7E, 2, 9, 9, 0, 0x7E, 40 };\n"
        "    frame_parser_t parser;\n"
        "    filter_t filter;\n"
        "    size_t frames;\n"
        "    int16_t level = 0;\n"
        "    uint8_t i;\n"
        "    frame_init(&parser);\n"
        "    frames = frame_feed_all(&parser, stream, sizeof stream);\n"
        "    uart_rx = FRAME_START;\n"
        "    frame_poll(&parser);\n"
        "    filter_init(&filter);\n"
        "    for (i = 0; i < 5; i++) {\n"
        "        level = filter_add(&filter, (int16_t)(parser.payload[0] * 100));\n"
        "    }\n"
        "    r = frames + parser.frames * 10 + parser.errors * 100 + (parser.state == FRAME_LENGTH) * 1000\n"
        "        + level * 10000LL + filter_offset(&filter, INT16_MAX) * 100000000LL;\n"
        "    return 0;\n"
        "}\n");
    // One good frame, one with a bad checksum, a length over FRAME_MAX; then
    // the hook's start byte. The first payload byte of the last frame read
    // (9) averaged.
    EXPECT_EQ("r=" + std::to_string(1 + 1 * 10 + 2 * 100 + 1000 + 900 * 10000LL + 32767 * 100000000LL), outcome(compiled));
    ASSERT_TRUE(compiled.m_program);
    const Program &program = *compiled.m_program;
    const Function *feed = program.findFunction("frame_feed");
    ASSERT_NE(nullptr, feed);
    EXPECT_EQ("frame.c", program.m_modules[feed->m_dwModule].m_strName);
    EXPECT_EQ(40u, feed->m_dwLine);
    // An unknown name must give null, or the check of frame_feed above would prove little.
    EXPECT_EQ(nullptr, program.findFunction("missing"));
    // The hook's group is compiled, the UART's is not.
    EXPECT_NE(nullptr, program.findGlobal("uart_rx"));
    // Goes through all macros instead of stopping at a match, since the absence of UART_DATA has
    // to hold for the whole table.
    for (const Macro &macro : program.m_macros) {
        EXPECT_NE("UART_DATA", macro.m_strName);
        if (macro.m_strName == "FRAME_MAX") {
            EXPECT_EQ("16", macro.m_strValue);
            EXPECT_EQ("frame.h", program.m_modules[macro.m_dwModule].m_strName);
            EXPECT_EQ(11u, macro.m_dwLine);
        }
    }
    std::vector<std::string> names;
    for (uint32_t module : program.m_partitions[0].m_modules) {
        names.push_back(program.m_modules[module].m_strName);
    }
    // The three sources keep the order of compileWith, and each header follows once, however many
    // of the files include it.
    EXPECT_EQ((std::vector<std::string>{"frame.c", "filter.c", "driver.c", "config.h", "frame.h", "stdbool.h",
                                        "stddef.h", "stdint.h", "filter.h"}),
              names);
}

}  // namespace
}  // namespace compiler_preprocessor_test
