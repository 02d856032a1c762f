/* Software timers driven by one tick. */
#define NTIMERS 4

struct soft_timer {
    unsigned int reload;
    unsigned int count;
    unsigned char active : 1;
    unsigned char expired : 1;
};

static struct soft_timer timers[NTIMERS];

void timer_start(unsigned char id, unsigned int period)
{
    /* id is used as an index directly and must be below NTIMERS. */
    struct soft_timer *t = &timers[id];
    t->reload = period;
    t->count = period;
    t->active = 1;
    t->expired = 0;
}

void timers_tick(void)
{
    unsigned char i;
    struct soft_timer *t = timers;
    for (i = 0; i < NTIMERS; i++, t++) {
        if (!t->active)
            continue;
        /* A period of 10 expires on the tenth tick. A period of 0 wraps to 65535 first and takes
           65536 ticks. */
        if (--t->count == 0) {
            t->expired = 1;
            /* The timer stays active and repeats until restarted with another period. */
            t->count = t->reload;
        }
    }
}

unsigned char timer_expired(unsigned char id)
{
    if (timers[id].expired) {
        /* Taking the flag clears it, so expiries that pile up between two calls are reported once. */
        timers[id].expired = 0;
        return 1;
    }
    return 0;
}

void main(void)
{
    timer_start(0, 10);
    while (!timer_expired(0))
        timers_tick();
}
