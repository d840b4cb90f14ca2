// goto and labels on the simulated target: jumps forward and back, out of
// loops and switches and into blocks, as C allows; each case's value is gcc
// -m32's, and is compared with gcc -m32 where it runs here.
#include <gtest/gtest.h>

#include "compilerrun.h"

using namespace compilerrun;

namespace {

// Runs C programs whose control flow depends on goto and checks the number each leaves in r, then
// checks the diagnostics for jumps and labels that must be refused. Most programs append a digit
// to r at each place they pass, so the value records the path taken and not only where it ended.
// The refused sources sit in the last test, where the line and column of the message count as much
// as its words.
const GccCase GOTO_CASES[] = {
    {"BackwardLoopAndForwardExit",
     "long long r;\n"
     "int main(void)\n"
     "{\n"
     "    int i = 0, j;\n"
     "again:\n"
     "    r = r * 10 + i;\n"
     "    if (++i < 5) goto again;\n"
     "    for (i = 0; i < 10; i++) {\n"
     "        for (j = 0; j < 10; j++) {\n"
     "            if (i * j == 12) goto found;\n"
     "        }\n"
     "    }\n"
     "    r = -1;\n"
     "found:\n"
     "    r = r * 100 + i * 10 + j;\n"
     "    return 0;\n"
     "}\n",
     123426LL},
    {"IntoBlocksLoopsAndSwitches",
     "long long r;\n"
     "int classify(int v)\n"
     "{\n"
     "    int n = 0;\n"
     "    if (v > 100) goto inside;\n"
     "    switch (v) {\n"
     "    case 1: n = 10; goto out;\n"
     "    case 2: { inside: n += 20; break; }\n"
     "    default: n = 30;\n"
     "    }\n"
     "    n += 1;\n"
     "out:\n"
     "    return n;\n"
     "}\n"
     "int main(void)\n"
     "{\n"
     "    int k = 3;\n"
     "    goto middle;\n"
     "    while (k > 0) {\n"
     "        r = r * 10 + 1;\n"
     "    middle:\n"
     "        r = r * 10 + k;\n"
     "        k--;\n"
     "    }\n"
     "    {\n"
     "        int t = 9;\n"
     "    skipped:\n"
     "        t = 4;\n"
     "        r = r * 10 + t;\n"
     "    }\n"
     "    if (r < 1000000) goto skipped;\n"
     "    r = r * 100000000LL + classify(1) * 1000000 + classify(2) * 1000 + classify(7) * 10 + classify(200) % 10;\n"
     "    return 0;\n"
     "}\n",
     312114410021311LL},
    {"CleanupIdiomLabelsBeforeDeclarationsAndAtTheEnd",
     "long long r;\n"
     "int take(int *pool, int n)\n"
     "{\n"
     "    int got = 0;\n"
     "    if (n < 0) goto fail;\n"
     "    if (n > 3) goto fail_release;\n"
     "    got = n * 2;\n"
     "    goto done;\n"
     "fail_release:\n"
     "    *pool += 100;\n"
     "fail:\n"
     "    got = -1;\n"
     "done:\n"
     "    {\n"
     "        goto end;\n"
     "    end:\n"
     "    }\n"
     "    return got;\n"
     "}\n"
     "int main(void)\n"
     "{\n"
     "    int pool = 0;\n"
     "    int x = 0;\n"
     "x:\n"
     "    x++;\n"
     "    if (x < 3) goto x;\n"
     "    r = take(&pool, 2) + take(&pool, -1) * 10 + take(&pool, 5) * 100 + pool * 1000 + x * 1000000;\n"
     "    goto last;\n"
     "last:;\n"
     "    int after = 7;\n"
     "    r = r * 10 + after;\n"
     "    return 0;\n"
     "}\n",
     30998947LL},
    // A goto out of the scope of variable-length arrays gives their stack
    // back: 30000 rounds of it stay within the stack.
    {"LeavingTheScopeOfVariableLengthArrays",
     "long long r;\n"
     "int main(void)\n"
     "{\n"
     "    int n = 12;\n"
     "    long long total = 0;\n"
     "    int i = 0;\n"
     "again:\n"
     "    if (i < 30000) {\n"
     "        int buf[n];\n"
     "        buf[i % n] = i;\n"
     "        total += buf[i % n];\n"
     "        for (int k = 0; k < 3; k++) {\n"
     "            char scratch[n + k];\n"
     "            scratch[0] = (char)k;\n"
     "            if (k == 1)\n"
     "                goto next;\n"
     "            total += scratch[0];\n"
     "        }\n"
     "    next:\n"
     "        i++;\n"
     "        goto again;\n"
     "    }\n"
     "    r = total;\n"
     "    return 0;\n"
     "}\n",
     449985000},
};

// Empty on purpose: the row arrives through GetParam(), and no state passes from one program to
// the next.
class CompilerGotoTest : public testing::TestWithParam<GccCase> {};

// Example of a path read from its digits, in the row that jumps into blocks: goto middle enters
// the while body before its condition is tested, so r gets 3, then 1 and 2, then 1 and 1. The
// block with t runs twice, as r is 312114 after the first pass and still below 1000000. This gives
// 3121144, the leading digits of the expected value.
TEST_P(CompilerGotoTest, LeavesTheResultGccComputes)
{
    // In the variable-length array row, buf alone takes 12 * 4 = 48 bytes a round, or 1440000
    // bytes over 30000 rounds if goto again did not release it. The goto next leaves only the
    // scope of scratch, so both exits are exercised. The sum is 0 + 1 + ... + 29999 = 449985000,
    // as scratch adds just the 0 of k == 0.
    expectAsGcc(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Programs, CompilerGotoTest, testing::ValuesIn(GOTO_CASES), caseName);

TEST(CompilerGotoTest, RefusesWhatGccRefuses)
{
    // Labels belong to one function, so the a in f does not serve the goto in main. The last three
    // rows enter the scope of a variable-length array past its declaration, forward, backward and
    // by a case label, which C forbids as the array would have no size set. Passing the
    // declaration of a plain int is allowed, and the table above relies on it.
    const struct {
        const char *m_pszSource;
        const char *m_pszError;
    } cases[] = {
        {"int main(void) {\n  goto nowhere;\n  return 0;\n}\n", "prog.c:2:8: label 'nowhere' used but not defined"},
        {"int main(void) {\n  a: ;\n  a: return 0;\n}\n", "prog.c:3:3: duplicate label 'a'"},
        {"int main(void) {\n  goto 3;\n}\n", "prog.c:2:8: expected identifier before numeric constant"},
        {"int f(void) { a: return 0; }\nint main(void) { goto a; }\n",
         "prog.c:2:23: label 'a' used but not defined"},
        {"int main(void) {\n  int n = 2;\n  goto inside;\n  int a[n];\ninside:\n  return 0;\n}\n",
         "prog.c:3:3: jump into scope of identifier with variably modified type"},
        {"int main(void) {\n  int n = 2;\n  { int a[n]; again: a[0] = 1; }\n  goto again;\n}\n",
         "prog.c:4:3: jump into scope of identifier with variably modified type"},
        {"int main(void) {\n  int n = 2;\n  switch (n) {\n    int a[n];\n  case 2: return 0;\n  }\n  return 1;\n}\n",
         "prog.c:5:3: switch jumps into scope of identifier with variably modified type"},
    };
    for (const auto &c : cases) {
        // Each source is compiled as it stands, because each row brings its own main and its
        // positions run over several lines.
        EXPECT_EQ(c.m_pszError, compileError(c.m_pszSource)) << c.m_pszSource;
    }
}

}  // namespace
