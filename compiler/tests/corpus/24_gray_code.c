/* Quadrature encoder decoding through Gray code. */
rom const signed char transitions[16] = {
    0, -1, 1, 0, 1, 0, 0, -1, -1, 0, 0, 1, 0, 1, -1, 0
};

static unsigned char last_ab;
int encoder_count;
volatile unsigned char encoder_pins;

void encoder_poll(void)
{
    unsigned char ab = (unsigned char)(encoder_pins & 3);
    /* The old pair and the new pair form the index: 00 to 10 is entry 2, +1. No change, or both
       bits changing, counts 0. */
    encoder_count += transitions[(last_ab << 2) | ab];
    last_ab = ab;
}

unsigned char gray_to_binary(unsigned char g)
{
    unsigned char b = g;
    /* XORs g with all its right shifts: 6 ^ 3 ^ 1 = 4. */
    while (g >>= 1)
        b ^= g;
    return b;
}

void main(void)
{
    encoder_poll();
    encoder_count += gray_to_binary(6);
}
