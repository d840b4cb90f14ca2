/*
 * Drives macro expansion through pasting, stringising, variadic counting and rescanning, then
 * mixes the results with ordinary calls in main.
 */
#include <string.h>
#include <stddef.h>
#define ARRAY_LEN(a) (sizeof(a) / sizeof((a)[0]))
#define MIN(a, b) ((a) < (b) ? (a) : (b))
#define MAX(a, b) ((a) > (b) ? (a) : (b))
#define BIT(n) (1u << (n))
#define CONCAT_(a, b) a ## b
/* The extra level lets arguments such as __LINE__ expand before ## pastes them. */
#define CONCAT(a, b) CONCAT_(a, b)
#define STR_(x) #x
#define STR(x) STR_(x)
#define HEX(n) 0x ## n
#define SWAP(a, b) do { int t_ = (a); (a) = (b); (b) = t_; } while (0)
#define CALL(f, ...) f(__VA_ARGS__)
#define COUNT_(a, b, c, n, ...) n
/* The arguments push the trailing numbers along, so n picks their count: COUNT(x, y) makes 3 the
   third argument and 2 the fourth. */
#define COUNT(...) COUNT_(__VA_ARGS__, 3, 2, 1, 0)
#define OPT(x, ...) COUNT(x, ##__VA_ARGS__)
#define EMPTY


struct frame { unsigned char start; unsigned short length; };
/* main spells this array's pasted suffix as 21, so adding or removing a line above breaks the
   match. */
int CONCAT(table, __LINE__)[4] = { 1, 2, 3, 4 };
int twice(int v) { return v * 2; }
int f(int v) { return v + 1; }
#define f(x) x * g
#define g f
int main(void)
{
    int a = 1, b = 2;
    const char *name = STR(BIT(3)) __FILE__;
    char buffer[16];
    SWAP(a,
         b);
    /* Stringising trims the outer spaces, shrinks inner runs to one and escapes the quotes and
       backslash; the 9 characters and terminator fit buffer. */
    strcpy(buffer, STR_(  x  +  "y\n"  ));
    a += (int)ARRAY_LEN(CONCAT(table, 21)) + MIN(a, MAX(b, 3)) + COUNT(x, y) + OPT(4) + OPT(4, 5);
    a += (int)strlen(name) + (int)offsetof(struct frame, length) + HEX(1F) + f(2)(9) + (twice)(1);
    a += (int)sizeof(__func__) + __STDC__ + __STDC_HOSTED__ + (int)(__STDC_VERSION__ > 0) + __LINE__;
#if MAX(1, 2) == 2 && defined(CONCAT)
    a += memcmp(buffer, "x", 1) + (strstr(buffer, "y") != NULL);
#endif
    return a + twice EMPTY (1);
}
