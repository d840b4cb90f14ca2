// Compound literals and nested designators on the simulated target; each
// case's value is gcc -m32's, and is compared with gcc -m32 where it runs.
#include <gtest/gtest.h>

#include "compilerrun.h"

using namespace compilerrun;

namespace {

// Each program folds its checks into one long long r, a few decimal digits per check, so one
// comparison covers them and wrong digits point to the failing part. In the first case p is {0,
// 3}, list[2] is 6 and the sizeof is 20: 0 + 30 + 600 + 20000 = 20630. Times 1000, plus the dot
// product 23 and 9 * 100, gives 20630923. Times 100, plus 12 - 2 + 8 + 90, gives 2063092408. A
// term wider than its digits carries into those before it, as that last 108 does.
const GccCase INITIALIZER_CASES[] = {
    {"CompoundLiteralsInFunctions",
     "long long r;\n"
     "struct pt { int x, y; };\n"
     "int dot(struct pt a, struct pt b) { return a.x * b.x + a.y * b.y; }\n"
     "int norm1(const struct pt *p) { return (p->x < 0 ? -p->x : p->x) + (p->y < 0 ? -p->y : p->y); }\n"
     "int main(void)\n"
     "{\n"
     "    struct pt p = (struct pt){ .y = 3 };\n"
     "    int *list = (int[]){ 4, 5, 6 };\n"
     "    struct pt *q[3];\n"
     "    int i;\n"
     "    for (i = 0; i < 3; i++) {\n"
     "        q[i] = &(struct pt){ i, -i };\n"
     "        q[i]->x += 10;\n"
     "    }\n"
     "    r = p.x + p.y * 10 + list[2] * 100 + (int)sizeof((int[]){ 1, 2, 3, 4, 5 }) * 1000;\n"
     "    r = r * 1000 + dot((struct pt){ 2, 3 }, (struct pt){ .x = 4, .y = 5 }) + norm1(&(struct pt){ -7, 2 }) * 100;\n"
     "    r = r * 100 + q[2]->x + q[2]->y + (int){ 8 } + (struct pt){ 1, 9 }.y * 10;\n"
     "    return 0;\n"
     "}\n",
     2063092408LL},
    {"CompoundLiteralsAtFileScope",
     "long long r;\n"
     "struct pt { int x, y; };\n"
     "int *table = (int[]){ 11, 22, 33 };\n"
     "struct pt *origin = &(struct pt){ 7, 8 };\n"
     "int main(void)\n"
     "{\n"
     "    origin->x++;\n"
     "    r = table[1] + origin->x * 100 + origin->y * 10000;\n"
     "    return 0;\n"
     "}\n",
     80822LL},
    {"NestedDesignators",
     "long long r;\n"
     "struct in { int a, b, c; };\n"
     "struct out { struct in i; int arr[3]; struct in j[2]; };\n"
     "struct out g = { .i.b = 1, 2, .arr[1] = 5, .j[1].c = 7, .j[0] = { 3 } };\n"
     "int m[3][2] = { [1][0] = 5, 6, [0][1] = 4, [2] = { 9 } };\n"
     "int main(void)\n"
     "{\n"
     "    struct out l = { .j[0].b = 4, .i.a = 9, .i.c = 3 };\n"
     "    int k[2][2][2] = { [1][0][1] = 8, [0][1] = { 2, 3 } };\n"
     "    r = g.i.a + g.i.b * 10 + g.i.c * 100 + g.arr[1] * 1000 + g.j[1].c * 10000 + g.j[0].a * 100000;\n"
     "    r = r * 1000000 + m[1][0] + m[1][1] * 10 + m[0][1] * 100 + m[2][0] * 1000 + m[2][1] * 10000;\n"
     "    r = r * 1000 + l.i.a + l.i.c * 10 + l.j[0].b * 100;\n"
     "    r = r * 1000 + k[1][0][1] + k[0][1][0] * 10 + k[0][1][1] * 100;\n"
     "    return 0;\n"
     "}\n",
     375210009465439328LL},
    // Anonymous unions and structs: their members are the record's, for
    // access, designators and positional initializers alike.
    {"AnonymousMembers",
     "long long r;\n"
     "struct reg {\n"
     "    union { unsigned int word; struct { unsigned short lo, hi; }; };\n"
     "    int tail;\n"
     "    struct { char tag; union { int i; float f; }; };\n"
     "};\n"
     "struct reg a = { { 0x00020001 }, 7, { 'x', { 9 } } };\n"
     "struct reg b = { .hi = 3, .tail = 4, .tag = 'y', .i = 5 };\n"
     "struct reg c = { .word = 0x10, 8, 'q', 6 };\n"
     "int main(void)\n"
     "{\n"
     "    struct reg d = { .lo = 1, .hi = 2 };\n"
     "    struct reg *p = &d;\n"
     "    d.tag = 'z';\n"
     "    p->f = 1.5f;\n"
     "    r = a.lo + a.hi * 10 + a.tail * 100 + (a.tag == 'x') * 1000 + a.i * 10000;\n"
     "    r = r * 1000000 + b.hi * 100000 + b.lo * 10000 + b.tail * 100 + (b.tag == 'y') * 10 + b.i;\n"
     "    r = r * 10000 + c.word + c.tail * 10 + (c.tag == 'q') * 100 + c.i * 1000;\n"
     "    r = r * 1000 + d.hi * 100 + (p->i == 0x3FC00000) * 10 + (sizeof(struct reg) == 16);\n"
     "    return 0;\n"
     "}\n",
     917213004156196211},
};

// Holds no state; it only ties the GccCase parameter to the TEST_P below.
class CompilerInitializerTest : public testing::TestWithParam<GccCase> {};

TEST_P(CompilerInitializerTest, LeavesTheResultGccComputes)
{
    expectAsGcc(GetParam());
}

// The Programs prefix puts these in the suite Programs/CompilerInitializerTest, apart from the
// plain TEST below, whose fixture is testing::Test. caseName gives the last part of each test's
// name, so the case names must differ and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Programs, CompilerInitializerTest, testing::ValuesIn(INITIALIZER_CASES), caseName);

TEST(CompilerInitializerTest, RefusesWhatGccRefuses)
{
    const struct {
        const char *m_pszSource;
        // The whole message with its position. An unknown field or a bad index is reported at the
        // name or number itself (21 is the z of .i.z), a designator of the wrong kind at its '['
        // or '.' (18 in both cases).
        const char *m_pszError;
    } cases[] = {
        {"struct in { int a; }; struct out { struct in i; };\nstruct out o = { .i.z = 1 };\n",
         "prog.c:2:21: unknown field 'z' specified in initializer"},
        {"int m[2][2] = { [1][2] = 5 };\n", "prog.c:1:21: array index in initializer exceeds array bounds"},
        {"struct s { int a; };\nstruct s v = { .a[0] = 1 };\n", "prog.c:2:18: array index in non-array initializer"},
        {"struct s { int a; };\nstruct s v = { .a.b = 1 };\n",
         "prog.c:2:18: field name not in record or union initializer"},
        {"void f(void) { (void){ 0 }; }\n", "prog.c:1:16: compound literal has incomplete or function type 'void'"},
    };
    for (const auto &c : cases) {
        std::string source = c.m_pszSource;
        // A plain text search: "main" inside a longer name or a string would also keep the
        // function from being added.
        if (source.find("main") == std::string::npos) {
            // Added after the source, so that the lines and columns of the fault stay as written.
            // The source must end in a newline to keep main on a line of its own.
            source += "int main(void) { return 0; }\n";
        }
        EXPECT_EQ(c.m_pszError, compileError(source)) << c.m_pszSource;
    }
}

}  // namespace
