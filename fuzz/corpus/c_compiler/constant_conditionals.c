/* Uses conditional and logical operators wherever C demands a constant: array bounds, enumerators,
   bit-field widths and case labels. main folds the resulting sizes and values into r. */
long long r;
#define RX 12
#define TX 40u
#define MAX(a, b) ((a) > (b) ? (a) : (b))
typedef char sa[(16u <= 256u) ? 1 : -1];
unsigned char buf[MAX(RX, TX)];
enum { SMALL = RX < 16 ? 1 : 2, BIG = (TX > 32 && RX) ? 100 : 200, EITHER = 0 || (RX == 12), NONE = RX && 0 };
struct S { unsigned flag : (RX > 8 ? 3 : 1); int pad[1 ? 2 : 1 / 0]; };
/* The short-circuited divisions are never evaluated, so the bound is 0 + 1 + 3 = 4. */
int table[(0 && 1 / 0) + (1 || 1 / 0) + 3];
int pick = sizeof(char[RX ? (TX ? 5 : 6) : 7]);
int main(void)
{
    int c = RX;
    switch (c) {
    case (RX > 10 ? 12 : 13):
        r = 1;
        break;
    default:
        r = 2;
        break;
    }
    r = r * 1000 + sizeof(sa) * 100 + sizeof buf;
    r = r * 1000 + SMALL * 100 + BIG;
    r = r * 100 + EITHER * 10 + NONE;
    r = r * 1000 + sizeof(struct S) * 10 + sizeof table / sizeof table[0];
    r = r * 10 + pick;
    /* Both tests hold, adding 2: the result type comes from both branches, so the second operand
       is long long though 1 is picked. */
    r = r * 10 + ((-1 ? 1u : 0) > 0) + (sizeof(0 ? 1 : 1LL) == 8);
    return 0;
}
