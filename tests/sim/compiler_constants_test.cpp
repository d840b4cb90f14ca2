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
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.m_pszError, compileError(std::string(c.m_pszSource) + "\nint main(void) { return 0; }\n"))
            << c.m_pszSource;
    }
}

}  // namespace
