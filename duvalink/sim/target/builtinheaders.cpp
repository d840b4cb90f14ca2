// The standard headers the simulated target provides, written for its
// 32-bit little-endian layout: char is signed, short 16 bits, int and long
// 32, long long 64, pointers 32. Function-like macros are defined so that a
// use of one is refused by name rather than taken for an undeclared function.
#include "preprocessor.h"


namespace duvasim {
namespace target {

namespace {

const char STDINT_H[] =
    "typedef signed char int8_t;\n"
    "typedef short int16_t;\n"
    "typedef int int32_t;\n"
    "typedef long long int64_t;\n"
    "typedef unsigned char uint8_t;\n"
    "typedef unsigned short uint16_t;\n"
    "typedef unsigned int uint32_t;\n"
    "typedef unsigned long long uint64_t;\n"
    "typedef signed char int_least8_t;\n"
    "typedef short int_least16_t;\n"
    "typedef int int_least32_t;\n"
    "typedef long long int_least64_t;\n"
    "typedef unsigned char uint_least8_t;\n"
    "typedef unsigned short uint_least16_t;\n"
    "typedef unsigned int uint_least32_t;\n"
    "typedef unsigned long long uint_least64_t;\n"
    "typedef int int_fast8_t;\n"
    "typedef int int_fast16_t;\n"
    "typedef int int_fast32_t;\n"
    "typedef long long int_fast64_t;\n"
    "typedef unsigned int uint_fast8_t;\n"
    "typedef unsigned int uint_fast16_t;\n"
    "typedef unsigned int uint_fast32_t;\n"
    "typedef unsigned long long uint_fast64_t;\n"
    "typedef int intptr_t;\n"
    "typedef unsigned int uintptr_t;\n"
    "typedef long long intmax_t;\n"
    "typedef unsigned long long uintmax_t;\n"
    "#define INT8_MIN (-127 - 1)\n"
    "#define INT16_MIN (-32767 - 1)\n"
    "#define INT32_MIN (-2147483647 - 1)\n"
    "#define INT64_MIN (-9223372036854775807LL - 1)\n"
    "#define INT8_MAX 127\n"
    "#define INT16_MAX 32767\n"
    "#define INT32_MAX 2147483647\n"
    "#define INT64_MAX 9223372036854775807LL\n"
    "#define UINT8_MAX 255\n"
    "#define UINT16_MAX 65535\n"
    "#define UINT32_MAX 4294967295U\n"
    "#define UINT64_MAX 18446744073709551615ULL\n"
    "#define INT_LEAST8_MIN INT8_MIN\n"
    "#define INT_LEAST16_MIN INT16_MIN\n"
    "#define INT_LEAST32_MIN INT32_MIN\n"
    "#define INT_LEAST64_MIN INT64_MIN\n"
    "#define INT_LEAST8_MAX INT8_MAX\n"
    "#define INT_LEAST16_MAX INT16_MAX\n"
    "#define INT_LEAST32_MAX INT32_MAX\n"
    "#define INT_LEAST64_MAX INT64_MAX\n"
    "#define UINT_LEAST8_MAX UINT8_MAX\n"
    "#define UINT_LEAST16_MAX UINT16_MAX\n"
    "#define UINT_LEAST32_MAX UINT32_MAX\n"
    "#define UINT_LEAST64_MAX UINT64_MAX\n"
    "#define INT_FAST8_MIN INT32_MIN\n"
    "#define INT_FAST16_MIN INT32_MIN\n"
    "#define INT_FAST32_MIN INT32_MIN\n"
    "#define INT_FAST64_MIN INT64_MIN\n"
    "#define INT_FAST8_MAX INT32_MAX\n"
    "#define INT_FAST16_MAX INT32_MAX\n"
    "#define INT_FAST32_MAX INT32_MAX\n"
    "#define INT_FAST64_MAX INT64_MAX\n"
    "#define UINT_FAST8_MAX UINT32_MAX\n"
    "#define UINT_FAST16_MAX UINT32_MAX\n"
    "#define UINT_FAST32_MAX UINT32_MAX\n"
    "#define UINT_FAST64_MAX UINT64_MAX\n"
    "#define INTPTR_MIN INT32_MIN\n"
    "#define INTPTR_MAX INT32_MAX\n"
    "#define UINTPTR_MAX UINT32_MAX\n"
    "#define INTMAX_MIN INT64_MIN\n"
    "#define INTMAX_MAX INT64_MAX\n"
    "#define UINTMAX_MAX UINT64_MAX\n"
    "#define PTRDIFF_MIN INT32_MIN\n"
    "#define PTRDIFF_MAX INT32_MAX\n"
    "#define SIZE_MAX UINT32_MAX\n"
    "#define INT8_C(value) value\n"
    "#define INT16_C(value) value\n"
    "#define INT32_C(value) value\n"
    "#define INT64_C(value) value ## LL\n"
    "#define UINT8_C(value) value\n"
    "#define UINT16_C(value) value\n"
    "#define UINT32_C(value) value ## U\n"
    "#define UINT64_C(value) value ## ULL\n"
    "#define INTMAX_C(value) value ## LL\n"
    "#define UINTMAX_C(value) value ## ULL\n";

const char STDBOOL_H[] =
    "#define bool _Bool\n"
    "#define true 1\n"
    "#define false 0\n"
    "#define __bool_true_false_are_defined 1\n";

const char STDDEF_H[] =
    "typedef int ptrdiff_t;\n"
    "typedef unsigned int size_t;\n"
    "typedef int wchar_t;\n"
    "#define NULL ((void *)0)\n"
    "#define offsetof(type, member) ((size_t)&((type *)0)->member)\n";

const char LIMITS_H[] =
    "#define CHAR_BIT 8\n"
    "#define SCHAR_MIN (-127 - 1)\n"
    "#define SCHAR_MAX 127\n"
    "#define UCHAR_MAX 255\n"
    "#define CHAR_MIN SCHAR_MIN\n"
    "#define CHAR_MAX SCHAR_MAX\n"
    "#define MB_LEN_MAX 1\n"
    "#define SHRT_MIN (-32767 - 1)\n"
    "#define SHRT_MAX 32767\n"
    "#define USHRT_MAX 65535\n"
    "#define INT_MIN (-2147483647 - 1)\n"
    "#define INT_MAX 2147483647\n"
    "#define UINT_MAX 4294967295U\n"
    "#define LONG_MIN (-2147483647L - 1)\n"
    "#define LONG_MAX 2147483647L\n"
    "#define ULONG_MAX 4294967295UL\n"
    "#define LLONG_MIN (-9223372036854775807LL - 1)\n"
    "#define LLONG_MAX 9223372036854775807LL\n"
    "#define ULLONG_MAX 18446744073709551615ULL\n";

// va_start and the others name the compiler's builtins; a va_list points
// at the next argument's slot on the stack.
const char STDARG_H[] =
    "typedef char *va_list;\n"
    "#define va_start __builtin_va_start\n"
    "#define va_arg __builtin_va_arg\n"
    "#define va_end __builtin_va_end\n"
    "#define va_copy __builtin_va_copy\n";

const struct {
    const char *m_pszName;
    const char *m_pszText;
} HEADERS[] = {{"stdint.h", STDINT_H}, {"stdbool.h", STDBOOL_H}, {"stddef.h", STDDEF_H}, {"limits.h", LIMITS_H},
   {"stdarg.h", STDARG_H}};

}  // namespace

const char *builtinHeader(const std::string &name)
{
    for (const auto &header : HEADERS) {
        if (name == header.m_pszName) {
            return header.m_pszText;
        }
    }
    return nullptr;
}

std::string builtinHeaderNames()
{
    std::string names;
    const size_t count = sizeof(HEADERS) / sizeof(HEADERS[0]);
    for (size_t i = 0; i < count; ++i) {
        names += (i == 0 ? "<" : i + 1 == count ? " and <" : ", <") + std::string(HEADERS[i].m_pszName) + ">";
    }
    return names;
}

}  // namespace target
}  // namespace duvasim
