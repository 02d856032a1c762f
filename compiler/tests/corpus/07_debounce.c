/* Debouncing of eight push buttons by vertical counters. */
static unsigned char cnt0, cnt1;
static unsigned char state;

unsigned char debounce(unsigned char sample)
{
    unsigned char delta = (unsigned char)(sample ^ state);
    unsigned char toggle;
    /* cnt1 needs the old cnt0, so it is updated first. A bit that matches state has its count
       cleared. */
    cnt1 = (unsigned char)((cnt1 ^ cnt0) & delta);
    cnt0 = (unsigned char)(~cnt0 & delta);
    /* The count runs 1, 2, 3, 0, so a bit flips on its fourth differing sample in a row. */
    toggle = (unsigned char)(delta & ~(cnt0 | cnt1));
    state ^= toggle;
    return toggle;
}

volatile unsigned char buttons;
unsigned char pressed;

void main(void)
{
    unsigned char i;
    for (i = 0; i < 8; ++i)
        pressed |= debounce(buttons);
}
