/* Moving average of ADC samples. */
#define WINDOW 8

static unsigned int samples[WINDOW];
static unsigned char index;
static unsigned long sum;

unsigned int average(unsigned int sample)
{
    /* The slot at index holds the oldest sample; it must leave sum before being overwritten, or
       sum would drift from the window's total. */
    sum -= samples[index];
    samples[index] = sample;
    sum += sample;
    index = (unsigned char)((index + 1) % WINDOW);
    /* Unfilled slots count as zero, so a first sample of 80 gives 10. */
    return (unsigned int)(sum / WINDOW);
}

volatile unsigned int adc_result;
unsigned int filtered;

void main(void)
{
    unsigned char n;
    for (n = 0; n < 32; n++)
        filtered = average(adc_result);
}
