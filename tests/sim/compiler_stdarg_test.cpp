// <stdarg.h> and variadic functions on the simulated target: the arguments
// read where the caller pushed them, as a 32-bit target passes them; each
// case's value is gcc -m32's, and is compared with gcc -m32 where it runs.
#include <gtest/gtest.h>

#include "compilerrun.h"

using namespace compilerrun;

namespace {

// Decimal weights keep each argument visible in r, so a wrong digit points to the read that
// failed. In mix, the running total goes 3, 28, 280, 2807, 28073, 280731, 2807318, 28073185, and
// the struct adds 40 + 8 + 1 after a factor of 100: 2807318549. The q step adds 0 because
// 0x100000005 is divisible by 9; reading just its low word would add 5. In walk, both records take
// 12 bytes, so the offsets 12 and 24 lead r, and fixed adds 12 * 100 + 12 + 5 + 6 + 2 + 1 = 1226
// as the last four digits.
const GccCase STDARG_CASES[] = {
    {"SumOfCountedIntegers",
     "#include <stdarg.h>\n"
     "long long r;\n"
     "int sum(int count, ...)\n"
     "{\n"
     "    va_list ap;\n"
     "    int total = 0;\n"
     "    va_start(ap, count);\n"
     "    while (count-- > 0) total += va_arg(ap, int);\n"
     "    va_end(ap);\n"
     "    return total;\n"
     "}\n"
     "int main(void)\n"
     "{\n"
     "    r = sum(0) + sum(1, 7) * 10 + sum(4, 1, -2, 300, 4000) * 1000;\n"
     "    return 0;\n"
     "}\n",
     4299070LL},
    {"EveryKindOfArgumentAndPromotion",
     "#include <stdarg.h>\n"
     "long long r;\n"
     "struct pt { short x; char tag; int y; };\n"
     "long long mix(const char *format, ...)\n"
     "{\n"
     "    va_list ap;\n"
     "    long long total = 0;\n"
     "    va_start(ap, format);\n"
     "    for (; *format; format++) {\n"
     "        switch (*format) {\n"
     "        case 'i': total = total * 10 + va_arg(ap, int); break;\n"
     "        case 'u': total = total * 10 + va_arg(ap, unsigned) % 7; break;\n"
     "        case 'q': total = total * 10 + va_arg(ap, long long) % 9; break;\n"
     "        case 'd': total = total * 10 + (long long)(va_arg(ap, double) * 4); break;\n"
     "        case 's': total = total * 10 + *va_arg(ap, char *) - '0'; break;\n"
     "        case 'p': { struct pt p = va_arg(ap, struct pt); total = total * 100 + p.x + p.y + (p.tag == 'k'); break; }\n"
     "        }\n"
     "    }\n"
     "    va_end(ap);\n"
     "    return total;\n"
     "}\n"
     "int main(void)\n"
     "{\n"
     "    char c = 3;\n"
     "    short s = -2;\n"
     "    float f = 1.75f;\n"
     "    _Bool b = 1;\n"
     "    struct pt p = { 40, 'k', 8 };\n"
     "    r = mix(\"iiqduisip\", c, s, 0x100000005LL, f, 4000000000u, b, \"8\", 5, p);\n"
     "    return 0;\n"
     "}\n",
     2807318549LL},
    {"VaCopyAndAListPassedOn",
     "#include <stdarg.h>\n"
     "long long r;\n"
     "int vsum(int n, va_list ap) { int t = 0; while (n-- > 0) t += va_arg(ap, int); return t; }\n"
     "int twice(int n, ...)\n"
     "{\n"
     "    va_list ap, again;\n"
     "    int first, second;\n"
     "    va_start(ap, n);\n"
     "    va_copy(again, ap);\n"
     "    first = vsum(n, ap);\n"
     "    second = va_arg(again, int);\n"
     "    va_end(again);\n"
     "    va_end(ap);\n"
     "    return first * 100 + second;\n"
     "}\n"
     "int main(void)\n"
     "{\n"
     "    r = twice(3, 5, 6, 7);\n"
     "    return 0;\n"
     "}\n",
     1805LL},
    {"StructResultAndCallsThroughPointers",
     "#include <stdarg.h>\n"
     "long long r;\n"
     "struct pair { int a, b; };\n"
     "struct pair pick(int n, ...)\n"
     "{\n"
     "    va_list ap;\n"
     "    struct pair p = { 0, 0 };\n"
     "    va_start(ap, n);\n"
     "    while (n-- > 0) { p.a += va_arg(ap, int); p.b = va_arg(ap, double) > 1.0 ? p.b + 1 : p.b; }\n"
     "    va_end(ap);\n"
     "    return p;\n"
     "}\n"
     "double last(double first, ...) { va_list ap; double d = first, x; va_start(ap, first);\n"
     "    while ((x = va_arg(ap, double)) != 0) d = x; va_end(ap); return d; }\n"
     "int main(void)\n"
     "{\n"
     "    double (*fp)(double, ...) = last;\n"
     "    struct pair p = pick(3, 10, 0.5, 20, 2.5, 30, 3.5);\n"
     "    r = p.a * 10 + p.b + (long long)(fp(1.0, 2.5, 7.25, 0.0) * 100) * 1000;\n"
     "    return 0;\n"
     "}\n",
     725602LL},
    {"RecordsWithDoublesAndLongLongsTakeTheirGccSizeInSlots",
     "#include <stdarg.h>\n"
     "long long r;\n"
     "struct cd { char c; double d; };\n"
     "struct ql { long long q; char tag; };\n"
     "void walk(int n, ...)\n"
     "{\n"
     "    va_list ap;\n"
     "    struct cd a;\n"
     "    struct ql b;\n"
     "    char *start;\n"
     "    va_start(ap, n);\n"
     "    start = ap;\n"
     "    a = va_arg(ap, struct cd);\n"
     "    r = (char *)ap - start;\n"
     "    b = va_arg(ap, struct ql);\n"
     "    r = r * 100 + ((char *)ap - start);\n"
     "    r = r * 100 + va_arg(ap, int);\n"
     "    r = r * 1000 + (int)(a.d * 100) + (a.c == 'a');\n"
     "    r = r * 100000 + b.q % 100000 + (b.tag == 'b');\n"
     "    va_end(ap);\n"
     "}\n"
     "int fixed(struct cd a, int i, struct ql b, int j)\n"
     "{\n"
     "    return ((char *)&i - (char *)&a) * 100 + ((char *)&j - (char *)&b) + i + j + (int)a.d + (b.tag == 'b');\n"
     "}\n"
     "int main(void)\n"
     "{\n"
     "    struct cd a = { 'a', 2.5 };\n"
     "    struct ql b = { 123456789012LL, 'b' };\n"
     "    walk(3, a, b, 77);\n"
     "    r = r * 10000 + fixed(a, 5, b, 6);\n"
     "    return 0;\n"
     "}\n",
     122477251890131226LL},
};

// The fixture has no state of its own; it exists so that GetParam can hand the test body one entry
// of the table.
class CompilerStdargTest : public testing::TestWithParam<GccCase> {};

// In the third program the list is copied before vsum consumes it, so the copy still starts at the
// first argument: 18 * 100 + 5 = 1805. In the fourth, int and double arguments alternate, so a
// wrong step after either type spoils the following reads; pick yields 60 and 2, and the call
// through fp stops at 0.0 with 7.25, giving 725 * 1000 + 602 = 725602.
TEST_P(CompilerStdargTest, LeavesTheResultGccComputes)
{
    expectAsGcc(GetParam());
}

// The prefix makes these tests part of the suite Programs/CompilerStdargTest, apart from the plain
// TEST below that uses the bare suite name; gtest does not accept two different fixture classes
// under one suite name. What caseName returns must be unique and made of letters, digits and
// underscores, as gtest requires of a parameter's name.
INSTANTIATE_TEST_SUITE_P(Programs, CompilerStdargTest, testing::ValuesIn(STDARG_CASES), caseName);

// These programs must be refused at compile time, before any argument is read. Since char and
// float are promoted on the way into '...', va_arg with such a type would not match what the
// caller pushed, and the message names the promoted type to use instead.
TEST(CompilerStdargTest, RefusesMisuse)
{
    const struct {
        const char *m_pszSource;
        const char *m_pszError;
    } cases[] = {
        {"#include <stdarg.h>\nint f(int n) { va_list ap; va_start(ap, n); return 0; }\n",
         "prog.c:2:28: 'va_start' used in function with fixed arguments"},
        {"#include <stdarg.h>\nint f(int n, ...) { va_list ap; va_start(ap, n); return va_arg(ap, char); }\n",
         "prog.c:2:68: 'char' is promoted to 'int' when passed through '...': read it with va_arg(ap, int)"},
        {"#include <stdarg.h>\nint f(int n, ...) { va_list ap; va_start(ap, n); return va_arg(ap, float); }\n",
         "prog.c:2:68: 'float' is promoted to 'double' when passed through '...': read it with va_arg(ap, double)"},
        {"#include <stdarg.h>\nint f(int n, ...) { int x; va_start(x, n); return 0; }\n",
         "prog.c:2:37: first argument to 'va_start' not of type 'va_list'"},
        {"#include <stdarg.h>\nint f(int n, ...) { va_list a; va_copy(a, 0); return 0; }\n",
         "prog.c:2:43: second argument to 'va_copy' not of type 'va_list'"},
    };
    // main is appended to complete the program without moving the reported positions.
    for (const auto &c : cases) {
        // The cases have no names, so a failure prints the source to show which one it was.
        EXPECT_EQ(c.m_pszError, compileError(std::string(c.m_pszSource) + "int main(void) { return 0; }\n"))
            << c.m_pszSource;
    }
}

}  // namespace
