/* Places the packed attribute at different points of struct, union and member declarations, and
   gathers the resulting sizes and offsets in r. */
long long r;
struct __attribute__((packed)) A { char a; int b; short c; };
struct B { char a; int b; short c; } __attribute__((__packed__));
/* Only b loses its alignment: it starts at 1, c still aligns to offset 6, and the size is 8. */
struct C { char a; int b __attribute__((packed)); short c; };
/* The leading attribute covers both b and c, at offsets 1 and 5; d stays aligned at 10. */
struct D { char a; __attribute__((packed)) int b, c; short d; };
typedef struct { char a; short b; } __attribute__((packed)) E;
union __attribute__((packed)) U { char a; int b; };
#define OFF(T, m) ((int)&((T *)0)->m)
struct WC { char c; struct C t; };
struct WE { char c; E t; };
struct WU { char c; union U t; };
int main(void)
{
    r = sizeof(struct A) * 10 + OFF(struct A, c);
    r = r * 100 + sizeof(struct B) * 10 + OFF(struct B, c);
    r = r * 1000 + OFF(struct WC, t) * 100 + sizeof(struct C) * 10 + OFF(struct C, c);
    r = r * 10000 + sizeof(struct D) * 100 + OFF(struct D, c) * 10 + OFF(struct D, d);
    r = r * 10000 + sizeof(E) * 1000 + OFF(struct WE, t) * 100 + sizeof(union U) * 10 + OFF(struct WU, t);
    return 0;
}
