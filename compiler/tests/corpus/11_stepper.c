/* Half-step sequence of a unipolar stepper motor. */
rom const unsigned char half_steps[8] = {0x1, 0x3, 0x2, 0x6, 0x4, 0xC, 0x8, 0x9};

volatile unsigned char coil_port;
static unsigned char phase;
static long position;

void step_motor(signed char dir)
{
    /* The mask wraps in both directions: stepping back from 0 gives 7. */
    phase = (unsigned char)((phase + dir) & 7);
    coil_port = half_steps[phase];
    position += dir;
}

void move_to(long target)
{
    while (position != target)
        step_motor(position < target ? 1 : -1);
}

void main(void)
{
    move_to(200);
    /* Ending at -50 leaves phase at -50 & 7 = 6, so coil_port holds 0x8. */
    move_to(-50);
}
