/* Traffic light controller: a table-driven state machine. */
#define PORTB_ADDR 0xF81

enum light_state { RED, RED_AMBER, GREEN, AMBER };

struct phase {
    unsigned char lamps;
    unsigned int ticks;
};

/* Indexed by enum light_state, so the rows must stay in the enumerators' order. */
rom const struct phase phases[4] = {
    {0x01, 500}, {0x03, 100}, {0x04, 400}, {0x02, 150}
};

volatile unsigned char lamp_port;
static enum light_state state;
static unsigned int remaining;

static void enter(enum light_state next)
{
    state = next;
    lamp_port = phases[next].lamps;
    remaining = phases[next].ticks;
}

void traffic_tick(void)
{
    /* The change comes on the call after the count reaches 0: enter(RED) loads 500, 500 calls
       count down and the 501st enters RED_AMBER. */
    if (remaining != 0) {
        remaining--;
        return;
    }
    switch (state) {
    case RED: enter(RED_AMBER); break;
    case RED_AMBER: enter(GREEN); break;
    case GREEN: enter(AMBER); break;
    default: enter(RED); break;
    }
}

void main(void)
{
    enter(RED);
    for (;;)
        traffic_tick();
}
