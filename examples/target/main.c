/* The example program of the simulated target. main measures a rectangle
   (geometry.c), computes a factorial (mathx.c) and, when fault_wanted is set,
   divides by zero. */
extern int fault_wanted;
int rectanglePerimeter(void);
int factorial(int n);
int divide(int a, int b);

int total;
int fact5;

int main(void)
{
    total = rectanglePerimeter();
    fact5 = factorial(5);
    if (fault_wanted) {
        total = divide(total, 0);
    }
    return total + fact5;
}
