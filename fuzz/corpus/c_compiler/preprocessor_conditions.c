#define LEVEL 2 /* of detail */
#define TWICE (LEVEL * 2)
#if LEVEL == 1
int mode(void) { return 1; }
#elif defined(LEVEL) && TWICE > 3 && !defined UNIT_TEST
int mode(void) { return 2; }
#else
int mode(void) { return 3; }
#endif
#ifdef DEBUG
this is ' not C " at all
/* #endif in a comment
*/
#error not compiled
#endif
#if (1 || 1 / 0) && -1 > 0u && 'A' == 65 && (1 ? 2 : 3) == 2 && (1 << 4) >> 2 == 4
int checks(void)
{
    int x = 0;
#ifndef UNIT_TEST
    x += 1;
#endif
    return x;
}
#endif
#undef LEVEL
int main(void) { return mode() + checks(); }
