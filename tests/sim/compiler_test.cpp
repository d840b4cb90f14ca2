// The C subset's compiler: programs compiled here run on the simulated CPU
// and leave the same result as the host's C compiler computes; rejected
// programs give their diagnostic with file, line and column.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "target/cpu.h"
#include "target/parser.h"
#include "target/program.h"
#include "compilerrun.h"

using namespace duvasim::target;
using namespace compilerrun;

namespace {

// Compiles C sources and checks either the value that the program leaves on the simulated CPU or
// the diagnostic that refuses it. Three tables drive parameterized tests: programs that run,
// programs that are rejected, and sets of files that are linked. The tests beside them call
// compile() directly and inspect the Program, or load it into a Cpu, run it and read the global r
// back from the address the Program gives. One test goes below compile() and hands lexed tokens to
// the expression parser with a name lookup of its own.
struct RunCase {
    // Used as the last part of the gtest name, so it must be unique within its table and hold
    // nothing but letters, digits and underscores.
    const char *m_pszName;
    // A whole translation unit, mostly on one line. Where a case has directives, each needs its
    // own \n, since a directive runs to the end of its line.
    const char *m_pszSource;  // leaves its result in `long long r`
    // The value usually sums several weighted parts, so that a mistake in one shows in the total.
    // IntArithmetic, with a = 7 and b = -3, gives -21 for the product, -2 * 100 for the quotient,
    // 1 * 1000 for the remainder and -10 for the difference: 769. Division truncates toward zero,
    // and the remainder takes the sign of a.
    long long m_llExpected;   // as the host's gcc computed it
    // LongIs32Bits gives 441 from 4-byte longs and pointers, where a host with 8-byte ones gives
    // 880. StructLayout gives 160242 because a double in a struct is aligned to 4 bytes, so struct
    // A takes 16 bytes and struct B 24. The case with a byte order mark and carriage returns is
    // also marked false and rests on its expected value alone.
    bool m_bHostComparable;   // false where the 32-bit layout differs from the host's
};

// Every program stores its result in `long long r`; its main returns nothing useful.
const RunCase RUN_CASES[] = {
    {"IntArithmetic", "long long r; int main(void) { int a = 7, b = -3; r = a * b + a / b * 100 + a % b * 1000 - (a - b); return 0; }", 769, true},
    {"UnsignedWrapAndDivision", "long long r; int main(void) { unsigned a = 0; a = a - 1; r = a / 3u + a % 7u + (a >> 31); return 0; }", 1431655769, true},
    {"SignedShiftRight", "long long r; int main(void) { int a = -100; r = (long long)(a >> 3) * 1000 + ((unsigned)a >> 28) + ((unsigned)a >> 3) * 10000000000LL; return 0; }", 5368708989999987015LL, true},
    {"CharPromotionAndWrap", "long long r; int main(void) { char c = 127; unsigned char u = 200; signed char s = -1; c++; r = c * 1000000 + (u + u) * 10 + s; return 0; }", -127996001, true},
    {"ShortConversions", "long long r; short s; unsigned short us; int main(void) { s = 40000; us = -1; r = s * 100000LL + us; return 0; }", -2553534465LL, true},
    {"UsualArithmeticConversions", "long long r; int main(void) { int i = -1; unsigned u = 1; r = (i < u) * 10 + (i < (long long)u) + (sizeof(i + u) == 4) * 100; return 0; }", 101, true},
    {"LongLongArithmetic", "long long r; int main(void) { long long a = 0x123456789LL, b = -98765; r = a * b / 7 + a % 1000 - (a >> 5) + (a << 3) - (a ^ b) + (a & 0xFFFF) + (a | 1); return 0; }", -68899390867585LL, true},
    {"UnsignedLongLong", "long long r; int main(void) { unsigned long long a = 0xFFFFFFFFFFFFFFFFULL; unsigned long long b = a / 10; r = (long long)(b % 1000003) + (long long)(a >> 60) + (a > 5); return 0; }", 335085, true},
    {"LongLongCompareAndShift", "long long r; int main(void) { long long a = -1; unsigned long long b = 1ULL << 63; int n = 40; r = (a < 0) + (b > 0) * 2 + (int)((b >> n) >> 20) + ((long long)1 << n) / 1024; return 0; }", 1073741835, true},
    {"IntegerConstantTypes", "long long r; int main(void) { r = (0xFFFFFFFF > 0) * 1 + (2147483648 > 0) * 10 + (-2147483648 < 0) * 100 + (sizeof(2147483648) == 8) * 1000 + (sizeof(0x80000000) == 4) * 10000; return 0; }", 11111, true},
    {"FloatArithmetic", "long long r; int main(void) { float f = 1.5f; f = f * 3.25f - 0.125f; double d = f / 3.0; r = (long long)(d * 1000000.0); return 0; }", 1583333, true},
    {"DoubleMath", "long long r; double h(double x) { return x * x - 2.0; } int main(void) { double x = 1.0; int i; for (i = 0; i < 20; i++) x = x - h(x) / (2.0 * x); r = (long long)(x * 1e15); return 0; }", 1414213562373095LL, true},
    {"FloatIntConversions", "long long r; int main(void) { double d = -7.9; float f = 3e9f; unsigned u = (unsigned)f; int i = (int)d; long long l = (long long)-1e15; unsigned long long q = (unsigned long long)1.8e19; r = i + (long long)u + l / 1000 + (long long)(q / 1000000000000ULL); return 0; }", -996982000007LL, true},
    {"IntToFloatRounding", "long long r; int main(void) { int big = 16777217; float f = big; unsigned u = 4294967295u; double d = u; long long l = 9007199254740993LL; double e = l; r = (long long)f + (long long)(d - 4294967295.0) + (long long)(e - 9007199254740992.0); return 0; }", 16777216, true},
    {"BoolConversions", "long long r; int main(void) { _Bool a = 256, b = 0.5, c = 0; double z = 0.0; int *p = 0; _Bool d = p, e = &r; r = a + b * 10 + c * 100 + (!z) * 1000 + d * 10000 + e * 100000; return 0; }", 101011, true},
    {"ComparisonsAndLogic", "long long r; int f(int x) { r += x; return x; } int main(void) { int a = 3; r = 0; if (f(1) && f(0) && f(100)) r += 1000; if (f(0) || f(10)) r += 2000; r += (a > 2) + (a >= 4) * 4 + (a != 3) * 8 + !a * 16; return 0; }", 2012, true},
    {"PointersAndArrays", "long long r; int a[10]; int main(void) { int *p = a, *q; int i; for (i = 0; i < 10; i++) a[i] = i * i; q = &a[7]; r = *(p + 3) + q[-1] * 100 + (q - p) * 10000 + *q++ * 1000000; r += *q; return 0; }", 49073673, true},
    {"PointerToArrayAndArrayOfPointers", "long long r; int m[3][4]; int main(void) { int (*row)[4] = m; int *cols[3]; int i, j; for (i = 0; i < 3; i++) for (j = 0; j < 4; j++) m[i][j] = i * 10 + j; for (i = 0; i < 3; i++) cols[i] = &m[i][1]; row++; r = (*row)[2] * 10000 + cols[2][2] * 100 + row[1][3] + (int)(sizeof(m) / sizeof(m[0])) * 1000000; return 0; }", 3122323, true},
    {"FunctionPointers", "long long r; int add(int a, int b) { return a + b; } int mul(int a, int b) { return a * b; } int (*ops[2])(int, int) = { add, mul }; int apply(int (*f)(int, int), int x) { return f(x, x + 1); } int main(void) { r = apply(ops[0], 5) * 1000 + apply(ops[1], 5) + (*ops[1])(2, 3) * 100000; return 0; }", 611030, true},
    {"StructsAndUnions", "long long r; struct P { char c; int x; short s; }; union U { unsigned i; unsigned char b[4]; }; struct P g = { 'a', 1000, -5 }; int main(void) { struct P l = g, *p = &l; union U u; u.i = 0x11223344; p->x += 5; l.s *= 2; r = l.x + l.s * 10 + u.b[0] * 100000 + u.b[3] * 100000000LL + (l.c == 'a'); return 0; }", 1706800906, true},
    {"StructLayout", "long long r; struct A { char c; double d; short s; }; struct B { char c[3]; struct A a; int i; }; int main(void) { r = sizeof(struct A) * 10000 + sizeof(struct B) * 10 + (int)(&((struct B *)0)->i) / 8; return 0; }", 160242, false},
    {"StructAssignmentCallAndReturn", "long long r; struct V { int x, y, z; }; struct V add(struct V a, struct V b) { struct V c; c.x = a.x + b.x; c.y = a.y + b.y; c.z = a.z + b.z; return c; } int main(void) { struct V a = { 1, 2, 3 }, b = { 10, 20, 30 }; struct V c = add(a, add(b, b)); r = c.x * 10000 + c.y * 100 + c.z + add(a, a).z * 1000000; return 0; }", 6214263, true},
    {"SwitchOnEveryWidth", "long long r; int f(char c) { switch (c) { case 'a': return 1; case -1: return 2; default: return 3; } } int g(unsigned long long v) { switch (v) { case 0xFFFFFFFF00000000ULL: return 10; case 5: return 20; } return 30; } int h(short s) { int t = 0; switch (s) { case 1: t += 1; case 2: t += 2; break; case 3: { t = 9; break; } } return t; } int main(void) { r = f('a') + f(-1) * 10 + f(0) * 100 + g(0xFFFFFFFF00000000ULL) * 1000 + g(5) * 100000 + g(6) * 10000000 + h(1) * 1000000000LL + h(3) * 10000000000LL; return 0; }", 93302010321LL, true},
    {"Loops", "long long r; int main(void) { int i = 0, s = 0; while (i < 10) { i++; if (i == 3) continue; if (i == 8) break; s += i; } do { s += 100; } while (s < 500); for (i = 0; i < 5; ++i) { if (i & 1) continue; s += 1000; } r = s; return 0; }", 3525, true},
    {"Recursion", "long long r; unsigned long long fact(unsigned n) { return n <= 1 ? 1 : n * fact(n - 1); } int ack(int m, int n) { if (m == 0) return n + 1; if (n == 0) return ack(m - 1, 1); return ack(m - 1, ack(m, n - 1)); } int main(void) { r = (long long)(fact(20) % 1000000007ULL) + ack(2, 3) * 10000000000LL; return 0; }", 90146326063LL, true},
    {"ManyArguments", "long long r; long long f(char a, short b, int c, long long d, float e, double f, unsigned char g, unsigned short h, unsigned i, unsigned long long j, int k, int l) { return a + b * 2 + c * 3 + d * 4 + (long long)(e * 5) + (long long)(f * 6) + g * 7 + h * 8 + i * 9 + (long long)j * 10 + k * 11 + l * 12; } int main(void) { r = f(-1, -2, -3, 4000000000LL, 1.5f, 2.25, 255, 65535, 7, 8, 9, 10); return 0; }", 16000526433LL, true},
    {"DeepExpressionsSpill", "long long r; int id(int x) { return x; } int main(void) { int a = 1, b = 2, c = 3, d = 4; r = ((a + (b * (c + (d * (a + (b * (c + (d * (a + id(b)))))))))) * (a + (b + (c + (d + (a + (b + (c + id(d))))))))); return 0; }", 5100, true},
    {"CompoundAssignments", "long long r; int main(void) { int i = 10; unsigned char c = 250; short s = 100; double d = 2; long long l = 5; int *p; int a[5] = { 1, 2, 3, 4, 5 }; i += 5; i -= 2; i *= 3; i /= 2; i %= 7; i <<= 4; i >>= 1; i &= 0xFE; i |= 1; i ^= 3; c += 10; s *= -700; d /= 8; l <<= 33; p = a; p += 3; *p -= 40; p -= 1; r = i + c * 100 + s + (long long)(d * 1000000) + l / 1000000 + *p * 1000000000LL + a[3]; return 0; }", 3000288891LL, true},
    {"IncrementDecrement", "long long r; int main(void) { int i = 5, j; char c = -128; double d = 1.5; long long l = -1; int a[3] = { 7, 8, 9 }; int *p = a; j = i++ + ++i; c--; d++; l++; ++p; r = j * 1000000 + i * 10000 + c + (long long)(d * 10) + l + *p++ * 100 + *p; return 0; }", 12070961, true},
    // gcc's other spellings of keywords, as vendor headers use them.
    {"GccSpellingsOfKeywords", "long long r; static __inline__ int twice(int x) { return 2 * x; } static __inline int thrice(int x) { return 3 * x; } __const int k = 4; int sum(int *__restrict a, const int *__restrict__ b) { return *a + *b; } int main(void) { volatile int v = 5; __volatile__ int w = 6; __signed__ char c = -2; __signed d = -3; r = twice(v) * 10000 + thrice(w) * 100 + sum(&v, &k) + c * 1000 + d * 1000000; return 0; }", -2900191, true},
    {"GlobalInitializers", "long long r; int a[] = { 1, 2, 3, [6] = 7 }; struct S { int x; char *s; int *p; } s = { 4, \"hi\", &a[2] }; char text[] = \"abc\" \"de\"; char *names[] = { \"one\", \"two\" }; static int m[2][3] = { 1, 2, 3, 4 }; int *end = a + 7; double d = 1.0 / 4; int main(void) { r = sizeof(a) / sizeof(a[0]) + s.x * 10 + s.s[1] * 100 + *s.p * 100000 + (sizeof(text) - 1) * 1000000 + names[1][2] * 10000000 + m[1][0] * 10000000000LL + (end - a) * 100000000000LL + (long long)(d * 100) * 1000000000000LL; return 0; }", 25741115310547LL, true},
    {"LocalAggregateInitializers", "long long r; struct P { int x, y; }; int main(void) { int a[4] = { 5, 6 }; struct P ps[] = { { 1, 2 }, 3, 4, { .y = 9 } }; char s[8] = \"xyz\"; int k = 3; int b[3] = { k, k * 2 }; r = a[0] + a[1] * 10 + a[3] * 100 + ps[1].y * 1000 + ps[2].y * 10000 + (int)(sizeof(ps) / sizeof(ps[0])) * 100000 + (s[2] - 'x') * 1000000 + s[5] * 10000000 + b[1] * 100000000LL + b[2]; return 0; }", 602394065LL, true},
    {"EnumsAndTypedefs", "long long r; typedef enum { RED, GREEN = 5, BLUE } color; typedef unsigned char byte; typedef int vec[3]; int main(void) { color c = BLUE; byte b = 300; vec v = { 1, 2, 3 }; r = c + b * 10 + v[2] * 1000 + sizeof(vec) * 10000; return 0; }", 123446, true},
    {"MacrosExpand", "#include <stddef.h>\n#define N 5\n#define TWICE_N (N * 2)\nlong long r; int a[TWICE_N]; int main(void) { int i; for (i = 0; i < TWICE_N; i++) a[i] = N; r = sizeof(a) / sizeof(a[0]) + a[9] * 100; return 0; }", 510, true},
    {"FunctionLikeMacroNameWithoutArguments", "#define SQUARE(x) ((x) * (x))\nlong long r; int SQUARE = 4; int main(void) { r = SQUARE * 10; return 0; }", 40, true},
    {"StaticLocalsKeepTheirValue", "long long r; int counter(void) { static int n = 10; return n++; } int main(void) { counter(); counter(); r = counter(); return 0; }", 12, true},
    {"CommaConditionalAndSizeof", "long long r; int main(void) { int a = 1, b; b = (a++, a + 10); r = b * 100 + (a > 1 ? 7 : 8) + sizeof(char) * 1000 + sizeof(long long) * 10000 + sizeof(short[5]) * 1000000; return 0; }", 10082207, true},
    {"LongIs32Bits", "long long r; int main(void) { long l = 2147483647L; unsigned long u = 0; l = l + 0; u = u - 1; r = sizeof(long) * 100 + sizeof(int *) * 10 + (u == 4294967295UL); return 0; }", 441, false},
    {"StringLiterals", "long long r; int len(const char *s) { int n = 0; while (*s++) n++; return n; } int main(void) { const char *s = \"hello, \" \"world\\n\"; r = len(s) * 1000 + s[12] + \"\\x41\\102\"[1] * 100000; return 0; }", 6613010, true},
    {"NestedAggregatesFunctionPointersAndSignedness",
     "long long r;\n"
     "struct In { float f; double d; char c[3]; };\n"
     "struct Out { int n; struct In in[2]; short tail; };\n"
     "union U { int i; char c; double d; };\n"
     "struct Out g = { 7, { { 1.5f, 2.25, \"ab\" }, { -3.0f, 1e10, { 'x', 'y' } } }, -2 };\n"
     "union U gu = { 65 };\n"
     "int *gp = &g.n;\n"
     "double *gd = &g.in[1].d;\n"
     "char *gs = g.in[0].c + 1;\n"
     "unsigned char uc = -3;\n"
     "int fi = 3.99;\n"
     "struct Out pass(struct Out o, int k) { o.in[k].d *= 2; o.n += k; return o; }\n"
     "int (*pick(int k))(int) ;\n"
     "int neg(int x) { return -x; }\n"
     "int twice(int x) { return 2 * x; }\n"
     "int (*pick(int k))(int) { return k ? twice : neg; }\n"
     "struct Ops { int (*f)(int); int base; } ops[2] = { { neg, 10 }, { twice, 20 } };\n"
     "int main(void)\n"
     "{\n"
     "    struct Out o = pass(g, 1);\n"
     "    struct Out p;\n"
     "    int a[5] = { 1, 2, 3, 4, 5 };\n"
     "    int *q = &a[4];\n"
     "    int i;\n"
     "    signed char sc = -1;\n"
     "    unsigned u = 5;\n"
     "    _Bool b1 = 0.1, b2 = 0x100000000LL;\n"
     "    static char names[3][6] = { \"one\", \"two\", \"three\" };\n"
     "    p = o;\n"
     "    r = o.n + (long long)o.in[1].d / 1000000 + (long long)p.in[0].f * 7 + o.in[0].c[1] + gu.c + *gp * 3 + (long long)*gd / 100000 + *gs;\n"
     "    r = r * 31 + uc + fi + (q - a) + q[-2] + (&a[3] > &a[1]) + (sc < u) + (sc < (int)u) + b1 + b2 * 2;\n"
     "    r = r * 31 + pick(1)(5) + pick(0)(5) + ops[1].f(ops[0].base) + ops[0].f(3);\n"
     "    r = r * 31 + names[2][4] + sizeof(names) + (sizeof(a + 0) == sizeof(int *)) * 100 + sizeof a;\n"
     "    for (i = 0, u = 10; i < 5; i++, u--) r += (i ? (u > 7 ? 1 : 2) : 3);\n"
     "    switch (-5LL) { case -5: r += 1000; break; case 5: r += 2000; }\n"
     "    r = r * 31 + (g.tail < 0u) + (-1 < 0u) + (-1 < 0);\n"
     "    return 0;\n"
     "}\n",
     111104849556LL, true},
    {"DeclaratorsOfAnyNesting",
     "long long r;\n"
     "int rows[2][3] = { { 1, 2, 3 }, { 4, 5, 6 } };\n"
     "int (*row(int i))[3] { return &rows[i]; }\n"
     "int (*(*fp)(int))[3] = row;\n"
     "char *hello(void) { return \"hello\"; }\n"
     "char *world(void) { return \"world\"; }\n"
     "char *(*words[2])(void) = { hello, world };\n"
     "typedef int binop(int, int);\n"
     "int sub(int a, int b) { return a - b; }\n"
     "binop *op = sub;\n"
     "typedef struct list { int v; struct list *next; } list;\n"
     "list nodes[3] = { { 1, &nodes[1] }, { 2, &nodes[2] }, { 3, 0 } };\n"
     "int sum(list *l) { return l ? l->v + sum(l->next) : 0; }\n"
     "int count(const char *s, char c) { int n = 0; for (; *s; s++) n += *s == c; return n; }\n"
     "short sh(short a, unsigned char b) { return (short)(a * b); }\n"
     "int main(void)\n"
     "{\n"
     "    int (*p)[3] = fp(1);\n"
     "    long long big[2][2][2] = { 1, 2, 3, 4, 5, 6, 7, 8 };\n"
     "    long long (*pb)[2][2] = big;\n"
     "    char grid[2][3] = { \"ab\", \"cd\" };\n"
     "    r = (*p)[2] + fp(0)[0][1] * 10 + words[1]()[4] * 100 + op(10, 3) * 100000 + sum(nodes) * 1000000;\n"
     "    r = r * 7 + pb[1][0][1] + big[0][1][1] * 10 + grid[1][1] + count(\"a,b,,c\", ',') * 1000 + sh(300, 200);\n"
     "    r = r * 3 + (int)sizeof(big[1]) + (int)sizeof(*pb) * 100 + (int)sizeof(grid[0]) * 10000;\n"
     "    return 0;\n"
     "}\n",
     140936608LL, true},
    {"CarriageReturnsAndByteOrderMark", "\xEF\xBB\xBFlong long r;\r\n#define K \\\r\n 40\r\nint main(void)\r\n{\r\n    r = K + 2;\r\n    return 0;\r\n}\r\n", 42, false},
    {"Bubblesort", "long long r; void sort(int *a, int n) { int i, j; for (i = 0; i < n; i++) for (j = 0; j + 1 < n - i; j++) if (a[j] > a[j + 1]) { int t = a[j]; a[j] = a[j + 1]; a[j + 1] = t; } } int main(void) { int a[8] = { 5, -2, 9, 0, 7, 7, -8, 3 }; int i; sort(a, 8); r = 0; for (i = 0; i < 8; i++) r = r * 10 + (a[i] + 8) % 10; return 0; }", 6813557, true},
};

class CompilerRunTest : public testing::TestWithParam<RunCase> {};

TEST_P(CompilerRunTest, LeavesTheResultTheHostComputes)
{
    const RunCase &c = GetParam();
    std::string error;
    // runOnTarget reports trouble through error, so error is checked first, and with ASSERT: after
    // a failed run the value would tell nothing about the compiler.
    long long value = runOnTarget(c.m_pszSource, error);
    ASSERT_EQ("", error);
    EXPECT_EQ(c.m_llExpected, value);
    long long host = 0;
    // The flag is tested first, so a case whose layout differs is not run on the host at all.
    // Where runOnHost returns false, the fixed value above remains the check.
    if (c.m_bHostComparable && runOnHost(c.m_pszSource, host, HOST_CC)) {
        EXPECT_EQ(host, value) << "the host's C compiler disagrees";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, CompilerRunTest, testing::ValuesIn(RUN_CASES),
                         [](const testing::TestParamInfo<RunCase> &info) { return std::string(info.param.m_pszName); });

namespace {

// A program that must not compile, with the full text of its diagnostic. The match is exact, so
// rewording a message in the compiler means changing its cases here.
struct RejectCase {
    const char *m_pszName;
    // Compiled as src/bad.c. The spacing matters, because the expected column counts characters
    // from the start of the line.
    const char *m_pszSource;
    // Lines and columns start at 1. In Undeclared, the third line has four spaces and "return "
    // before x, 11 characters, so x is at column 12.
    const char *m_pszDiagnostic;  // file:line:column: text
};

// The position is that of the token or construct the message is about. MissingSemicolon points at
// the '}' that was found, not at the end of the statement before it; BadEscape points at the
// opening quote, not at the backslash. MacroOnItsLine is reported in the #define, not where BAD is
// used. NoMain has no place in a source to point at, so it names the partition's own path at 1:1.
const RejectCase REJECT_CASES[] = {
    {"Undeclared", "int main(void)\n{\n    return x;\n}\n", "src/bad.c:3:12: 'x' undeclared"},
    {"MissingSemicolon", "int main(void) { int a; a = 1 }", "src/bad.c:1:31: expected ';' before '}'"},
    {"ImplicitFunction", "int main(void) { foo(); return 0; }", "src/bad.c:1:18: implicit declaration of function 'foo'"},
    {"UndefinedFunction", "int f(void);\nint main(void) { return f(); }", "src/bad.c:2:25: undefined reference to 'f': no downloaded source defines it"},
    {"NoMain", "int f(void) { return 1; }", "src/app.lst:1:1: undefined reference to 'main': no downloaded source defines it"},
    {"AssignToArray", "int main(void) { int a[2]; a = 0; return 0; }", "src/bad.c:1:30: assignment to expression with array type"},
    {"AssignToConstant", "int main(void) { 3 = 4; return 0; }", "src/bad.c:1:20: lvalue required as left operand of assignment"},
    {"DecrementConstant", "int main(void) { return --3; }", "src/bad.c:1:25: lvalue required as decrement operand"},
    {"NoSuchMember", "struct S { int x; };\nint main(void) { struct S s; return s.y; }", "src/bad.c:2:39: 'struct S' has no member named 'y'"},
    // gcc names an anonymous struct by its typedef, and only then.
    {"NoSuchMemberOfATypedefStruct", "typedef struct { int x; } point_t;\nint main(void) { point_t p; return p.y; }",
     "src/bad.c:2:38: 'point_t' has no member named 'y'"},
    {"NoSuchMemberOfAnAnonymousStruct", "struct { int x; } p;\nint main(void) { return p.y; }",
     "src/bad.c:2:27: 'struct <anonymous>' has no member named 'y'"},
    {"BadEscape", "int main(void) { char c = '\\q'; return 0; }", "src/bad.c:1:27: unknown escape sequence"},
    {"UnterminatedString", "int main(void) { char *s = \"abc; return 0; }", "src/bad.c:1:28: missing terminating \" character"},
    {"UnterminatedComment", "int main(void) { return 0; }\n/* open", "src/bad.c:2:1: unterminated comment"},
    {"BreakOutsideLoop", "int main(void) { break; }", "src/bad.c:1:18: break statement not within loop or switch"},
    {"DuplicateCase", "int main(void) { switch (1) { case 1: case 1: break; } return 0; }", "src/bad.c:1:39: duplicate case value"},
    {"Redefinition", "int g = 1;\nint g = 2;\nint main(void) { return 0; }", "src/bad.c:2:5: redefinition of 'g'"},
    {"StrayCharacter", "int x; int main(void) { return x @ 2; }", "src/bad.c:1:34: stray '@' in program"},
    {"NegativeArraySize", "int a[-1]; int main(void) { return 0; }", "src/bad.c:1:7: size of array is negative"},
    {"NotConstantInitializer", "int y; int z = y; int main(void) { return 0; }", "src/bad.c:1:16: initializer element is not constant"},
    {"TooFewArguments", "int f(int a, int b) { return a; } int main(void) { return f(1); }", "src/bad.c:1:60: too few arguments to function 'f'"},
    {"IncompleteLocal", "int main(void) { struct T t; return 0; }", "src/bad.c:1:27: storage size of 't' isn't known"},
    {"ModuloOfDouble", "int main(void) { double d = 1.0; return d % 2; }", "src/bad.c:1:43: invalid operands to binary % (have 'double' and 'int')"},
    {"VoidValueUsed", "void v(void) {} int main(void) { int x = v(); return 0; }", "src/bad.c:1:43: incompatible types when assigning to type 'int' from type 'void'"},
    {"BadNumber", "int main(void) { return 0x; }", "src/bad.c:1:25: invalid number '0x'"},
    {"ExcessInitializers", "int k[2] = { 1, 2, 3 };\nint main(void) { return 0; }", "src/bad.c:1:20: excess elements in array initializer"},
    {"MacroOnItsLine", "#define BAD 1 $\nint main(void) { return BAD; }", "src/bad.c:1:15: stray '$' in program"},
    // Outside the subset: each says so instead of failing on what follows.
    {"LongDouble", "long double x;\nint main(void) { return 0; }", "src/bad.c:1:1: long double is not supported"},
    {"DoubleLong", "int main(void) { double long y; return 0; }", "src/bad.c:1:18: long double is not supported"},
    {"WideCharacter", "int main(void) { return L'a'; }",
     "src/bad.c:1:25: wide and Unicode character constants (L'...') are not supported"},
    {"Utf8String", "int main(void) { char *s = u8\"ab\"; return 0; }",
     "src/bad.c:1:28: wide and Unicode string literals (u8\"...\") are not supported"},
    {"FlexibleArrayMember", "struct buf { int n; char data[]; };\nint main(void) { return 0; }",
     "src/bad.c:1:26: flexible array members are not supported"},
    {"HexadecimalFloat", "double d = 0x1p3;\nint main(void) { return 0; }",
     "src/bad.c:1:12: hexadecimal floating constants are not supported"},
    {"HexadecimalFloatWithSignedExponent", "double h = 0x1.8p-1;\nint main(void) { return 0; }",
     "src/bad.c:1:12: hexadecimal floating constants are not supported"},
    // gcc's inline assembly: only nop and the empty barrier are run; any
    // other refused where gcc would assemble it.
    {"InlineAssemblyOfAnotherInstruction", "int main(void)\n{\n    __asm volatile (\"cpsie i\" : : : \"memory\");\n    return 0;\n}\n",
     "src/bad.c:3:5: inline assembly \"cpsie i\" is not supported: the simulated CPU runs only asm(\"nop\") and the "
     "empty barrier asm(\"\" ::: \"memory\")"},
    {"InlineAssemblyWithOperands", "int main(void)\n{\n    int x;\n    asm (\"nop\" : \"=r\"(x));\n    return x;\n}\n",
     "src/bad.c:4:5: inline assembly with operands is not supported: the simulated CPU runs only asm(\"nop\") and the "
     "empty barrier asm(\"\" ::: \"memory\")"},
    {"InlineAssemblyOfAStaticInlineFunctionInUse",
     "static inline void wait_irq(void) { __asm__ (\"wfi\"); }\nstatic inline void idle(void) { wait_irq(); }\n"
     "int main(void) { idle(); return 0; }\n",
     "src/bad.c:1:37: inline assembly \"wfi\" is not supported: the simulated CPU runs only asm(\"nop\") and the empty "
     "barrier asm(\"\" ::: \"memory\")"},
    {"InlineAssemblyOfAFunctionNeverCalled", "void reboot(void) { __asm (\"bkpt #0\\n\\tb .\"); }\nint main(void) { return 0; }\n",
     "src/bad.c:1:21: inline assembly \"bkpt #0\\n\\tb .\" is not supported: the simulated CPU runs only asm(\"nop\") "
     "and the empty barrier asm(\"\" ::: \"memory\")"},
    {"InlineAssemblyAtFileScope", "__asm__(\".syntax unified\");\nint main(void) { return 0; }\n",
     "src/bad.c:1:1: inline assembly \".syntax unified\" is not supported: the simulated CPU runs only asm(\"nop\") and "
     "the empty barrier asm(\"\" ::: \"memory\")"},
    {"AssemblerNameOfADeclaration", "int counter __asm__(\"_counter\");\nint main(void) { return 0; }\n",
     "src/bad.c:1:13: inline assembly naming a declaration's symbol (asm(\"name\") after a declarator) is not supported"},
    // C99 inline: the definitions of a header are no external definition.
    {"InlineDefinitionAlone", "inline int sq(int x) { return x * x; }\nint main(void) { return sq(3); }\n",
     "src/bad.c:2:25: undefined reference to 'sq': no downloaded source defines it (an inline definition is no "
     "external definition: declare it 'extern inline' in one source, as C99 asks)"},
    {"WeakStaticFunction", "static void hook(void) __attribute__((weak));\nint main(void) { return 0; }\n",
     "src/bad.c:1:13: weak declaration of 'hook' must be public"},
    {"WeakLocal", "int main(void)\n{\n    int n __attribute__((weak)) = 1;\n    return n;\n}\n",
     "src/bad.c:3:9: weak declaration of 'n' must be public"},
    {"OtherAttribute", "void halt(void) __attribute__((noreturn));\nint main(void) { return 0; }\n",
     "src/bad.c:1:32: attribute 'noreturn' is not supported"},
    {"StaticInAnArrayThatIsNoParameter", "int table[static 4];\nint main(void) { return 0; }\n",
     "src/bad.c:1:10: static or type qualifiers in non-parameter array declarator"},
    {"UnspecifiedLengthInADefinition", "int last(int n, int a[*]) { return a[n - 1]; }\nint main(void) { return 0; }\n",
     "src/bad.c:1:5: '[*]' not allowed in other than function prototype scope"},
    {"BinaryConstantWithOtherDigits", "int main(void) { return 0b102; }", "src/bad.c:1:25: invalid digit \"2\" in binary constant"},
    {"BinaryConstantWithoutDigits", "int main(void) { return 0b; }", "src/bad.c:1:25: invalid suffix \"b\" on integer constant"},
};

class CompilerRejectTest : public testing::TestWithParam<RejectCase> {};

}  // namespace

TEST_P(CompilerRejectTest, ReportsFileLineColumnAndText)
{
    const RejectCase &c = GetParam();
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "src/app.lst";
    // A correct source comes first in the same partition, so the diagnostic has to name the right
    // one of two files. It must not define main, or the NoMain case would compile.
    partitions[0].m_sources.push_back(SourceText{"src/ok.c", "int helper(void) { return 1; }\n"});
    partitions[0].m_sources.push_back(SourceText{"src/bad.c", c.m_pszSource});
    CompileResult compiled = compile(partitions);
    EXPECT_EQ(nullptr, compiled.m_program);
    // A rejected program gives exactly one diagnostic. The size is asserted because the next line
    // reads element 0.
    ASSERT_EQ(1u, compiled.m_diagnostics.size());
    EXPECT_EQ(c.m_pszDiagnostic, compiled.m_diagnostics[0].toString());
}

INSTANTIATE_TEST_SUITE_P(Programs, CompilerRejectTest, testing::ValuesIn(REJECT_CASES),
                         [](const testing::TestParamInfo<RejectCase> &info) { return std::string(info.param.m_pszName); });

// Both files define a static named hidden, with different values, while shared and twice cross
// from one partition to the other. The result tells which hidden each function has read.
TEST(CompilerTest, FilesOfAPartitionShareExternalsAndKeepStaticsApart)
{
    std::vector<PartitionInput> partitions(2);
    partitions[0].m_strPath = "a.c";
    // main sees hidden as 5, and finds shared and twice only as declarations that the other
    // partition must satisfy.
    partitions[0].m_sources.push_back(SourceText{"a.c", "extern int shared; static int hidden = 5;\n"
                                                        "int twice(int x);\nlong long r;\n"
                                                        "int main(void) { r = twice(shared) + hidden; return 0; }\n"});
    partitions[1].m_strPath = "lib.lst";
    partitions[1].m_sources.push_back(SourceText{"b.c", "static int hidden = 100; int shared = 21;\n"
                                                        "int twice(int x) { return 2 * x + hidden; }\n"});
    CompileResult compiled = compile(partitions);
    ASSERT_TRUE(compiled.m_program) << compiled.m_diagnostics[0].toString();
    // The Cpu works on this Memory, so the Memory is declared first and, as locals are destroyed
    // in reverse order, outlives it. The program must be loaded before it is run.
    Memory memory;
    Cpu cpu(memory);
    cpu.load(*compiled.m_program);
    // main's return ends the run with a halt. After any other stop r might not have been written
    // yet, so the test ends here.
    ASSERT_EQ(Cpu::STOP_HALT, cpu.run(100000));
    uint32_t value = 0;
    // r is a long long and this reads one 32-bit word. The target is little-endian, so the word at
    // r's address is the low half, which is enough for a small positive value.
    ASSERT_TRUE(cpu.readWord(compiled.m_program->findGlobal("r")->m_dwAddress, value));
    // twice(21) is 2 * 21 + 100 = 142 with its own file's hidden, and main adds its own 5. If
    // twice read main's hidden, the result would be 47 + 5 = 52; if main read the other one, 142 +
    // 100 = 242.
    EXPECT_EQ(147u, value);
}

// Programs of several files linked as gcc's linker links them: C99 inline
// definitions in a header with one external definition, weak definitions
// that a strong one replaces. Each case's value is gcc -m32's and is
// compared with gcc -m32 where it runs here.
struct LinkCase {
    // Ends up in the gtest name under the same limits as in the other tables: unique, and without
    // spaces or punctuation.
    const char *m_pszName;
    std::vector<ProgramFile> m_files;  // the sources in the order of the partition, and headers
    // The value of r after main has returned. Its parts are weighted so that each definition the
    // linker could choose wrongly changes the sum.
    long long m_llExpected;
};

// In the first case sq(3), cube(2) and twice(4) give 9, 8 and 8: 90808. In the callback case each
// of two interrupts adds 10 from the strong function and 100 from the weak one that nothing
// replaces: 220. With two weak definitions the first counts, so pick gives 1 and tuned 5, but the
// plain `int zeroed;` is a strong definition with value 0 and beats the weak 9: 150. The last case
// gives 11 because weak symbols left undefined have the address 0.
const LinkCase LINK_CASES[] = {
    {"InlineDefinitionsOfAHeaderWithOneExternalDefinition",
     {{"sq.h", "inline int sq(int x) { return x * x; }\ninline int cube(int x) { return x * sq(x); }\n"},
      {"use.c", "#include \"sq.h\"\nlong long r;\nint twice(int x);\n"
                "int main(void) { int (*f)(int) = cube; r = sq(3) * 10000 + f(2) * 100 + twice(4); return 0; }\n"},
      {"sq.c", "#include \"sq.h\"\nextern inline int sq(int x);\nint cube(int x);\n"
               "int twice(int x) { return 2 * sq(x) / x; }\n"}},
     90808},
    {"WeakCallbackReplacedByAStrongOne",
     {{"hal.h", "void uart_tx_done(int *count);\nvoid uart_irq(int *count);\n"},
      {"hal.c", "#include \"hal.h\"\n__attribute__((weak)) void uart_tx_done(int *count) { *count += 1; }\n"
                "void __attribute__((weak)) uart_rx_done(int *count) { *count += 100; }\n"
                "void uart_irq(int *count) { uart_tx_done(count); uart_rx_done(count); }\n"},
      {"main.c", "#include \"hal.h\"\nlong long r;\nvoid uart_tx_done(int *count) { *count += 10; }\n"
                 "int main(void) { int count = 0; uart_irq(&count); uart_irq(&count); r = count; return 0; }\n"}},
     220},
    {"StrongDefinitionBeforeTheWeakOne",
     {{"main.c", "long long r;\nint speed(void) { return 5; }\nextern int level;\nint rate(void);\n"
                 "int main(void) { r = speed() * 100 + level * 10 + rate(); return 0; }\n"},
      {"defaults.c", "int __attribute__((weak)) speed(void) { return 1; }\nint level __attribute__((weak)) = 3;\n"
                     "__attribute__((weak)) int rate(void) { return 7; }\n"}},
     537},
    {"WeakVariablesAndTheFirstOfTwoWeakDefinitions",
     {{"a.c", "__attribute__((weak)) int pick(void) { return 1; }\nint tuned __attribute__((weak)) = 5;\n"
              "int zeroed __attribute__((weak)) = 9;\n"},
      {"b.c", "__attribute__((weak)) int pick(void) { return 2; }\nint tuned __attribute__((weak)) = 6;\n"
              "int zeroed;\nlong long r;\nint main(void) { r = pick() * 100 + tuned * 10 + zeroed; return 0; }\n"}},
     150},
    {"WeakDeclarationsOfWhatNoSourceDefines",
     {{"main.c", "extern void board_init(void) __attribute__((weak));\nextern int board_rev __attribute__((weak));\n"
                 "long long r;\nint main(void) { if (board_init) board_init();\n"
                 "  r = (board_init == 0) * 10 + (&board_rev == 0); return 0; }\n"}},
     11},
};

class CompilerLinkTest : public testing::TestWithParam<LinkCase> {};

TEST_P(CompilerLinkTest, LinksAsGccsLinkerDoes)
{
    // The whole file list goes along, headers included, since the sources include them by name.
    expectFilesAsGcc(GetParam().m_files, GetParam().m_llExpected);
}

INSTANTIATE_TEST_SUITE_P(Programs, CompilerLinkTest, testing::ValuesIn(LINK_CASES),
                         [](const testing::TestParamInfo<LinkCase> &info) { return std::string(info.param.m_pszName); });

// A plain TEST beside the parameterized ones: gtest lists those under Programs/CompilerLinkTest
// and this one under CompilerLinkTest, so the two kinds stay in separate suites.
TEST(CompilerLinkTest, RefusesWhatGccsLinkerRefuses)
{
    const struct {
        std::vector<std::string> m_sources;  // a.c, b.c, ...
        // The position shows which file is blamed. For two strong definitions it is the second
        // one, in b.c. For an undefined function it is a use: the sq case names the call in a.c,
        // though b.c calls sq as well.
        const char *m_pszError;
    } cases[] = {
        {{"int pick(void) { return 1; }\n", "int pick(void) { return 2; }\nint main(void) { return pick(); }\n"},
         "b.c:1:5: redefinition of 'pick'"},
        {{"int level = 1;\n", "long long r;\nint level = 2;\nint main(void) { return level; }\n"},
         "b.c:2:5: redefinition of 'level'"},
        // Only a weak declaration in the file of the use lets it stay undefined.
        {{"void hook(void) __attribute__((weak));\n", "void hook(void);\nint main(void) { hook(); return 0; }\n"},
         "b.c:2:18: undefined reference to 'hook': no downloaded source defines it"},
        {{"inline int sq(int x) { return x * x; }\nint use(void) { return sq(2); }\n",
          "inline int sq(int x) { return x * x; }\nint use(void);\nint main(void) { return use() + sq(1); }\n"},
         "a.c:2:24: undefined reference to 'sq': no downloaded source defines it (an inline definition is no external "
         "definition: declare it 'extern inline' in one source, as C99 asks)"},
    };
    for (const auto &c : cases) {
        // Each case starts from a fresh partition, so no source of the case before it is linked
        // in.
        std::vector<PartitionInput> partitions(1);
        partitions[0].m_strPath = "app.lst";
        for (size_t i = 0; i < c.m_sources.size(); ++i) {
            // The index picks the letter: source 0 is a.c and source 1 is b.c, the names used in
            // the expected messages. This holds for up to 26 sources.
            partitions[0].m_sources.push_back(SourceText{std::string(1, static_cast<char>('a' + i)) + ".c", c.m_sources[i]});
        }
        const CompileResult compiled = compile(partitions);
        // EXPECT rather than ASSERT, so that one failing case does not keep the later ones from
        // being checked.
        EXPECT_EQ(nullptr, compiled.m_program);
        // The last diagnostic is the one compared. If a program is wrongly accepted and the list
        // is empty, an empty string takes its place: the comparison then fails normally, where
        // back() on an empty vector would be undefined.
        EXPECT_EQ(c.m_pszError, compiled.m_diagnostics.empty() ? std::string() : compiled.m_diagnostics.back().toString());
    }
}

TEST(CompilerTest, NopsAndEmptyBarriersAreWhatTheyMean)
{
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "n.c";
    // unused_irq_enable holds an instruction that the compiler refuses elsewhere, but it is static
    // inline and main does not reach it, not even through unused_start. The rejection table has
    // the opposite case, where a chain of calls from main does reach such a function. spin mixes
    // the accepted forms: a nop from a macro, two nops in one string with other case, spacing and
    // separators, and the empty barrier.
    partitions[0].m_sources.push_back(SourceText{
        "n.c", "#define __NOP() __asm volatile (\"nop\")\n"
               "static inline void unused_irq_enable(void) { __asm__ __volatile__ (\"cpsie i\" ::: \"memory\"); }\n"
               "static inline void unused_start(void) { unused_irq_enable(); }\n"
               "static inline int unused_twice(int x) { return 2 * x; }\n"
               "int spin(int n)\n{\n    while (n-- > 0) {\n        __NOP();\n        asm (\"  NOP ;\\n\\tnop\");\n"
               "        __asm__ volatile (\"\" ::: \"memory\");\n    }\n    return n;\n}\n"
               "int main(void) { return spin(3); }\n"});
    const CompileResult compiled = compile(partitions);
    // Later lines use the program by reference, so a failed compile must end the test here.
    ASSERT_TRUE(compiled.m_program) << compiled.m_diagnostics.back().toString();
    const Program &program = *compiled.m_program;
    // Three nops in the loop. A function gcc never emits and could not
    // assemble is left out, as is one that uses it; others stay.
    EXPECT_EQ(nullptr, program.findFunction("unused_irq_enable"));
    // This function has no assembly of its own. It goes because it calls the one left out, and
    // keeping it would leave a call without a target.
    EXPECT_EQ(nullptr, program.findFunction("unused_start"));
    // Being unused is not enough to be left out: this function is not called either, but it
    // contains nothing that has to be refused.
    EXPECT_NE(nullptr, program.findFunction("unused_twice"));
    // Counts the instructions with a given operation in the function's compiled code. The count is
    // static, so an instruction inside a loop counts once, however often the loop runs.
    auto count = [&](const char *name, uint8_t op) {
        const Function *function = program.findFunction(name);
        int found = 0;
        // m_dwLow and m_dwHigh are addresses on the target, with the high end exclusive.
        // Instructions have a fixed size, so stepping by it from the start of the function keeps
        // each decode on an instruction boundary.
        for (uint32_t at = function->m_dwLow; at < function->m_dwHigh; at += INSTRUCTION_SIZE) {
            // m_code begins at the address m_dwCodeBase, so the base is subtracted to turn the
            // address into an index. The comparison adds 1 for a match and 0 otherwise.
            found += decode(&program.m_code[at - program.m_layout.m_dwCodeBase]).m_byOp == op;
        }
        return found;
    };
    // One nop comes from the macro and two from the string "  NOP ;\n\tnop", which shows that case
    // and spacing do not matter and that both ';' and a line end separate instructions. The
    // barrier must add none.
    EXPECT_EQ(3, count("spin", opNOP));
    Memory memory;
    Cpu cpu(memory);
    cpu.load(program);
    // The nops must also run: the loop goes round three times and main returns normally.
    ASSERT_EQ(Cpu::STOP_HALT, cpu.run(100000));
}

TEST(CompilerTest, DivisionByZeroCompilesAndFaultsOnTheTarget)
{
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "z.c";
    // zero is a global without an initializer, so C starts it at 0, and since it is a variable, 1
    // / zero is no constant expression. The division therefore has to reach the target and be
    // carried out there.
    partitions[0].m_sources.push_back(SourceText{"z.c", "int zero; int main(void) { return 1 / zero; }"});
    CompileResult compiled = compile(partitions);
    ASSERT_TRUE(compiled.m_program);
    Memory memory;
    Cpu cpu(memory);
    cpu.load(*compiled.m_program);
    // The run has to end in a fault instead of a halt, and the next line tells this fault from
    // other kinds.
    EXPECT_EQ(Cpu::STOP_FAULT, cpu.run(1000));
    EXPECT_EQ(FAULT_DIVISION_BY_ZERO, cpu.fault().m_eKind);
}

TEST(CompilerTest, ParsesALoneExpressionAgainstTheCallersNames)
{
    std::vector<TypeInfo> types;
    Unit unit(types);
    // The symbols are filled in by hand, with no source parsed to declare them. The name, type and
    // storage set here are what the parser has to work with.
    Symbol *count = unit.newSymbol();
    count->m_strName = "count";
    count->m_dwType = tkInt;
    count->m_byStorage = stGlobal;
    Symbol *values = unit.newSymbol();
    values->m_strName = "values";
    // The array type is made through the unit's own type table, the same one that is asked for
    // type names below.
    values->m_dwType = unit.m_types.arrayOf(tkShort, 4);
    values->m_byStorage = stLocal;
    // This callback is the sole source of names for the expression. Returning nullptr is how it
    // says that a name is unknown, and the parser turns that into the "undeclared" error expected
    // for `missing` below.
    auto lookup = [&](const std::string &name) -> const Symbol * {
        return name == "count" ? count : name == "values" ? values : nullptr;
    };
    // The expression is chosen so that its operands differ in type: values[2] is a short, while
    // count + 1LL is a long long because of the suffix.
    ExprPtr e = parseExpression(unit, lex("values[2] * (count + 1LL)", 0).m_tokens, lookup);
    ASSERT_TRUE(e);
    // The parentheses make the multiplication the outermost operation, so it must be the root of
    // the tree.
    EXPECT_EQ(eBinary, e->m_eKind);
    EXPECT_EQ("*", e->m_strOp);
    // By the usual arithmetic conversions, a short times a long long is a long long.
    EXPECT_EQ("long long", unit.m_types.name(e->m_dwType));
    // The left operand is a short that has to be widened, so a cast stands between the product and
    // values[2]. It is asserted because the next lines go through this node to its child.
    ASSERT_EQ(eCast, e->m_a->m_eKind);
    // Indexing has no node kind of its own here: values[2] is parsed as *(values + 2), so a
    // dereference is expected.
    EXPECT_EQ(eDeref, e->m_a->m_a->m_eKind);
    EXPECT_EQ("short", unit.m_types.name(e->m_a->m_a->m_dwType));
    // The element stays an lvalue under the cast, as the dereference of a pointer is one whatever
    // is done with its value afterwards.
    EXPECT_TRUE(e->m_a->m_a->m_bLvalue);

    const struct {
        const char *m_pszText;
        // Counted from 1 within the text. "count +" has 7 characters, so an error at the end of
        // the input is at column 8, just past the last one. In "count count" the second name
        // begins at column 7.
        uint32_t m_dwColumn;
        const char *m_pszMessage;
    } bad[] = {{"count +", 8, "expected expression before end of input"},
               {"missing * 2", 1, "'missing' undeclared"},
               {"count count", 7, "unexpected identifier 'count' after the expression"}};
    for (const auto &c : bad) {
        // The loop shares its checks among three texts, so the trace adds the text to a failure
        // message to show which one was parsed.
        SCOPED_TRACE(c.m_pszText);
        try {
            parseExpression(unit, lex(c.m_pszText, 0).m_tokens, lookup);
            // Reached only if the parser did not throw, which would mean that a wrong expression
            // got through.
            ADD_FAILURE() << "accepted";
        } catch (const CompileError &error) {
            // parseExpression reports an error by throwing, not through a list of diagnostics as
            // compile() does, so the column and the message are read from the exception itself.
            EXPECT_EQ(c.m_dwColumn, error.m_dwColumn);
            EXPECT_EQ(c.m_pszMessage, error.m_strMessage);
        }
    }
}

// Each file declares struct node for itself, which makes two separate types that C treats as
// compatible if tag and members agree. The struct also points to itself, so the comparison has to
// cope with a type that contains a pointer back to it.
TEST(CompilerTest, StructsOfTheSameTagAndMembersAgreeAcrossFiles)
{
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "app.lst";
    // This file has no definition of list or first. It uses both through its own struct node, so
    // member offsets and the returned struct must match those of the other file.
    partitions[0].m_sources.push_back(SourceText{"main.c", "struct node { int v; struct node *next; };\n"
                                                           "extern struct node list[2];\n"
                                                           "struct node first(void);\nlong long r;\n"
                                                           "int main(void) { struct node n = first(); r = n.next->v + list[0].v; return 0; }\n"});
    partitions[0].m_sources.push_back(SourceText{"list.c", "struct node { int v; struct node *next; };\n"
                                                           "struct node list[2] = { { 1, &list[1] }, { 20, 0 } };\n"
                                                           "struct node first(void) { return list[0]; }\n"});
    CompileResult compiled = compile(partitions);
    ASSERT_TRUE(compiled.m_program) << compiled.m_diagnostics[0].toString();
    Memory memory;
    Cpu cpu(memory);
    cpu.load(*compiled.m_program);
    ASSERT_EQ(Cpu::STOP_HALT, cpu.run(100000));
    uint32_t value = 0;
    ASSERT_TRUE(cpu.readWord(compiled.m_program->findGlobal("r")->m_dwAddress, value));
    // first() returns a copy of list[0], whose next points at list[1]. So n.next->v is 20,
    // list[0].v is 1, and the sum is 21.
    EXPECT_EQ(21u, value);

    // Members that differ make the declarations conflict.
    partitions[0].m_sources[1].m_strText = "struct node { int v; struct node *prev; };\nstruct node list[2];\n"
                                           "struct node first(void) { return list[0]; }\n";
    // The same partition is compiled again with the second source changed, and the result replaces
    // the first program. The cpu above is not used past this point.
    compiled = compile(partitions);
    // first also returns the differing struct, on the line after list, yet one diagnostic is
    // expected: the conflict found first is the one reported.
    ASSERT_EQ(1u, compiled.m_diagnostics.size());
    // The later declaration gets the blame: in list.c, the name list follows the 12 characters of
    // "struct node ", which puts it at column 13.
    EXPECT_EQ("list.c:2:13: conflicting types for 'list'", compiled.m_diagnostics[0].toString());
}

}  // namespace
