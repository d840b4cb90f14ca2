/*
 * Reads variable arguments of mixed types, a struct among them, as directed by a format string.
 */
#include <stdarg.h>
struct pt { short x; char tag; int y; };
long long mix(const char *format, ...)
{
    va_list ap, copy;
    long long total = 0;
    va_start(ap, format);
    /* copy keeps the starting position, so the first argument can be read again after ap moves on. */
    va_copy(copy, ap);
    for (; *format; format++) {
        switch (*format) {
        case 'i': total += va_arg(ap, int); break;
        case 'q': total += va_arg(ap, long long); break;
        case 'd': total += (long long)va_arg(ap, double); break;
        case 'p': total += va_arg(ap, struct pt).y; break;
        }
    }
    va_end(ap);
    total += va_arg(copy, int);
    va_end(copy);
    return total;
}
/* 2.5f arrives as a double. The sum is 99 + 5 + 2 + 2, plus 99 again, or 207. */
int main(void) { struct pt p = { 1, 'k', 2 }; return (int)mix("iqdp", 'c', 5LL, 2.5f, p); }
