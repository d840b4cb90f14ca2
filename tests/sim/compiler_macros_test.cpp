// Function-like macros and the predefined macros of the simulated target's
// preprocessor: each program leaves the value gcc gives it for a 32-bit
// target (checked against gcc -m32 where it is installed); the faults of a
// macro name their file, line and column; the code of a use over several
// lines keeps the lines of the file after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "target/program.h"
#include "targetprograms.h"

using namespace duvasim::target;
using namespace duvasim::target::targetprograms;

namespace compiler_macros_test {
namespace {

struct RunCase {
    const char *m_pszName;
    const char *m_pszSource;  // leaves its result in `long long r`
    long long m_llExpected;   // what gcc -m32 -std=c99 -ffreestanding gives
};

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
};

class MacroRunTest : public testing::TestWithParam<RunCase> {};

TEST_P(MacroRunTest, LeavesWhatGccGivesForA32BitTarget)
{
    const RunCase &c = GetParam();
    std::string error;
    const long long value = runOnTarget(c.m_pszSource, error);
    ASSERT_EQ("", error);
    EXPECT_EQ(c.m_llExpected, value);
    long long host = 0;
    if (runOnHost(c.m_pszSource, host, true)) {
        EXPECT_EQ(host, value) << "gcc -m32 disagrees";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, MacroRunTest, testing::ValuesIn(RUN_CASES),
                         [](const testing::TestParamInfo<RunCase> &info) { return std::string(info.param.m_pszName); });

}  // namespace
}  // namespace compiler_macros_test
