/* High and low priority interrupt handlers sharing a flag word. */
volatile unsigned char rx_byte;
volatile unsigned char rx_ready;
volatile unsigned int ticks;

#pragma interrupt high_isr
void high_isr(void)
{
    rx_ready = 1;
    rx_byte++;
}

#pragma interruptlow low_isr
void low_isr(void)
{
    ticks++;
}

unsigned char take_byte(void)
{
    unsigned char b;
    while (!rx_ready)
        ;
    b = rx_byte;
    rx_ready = 0;
    return b;
}

void main(void)
{
    unsigned char b = take_byte();
    ticks = b;
}
