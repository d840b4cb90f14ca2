// Records on the simulated target as gcc -m32 lays them out: double and
// long long members aligned to 4, the variables of those types to 8; gcc's
// packed attribute (on a struct or union, on members) and #pragma pack (n,
// push, pop, reset); the members and bit-fields of such records read and
// written where they lie. Each case's value is gcc -m32's and is compared
// with gcc -m32 where it runs here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compilerrun.h"

using namespace compilerrun;

namespace {

// Sizes and offsets are written side by side in the digits of r. The first case ends in
// 757528612603141, which reads 75 75 286 1260 3141. The 286 is struct C: char a at 0, the packed
// int b at 1 to 4, then short c, still aligned to 2, at 6, so its size is 8; the leading 2 is its
// offset behind a char in struct WC, that is its alignment. DoubleAndLongLongMembersAlignTo4 uses
// two digits per value: 12 and 04 first, for the size of struct CD and the offset of its double.
const GccCase PACKING_CASES[] = {
    {"PackedAttributeOnRecordsAndMembers",
     "long long r;\n"
     "struct __attribute__((packed)) A { char a; int b; short c; };\n"
     "struct B { char a; int b; short c; } __attribute__((__packed__));\n"
     "struct C { char a; int b __attribute__((packed)); short c; };\n"
     "struct D { char a; __attribute__((packed)) int b, c; short d; };\n"
     "typedef struct { char a; short b; } __attribute__((packed)) E;\n"
     "union __attribute__((packed)) U { char a; int b; };\n"
     "#define OFF(T, m) ((int)&((T *)0)->m)\n"
     "struct WC { char c; struct C t; };\n"
     "struct WE { char c; E t; };\n"
     "struct WU { char c; union U t; };\n"
     "int main(void)\n"
     "{\n"
     "    r = sizeof(struct A) * 10 + OFF(struct A, c);\n"
     "    r = r * 100 + sizeof(struct B) * 10 + OFF(struct B, c);\n"
     "    r = r * 1000 + OFF(struct WC, t) * 100 + sizeof(struct C) * 10 + OFF(struct C, c);\n"
     "    r = r * 10000 + sizeof(struct D) * 100 + OFF(struct D, c) * 10 + OFF(struct D, d);\n"
     "    r = r * 10000 + sizeof(E) * 1000 + OFF(struct WE, t) * 100 + sizeof(union U) * 10 + OFF(struct WU, t);\n"
     "    return 0;\n"
     "}\n",
     757528612603141LL},
    {"PackedAttributeInsideAndAroundRecords",
     "long long r;\n"
     "struct __attribute__((packed)) A { char a; int b; short c; };\n"
     "struct C { char a; int b __attribute__((packed)); short c; };\n"
     "union __attribute__((packed)) U { char a; int b; };\n"
     "struct F { char x; struct A a; };\n"
     "struct G { char x; union U u; int y; };\n"
     "struct H { char x; struct C c __attribute__((packed)); char y; };\n"
     "struct I { char a; int b[2] __attribute__((packed)); };\n"
     "struct __attribute__((packed, __packed__)) J { short a; int b; };\n"
     "struct K { char a; int b; } __attribute__(()) __attribute__((packed));\n"
     "#define OFF(T, m) ((int)&((T *)0)->m)\n"
     "struct WF { char c; struct F t; };\n"
     "struct WH { char c; struct H t; };\n"
     "struct WI { char c; struct I t; };\n"
     "int main(void)\n"
     "{\n"
     "    r = sizeof(struct F) * 100 + OFF(struct F, a) * 10 + OFF(struct WF, t);\n"
     "    r = r * 1000 + sizeof(struct G) * 10 + OFF(struct G, y) - 50;\n"
     "    r = r * 1000 + OFF(struct WH, t) * 100 + sizeof(struct H) * 10 + OFF(struct H, y);\n"
     "    r = r * 1000 + sizeof(struct I) * 10 + OFF(struct WI, t);\n"
     "    r = r * 100 + sizeof(struct J) * 10 + sizeof(struct K);\n"
     "    return 0;\n"
     "}\n",
     81107820909165LL},
    {"PragmaPackPushPopAndReset",
     "long long r;\n"
     "#pragma pack(push, 2)\n"
     "struct P2 { char a; int b; char c; };\n"
     "#pragma pack(push)\n"
     "#pragma pack(1)\n"
     "struct P1 { char a; int b; short c; };\n"
     "#pragma pack(pop)\n"
     "struct Q2 { char a; int b; };\n"
     "#pragma pack(pop)\n"
     "struct N { char a; int b; };\n"
     "#pragma pack(4)\n"
     "struct P4 { char a; short b; long long c; };\n"
     "#pragma pack()\n"
     "struct R { char a;\n"
     "#pragma pack(1)\n"
     "    int b; };\n"
     "#pragma pack(0)\n"
     "struct Z { char a; int b; };\n"
     "#pragma pack(2)\n"
     "#pragma pack(3)\n"
     "struct I3 { char a; int b; };\n"
     "#pragma pack(pop)\n"
     "struct K { char a; int b; };\n"
     "#pragma pack(16)\n"
     "struct S16 { char a; short b; };\n"
     "#pragma pack ( push , 1 )\n"
     "union UP { char c[5]; int i; };\n"
     "struct WP { char c; union UP u; };\n"
     "#pragma pack(pop)\n"
     "#define OFF(T, m) ((int)&((T *)0)->m)\n"
     "int main(void)\n"
     "{\n"
     "    r = sizeof(struct P2) * 10 + OFF(struct P2, b);\n"
     "    r = r * 100 + sizeof(struct P1) * 10 + OFF(struct P1, c);\n"
     "    r = r * 100 + sizeof(struct Q2) * 10 + OFF(struct Q2, b);\n"
     "    r = r * 100 + sizeof(struct N) * 10 + OFF(struct N, b);\n"
     "    r = r * 1000 + sizeof(struct P4) * 10 + OFF(struct P4, c);\n"
     "    return 0;\n"
     "}\n",
     82756284124LL},
    {"PragmaPackAtTheClosingBraceAndIgnoredForms",
     "long long r;\n"
     "#pragma pack(push, 2)\n"
     "struct P2 { char a; int b; char c; };\n"
     "#pragma pack(push)\n"
     "#pragma pack(1)\n"
     "struct P1 { char a; int b; short c; };\n"
     "#pragma pack(pop)\n"
     "struct Q2 { char a; int b; };\n"
     "#pragma pack(pop)\n"
     "struct N { char a; int b; };\n"
     "#pragma pack(4)\n"
     "struct P4 { char a; short b; long long c; };\n"
     "#pragma pack()\n"
     "struct R { char a;\n"
     "#pragma pack(1)\n"
     "    int b; };\n"
     "#pragma pack(0)\n"
     "struct Z { char a; int b; };\n"
     "#pragma pack(2)\n"
     "#pragma pack(3)\n"
     "struct I3 { char a; int b; };\n"
     "#pragma pack(pop)\n"
     "struct K { char a; int b; };\n"
     "#pragma pack(16)\n"
     "struct S16 { char a; short b; };\n"
     "#pragma pack ( push , 1 )\n"
     "union UP { char c[5]; int i; };\n"
     "struct WP { char c; union UP u; };\n"
     "#pragma pack(pop)\n"
     "#define OFF(T, m) ((int)&((T *)0)->m)\n"
     "int main(void)\n"
     "{\n"
     "    r = sizeof(struct R) * 10 + OFF(struct R, b);\n"
     "    r = r * 100 + sizeof(struct Z) * 10 + OFF(struct Z, b);\n"
     "    r = r * 100 + sizeof(struct I3) * 10 + OFF(struct I3, b);\n"
     "    r = r * 100 + sizeof(struct K) * 10 + OFF(struct K, b);\n"
     "    r = r * 100 + sizeof(struct S16) * 10 + sizeof(union UP) + OFF(struct WP, u) * 10 - 10;\n"
     "    return 0;\n"
     "}\n",
     5184626245LL},
    {"PackedBitFieldsRunOnAcrossUnits",
     "long long r;\n"
     "struct __attribute__((packed)) PB {\n"
     "    char a;\n"
     "    int b:4;\n"
     "    int c:30;\n"
     "    unsigned char d:3;\n"
     "    unsigned char e:7;\n"
     "    short f:9;\n"
     "    unsigned short g:15;\n"
     "    char h;\n"
     "};\n"
     "union UB { struct PB s; unsigned char bytes[sizeof(struct PB)]; };\n"
     "int main(void)\n"
     "{\n"
     "    union UB u;\n"
     "    unsigned int i;\n"
     "    long long sum = 0;\n"
     "    for (i = 0; i < sizeof u.bytes; i++) {\n"
     "        u.bytes[i] = 0xA5;\n"
     "    }\n"
     "    u.s.c = -3;\n"
     "    u.s.e = 100;\n"
     "    u.s.g = 30001;\n"
     "    u.s.b = 5;\n"
     "    for (i = 0; i < sizeof u.bytes; i++) {\n"
     "        sum = sum * 7 + u.bytes[i];\n"
     "    }\n"
     "    r = sizeof(struct PB) * 1000000000000LL + sum % 1000000000;\n"
     "    r = r + (u.s.c == -3) * 100 + u.s.e * 1000 + (u.s.b == 5) + u.s.d * 10 + (u.s.h == (char)0xA5) * 100000000000LL;\n"
     "    u.s.c += 1000;\n"
     "    u.s.e++;\n"
     "    ++u.s.g;\n"
     "    u.s.f = -200;\n"
     "    r = r * 10 + (u.s.c == 997) + (u.s.e == 101) + (u.s.g == 30002) + (u.s.f == -200) + (u.s.h == (char)0xA5) + (u.s.a == (char)0xA5);\n"
     "    return 0;\n"
     "}\n",
     111009165668276LL},
    {"PackedBitFieldsInitializedCopiedAndPassed",
     "long long r;\n"
     "#pragma pack(2)\n"
     "struct QB { char a; int b:4; int c:30; short d:3; char e; int f:17; };\n"
     "#pragma pack()\n"
     "struct __attribute__((packed)) PS { unsigned char x:5; unsigned char y:6; short z:12; int w:31; };\n"
     "struct QB gq = { 1, -2, -123456789, 3, 'q', -65536 };\n"
     "struct PS gp = { 17, 45, -1000, 1073741000 };\n"
     "struct PS bump(struct PS p) { p.y += 3; p.z -= 47; p.w = -p.w; return p; }\n"
     "int main(void)\n"
     "{\n"
     "    struct QB lq = { 2, 7, 536870000, -4, 'l', 65535 };\n"
     "    struct PS lp = { 31, 63, 2047, -1073741824 };\n"
     "    struct PS *pp = &lp;\n"
     "    struct PS copy;\n"
     "    r = sizeof(struct QB) * 100 + sizeof(struct PS);\n"
     "    r = r * 10 + (gq.a == 1) + (gq.b == -2) + (gq.c == -123456789) + (gq.d == 3) + (gq.e == 'q') + (gq.f == -65536);\n"
     "    r = r * 10 + (lq.a == 2) + (lq.b == 7) + (lq.c == 536870000) + (lq.d == -4) + (lq.e == 'l') + (lq.f == 65535);\n"
     "    r = r * 10 + (gp.x == 17) + (gp.y == 45) + (gp.z == -1000) + (gp.w == 1073741000);\n"
     "    pp->z = pp->z - 4095;\n"
     "    copy = bump(*pp);\n"
     "    r = r * 100000 + copy.x + copy.y * 100 + (copy.z == -2095) * 10000;\n"
     "    r = r * 10 + (copy.w == -1073741824) + (lp.w == -1073741824) + (pp->z == -2048);\n"
     "    return 0;\n"
     "}\n",
     1007664002313LL},
    {"UnalignedMembersOfPackedRecords",
     "long long r;\n"
     "struct __attribute__((packed)) M { char tag; int value; short s; long long q; double d; unsigned char u; };\n"
     "struct M arr[3];\n"
     "struct M make(int v)\n"
     "{\n"
     "    struct M m;\n"
     "    m.tag = 't';\n"
     "    m.value = v;\n"
     "    m.s = -v;\n"
     "    m.q = v * 1000000000LL;\n"
     "    m.d = v / 4.0;\n"
     "    m.u = 200;\n"
     "    return m;\n"
     "}\n"
     "int sum(struct M m) { return m.value + m.s + (int)(m.q / 1000000000) + (int)(m.d * 4) + m.u; }\n"
     "int main(void)\n"
     "{\n"
     "    int i;\n"
     "    int *p;\n"
     "    struct M *last;\n"
     "    for (i = 0; i < 3; i++) {\n"
     "        arr[i] = make(i + 1);\n"
     "    }\n"
     "    p = &arr[1].value;\n"
     "    *p += 5;\n"
     "    last = arr + 2;\n"
     "    last->q += 7;\n"
     "    last->d *= 2;\n"
     "    r = sizeof(struct M) * 100 + sizeof arr;\n"
     "    r = r * 1000 + ((char *)&arr[2].q - (char *)arr);\n"
     "    r = r * 1000 + sum(arr[1]) + sum(*last);\n"
     "    r = r * 1000000000 + arr[2].q % 1000000000 * 10 + (arr[1].value == 7) + (arr[0].tag == 't');\n"
     "    return 0;\n"
     "}\n",
     2472055418000000072LL},
    {"DoubleAndLongLongMembersAlignTo4",
     "long long r;\n"
     "#define OFF(T, m) ((int)&((T *)0)->m)\n"
     "#define PUT(v) (r = r * 100 + (v))\n"
     "struct CD { char c; double d; };\n"
     "struct SL { short s; long long q; };\n"
     "struct IU { int i; unsigned long long u; char t; };\n"
     "struct QC { long long q; char c; };\n"
     "struct AD { char c; double d[3]; };\n"
     "int main(void)\n"
     "{\n"
     "    PUT(sizeof(struct CD));\n"
     "    PUT(OFF(struct CD, d));\n"
     "    PUT(sizeof(struct SL));\n"
     "    PUT(OFF(struct SL, q));\n"
     "    PUT(sizeof(struct IU));\n"
     "    PUT(OFF(struct IU, t));\n"
     "    PUT(sizeof(struct QC));\n"
     "    PUT(sizeof(struct AD));\n"
     "    PUT(OFF(struct AD, d[1]));\n"
     "    return 0;\n"
     "}\n",
     120412041612122812LL},
    {"NestedRecordsUnionsAndArraysOfThem",
     "long long r;\n"
     "#define OFF(T, m) ((int)&((T *)0)->m)\n"
     "#define PUT(v) (r = r * 100 + (v))\n"
     "struct CD { char c; double d; };\n"
     "struct QC { long long q; char c; };\n"
     "struct N { char c; struct CD in; short s; };\n"
     "union UD { char c; double d; };\n"
     "union UL { char c[9]; long long q; };\n"
     "struct WU { char c; union UD u; };\n"
     "struct AR { char c; struct QC q[2]; };\n"
     "struct AR ars[3];\n"
     "int main(void)\n"
     "{\n"
     "    PUT(sizeof(struct N));\n"
     "    PUT(OFF(struct N, in));\n"
     "    PUT(OFF(struct N, s));\n"
     "    PUT(sizeof(union UD));\n"
     "    PUT(sizeof(union UL));\n"
     "    PUT(OFF(struct WU, u));\n"
     "    PUT(sizeof(struct WU));\n"
     "    PUT(OFF(struct AR, q[1].c));\n"
     "    PUT((char *)&ars[2].q[1] - (char *)ars);\n"
     "    return 0;\n"
     "}\n",
     200416081204122472LL},
    {"MembersLieWhereGccPutsThemInCopiesCallsAndInitializers",
     "long long r;\n"
     "struct M { char tag; double d; short s; long long q; };\n"
     "union V { struct M m; unsigned char b[sizeof(struct M)]; };\n"
     "struct M g = { 'g', 2.5, -3, 5000000000LL };\n"
     "struct M arr[3] = { { 'a', 0.25, 1, 10 }, [2] = { .q = -7, .d = 1.5 } };\n"
     "struct M twice(struct M m) { m.d *= 2; m.q *= 2; m.s--; return m; }\n"
     "int main(void)\n"
     "{\n"
     "    union V v;\n"
     "    struct M l = g, *p = arr + 1;\n"
     "    unsigned i;\n"
     "    for (i = 0; i < sizeof v.b; i++) {\n"
     "        v.b[i] = 0xA5;\n"
     "    }\n"
     "    v.m = twice(l);\n"
     "    *p = v.m;\n"
     "    p[1].q += arr[0].q;\n"
     "    r = sizeof(struct M) * 100 + ((char *)&arr[2].q - (char *)arr);\n"
     "    r = r * 1000 + v.b[11];\n"
     "    r = r * 1000 + v.b[12];\n"
     "    r = r * 1000 + v.b[17];\n"
     "    r = r * 100 + (int)(arr[1].d * 10) + (arr[1].tag == 'g');\n"
     "    r = r * 100 + arr[2].q + (int)(arr[2].d * 4) + arr[1].s;\n"
     "    return 0;\n"
     "}\n",
     24640642522285105LL},
    {"PackingOfDoubleAndLongLongMembers",
     "long long r;\n"
     "#define OFF(T, m) ((int)&((T *)0)->m)\n"
     "#define PUT(v) (r = r * 100 + (v))\n"
     "#pragma pack(push, 8)\n"
     "struct P8 { char c; double d; };\n"
     "#pragma pack(16)\n"
     "struct P16 { short s; long long q; };\n"
     "#pragma pack(2)\n"
     "struct P2 { char c; double d; char e; };\n"
     "#pragma pack(pop)\n"
     "struct __attribute__((packed)) PK { char c; long long q; };\n"
     "struct PM { char c; double d __attribute__((packed)); int i; };\n"
     "struct W { char c; struct PK k; double d; };\n"
     "int main(void)\n"
     "{\n"
     "    PUT(sizeof(struct P8));\n"
     "    PUT(OFF(struct P8, d));\n"
     "    PUT(sizeof(struct P16));\n"
     "    PUT(sizeof(struct P2));\n"
     "    PUT(OFF(struct P2, e));\n"
     "    PUT(OFF(struct PM, i));\n"
     "    PUT(sizeof(struct PM));\n"
     "    PUT(OFF(struct W, d));\n"
     "    PUT(sizeof(struct W));\n"
     "    return 0;\n"
     "}\n",
     120412121012161220LL},
    {"VariablesAndParametersOfDoubleAndLongLongLieAt8",
     "#include <stdarg.h>\n"
     "long long r;\n"
     "char c1 = 1;\n"
     "double gd = 1;\n"
     "char c2 = 2;\n"
     "long long gq[2];\n"
     "#define PUT(v) (r = r * 10 + (v) / 4)\n"
     "int bits(void *p) { return (int)((unsigned)p % 8); }\n"
     "struct S { int a, b, c; };\n"
     "int leaf(char a)\n"
     "{\n"
     "    double d = a;\n"
     "    long long q[2];\n"
     "    static double sd;\n"
     "    char t = a;\n"
     "    q[0] = t;\n"
     "    PUT(bits(&d) + bits(q) + bits(&sd));\n"
     "    return (int)d + (int)q[0];\n"
     "}\n"
     "struct S make(int a) { long long q = a; struct S s = { a, a, a }; PUT(bits(&q)); return s; }\n"
     "int three(int a, int b, int c) { double d = a + b + c; PUT(bits(&d)); return (int)d; }\n"
     "long long twice(int a, double x, long long q)\n"
     "{\n"
     "    x *= 2;\n"
     "    q += a;\n"
     "    PUT(bits(&x) + bits(&q));\n"
     "    return leaf((char)a) + (long long)x + q;\n"
     "}\n"
     "double sum(int n, double first, ...)\n"
     "{\n"
     "    va_list ap;\n"
     "    double total = first;\n"
     "    va_start(ap, first);\n"
     "    PUT(bits(&first));\n"
     "    while (--n > 0) {\n"
     "        total += va_arg(ap, double);\n"
     "    }\n"
     "    va_end(ap);\n"
     "    return total;\n"
     "}\n"
     "int main(void)\n"
     "{\n"
     "    long long t;\n"
     "    r = 1;\n"
     "    PUT(bits(&gd) + bits(gq));\n"
     "    leaf(1);\n"
     "    three(1, leaf(2), make(3).c);\n"
     "    t = twice(4, 1.5, 10);\n"
     "    r = r * 1000 + t;\n"
     "    t = (long long)sum(3, 0.5, 1.25, 2.25);\n"
     "    r = r * 100 + t;\n"
     "    return 0;\n"
     "}\n",
     10000000025004LL},
    // _Pragma("...") acts as #pragma where it stands after expansion.
    {"PragmaOperatorPacks",
     "#define DO_PRAGMA(x) _Pragma(#x)\n"
     "#define PACK_BEGIN _Pragma(\"pack(push, 1)\")\n"
     "#define PACK_END _Pragma(\"pack(pop)\")\n"
     "PACK_BEGIN\n"
     "struct frame { char id; int value; short crc; };\n"
     "PACK_END\n"
     "DO_PRAGMA(pack(2))\n"
     "struct half { char id; int value; };\n"
     "_Pragma(\"pack()\") _Pragma(\"GCC diagnostic push\")\n"
     "struct whole { char id; int value; };\n"
     "long long r;\n"
     "int main(void)\n"
     "{\n"
     "    struct frame f = { 1, 0x01020304, 7 };\n"
     "    r = sizeof(struct frame) * 10000 + sizeof(struct half) * 100 + sizeof(struct whole) + f.value % 1000 * 1000000;\n"
     "    return 0;\n"
     "}\n",
     60070608},
};

// Some programs check more than offsets. PackedBitFieldsRunOnAcrossUnits fills the record with
// 0xA5 before it stores into the bit-fields, so that a store that touches its neighbours shows in
// the byte sum or in a and h. The 8 bits of a and 4 + 30 + 3 + 7 + 9 + 15 of the fields make 76,
// so h starts at byte 10 and the size is 11, the leading digits of the value.
class CompilerPackingTest : public testing::TestWithParam<GccCase> {};

// For variables the good answer is a zero: bits() is the address modulo 8, and PUT appends the sum
// of such remainders divided by 4. The program starts with r = 1 so that leading zeros are not
// lost. Seven PUTs up to the end of twice() give 10000000, then come 025 for its result, a 0 for
// the parameter of sum(), and 04 for what it returns: 10000000025004.
TEST_P(CompilerPackingTest, LeavesTheResultGccComputes)
{
    expectAsGcc(GetParam());
}

// The prefix keeps these in a suite of their own, Programs/CompilerPackingTest. The plain TESTs
// below use the bare name with another fixture class, and googletest does not let one suite mix
// fixture classes.
INSTANTIATE_TEST_SUITE_P(Programs, CompilerPackingTest, testing::ValuesIn(PACKING_CASES), caseName);

TEST(CompilerPackingTest, WarnsWhereGccIgnoresAPackingAndRefusesWhatItDoesNotLayOut)
{
    const struct {
        // One or more lines without a newline at the end; the loop below adds it together with
        // main.
        const char *m_pszSource;
        // The full texts, in the order of the source. Those with "warning:" belong to sources that
        // gcc takes while ignoring a packing, those without it are refusals. A directive that is
        // accepted has no entry: in the source with pack(3), pack(push, 17) and pack(0x2) only the
        // first two are listed, as a hexadecimal number is a valid argument.
        std::vector<std::string> m_diagnostics;
    } cases[] = {
        // gcc ignores these with a warning (the layouts are in the table above).
        {"typedef __attribute__((packed)) struct { char a; int b; } T;\nint n = sizeof(T) == 8;",
         {"prog.c:1:24: warning: 'packed' attribute ignored"}},
        {"int x __attribute__((packed));\nint *__attribute__((packed)) p;",
         {"prog.c:1:22: warning: 'packed' attribute ignored", "prog.c:2:21: warning: 'packed' attribute ignored"}},
        {"struct __attribute__((packed)) S;\nstruct S { char a; int b; };\nint n = sizeof(struct S) == 8;",
         {"prog.c:1:23: warning: 'packed' attribute ignored"}},
        {"#pragma pack(3)\n#pragma pack(push, 17)\n#pragma pack(0x2)\nstruct S { char a; int b; };\n"
         "int n = sizeof(struct S) == 6;",
         {"prog.c:1:9: warning: alignment must be a small power of two, not 3",
          "prog.c:2:9: warning: alignment must be a small power of two, not 17"}},
        {"#pragma pack(pop)\n#pragma pack\n#pragma pack(1\n#pragma pack(push, 1, 2)\n#pragma pack(pop, 2)\n"
         "#pragma pack(show)\n#pragma pack(2) junk\nstruct S { char a; int b; };\nint n = sizeof(struct S) == 6;",
         {"prog.c:1:9: warning: #pragma pack (pop) encountered without matching #pragma pack (push)",
          "prog.c:2:9: warning: missing '(' after '#pragma pack' - ignored",
          "prog.c:3:9: warning: malformed '#pragma pack' - ignored",
          "prog.c:4:9: warning: malformed '#pragma pack(push[, id][, <n>])' - ignored",
          "prog.c:5:9: warning: malformed '#pragma pack(pop[, id])' - ignored",
          "prog.c:6:14: warning: unknown action 'show' for '#pragma pack' - ignored",
          "prog.c:7:17: warning: junk at end of '#pragma pack'"}},
        // Not laid out as gcc would: refused, naming what.
        {"struct S { char a; int b; } __attribute__((may_alias));",
         {"prog.c:1:44: attribute 'may_alias' is not supported"}},
        {"void stop(void) __attribute__((noreturn));", {"prog.c:1:32: attribute 'noreturn' is not supported"}},
        {"struct __attribute__((packed(2))) S { int a; };",
         {"prog.c:1:29: wrong number of arguments specified for 'packed' attribute"}},
        {"enum __attribute__((packed)) E { A, B };", {"prog.c:1:21: packed enums are not supported"}},
        {"enum E { A, B } __attribute__((__packed__));", {"prog.c:1:32: packed enums are not supported"}},
        {"#pragma pack(push, vendor, 1)\nstruct S { char a; int b; };",
         {"prog.c:1:20: #pragma pack(push, vendor): named entries of #pragma pack are not supported"}},
        {"#pragma pack(push, 1)\n#pragma pack(pop, vendor)",
         {"prog.c:2:19: #pragma pack(pop, vendor): named entries of #pragma pack are not supported"}},
    };
    for (const auto &c : cases) {
        // Adds the source to the message of a failure, as the loop runs through many of them
        // within one test.
        SCOPED_TRACE(c.m_pszSource);
        std::vector<std::string> expected = c.m_diagnostics;
        EXPECT_EQ(expected, diagnosticsOf(std::string(c.m_pszSource) + "\nint main(void) { return 0; }\n"));
    }
}

// Checks the record layouts as the compiled program describes them in m_types, without running it.
// The run cases above see sizes and offsets through sizeof and addresses; this one also sees the
// bit positions of bit-fields, which a C program cannot take an address of. The two have to agree,
// or a reader of the type information would look for a member in the wrong place.
TEST(CompilerPackingTest, LayoutOfEachRecordIsInTheDebugInformation)
{
    using namespace duvasim::target;
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "prog.c";
    partitions[0].m_sources.push_back(SourceText{
        "prog.c",
        "#pragma pack(push, 2)\nstruct Q { char a; int b:4; int c:30; int d; };\n#pragma pack(pop)\n"
        "struct __attribute__((packed)) P { char a; short s; unsigned char e:3, f:7; };\n"
        "struct D { char c; double d; long long q[2]; short s; };\n"
        "struct Q q;\nstruct P p;\nstruct D d;\nint main(void) { return 0; }\n"});
    const CompileResult compiled = compile(partitions);
    // Stops the test here if the compile failed, as the loop below reads m_types through this
    // pointer.
    ASSERT_NE(nullptr, compiled.m_program);
    struct Expected {
        const char *m_pszMember;
        // In bytes from the start of the record. For a bit-field it is the byte that holds its
        // first bit.
        uint32_t m_dwOffset;
        // Counted from the lowest bit of the byte at m_dwOffset, so offset * 8 + bit offset is the
        // field's place in the record. Member c of struct Q has 1 * 8 + 4 = 12, right after the 8
        // bits of a and the 4 of b; f of struct P has 3 * 8 + 3 = 27.
        uint32_t m_dwBitOffset;
        // The declared width, or 0 for a member that is no bit-field; such a member also has bit
        // offset 0.
        uint32_t m_dwBitSize;
    };
    const struct {
        // With the keyword, as the names are compared whole: "Q" alone would not be found.
        const char *m_pszType;
        uint32_t m_dwSize;
        // Also decides the padding at the end. The members of struct D end at byte 30, and its
        // alignment of 4 rounds the size up to 32; the alignment is 4 and not 8 although it holds
        // a double and long longs.
        uint32_t m_dwAlign;
        // In the order of declaration, since the check below pairs the two lists by index. In
        // struct Q the 30 bits of c start at bit 12 and end before bit 42, so they reach into byte
        // 5; d then goes to 6, the next multiple of 2, and the size is 10. In struct P the 7 bits
        // of f run from byte 3 into byte 4, 34 bits in all, which makes 5 bytes with an alignment
        // of 1.
        std::vector<Expected> m_members;
    } records[] = {
        {"struct Q", 10, 2, {{"a", 0, 0, 0}, {"b", 1, 0, 4}, {"c", 1, 4, 30}, {"d", 6, 0, 0}}},
        {"struct P", 5, 1, {{"a", 0, 0, 0}, {"s", 1, 0, 0}, {"e", 3, 0, 3}, {"f", 3, 3, 7}}},
        {"struct D", 32, 4, {{"c", 0, 0, 0}, {"d", 4, 0, 0}, {"q", 12, 0, 0}, {"s", 28, 0, 0}}},
    };
    for (const auto &record : records) {
        SCOPED_TRACE(record.m_pszType);
        const TypeInfo *type = nullptr;
        // Searches by name and does not stop at a match, so if a name occurred twice the last
        // entry would be the one checked. The pointer refers into compiled.m_program, which
        // outlives the loop.
        for (const TypeInfo &each : compiled.m_program->m_types) {
            if (each.m_strName == record.m_pszType) {
                type = &each;
            }
        }
        // Still null when no type has the name. The ASSERT ends the whole test, so the records
        // after this one are then not checked.
        ASSERT_NE(nullptr, type);
        EXPECT_EQ(record.m_dwSize, type->m_dwSize);
        EXPECT_EQ(record.m_dwAlign, type->m_dwAlign);
        // Has to be an ASSERT: the loop below indexes both lists with the same i, and a shorter
        // list in the program would be read past its end.
        ASSERT_EQ(record.m_members.size(), type->m_members.size());
        for (size_t i = 0; i < record.m_members.size(); ++i) {
            // A second trace inside that of the record, so a failure names both the type and the
            // expected member.
            SCOPED_TRACE(record.m_members[i].m_pszMember);
            // EXPECT from here on, so a wrong member does not hide what the others look like. If
            // two members changed places, the names would show it before the offsets do.
            EXPECT_EQ(record.m_members[i].m_pszMember, type->m_members[i].m_strName);
            EXPECT_EQ(record.m_members[i].m_dwOffset, type->m_members[i].m_dwOffset);
            // For plain members this compares with 0, so one wrongly described as a bit-field
            // fails here or at its size.
            EXPECT_EQ(record.m_members[i].m_dwBitOffset, type->m_members[i].m_dwBitOffset);
            EXPECT_EQ(record.m_members[i].m_dwBitSize, type->m_members[i].m_dwBitSize);
        }
    }
}

}  // namespace
