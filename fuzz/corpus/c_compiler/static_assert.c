/*
 * Puts static assertions at file scope, inside a struct, in a for header and under a case label.
 */
#include <stddef.h>
struct reg { unsigned int ctrl; _Static_assert(sizeof(unsigned int) == 4, "a word"); unsigned char data; };
_Static_assert(offsetof(struct reg, data) == 4, "data after ctrl");
/* Padding after the one-byte data rounds the size up to 8. */
_Static_assert(sizeof(struct reg) == 8);
int f(int n)
{
    _Static_assert(sizeof n == 4, "int is a word");
    for (_Static_assert(1, "in a for"); n > 0; n--) {
    again:
        _Static_assert('a' == 97, "ASCII");
        switch (n) {
        case 1:
            /* The division sits in the branch not chosen. */
            _Static_assert(1 ? 1 : 1 / 0, "lazy");
            break;
        }
    }
    return n;
}
int main(void) { return f(2); }
