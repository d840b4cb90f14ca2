/*
 * Combines idioms of device headers: register structs with anonymous members, packing through
 * macros, inline assembly and a weak function.
 */
#include <stddef.h>
#define PACKED_BEGIN _Pragma("pack(push, 1)")
#define PACKED_END _Pragma("pack(pop)")
#define __NOP() __asm volatile ("nop")
typedef struct {
    union { volatile unsigned int CR; struct { unsigned int EN : 1, MODE : 3; }; };
    volatile unsigned int DR;
} periph_t;
PACKED_BEGIN
struct frame { char id; int value; };
PACKED_END
typedef char dr_at_4[offsetof(periph_t, DR) == 4 ? 1 : -1];
enum { DR_OFFSET = offsetof(periph_t, DR), MASK = 0b1010 };
static inline int sq(int x) { return x * x; }
__attribute__((weak)) void on_tick(periph_t *p) { p->EN = 1; }
int main(void)
{
    periph_t p = { { 0 }, 0 };
    __NOP();
    __asm__ __volatile__ ("" ::: "memory");
    on_tick(&p);
    /* on_tick sets EN, the lowest bit, so CR reads 1 and matches offset 0 + 1; sq(10) gives 100. */
    switch (p.CR) { case offsetof(periph_t, CR) + 1: return sq(MASK); default: return 1 << 40; }
}
