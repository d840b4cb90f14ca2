#define A0(x) x x
#define A1(x) A0(A0(x))
#define A2(x) A1(A1(x))
#define A3(x) A2(A2(x))
#define A4(x) A3(A3(x))
#define B0 y y
#define B1 B0 B0
#define B2 B1 B1
#define P(a, b) a ## b
#define S(x) #x
#define V(fmt, ...) fmt, __VA_ARGS__
int values[] = { A4(1), B2, P(1, 2), V(3, 4, 5) };
const char *text = S(A4(1));
int bad = P(1, +) + A4(;
