/* Writes neighbouring packed bit-fields over a known byte pattern, then reads them back, so a
   store that spills into another field changes r. */
long long r;
/* The bit-fields take 68 bits after a without gaps, so h starts at byte 10 and the size is 11. */
struct __attribute__((packed)) PB {
    char a;
    int b:4;
    int c:30;
    unsigned char d:3;
    unsigned char e:7;
    short f:9;
    unsigned short g:15;
    char h;
};
union UB { struct PB s; unsigned char bytes[sizeof(struct PB)]; };
int main(void)
{
    union UB u;
    unsigned int i;
    long long sum = 0;
    for (i = 0; i < sizeof u.bytes; i++) {
        u.bytes[i] = 0xA5;
    }
    u.s.c = -3;
    u.s.e = 100;
    u.s.g = 30001;
    u.s.b = 5;
    for (i = 0; i < sizeof u.bytes; i++) {
        sum = sum * 7 + u.bytes[i];
    }
    r = sizeof(struct PB) * 1000000000000LL + sum % 1000000000;
    r = r + (u.s.c == -3) * 100 + u.s.e * 1000 + (u.s.b == 5) + u.s.d * 10 + (u.s.h == (char)0xA5) * 100000000000LL;
    u.s.c += 1000;
    u.s.e++;
    ++u.s.g;
    /* -200 fits nine signed bits, whose range is -256 to 255. */
    u.s.f = -200;
    r = r * 10 + (u.s.c == 997) + (u.s.e == 101) + (u.s.g == 30002) + (u.s.f == -200) + (u.s.h == (char)0xA5) + (u.s.a == (char)0xA5);
    return 0;
}
