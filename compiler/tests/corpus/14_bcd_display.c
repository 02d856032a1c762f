/* Binary to BCD conversion for a seven-segment display. */
rom const unsigned char segments[10] = {
    0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F
};

unsigned char digits[4];
volatile unsigned char seg_port;
volatile unsigned char digit_sel;

void to_digits(unsigned int value)
{
    signed char i;
    /* Filling from the right puts the thousands in digits[0]; 12345 would keep only 2, 3, 4, 5.
       The test i >= 0 needs a signed index. */
    for (i = 3; i >= 0; i--) {
        digits[i] = (unsigned char)(value % 10);
        value /= 10;
    }
}

void refresh(void)
{
    static unsigned char which;
    /* One digit is lit per call, so the display needs this called continuously. */
    digit_sel = (unsigned char)(1 << which);
    seg_port = segments[digits[which]];
    which = (unsigned char)((which + 1) & 3);
}

void main(void)
{
    to_digits(1234);
    while (1)
        refresh();
}
