/* Works with arrays sized at run time, as parameters, locals, typedefs and pointer targets. */
int sum(int n, int m, int a[n][m])
{
    int s = 0;
    for (int i = 0; i < n; i++) {
        int row[m];
        for (int j = 0; j < m; j++) row[j] = a[i][j];
        if (i == 2) continue;
        s += row[m - 1] + (int)sizeof row;
    }
    return s;
}
int last(int a[static 2], int b[*]);
int main(void)
{
    int n = 3;
    int a[n][n + 1];
    int (*p)[n + 1] = a;
    /* n is read here once, so buf_t stays 3 bytes while the loop below lowers n to 1. */
    typedef char buf_t[n];
again:
    {
        buf_t b;
        b[0] = (char)n;
        if (--n > 1) goto again;
    }
    return sum(3, 4, a) + (int)(p[1] - p[0]) + (int)sizeof(int[n]);
}
