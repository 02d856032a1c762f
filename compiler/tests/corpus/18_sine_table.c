/* Quarter-wave sine lookup for a DDS generator. */
rom const unsigned char quarter_sine[16] = {
    0, 25, 50, 74, 98, 120, 142, 162, 180, 197, 212, 225, 236, 244, 250, 254
};

signed int sine(unsigned char phase)
{
    unsigned char q = (unsigned char)(phase >> 4);
    unsigned char i = (unsigned char)(phase & 15);
    unsigned char v;
    /* Odd quarters read the table backwards: phase 16 turns i from 0 into 15 and gives 254, as
       phase 15 does. Bit 1 of q then selects the negative half. */
    if (q & 1)
        i = (unsigned char)(15 - i);
    v = quarter_sine[i];
    return (q & 2) ? -(signed int)v : (signed int)v;
}

volatile unsigned char dac;
static unsigned int accumulator;

void dds_tick(unsigned int increment)
{
    /* The 16-bit wraparound is intended: one wrap is one full wave. */
    accumulator += increment;
    dac = (unsigned char)(sine((unsigned char)(accumulator >> 10)) + 128);
}

void main(void)
{
    for (;;)
        dds_tick(300);
}
