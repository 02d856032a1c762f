/* A timer interrupt that counts milliseconds. */
volatile unsigned long millis;
volatile unsigned char timer_flag;

#pragma interrupt timer_isr
void timer_isr(void)
{
    if (timer_flag) {
        timer_flag = 0;
        millis++;
    }
}

unsigned long elapsed_since(unsigned long start)
{
    /* Unsigned subtraction stays right across a wrap of millis: start 0xFFFFFFFF and millis 1 give
       2. */
    return millis - start;
}

void main(void)
{
    unsigned long t0 = millis;
    while (elapsed_since(t0) < 1000)
        ;
}
