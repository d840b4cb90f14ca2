/* Holds an assignment to an array and a stray @, neither valid C. */
int main(void) { int a[2]; a = 0; return "x"[0] @ 1; }
