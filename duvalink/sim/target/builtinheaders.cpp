// The standard headers the simulated target provides, written for its
// 32-bit little-endian layout: char is signed, short 16 bits, int and long
// 32, long long 64, pointers 32; and the C source of the library functions
// that <string.h> declares.
#include "preprocessor.h"

#include <iterator>


namespace duvasim {
namespace target {

namespace {

// The limits must follow the typedefs: the fast 8-bit and 16-bit types are 32 bits wide here, so
// their limits are the INT32 and UINT32 ones. Minimums are written as -MAX - 1 because C has no
// negative literals, and 2147483648 alone would not fit an int. The small unsigned maximums need
// no U suffix, since those types promote to int. INT64_C pastes its suffix onto the argument, so
// INT64_C(5) becomes 5LL; the argument has to be a single literal, as 1 + 2 would become 1 + 2LL.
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

// bool stands for _Bool rather than for a small integer type because conversion to _Bool gives 1
// for any nonzero value: 0x100 becomes 1, where an unsigned char would keep only the low byte, 0.
// true and false are plain integer constants, so they also work in #if conditions.
const char STDBOOL_H[] =
    "#define bool _Bool\n"
    "#define true 1\n"
    "#define false 0\n"
    "#define __bool_true_false_are_defined 1\n";

// offsetof takes the address of a member in an object imagined at address 0, so that address is
// the offset itself and no memory is read. For a struct of a char followed by an int, the int's
// offset is 4. size_t and NULL are defined again in STRING_H; both definitions have to stay
// identical, or a program that includes the two headers gets conflicting ones.
const char STDDEF_H[] =
    "typedef int ptrdiff_t;\n"
    "typedef unsigned int size_t;\n"
    "typedef int wchar_t;\n"
    "#define NULL ((void *)0)\n"
    "#define offsetof(type, member) ((size_t)&((type *)0)->member)\n";

// The CHAR limits are the signed ones because plain char is signed on this target. LONG_MAX equals
// INT_MAX in value, but the L suffix gives it type long, so the two are not interchangeable where
// the type matters, as in a variable argument list. USHRT_MAX has no U suffix because unsigned
// short promotes to int. A change of the target's type sizes has to be made here and in STDINT_H
// together.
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

// Each prototype has to agree with the definition of the same name in STRING_C, and a new function
// needs an entry in both places. The definitions use size_t without declaring it, so the typedef
// here, or an equal one, must be visible where they are compiled. The comparing functions read
// bytes as unsigned char because plain char is signed: byte 0x80 against 0x01 gives 128 - 1 = 127,
// a positive result, where signed bytes would order them the other way round.
const char STRING_H[] =
    "typedef unsigned int size_t;\n"
    "#define NULL ((void *)0)\n"
    "void *memcpy(void *restrict dest, const void *restrict src, size_t n);\n"
    "void *memmove(void *dest, const void *src, size_t n);\n"
    "void *memset(void *s, int c, size_t n);\n"
    "int memcmp(const void *s1, const void *s2, size_t n);\n"
    "void *memchr(const void *s, int c, size_t n);\n"
    "size_t strlen(const char *s);\n"
    "int strcmp(const char *s1, const char *s2);\n"
    "int strncmp(const char *s1, const char *s2, size_t n);\n"
    "char *strcpy(char *restrict dest, const char *restrict src);\n"
    "char *strncpy(char *restrict dest, const char *restrict src, size_t n);\n"
    "char *strcat(char *restrict dest, const char *restrict src);\n"
    "char *strncat(char *restrict dest, const char *restrict src, size_t n);\n"
    "char *strchr(const char *s, int c);\n"
    "char *strrchr(const char *s, int c);\n"
    "char *strstr(const char *haystack, const char *needle);\n";

// The functions <string.h> declares, as the target's library defines them:
// each one stands alone (none calls another), so that each is compiled
// only when the program uses it.
const LibraryFunction STRING_C[] = {
    {"memcpy",
     "void *memcpy(void *restrict dest, const void *restrict src, size_t n)\n"
     "{\n"
     "    unsigned char *d = (unsigned char *)dest;\n"
     "    const unsigned char *s = (const unsigned char *)src;\n"
     "    while (n-- > 0)\n"
     "        *d++ = *s++;\n"
     "    return dest;\n"
     "}\n"},
    {"memmove",
     "void *memmove(void *dest, const void *src, size_t n)\n"
     "{\n"
     "    unsigned char *d = (unsigned char *)dest;\n"
     "    const unsigned char *s = (const unsigned char *)src;\n"
     "    if (d < s) {\n"
     "        while (n-- > 0)\n"
     "            *d++ = *s++;\n"
     "    } else {\n"
     "        while (n-- > 0)\n"
     "            d[n] = s[n];\n"
     "    }\n"
     "    return dest;\n"
     "}\n"},
    {"memset",
     "void *memset(void *s, int c, size_t n)\n"
     "{\n"
     "    unsigned char *p = (unsigned char *)s;\n"
     "    while (n-- > 0)\n"
     "        *p++ = (unsigned char)c;\n"
     "    return s;\n"
     "}\n"},
    {"memcmp",
     "int memcmp(const void *s1, const void *s2, size_t n)\n"
     "{\n"
     "    const unsigned char *a = (const unsigned char *)s1;\n"
     "    const unsigned char *b = (const unsigned char *)s2;\n"
     "    for (; n > 0; n--, a++, b++)\n"
     "        if (*a != *b)\n"
     "            return *a - *b;\n"
     "    return 0;\n"
     "}\n"},
    {"memchr",
     "void *memchr(const void *s, int c, size_t n)\n"
     "{\n"
     "    const unsigned char *p = (const unsigned char *)s;\n"
     "    for (; n > 0; n--, p++)\n"
     "        if (*p == (unsigned char)c)\n"
     "            return (void *)p;\n"
     "    return (void *)0;\n"
     "}\n"},
    {"strlen",
     "size_t strlen(const char *s)\n"
     "{\n"
     "    const char *p = s;\n"
     "    while (*p)\n"
     "        p++;\n"
     "    return (size_t)(p - s);\n"
     "}\n"},
    {"strcmp",
     "int strcmp(const char *s1, const char *s2)\n"
     "{\n"
     "    const unsigned char *a = (const unsigned char *)s1;\n"
     "    const unsigned char *b = (const unsigned char *)s2;\n"
     "    while (*a && *a == *b) {\n"
     "        a++;\n"
     "        b++;\n"
     "    }\n"
     "    return *a - *b;\n"
     "}\n"},
    {"strncmp",
     "int strncmp(const char *s1, const char *s2, size_t n)\n"
     "{\n"
     "    const unsigned char *a = (const unsigned char *)s1;\n"
     "    const unsigned char *b = (const unsigned char *)s2;\n"
     "    for (; n > 0; n--, a++, b++)\n"
     "        if (*a != *b || !*a)\n"
     "            return *a - *b;\n"
     "    return 0;\n"
     "}\n"},
    {"strcpy",
     "char *strcpy(char *restrict dest, const char *restrict src)\n"
     "{\n"
     "    char *d = dest;\n"
     "    while ((*d++ = *src++) != 0)\n"
     "        ;\n"
     "    return dest;\n"
     "}\n"},
    {"strncpy",
     "char *strncpy(char *restrict dest, const char *restrict src, size_t n)\n"
     "{\n"
     "    size_t i = 0;\n"
     "    for (; i < n && src[i]; i++)\n"
     "        dest[i] = src[i];\n"
     "    for (; i < n; i++)\n"
     "        dest[i] = 0;\n"
     "    return dest;\n"
     "}\n"},
    {"strcat",
     "char *strcat(char *restrict dest, const char *restrict src)\n"
     "{\n"
     "    char *d = dest;\n"
     "    while (*d)\n"
     "        d++;\n"
     "    while ((*d++ = *src++) != 0)\n"
     "        ;\n"
     "    return dest;\n"
     "}\n"},
    {"strncat",
     "char *strncat(char *restrict dest, const char *restrict src, size_t n)\n"
     "{\n"
     "    char *d = dest;\n"
     "    while (*d)\n"
     "        d++;\n"
     "    for (; n > 0 && *src; n--)\n"
     "        *d++ = *src++;\n"
     "    *d = 0;\n"
     "    return dest;\n"
     "}\n"},
    {"strchr",
     "char *strchr(const char *s, int c)\n"
     "{\n"
     "    for (;; s++) {\n"
     "        if (*s == (char)c)\n"
     "            return (char *)s;\n"
     "        if (!*s)\n"
     "            return (char *)0;\n"
     "    }\n"
     "}\n"},
    {"strrchr",
     "char *strrchr(const char *s, int c)\n"
     "{\n"
     "    const char *found = (const char *)0;\n"
     "    for (;; s++) {\n"
     "        if (*s == (char)c)\n"
     "            found = s;\n"
     "        if (!*s)\n"
     "            return (char *)found;\n"
     "    }\n"
     "}\n"},
    {"strstr",
     "char *strstr(const char *haystack, const char *needle)\n"
     "{\n"
     "    for (;; haystack++) {\n"
     "        size_t i = 0;\n"
     "        while (needle[i] && haystack[i] == needle[i])\n"
     "            i++;\n"
     "        if (!needle[i])\n"
     "            return (char *)haystack;\n"
     "        if (!*haystack)\n"
     "            return (char *)0;\n"
     "    }\n"
     "}\n"},
};

// va_start and the others name the compiler's builtins; a va_list points
// at the next argument's slot on the stack.
const char STDARG_H[] =
    "typedef char *va_list;\n"
    "#define va_start __builtin_va_start\n"
    "#define va_arg __builtin_va_arg\n"
    "#define va_end __builtin_va_end\n"
    "#define va_copy __builtin_va_copy\n";

// Both the lookup and the list of names are driven by this table, so a new header needs only its
// text and a row here. The order of the rows is the order in which builtinHeaderNames lists them.
const struct {
    // The name as written between the angle brackets, without the brackets.
    const char *m_pszName;
    // Points to one of the constant arrays above, which live as long as the program, so callers
    // may keep the pointer but must not free it.
    const char *m_pszText;
} HEADERS[] = {{"stdint.h", STDINT_H},
               {"stdbool.h", STDBOOL_H},
               {"stddef.h", STDDEF_H},
               {"limits.h", LIMITS_H},
               {"stdarg.h", STDARG_H},
               {"string.h", STRING_H}};

}  // namespace

// Compares the name with each row in turn, exactly and with case: "string.h" is found, while
// "String.h" and "sys/string.h" are not.
const char *builtinHeader(const std::string &name)
{
    for (const auto &header : HEADERS) {
        // name is a std::string, so this compares characters and not pointers.
        if (name == header.m_pszName) {
            return header.m_pszText;
        }
    }
    // Null is the answer for a name outside the table, so the result has to be tested before it is
    // used as text.
    return nullptr;
}

// Gives the STRING_C entries in table order. Some details of those sources are easy to break.
// strncpy pads with zeros up to n but writes no terminator when src has n or more characters.
// strncat may write n + 1 bytes, as its terminator comes on top of n. strchr and strrchr test for
// a match before the end, so searching for 0 finds the terminator. strstr returns haystack itself
// for an empty needle.
const std::vector<LibraryFunction> &libraryFunctions()
{
    // Built from the array on the first call and shared by later ones, so the returned reference
    // stays valid. In the memmove entry the copy direction matters: moving bytes 1 2 3 up by one
    // place from the front would spread the 1 over all of them, so it starts at the back unless
    // the destination lies below the source. Its index n is already decremented when the body
    // runs, so it goes from n - 1 down to 0.
    static const std::vector<LibraryFunction> functions(std::begin(STRING_C), std::end(STRING_C));
    return functions;
}

// Joins the names into one phrase, each in angle brackets, with commas between them and "and"
// before the last: stdint.h, stdbool.h, stddef.h, limits.h, stdarg.h and string.h.
std::string builtinHeaderNames()
{
    std::string names;
    // Taken from the array itself, so the place of "and" follows when rows are added or removed.
    const size_t count = sizeof(HEADERS) / sizeof(HEADERS[0]);
    for (size_t i = 0; i < count; ++i) {
        // The first row is tested before the last one, so a table of a single row would get no
        // "and". The separator includes the opening bracket of the next name. The conversion to
        // std::string is needed because two character pointers can't be added.
        names += (i == 0 ? "<" : i + 1 == count ? " and <" : ", <") + std::string(HEADERS[i].m_pszName) + ">";
    }
    return names;
}

}  // namespace target
}  // namespace duvasim
