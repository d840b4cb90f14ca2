/*
 * Relies on standard headers for fixed-width types, limits and bool.
 */
#include <stdint.h> /* types */
#include <stdbool.h>
#include <stddef.h>
#include <limits.h>
#include "stdint.h"
#pragma once
/* The comment spanning two lines counts as one space, so the macro is just 16. */
#define FRAME_MAX 16 /* bytes
                        at most */
typedef struct {
    uint8_t payload[FRAME_MAX];
    size_t length;
    bool done;
} frame_t;
int16_t clamp(int32_t v)
{
    return v > INT16_MAX ? INT16_MAX : v < INT16_MIN ? INT16_MIN : (int16_t)v;
}
int main(void)
{
    frame_t f;
    f.length = SIZE_MAX;
    f.done = true;
    /* clamp limits INT_MAX to 32767; the comparison adds 1. */
    return clamp(INT_MAX) + (f.payload != NULL) + CHAR_BIT;
}
