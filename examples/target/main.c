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

/* The simulator's default hardware-in-the-loop unit: each channel is a word
   of the peripheral region from 0x40000300, in the order DIN0, DIN1, DOUT0,
   DOUT1, AIN0, AOUT0. hilMirror reads the digital output DOUT0 that a script
   wrote and sets the digital input DIN0 to its inverse and DIN1 to it; it
   returns what it read. */
#define HIL_DIN0 0x40000300
#define HIL_DIN1 0x40000304
#define HIL_DOUT0 0x40000308

int hilMirror(void)
{
    unsigned int level = *(unsigned int *)HIL_DOUT0 != 0;
    *(unsigned int *)HIL_DIN0 = !level;
    *(unsigned int *)HIL_DIN1 = level;
    return level;
}
