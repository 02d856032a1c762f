/* Morse code beacon with patterns packed in bytes. */
rom const unsigned char morse_letters[6] = {
    /* length in the high three bits, dits and dahs in the low bits */
    0x42, 0x81, 0x85, 0x64, 0x20, 0x84
};

volatile unsigned char led;

static void wait_units(unsigned char n)
{
    unsigned int i;
    while (n--)
        for (i = 0; i < 1000; i++)
            ;
}

void send_letter(unsigned char code)
{
    unsigned char length = (unsigned char)(code >> 5);
    unsigned char pattern = (unsigned char)(code & 0x1F);
    while (length--) {
        led = 1;
        wait_units((pattern & (1 << length)) ? 3 : 1);
        led = 0;
        wait_units(1);
    }
    wait_units(2);
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < sizeof(morse_letters); i++)
        send_letter(morse_letters[i]);
}
