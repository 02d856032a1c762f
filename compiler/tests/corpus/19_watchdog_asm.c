/* Watchdog service with in-line assembly. */
volatile unsigned char status;
unsigned int loops;

void kick_watchdog(void)
{
    _asm
        clrwdt
    _endasm
}

void main(void)
{
    while (1) {
        loops++;
        /* True once in 256 passes, so the loop must complete that many within the watchdog period. */
        if ((loops & 0xFF) == 0)
            kick_watchdog();
        if (status & 0x10)
            break;
    }
}
