/*
 * Strings together malformed directives, from division by zero to a repeated #else.
 */
#if 2 / (1 - 1)
#endif
#ifdef
#else
#else
#endif
#if 1.5 "s" defined(
#include <stdio.h>
#include "nowhere.h"
#bogus
#define defined
static uint8_t x;
