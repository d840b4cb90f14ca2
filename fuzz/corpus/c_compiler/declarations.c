/* Sums x times y over partly initialised points; only the first contributes, giving 2. */
#define N 4
typedef struct point { int x, y; } point_t;
point_t pts[N] = { { 1, 2 }, [3] = { .y = 7 } };
int (*rows)[N];
char *names[] = { "a", "b" "c" };
int main(void) { int i, s = 0; for (i = 0; i < N; i++) s += pts[i].x * pts[i].y; switch (s) { case 2: return 1; default: break; } return s; }
