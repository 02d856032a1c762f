/* A fixed-size event queue with typed events. */
enum event_kind { EV_NONE, EV_KEY, EV_TIMER, EV_UART };

struct event {
    enum event_kind kind;
    unsigned char data;
};

#define QLEN 8
static struct event queue[QLEN];
/* Keeping a count beside the head tells full from empty while using all 8 slots. */
static unsigned char qhead, qcount;

unsigned char post_event(enum event_kind kind, unsigned char data)
{
    unsigned char slot;
    /* A full queue rejects the new event and keeps the older ones. */
    if (qcount == QLEN)
        return 0;
    /* With qhead 6 and qcount 3 the slot is 9 % 8 = 1. */
    slot = (unsigned char)((qhead + qcount) % QLEN);
    queue[slot].kind = kind;
    queue[slot].data = data;
    qcount++;
    return 1;
}

struct event next_event(void)
{
    /* This is what an empty queue returns, so callers check kind before using data. */
    struct event e = {EV_NONE, 0};
    if (qcount) {
        e = queue[qhead];
        qhead = (unsigned char)((qhead + 1) % QLEN);
        qcount--;
    }
    return e;
}

unsigned char keys;

void main(void)
{
    struct event e;
    post_event(EV_KEY, 3);
    e = next_event();
    if (e.kind == EV_KEY)
        keys += e.data;
}
