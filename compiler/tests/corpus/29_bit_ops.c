/* Bit manipulation helpers for packed flag arrays. */
static unsigned char flags[8];

void flag_set(unsigned char n)
{
    /* The upper bits of n pick the byte and the low three the bit: flag 12 is bit 4 of flags[1]. n
       must be below 64. */
    flags[n >> 3] |= (unsigned char)(1 << (n & 7));
}

void flag_clear(unsigned char n)
{
    flags[n >> 3] &= (unsigned char)~(1 << (n & 7));
}

unsigned char flag_test(unsigned char n)
{
    return (flags[n >> 3] >> (n & 7)) & 1;
}

unsigned char popcount(unsigned char v)
{
    unsigned char c = 0;
    /* Clears the lowest set bit each pass, so 0x14 takes two. */
    for (; v; v &= (unsigned char)(v - 1))
        c++;
    return c;
}

unsigned char total;

void main(void)
{
    flag_set(3);
    flag_set(12);
    flag_clear(3);
    total = (unsigned char)(popcount(flags[1]) + flag_test(12));
}
