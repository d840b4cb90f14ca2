/* A recursive function and one that faults on a zero divisor. */
int fault_wanted;

int factorial(int n)
{
    if (n <= 1) {
        return 1;
    }
    return n * factorial(n - 1);
}

int divide(int a, int b)
{
    return a / b;
}
