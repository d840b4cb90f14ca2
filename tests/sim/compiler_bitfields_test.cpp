// Bit-fields on the simulated target: laid out, read and written as gcc
// compiles them for a 32-bit target (each case's value is gcc -m32's, and is
// compared with gcc -m32 where it runs here).
#include <gtest/gtest.h>

#include "compilerrun.h"

using namespace compilerrun;

namespace {

// Feeds small C programs to the target's compiler and checks one number for each, then feeds it
// faulty declarations and checks the exact diagnostic. The programs that run come from this table
// through the parameterized test, one test per row; the refused ones have a table inside the last
// test. A row holds a name, the source and the number that main leaves in the global r. That
// number packs several observations into decimal places, so a wrong digit points to the expression
// behind it, and a new term needs a place value that keeps it apart from the others.
const GccCase BITFIELD_CASES[] = {
    {"LayoutOfUnitsZeroWidthAndUnnamedFields",
     "long long r;\n"
     "struct A { char a; int :0; char b; };\n"
     "struct B { char a; int :4; char b; };\n"
     "struct C { char a; int b:4; };\n"
     "struct D { int a:31; int b:2; };\n"
     "struct E { char a; short b:9; char c; };\n"
     "struct F { _Bool a:1; _Bool b:1; };\n"
     "struct G { char c; int :4; };\n"
     "struct H { char c; unsigned :0; };\n"
     "struct I { unsigned a:3, :0, b:5; };\n"
     "struct J { unsigned char a:3; unsigned char b:6; unsigned short c:10; };\n"
     "union U { char c; int x:3; };\n"
     "union V { char c; int :17; };\n"
     "struct W { struct C c; char d; };\n"
     "struct AE { char c; struct E e; };\n"
     "int main(void)\n"
     "{\n"
     "    r = sizeof(struct A) + (int)&((struct A *)0)->b * 10 + sizeof(struct B) * 100 + (int)&((struct B *)0)->b * 1000;\n"
     "    r = r * 100 + sizeof(struct C) + sizeof(struct D) * 10;\n"
     "    r = r * 1000 + sizeof(struct E) + (int)&((struct E *)0)->c * 10 + (int)&((struct AE *)0)->e * 100;\n"
     "    r = r * 1000 + sizeof(struct F) + sizeof(struct G) * 10 + sizeof(struct H) * 100;\n"
     "    r = r * 1000 + sizeof(struct I) + sizeof(struct J) * 10 + sizeof(union U) * 100;\n"
     "    r = r * 100 + sizeof(union V) + (int)&((struct W *)0)->d * 10;\n"
     "    return 0;\n"
     "}\n",
     23458424642144843LL},
    {"ReadsSignExtendAndWritesTruncate",
     "long long r;\n"
     "struct S { int i:4; signed s:5; unsigned u:4; _Bool b:1; unsigned w:32; int n:32; unsigned char c:3; short h:7; };\n"
     "int main(void)\n"
     "{\n"
     "    struct S s;\n"
     "    int v;\n"
     "    s.i = 9; s.s = -17; s.u = 17; s.b = 6; s.w = 0xFFFFFFFF; s.n = -5; s.c = 13; s.h = 100;\n"
     "    r = s.i + s.s * 100 + s.u * 10000 + s.b * 1000000 + s.c * 10000000 + s.h * 100000000LL;\n"
     "    v = (s.i = 23);\n"
     "    r = r * 10 + (s.w == 0xFFFFFFFFu) + v * 1000 + (s.n < 0) * 100000;\n"
     "    return 0;\n"
     "}\n",
     -27489778069LL},
    {"PromotionOfNarrowUnsignedFieldsToInt",
     "long long r;\n"
     "struct S { unsigned u31:31; unsigned u32:32; unsigned u3:3; };\n"
     "int main(void)\n"
     "{\n"
     "    struct S s = { 0, 0, 5 };\n"
     "    r = ((s.u31 - 1) > 0) + ((s.u32 - 1) > 0) * 10 + (s.u3 - 6 < 0) * 100;\n"
     "    s.u3 /= -1;\n"
     "    r = r * 10 + s.u3;\n"
     "    s.u3 = 7;\n"
     "    r = r * 100 + s.u3++ * 10 + s.u3;\n"
     "    r = r * 100 + ++s.u3 * 10 + (s.u3 -= 3);\n"
     "    r = r * 10 + ((s.u3 = 0) - 1 < 0);\n"
     "    return 0;\n"
     "}\n",
     110370161LL},
    {"NeighbourBitsKeepTheirValue",
     "long long r;\n"
     "union U { struct { unsigned a:3, b:5, c:8; int d:16; } f; unsigned w; };\n"
     "int main(void)\n"
     "{\n"
     "    union U u;\n"
     "    u.w = 0xFFFFFFFF;\n"
     "    u.f.b = 0;\n"
     "    r = u.w % 1000003;\n"
     "    u.w = 0;\n"
     "    u.f.c = 0x1AB;\n"
     "    u.f.d = -2;\n"
     "    u.f.a += 5;\n"
     "    u.f.a += 5;\n"
     "    r = r * 10000000000LL + u.w + u.f.a;\n"
     "    return 0;\n"
     "}\n",
     9541654294880004LL},
    {"StaticLocalAndDesignatedInitializers",
     "long long r;\n"
     "struct S { int a:3; int :5; unsigned b:4; _Bool ok:1; char tag; };\n"
     "struct S g = { -1, 2, 1, 'x' };\n"
     "struct S h[2] = { [1] = { .b = 15, .a = 3 } };\n"
     "struct S k = { .a = -2 };\n"
     "int main(void)\n"
     "{\n"
     "    struct S l = { 3, 9 };\n"
     "    struct S m = { .ok = 1, .b = 18 };\n"
     "    static struct S z;\n"
     "    r = g.a + g.b * 10 + g.ok * 100 + (g.tag == 'x') * 1000;\n"
     "    r = r * 10000 + h[1].a + h[1].b * 10 + h[0].b * 1000;\n"
     "    r = r * 100000 + l.a + l.b * 10 + l.ok * 1000 + m.b * 10000 + m.ok;\n"
     "    r = r * 10 + z.a + z.b + z.ok;\n"
     "    r = r * 10 + k.a + k.b + k.ok + k.tag + 2;\n"
     "    return 0;\n"
     "}\n",
     111901532009400LL},
    {"ThroughPointersArraysCopiesAndResults",
     "long long r;\n"
     "struct F { unsigned mode:2; int level:5; unsigned count:9; };\n"
     "struct F make(int level) { struct F f; f.mode = 3; f.level = level; f.count = 300; return f; }\n"
     "void bump(struct F *p) { p->count += 250; p->level--; }\n"
     "int main(void)\n"
     "{\n"
     "    struct F a[3];\n"
     "    struct F c;\n"
     "    int i;\n"
     "    for (i = 0; i < 3; i++) a[i] = make(-i * 7);\n"
     "    bump(&a[2]);\n"
     "    c = a[2];\n"
     "    r = c.count + c.level * 1000 + make(15).level * 100000 + a[1].mode * 10000000;\n"
     "    return 0;\n"
     "}\n",
     31485038LL},
    // A register struct: the whole register and its fields in an anonymous
    // union, as vendor headers write them.
    {"RegisterFieldsInAnonymousMembers",
     "long long r;\n"
     "typedef struct {\n"
     "    union {\n"
     "        volatile unsigned int CR;\n"
     "        struct {\n"
     "            volatile unsigned int EN : 1;\n"
     "            volatile unsigned int MODE : 3;\n"
     "            unsigned int : 4;\n"
     "            volatile unsigned int PRESC : 8;\n"
     "        };\n"
     "    };\n"
     "    union {\n"
     "        volatile unsigned short SR;\n"
     "        struct { volatile unsigned short RXNE : 1, TXE : 1; };\n"
     "    };\n"
     "} timer_t;\n"
     "int main(void)\n"
     "{\n"
     "    timer_t t = { { 0 } };\n"
     "    timer_t *tim = &t;\n"
     "    tim->EN = 1;\n"
     "    tim->MODE = 5;\n"
     "    tim->PRESC = 0xA5;\n"
     "    tim->SR = 2;\n"
     "    r = tim->CR * 1000 + tim->TXE * 100 + tim->RXNE * 10 + sizeof(timer_t);\n"
     "    return 0;\n"
     "}\n",
     42251108},
};

// Holds no state of its own: it only brings in GetParam(). TEST_P and INSTANTIATE_TEST_SUITE_P
// find each other through this class name, so all three must change together.
class CompilerBitFieldTest : public testing::TestWithParam<GccCase> {};

// Example of a stored value, from the sign-extension row: 9 in the signed 4-bit field i is binary
// 1001 and reads back as -7, and 100 in the 7-bit h reads back as 100 - 128 = -28. An assignment
// yields the value the field then holds, not the right-hand side, so v = (s.i = 23) gives 7. A
// _Bool field converts instead of truncating: 6 becomes 1.
TEST_P(CompilerBitFieldTest, LeavesTheResultGccComputes)
{
    // Example of the packing, from the layout row: struct A has size 5 with b at offset 4, and
    // struct B has size 3 with b at offset 2, so the first line gives 5 + 40 + 300 + 2000 = 2345,
    // the leading digits of the expected value. A is 5 bytes and not 8 because the unnamed int :0
    // moves b to the next int boundary without raising the alignment of the struct.
    expectAsGcc(GetParam());
}

// Makes a separate test of each row, so one failing program does not stop the rest. gtest wants
// the names that caseName returns to be unique and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Programs, CompilerBitFieldTest, testing::ValuesIn(BITFIELD_CASES), caseName);

// A plain TEST may share the name of the fixture class, because gtest registers the parameterized
// tests under "Programs/CompilerBitFieldTest" and this one without the prefix.
TEST(CompilerBitFieldTest, RefusesWhatGccRefuses)
{
    // The expected text includes line and column, and the column tells which token is blamed: the
    // width for a bad width (column 18 is the 33 in "int x:33"), the member's name for a bad type
    // or a duplicate, the operator for & and sizeof. Changing the spacing of a source therefore
    // changes its expected message.
    const struct {
        const char *m_pszSource;
        const char *m_pszError;
    } cases[] = {
        {"struct S { int x:33; };", "prog.c:1:18: width of 'x' exceeds its type"},
        {"struct S { _Bool b:2; };", "prog.c:1:20: width of 'b' exceeds its type"},
        {"struct S { unsigned char c:9; };", "prog.c:1:28: width of 'c' exceeds its type"},
        {"struct S { int x:-1; };", "prog.c:1:18: negative width in bit-field 'x'"},
        {"struct S { int x:0; };", "prog.c:1:18: zero width for bit-field 'x'"},
        {"int w; struct S { int x:w; };", "prog.c:1:25: bit-field 'x' width not an integer constant"},
        {"struct S { float f:3; };", "prog.c:1:18: bit-field 'f' has invalid type"},
        {"struct S { int *p:3; };", "prog.c:1:17: bit-field 'p' has invalid type"},
        {"struct S { int x:3; int x:2; };", "prog.c:1:25: duplicate member 'x'"},
        {"struct S { int :3; };", "prog.c:1:1: struct has no members"},
        {"struct S { long long q:3; };", "prog.c:1:22: bit-fields of type 'long long' are not supported: 'q'"},
        {"struct S { int x:3; } s; int *p = &s.x;", "prog.c:1:35: cannot take address of bit-field"},
        {"struct S { int x:3; } s; int n = sizeof s.x;", "prog.c:1:34: 'sizeof' applied to a bit-field"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.m_pszError, compileError(std::string(c.m_pszSource) + "\nint main(void) { return 0; }\n"))
            << c.m_pszSource;
    }
}

}  // namespace
