long long r;
#pragma pack(push, 2)
struct P2 { char a; int b; char c; };
#pragma pack(push)
#pragma pack(1)
struct P1 { char a; int b; short c; };
#pragma pack(pop)
/* The inner pop brings back 2: b is at offset 2 and the size is 6. */
struct Q2 { char a; int b; };
#pragma pack(pop)
/* The outer pop restores the default, so b moves to 4. */
struct N { char a; int b; };
#pragma pack(4)
/* The limit of 4 lets c start at 4, making 12 bytes. */
struct P4 { char a; short b; long long c; };
#pragma pack()
struct R { char a;
#pragma pack(1)
    int b; };
#pragma pack(0)
struct Z { char a; int b; };
#pragma pack(2)
#pragma pack(3)
struct I3 { char a; int b; };
#pragma pack(pop)
struct K { char a; int b; };
#pragma pack(16)
struct S16 { char a; short b; };
#pragma pack ( push , 1 )
union UP { char c[5]; int i; };
struct WP { char c; union UP u; };
#pragma pack(pop)
#define OFF(T, m) ((int)&((T *)0)->m)
int main(void)
{
    r = sizeof(struct P2) * 10 + OFF(struct P2, b);
    r = r * 100 + sizeof(struct P1) * 10 + OFF(struct P1, c);
    r = r * 100 + sizeof(struct Q2) * 10 + OFF(struct Q2, b);
    r = r * 100 + sizeof(struct N) * 10 + OFF(struct N, b);
    r = r * 1000 + sizeof(struct P4) * 10 + OFF(struct P4, c);
    return 0;
}
