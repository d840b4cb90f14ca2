/* Mixes integer, float and double operands so that implicit conversions and narrowing occur. */
unsigned long long q = 0xFFFFFFFFFFFFFFFFULL;
float f = 1.5f;
double d = 2.0 / 3;
int main(void) { long long l = q / 3; f *= 2; d += f; return (int)(l % 7) + (int)d + (q > 0) + (char)300; }
