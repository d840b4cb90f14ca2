/* Builds nested aggregates from designated initialisers and compound literals, at file scope and
   inside expressions. */
struct in { int a, b, c; };
struct out { struct in i; int arr[3]; struct in j[2]; };
/* The bare 2 continues after .i.b, so it lands in i.c. */
struct out g = { .i.b = 1, 2, .arr[1] = 5, .j[1].c = 7, .j[0] = { 3 } };
/* 6 follows [1][0] into [1][1], which main reads. */
int m[3][2] = { [1][0] = 5, 6, [0][1] = 4, [2] = { 9 } };
int *table = (int[]){ 11, 22, 33 };
struct in *origin = &(struct in){ 7, 8 };
int sum(struct in v) { return v.a + v.b + v.c; }
int main(void)
{
    int i, t = 0;
    for (i = 0; i < 3; i++) t += sum((struct in){ .b = i, .c = table[i] }) + (int[]){ 1, 2, 3 }[i];
    return t + ((struct out){ .j[1].a = 4 }).j[1].a + m[1][1] + origin->b;
}
