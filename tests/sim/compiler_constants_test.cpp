// Integer constant expressions with ?:, && and || (array sizes, enumerators,
// case labels, bit-field widths, static-assert typedefs) are constants on the
// simulated target as C and gcc -m32 take them; an operand left out may be
// any constant expression (1 / 0), one that is not constant is refused.
#include <gtest/gtest.h>

#include "compilerrun.h"

using namespace compilerrun;

namespace {

TEST(CompilerConstantTest, ConditionalAndLogicalOperatorsMakeConstants)
{
    expectAsGcc(
     "long long r;\n"
     "#define RX 12\n"
     "#define TX 40u\n"
     "#define MAX(a, b) ((a) > (b) ? (a) : (b))\n"
     "typedef char sa[(16u <= 256u) ? 1 : -1];\n"
     "unsigned char buf[MAX(RX, TX)];\n"
     "enum { SMALL = RX < 16 ? 1 : 2, BIG = (TX > 32 && RX) ? 100 : 200, EITHER = 0 || (RX == 12), NONE = RX && 0 };\n"
     "struct S { unsigned flag : (RX > 8 ? 3 : 1); int pad[1 ? 2 : 1 / 0]; };\n"
     "int table[(0 && 1 / 0) + (1 || 1 / 0) + 3];\n"
     "int pick = sizeof(char[RX ? (TX ? 5 : 6) : 7]);\n"
     "int main(void)\n"
     "{\n"
     "    int c = RX;\n"
     "    switch (c) {\n"
     "    case (RX > 10 ? 12 : 13):\n"
     "        r = 1;\n"
     "        break;\n"
     "    default:\n"
     "        r = 2;\n"
     "        break;\n"
     "    }\n"
     "    r = r * 1000 + sizeof(sa) * 100 + sizeof buf;\n"
     "    r = r * 1000 + SMALL * 100 + BIG;\n"
     "    r = r * 100 + EITHER * 10 + NONE;\n"
     "    r = r * 1000 + sizeof(struct S) * 10 + sizeof table / sizeof table[0];\n"
     "    r = r * 10 + pick;\n"
     "    r = r * 10 + ((-1 ? 1u : 0) > 0) + (sizeof(0 ? 1 : 1LL) == 8);\n"
     "    return 0;\n"
     "}\n",
        11402001012452LL);
}

// offsetof in every integer constant expression (a compile-time check of a
// layout, an enumerator, a case label), binary constants, and shifts by a
// constant count out of range: 0 (or -1) where gcc folds them, the target's
// shift where it does not (a negative count). Each case's value is gcc
// -m32 -std=c99's, compared with it where it runs here.
const GccCase CONSTANT_CASES[] = {
    {"OffsetofInConstantExpressions",
     "#include <stddef.h>\n"
     "typedef struct { char mode; unsigned int ctrl; unsigned short data[3]; struct { int lo, hi; } pair; } regs_t;\n"
     "typedef char ctrl_at_4[offsetof(regs_t, ctrl) == 4 ? 1 : -1];\n"
     "char pad[offsetof(regs_t, data)];\n"
     "enum { HI = offsetof(regs_t, pair.hi), DATA2 = offsetof(regs_t, data[2]) };\n"
     "static const unsigned where = offsetof(regs_t, pair);\n"
     "long long r;\n"
     "int main(void)\n"
     "{\n"
     "    unsigned at = offsetof(regs_t, pair.lo);\n"
     "    switch (at) {\n"
     "    case offsetof(regs_t, pair): r = 1; break;\n"
     "    case offsetof(regs_t, mode): r = 2; break;\n"
     "    default: r = 3; break;\n"
     "    }\n"
     "    r = r * 100000 + sizeof(ctrl_at_4) * 10000 + sizeof pad * 1000 + HI * 10 + DATA2 + where * 1000000;\n"
     "    return 0;\n"
     "}\n",
     16118212},
    {"BinaryConstants",
     "#if 0b1010 != 10\n#error binary constants in #if\n#endif\n"
     "long long r;\n"
     "int main(void)\n"
     "{\n"
     "    r = 0b1010 + 0B111u * 100 + (sizeof(0b11111111111111111111111111111111) == 4) * 10000\n"
     "        + (0b11111111111111111111111111111111 > 0) * 100000 + (sizeof(0b1ll) == 8) * 1000000;\n"
     "    return 0;\n"
     "}\n",
     1110710},
    {"ShiftCountsOutOfRange",
     "int wide = 1 << 40;\n"
     "int down = -5 >> 40;\n"
     "long long far = 1LL << 70;\n"
     "unsigned full = 1u << 32;\n"
     "enum { E = (1 << 40) + 5 };\n"
     "long long r;\n"
     "int main(void)\n"
     "{\n"
     "    int x = 3, y = 1 << 40, neg = 1 << -1, right = 1 >> -1;\n"
     "    char local[(1 << 40) + 2];\n"
     "    x <<= 40;\n"
     "    switch (x) { case 1 << 40: r = 9; break; default: r = 1; break; }\n"
     "    r = r * 10 + wide + down * 10 + far + full + E * 100 + y + sizeof local * 1000 + (neg < 0) * 10000\n"
     "        + right * 100000 + (long long)x * 1000000;\n"
     "    return 0;\n"
     "}\n",
     768012500},
};

class CompilerConstantCaseTest : public testing::TestWithParam<GccCase> {};

TEST_P(CompilerConstantCaseTest, LeavesTheResultGccComputes)
{
    expectAsGcc(GetParam().m_pszSource, GetParam().m_llExpected, GCC_M32_C99);
}

INSTANTIATE_TEST_SUITE_P(Programs, CompilerConstantCaseTest, testing::ValuesIn(CONSTANT_CASES), caseName);

TEST(CompilerConstantTest, RefusesWhatIsNoIntegerConstant)
{
    const struct {
        const char *m_pszSource;
        const char *m_pszError;
    } cases[] = {
        {"typedef char sa[(300u <= 256u) ? 1 : -1];", "prog.c:1:32: size of array is negative"},
        {"int x;\nint a[1 ? x : 2];", "prog.c:2:5: variably modified 'a' at file scope"},
        {"int x;\nint a[0 ? x : 2];", "prog.c:2:5: variably modified 'a' at file scope"},
        {"int x;\nenum { E = 0 && x };", "prog.c:2:8: enumerator value for 'E' is not an integer constant"},
        {"int x;\nenum { E = x || 1 };", "prog.c:2:8: enumerator value for 'E' is not an integer constant"},
        {"int f(int c) { switch (c) { case c ? 1 : 2: return 1; } return 0; }",
         "prog.c:1:29: case label does not reduce to an integer constant"},
        // A negative shift count leaves the shift to run time, as gcc does:
        // no constant where one must be.
        {"enum { MASK = 1 << -1 };", "prog.c:1:8: enumerator value for 'MASK' is not an integer constant"},
        {"int f(int c) { switch (c) { case 1 << -1: return 1; } return 0; }",
         "prog.c:1:29: case label does not reduce to an integer constant"},
        {"struct S { int b : (1 << -1) + 3; };", "prog.c:1:30: bit-field 'b' width not an integer constant"},
        {"char buf[(1 << -1) + 3];", "prog.c:1:6: variably modified 'buf' at file scope"},
        {"int f(void) { static int y = 1 << -1; return y; }", "prog.c:1:32: initializer element is not constant"},
        // Shifted by its width or more a constant is 0 for gcc, yet no
        // integer constant expression: an array of that size is variable.
        {"char wide[(1 << 40) + 1];", "prog.c:1:6: variably modified 'wide' at file scope"},
        {"int f(void) { static char s[(1u << 32) + 2]; return sizeof s; }", "prog.c:1:27: storage size of 's' isn't constant"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.m_pszError, compileError(std::string(c.m_pszSource) + "\nint main(void) { return 0; }\n"))
            << c.m_pszSource;
    }
}

}  // namespace
