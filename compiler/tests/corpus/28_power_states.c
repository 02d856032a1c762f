/* Power management state machine driven by function pointers. */
typedef void (*state_fn)(void);

static void state_run(void);
static void state_idle(void);
static void state_sleep(void);

/* Each state function names its successor here; the change takes effect on the next call. */
static state_fn current = state_run;
static unsigned char idle_ticks;
volatile unsigned char activity;
unsigned char sleeping;

static void state_run(void)
{
    if (!activity)
        current = state_idle;
}

static void state_idle(void)
{
    if (activity) {
        idle_ticks = 0;
        current = state_run;
    } else if (++idle_ticks > 100) {
        /* Reached on the 101st quiet call in a row. */
        current = state_sleep;
    }
}

static void state_sleep(void)
{
    sleeping = 1;
    if (activity) {
        sleeping = 0;
        current = state_run;
    }
}

void main(void)
{
    unsigned char n;
    /* One call leaves state_run and 101 pass in state_idle, so state_sleep runs from call 103 on. */
    for (n = 0; n < 200; n++)
        current();
}
