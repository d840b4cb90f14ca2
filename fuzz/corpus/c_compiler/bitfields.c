/* Covers bit-field layout, initialisation and read-modify-write, both directly and through a
   pointer and a union. */
struct flags { unsigned ready:1, mode:3, :0, count:12; int level:5; _Bool ok:1; unsigned char small:3; short :4; };
union view { struct flags f; unsigned w[2]; };
/* Unnamed bit-fields take no initialiser, so 300 goes to count and 6 to small. */
struct flags g = { 1, 5, 300, -3, 1, 6 };
static struct flags h[2] = { [1] = { .mode = 2, .level = 15 } };
/* count keeps 12 bits: main passes 293, and 293 + 4000 wraps to 197. */
int bump(struct flags *p) { p->count += 4000; p->level--; return p->mode++ + (p->ok = 2); }
int main(void)
{
    struct flags l = g;
    union view v;
    v.w[0] = 0xFFFFFFFF;
    v.f.mode = 0;
    l.level = (l.count -= 7) - 1;
    return bump(&l) + h[1].level + (int)v.w[0] + sizeof(struct flags) + l.small * g.level;
}
