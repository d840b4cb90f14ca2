/*
 * Passes doubles, structs and unions by value and through variable arguments, with members whose
 * alignment forces padding.
 */
#include <stdarg.h>
struct M { char tag; double d; short s; long long q[2]; };
union U { char c[9]; double d; };
#pragma pack(2)
/* Packing of 2 caps the alignment of q, which sits at offset 2. */
struct P { char c; long long q; };
#pragma pack()
struct M ms[2] = { { 'a', 0.5, 1, { 2, 3 } } };
double twice(int a, double x, long long q) { x *= 2; return x + q + a; }
/* n counts first as well, so n - 1 variable arguments are read. */
double sum(int n, double first, ...)
{
    va_list ap;
    double total = first;
    va_start(ap, first);
    while (--n > 0) total += va_arg(ap, double);
    va_end(ap);
    return total;
}
struct M pass(struct M m, union U u) { m.d += u.d; return m; }
int main(void)
{
    union U u;
    struct P p = { 1, 2 };
    u.d = 1.5;
    ms[1] = pass(ms[0], u);
    /* twice gives 8 and sum 3.5; 11.5 truncates to 11. */
    return (int)(twice(1, 2.5, p.q) + sum(3, 0.5, 1.0, ms[1].d));
}
