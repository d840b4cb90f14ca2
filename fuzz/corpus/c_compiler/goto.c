/* Searches linearly with goto in place of a loop, returning the index or -1, also when n is not
   positive. */
int find(int *a, int n, int key)
{
    int i = 0, j;
    if (n <= 0) goto none;
again:
    if (a[i] == key) goto found;
    if (++i < n) goto again;
none:
    return -1;
found:
    for (j = 0; j < 3; j++) { if (j == 2) goto out; { inner: j += 0; } }
out:
    switch (i) { case 0: goto inner2; default: { inner2: ; } }
    return i;
}
/* The jump enters the block past t's declaration; t is assigned before it is read. */
int main(void) { int a[3] = { 4, 5, 6 }; goto skip; { int t; skip: t = find(a, 3, 6); return t; } }
