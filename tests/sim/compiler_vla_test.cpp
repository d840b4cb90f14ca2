// Variable-length arrays and array parameters on the simulated target, as
// gcc -m32 -std=c99 compiles them: sizes computed where the declaration
// stands, arrays taken from the stack and given back where their scope
// ends (a loop that leaves one by break, continue or goto thousands of
// times stays within the stack), pointers to them stepping by their size at
// run time, parameters of [static n], qualifiers and [*]. Each case's
// value is gcc -m32's, compared with gcc -m32 where it runs here; what gcc
// refuses is refused with its message.
#include <gtest/gtest.h>

#include "compilerrun.h"

using namespace compilerrun;

namespace {

const GccCase VLA_CASES[] = {
    {"LocalArraysPointersAndParameters",
     "long long r;\n"
     "static int weighted(int n, int m, int a[n][m])\n"
     "{\n"
     "    int s = 0;\n"
     "    for (int i = 0; i < n; i++)\n"
     "        for (int j = 0; j < m; j++)\n"
     "            s += a[i][j] * (i + 1);\n"
     "    return s + (int)sizeof a[0] * 1000;\n"
     "}\n"
     "static int filled(int n)\n"
     "{\n"
     "    int total = 0;\n"
     "    for (int k = 0; k < 20000; k++) {\n"
     "        int v[n + k % 3];\n"
     "        for (int i = 0; i < n + k % 3; i++)\n"
     "            v[i] = i + k;\n"
     "        total += v[n - 1] % 7 + (int)sizeof v;\n"
     "        if (k == 19990)\n"
     "            break;\n"
     "        if (k % 2)\n"
     "            continue;\n"
     "        {\n"
     "            short w[k % 5 + 1];\n"
     "            w[k % 5] = 1;\n"
     "            total += w[k % 5];\n"
     "        }\n"
     "    }\n"
     "    return total;\n"
     "}\n"
     "int main(void)\n"
     "{\n"
     "    int n = 3, m = 4;\n"
     "    int a[n][m];\n"
     "    for (int i = 0; i < n; i++)\n"
     "        for (int j = 0; j < m; j++)\n"
     "            a[i][j] = i * m + j;\n"
     "    typedef int row[m];\n"
     "    row *p = a;\n"
     "    int (*q)[m] = a + 1;\n"
     "    q++;\n"
     "    long long sizes = sizeof a + sizeof(int[n][2]) * 100 + sizeof(row) * 10000 + sizeof *q * 1000000;\n"
     "    r = weighted(n, m, a) + p[2][3] * 100000 + (*q)[1] * 10000000LL + (q - p) * 1000000000LL;\n"
     "    r = r * 100 + filled(4) % 100;\n"
     "    r = r * 100000000 + sizes;\n"
     "    return 0;\n"
     "}\n",
     2464417574806610832LL},
    {"ArrayParameters",
     "long long r;\n"
     "static int first_last(int a[static 4]) { return a[0] * 10 + a[3]; }\n"
     "static int qualified(const int a[const 3], int b[restrict static 2]) { return a[1] + b[1]; }\n"
     "int element(int n, int a[*]);\n"
     "int element(int n, int a[n]) { return a[n - 1]; }\n"
     "int corner(int n, int m, int g[*][*]);\n"
     "int corner(int n, int m, int g[n][m]) { return g[n - 1][m - 1] + (int)sizeof *g * 100; }\n"
     "int main(void)\n"
     "{\n"
     "    int v[4] = { 1, 2, 3, 4 };\n"
     "    int w[2][3] = { { 1, 2, 3 }, { 4, 5, 6 } };\n"
     "    r = first_last(v) * 100000 + qualified(v, v + 1) * 10000 + element(3, v) * 1000 + corner(2, 3, w);\n"
     "    return 0;\n"
     "}\n",
     1454206},
};

class CompilerVlaTest : public testing::TestWithParam<GccCase> {};

TEST_P(CompilerVlaTest, LeavesTheResultGccComputes)
{
    expectAsGcc(GetParam().m_pszSource, GetParam().m_llExpected, GCC_M32_C99);
}

INSTANTIATE_TEST_SUITE_P(Programs, CompilerVlaTest, testing::ValuesIn(VLA_CASES), caseName);

TEST(CompilerVlaTest, RefusesWhatGccRefuses)
{
    const struct {
        const char *m_pszSource;
        const char *m_pszError;
    } cases[] = {
        {"int n = 3;\nint table[n];\n", "prog.c:2:5: variably modified 'table' at file scope"},
        {"int n = 3;\ntypedef int row[n];\n", "prog.c:2:13: variably modified 'row' at file scope"},
        {"int n = 3;\nstruct s { int a[n]; };\n", "prog.c:2:16: variably modified 'a' at file scope"},
        {"int f(int n)\n{\n    static int kept[n];\n    return kept[0];\n}\n",
         "prog.c:3:16: storage size of 'kept' isn't constant"},
        {"int f(int n)\n{\n    int a[n] = { 1 };\n    return a[0];\n}\n",
         "prog.c:3:14: variable-sized object may not be initialized"},
        {"int f(int n)\n{\n    extern int a[n];\n    return a[0];\n}\n",
         "prog.c:3:16: object with variably modified type must have no linkage"},
        {"int f(int n)\n{\n    return ((int[n]){ 1 })[0];\n}\n", "prog.c:3:13: compound literal has variable size"},
        {"int f(int n)\n{\n    int a[*];\n    return 0;\n}\n",
         "prog.c:3:10: '[*]' not allowed in other than function prototype scope"},
        {"int f(int n)\n{\n    int a[static 2];\n    return 0;\n}\n",
         "prog.c:3:10: static or type qualifiers in non-parameter array declarator"},
        {"int f(int a[2][static 2])\n{\n    return 0;\n}\n",
         "prog.c:1:15: static or type qualifiers in non-parameter array declarator"},
        {"int f(int a[static])\n{\n    return 0;\n}\n", "prog.c:1:19: 'static' may not be used without an array size"},
        {"int f(double d)\n{\n    int a[d];\n    return 0;\n}\n", "prog.c:3:11: size of array has non-integer type"},
        // gcc lays such a struct out at run time; this compiler does not.
        {"int f(int n)\n{\n    struct s { int a[n]; } x;\n    return 0;\n}\n",
         "prog.c:3:20: a variable-length array in a struct or union is not supported: 'a'"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.m_pszError, compileError(std::string(c.m_pszSource) + "int main(void) { return 0; }\n"))
            << c.m_pszSource;
    }
}

}  // namespace
