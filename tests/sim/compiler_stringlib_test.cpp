// The target's <string.h>: each function gives what it gives in gcc's
// library for a 32-bit target (checked against gcc -m32 where installed); the
// functions a program uses are functions of the library's own module, the
// ones it defines itself are its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "target/cpu.h"
#include "target/preprocessor.h"
#include "target/program.h"
#include "compilerrun.h"

using namespace duvasim::target;
using namespace compilerrun;

namespace compiler_stringlib_test {
namespace {

// Runs small C programs that use <string.h> and holds the value each leaves in the global r
// against a fixed number. The table feeds one parameterized test, which wraps a body into a whole
// program and hands it on with its expected value. The tests after it compile sources as one
// partition and look into the resulting Program to see which functions land in the library's
// module and at which line. The last two run a program to see whose definition of a function gets
// called.
struct RunCase {
    // Becomes the last part of the gtest name, so it must be unique in the table and made of
    // letters, digits and underscores; gtest refuses other names.
    const char *m_pszName;
    const char *m_pszBody;   // statements of main after `#include <string.h>`, leaving their result in r
    // Most bodies pack several checks into the decimal digits of r, so a wrong digit points at the
    // check that failed. Memcpy's 1990 is 1000 for the returned pointer, 99 ('c') times 10, and 0
    // for d[3], which must still be 'x'.
    long long m_llExpected;  // what gcc -m32 gives
};

// Comparisons give only their sign, as the standard does.
const RunCase RUN_CASES[] = {
    {"Memcpy", "char d[6] = \"xxxxx\"; void *p = memcpy(d, \"abc\", 3); r = (p == d) * 1000 + d[2] * 10 + d[3] - 'x';", 1990},
    {"MemmoveForwardAndBackward",
     "char a[8] = \"abcdefg\"; char b[8] = \"abcdefg\"; memmove(a + 2, a, 4); memmove(b, b + 2, 4);\n"
     "r = (a[2] == 'a') + (a[5] == 'd') * 10 + (a[6] == 'g') * 100 + (b[0] == 'c') * 1000 + (b[3] == 'f') * 10000;",
     11111},
    {"Memset", "unsigned char d[5] = { 1, 2, 3, 4, 5 }; memset(d + 1, 0x1FF, 3); r = d[0] + d[1] * 10 + d[3] * 10000 + d[4] * 100000000LL;",
     502552551},
    {"MemcmpComparesUnsignedBytes",
     "unsigned char a[3] = { 1, 200, 3 }; unsigned char b[3] = { 1, 100, 9 }; int x = memcmp(a, b, 3), y = memcmp(a, b, 1);\n"
     "int z = memcmp(b, a, 2); r = (x > 0) * 100 + (y == 0) * 10 + (z < 0) + (memcmp(a, b, 0) == 0) * 1000;",
     1111},
    {"Memchr", "const char *s = \"abcabc\"; r = (char *)memchr(s, 'c', 6) - s + (memchr(s, 'd', 6) == NULL) * 10\n"
               " + (memchr(s, 'c' + 256, 6) != NULL) * 100 + (memchr(s, 'a', 0) == NULL) * 1000;", 1112},
    {"Strlen", "char s[10] = \"hi\\0there\"; r = strlen(s) + strlen(\"\") * 10 + strlen(\"firmware\") * 100 + sizeof(strlen(s)) * 10000;", 40802},
    {"Strcmp",
     "r = (strcmp(\"abc\", \"abd\") < 0) + (strcmp(\"abc\", \"abc\") == 0) * 10 + (strcmp(\"ab\", \"abc\") < 0) * 100\n"
     " + (strcmp(\"\\xC8\", \"a\") > 0) * 1000;", 1111},
    {"Strncmp",
     "r = (strncmp(\"abcx\", \"abcy\", 3) == 0) + (strncmp(\"abcx\", \"abcy\", 4) < 0) * 10 + (strncmp(\"a\", \"a\", 10) == 0) * 100\n"
     " + (strncmp(\"ab\", \"abc\", 5) < 0) * 1000 + (strncmp(\"x\", \"y\", 0) == 0) * 10000;", 11111},
    {"Strcpy", "char d[8] = \"zzzzzzz\"; char *p = strcpy(d, \"abc\"); r = (p == d) * 1000 + (d[3] == 0) * 100 + (d[4] == 'z') * 10 + (d[2] == 'c');", 1111},
    {"StrncpyPadsAndDoesNotTerminate",
     "char d[8] = \"zzzzzzz\"; char e[4] = \"www\"; strncpy(d, \"ab\", 5); strncpy(e, \"abcdef\", 2);\n"
     "r = (d[1] == 'b') + (d[2] == 0 && d[4] == 0) * 10 + (d[5] == 'z') * 100 + (e[1] == 'b' && e[2] == 'w') * 1000;", 1111},
    {"Strcat", "char d[10] = \"ab\"; char *p = strcat(d, \"cde\"); r = (p == d) * 100 + strlen(d) * 10 + (d[4] == 'e');", 151},
    {"StrncatTerminates", "char d[10] = \"ab\"; strncat(d, \"cdefg\", 2); strncat(d, \"x\", 5); r = strlen(d) * 10 + (d[4] == 'x');", 51},
    {"StrchrFindsTheTerminatorToo",
     "const char *s = \"a.b.c\"; r = strchr(s, '.') - s + (strchr(s, 0) - s) * 10 + (strchr(s, 'z') == NULL) * 100\n"
     " + (strchr(s, '.' + 256) - s) * 1000;", 1151},
    {"Strrchr", "const char *s = \"a.b.c\"; r = strrchr(s, '.') - s + (strrchr(s, 0) - s) * 10 + (strrchr(s, 'z') == NULL) * 100;", 153},
    {"Strstr",
     "const char *s = \"abcabd\"; r = strstr(s, \"abd\") - s + (strstr(s, \"\") == s) * 10 + (strstr(s, \"abe\") == NULL) * 100\n"
     " + (strstr(\"\", \"a\") == NULL) * 1000 + (strstr(s, \"abcabd\") == s) * 10000;", 11113},
};

std::string programOf(const RunCase &c)
{
    // r stands outside main, so its value outlasts main's return. The line end after the include
    // is needed because a directive takes up its whole line.
    return std::string("#include <string.h>\nlong long r;\nint main(void)\n{\n") + c.m_pszBody + "\n    return 0;\n}\n";
}

class StringLibraryRunTest : public testing::TestWithParam<RunCase> {};

TEST_P(StringLibraryRunTest, GivesWhatGccsLibraryGives)
{
    const RunCase &c = GetParam();
    expectAsGcc(programOf(c), c.m_llExpected, GCC_M32_C99);
}

INSTANTIATE_TEST_SUITE_P(Functions, StringLibraryRunTest, testing::ValuesIn(RUN_CASES),
                         [](const testing::TestParamInfo<RunCase> &info) { return std::string(info.param.m_pszName); });


// ---- the library's module ------------------------------------------------------------

CompileResult compiled(const std::vector<std::string> &sources)
{
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "src/app.lst";
    for (size_t i = 0; i < sources.size(); ++i) {
        // The index makes the file names distinct: src/m0.c, src/m1.c and so on, in the order
        // given.
        partitions[0].m_sources.push_back(SourceText{"src/m" + std::to_string(i) + ".c", sources[i]});
    }
    return compile(partitions);
}

TEST(StringLibraryTest, TheFunctionsUsedAreFunctionsOfTheLibrarysOwnModule)
{
    // strlen is called in the first source and memset in the second, so the library's module has
    // to gather what both sources use. The header's other functions are declared here but not
    // called, and must stay out.
    const CompileResult result = compiled({"#include <string.h>\nint n;\nint count(const char *s) { return strlen(s); }\n",
                                           "#include <string.h>\nchar buffer[8];\nint count(const char *s);\n"
                                           "int main(void) { memset(buffer, 0, sizeof buffer); return count(\"ab\"); }\n"});
    // The message is evaluated on failure alone, so back() is not called on the empty list of a
    // successful compile.
    ASSERT_TRUE(result.m_program) << result.m_diagnostics.back().toString();
    const Program &program = *result.m_program;
    std::vector<std::string> library;
    for (const Function &function : program.m_functions) {
        const Module &module = program.m_modules[function.m_dwModule];
        if (module.m_strName == LIBRARY_MODULE) {
            EXPECT_EQ("", module.m_strPath);
            library.push_back(function.m_strName);
        }
    }
    // The order of functions in the program is not what is tested, so the names are sorted before
    // the comparison.
    std::sort(library.begin(), library.end());
    EXPECT_EQ((std::vector<std::string>{"memset", "strlen"}), library);
    // Each function keeps its lines in the library's source, whichever are used.
    const Function *strlenFunction = program.findFunction("strlen");
    ASSERT_NE(nullptr, strlenFunction);
    // The expected line is counted from the library's texts: it starts at 2 and grows by the line
    // ends of each text before strlen's. If two texts with 3 and 4 line ends came first, strlen
    // would be expected at 2 + 3 + 4 = 9, even though neither of them is in this program.
    size_t line = 2;
    for (const LibraryFunction &function : libraryFunctions()) {
        if (std::string(function.m_pszName) == "strlen") {
            break;
        }
        const std::string text = function.m_pszText;
        line += static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    EXPECT_EQ(line, strlenFunction->m_dwLine);
}

TEST(StringLibraryTest, AProgramThatUsesNoneHasNoLibrary)
{
    // Including the header declares the functions without using one, which must not be enough to
    // add the module.
    const CompileResult result = compiled({"#include <string.h>\nint main(void) { return 0; }\n"});
    ASSERT_TRUE(result.m_program);
    for (const Module &module : result.m_program->m_modules) {
        EXPECT_NE(LIBRARY_MODULE, module.m_strName);
    }
}

TEST(StringLibraryTest, TheProgramsOwnDefinitionIsTheOneUsed)
{
    std::string error;
    // The program's strlen returns 100 for a string of length 3, and memcpy, which it does not
    // define, still comes from the library and returns d: 100 + 7 = 107. With the library's strlen
    // the sum would be 3 + 7 = 10.
    EXPECT_EQ(107, runOnTarget("#include <string.h>\nlong long r;\n"
                               "size_t strlen(const char *s) { return 100; }\n"
                               "int main(void) { char d[4]; r = strlen(\"abc\") + (memcpy(d, \"xyz\", 4) == d) * 7; return 0; }\n",
                               error));
    EXPECT_EQ("", error);
}

TEST(StringLibraryTest, AFunctionDeclaredWithoutTheHeaderIsTheLibrarys)
{
    std::string error;
    // unsigned int has the 4 bytes of the target's size_t, so this declaration fits the library's
    // definition.
    EXPECT_EQ(3, runOnTarget("unsigned int strlen(const char *s);\nlong long r;\n"
                             "int main(void) { r = strlen(\"abc\"); return 0; }\n",
                             error));
    EXPECT_EQ("", error);
}

}  // namespace
}  // namespace compiler_stringlib_test
