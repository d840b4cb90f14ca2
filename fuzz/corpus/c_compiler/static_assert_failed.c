/* Asserts a size of 3, but short alignment pads the struct to 4. */
struct pair { short a; char b; };
_Static_assert(sizeof(struct pair) == 3, "pair is \"packed\"\n\twith a tab, caf\xc3\xa9");
int main(void) { return 0; }
