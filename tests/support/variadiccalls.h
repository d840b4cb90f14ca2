// Calls of variadic functions of the simulated target with arguments after
// their named parameters, as C passes them (each the type of its
// expression, promoted as a call through "..." passes it): the program and
// the rows that the simulator's tests compare with gcc -m32 and run through
// the test interface, and the SDK's tests run through call and through a
// test's func.
#pragma once

#include <string>
#include <vector>

namespace velm {
namespace test {
namespace variadiccalls {

// second_int reads a long long and then an int; after_double a double and
// then an int; format a tiny printf (%s %lld %c %d) whose output it sums up;
// pair_sum a struct. Their values need no more than the arguments.
const char PROGRAM[] =
    "#include <stdarg.h>\n"
    "struct pair { short a; char tag; int b; };\n"
    "struct pair pp = {40, 'k', 8};\n"
    "char name[] = \"volt\";\n"
    "char line_format[] = \"%s=%lld %c %d\";\n"
    "int second_int(int n, ...)\n"
    "{\n"
    "    va_list ap;\n"
    "    long long q;\n"
    "    int i;\n"
    "    va_start(ap, n);\n"
    "    q = va_arg(ap, long long);\n"
    "    i = va_arg(ap, int);\n"
    "    va_end(ap);\n"
    "    return (int)(q >> 32) * 100 + (int)q * 10 + i;\n"
    "}\n"
    "int after_double(int n, ...)\n"
    "{\n"
    "    va_list ap;\n"
    "    double d;\n"
    "    int i;\n"
    "    va_start(ap, n);\n"
    "    d = va_arg(ap, double);\n"
    "    i = va_arg(ap, int);\n"
    "    va_end(ap);\n"
    "    return (int)(d * 1000) + i;\n"
    "}\n"
    "static unsigned int put(unsigned int sum, char c) { return sum * 31u + (unsigned char)c; }\n"
    "unsigned int format(const char *fmt, ...)\n"
    "{\n"
    "    va_list ap;\n"
    "    unsigned int sum = 0;\n"
    "    char digits[24];\n"
    "    va_start(ap, fmt);\n"
    "    for (; *fmt != 0; fmt++) {\n"
    "        long long v = 0;\n"
    "        int n = 0;\n"
    "        if (*fmt != '%') { sum = put(sum, *fmt); continue; }\n"
    "        fmt++;\n"
    "        if (*fmt == 's') {\n"
    "            const char *s = va_arg(ap, const char *);\n"
    "            while (*s) sum = put(sum, *s++);\n"
    "            continue;\n"
    "        }\n"
    "        if (*fmt == 'c') { sum = put(sum, (char)va_arg(ap, int)); continue; }\n"
    "        if (*fmt == 'l') { fmt += 2; v = va_arg(ap, long long); } else { v = va_arg(ap, int); }\n"
    "        if (v < 0) { sum = put(sum, '-'); v = -v; }\n"
    "        do { digits[n++] = (char)('0' + v % 10); v /= 10; } while (v != 0);\n"
    "        while (n > 0) sum = put(sum, digits[--n]);\n"
    "    }\n"
    "    va_end(ap);\n"
    "    return sum;\n"
    "}\n"
    "int pair_sum(int n, ...)\n"
    "{\n"
    "    va_list ap;\n"
    "    struct pair p;\n"
    "    int after;\n"
    "    va_start(ap, n);\n"
    "    p = va_arg(ap, struct pair);\n"
    "    after = va_arg(ap, int);\n"
    "    va_end(ap);\n"
    "    return p.a * 1000 + p.b * 10 + (p.tag == 'k') + after * 100000;\n"
    "}\n";

struct SCall {
    const char *m_pszName;
    const char *m_pszFunction;
    std::vector<std::string> m_args;
    // What gcc -m32 gives for the call.
    const char *m_pszResult;
};

inline const std::vector<SCall> &calls()
{
    static const std::vector<SCall> rows = {
        {"a long long from a cast", "second_int", {"1", "(long long)0x300000000", "7"}, "307"},
        {"a long long constant", "second_int", {"1", "5LL", "7"}, "57"},
        {"a double", "after_double", {"1", "1.5", "7"}, "1507"},
        {"a float, passed as double", "after_double", {"1", "(float)2.25", "7"}, "2257"},
        {"a formatter's %lld between a pointer and a char", "format",
         {"line_format", "name", "-9000000000LL", "'x'", "42"}, "3067678750"},
        {"a struct, then an int", "pair_sum", {"2", "pp", "3"}, "340081"},
    };
    return rows;
}

// The C of the call, as a program would make it.
inline std::string callText(const SCall &call)
{
    std::string text = std::string(call.m_pszFunction) + "(";
    for (size_t i = 0; i < call.m_args.size(); ++i) {
        text += (i == 0 ? "" : ", ") + call.m_args[i];
    }
    return text + ")";
}

}  // namespace variadiccalls
}  // namespace test
}  // namespace velm
