/* Battery monitor with hysteresis states. */
enum battery { BAT_OK, BAT_LOW, BAT_CRITICAL };

#define LOW_MV 3400
#define CRIT_MV 3200
#define HYST_MV 50

static enum battery level = BAT_OK;
volatile unsigned int millivolts;
unsigned char shutdown_request;

enum battery classify(unsigned int mv)
{
    /* A call moves at most one state: 3000 mV takes BAT_OK to BAT_LOW, and only the next call
       reaches BAT_CRITICAL. */
    switch (level) {
    case BAT_OK:
        if (mv < LOW_MV)
            level = BAT_LOW;
        break;
    case BAT_LOW:
        if (mv < CRIT_MV)
            level = BAT_CRITICAL;
        else if (mv > LOW_MV + HYST_MV)
            level = BAT_OK;
        break;
    case BAT_CRITICAL:
        /* Entered below 3200 mV but left only above 3250, so a reading wavering between them does
           not toggle the state. */
        if (mv > CRIT_MV + HYST_MV)
            level = BAT_LOW;
        break;
    }
    return level;
}

void main(void)
{
    if (classify(millivolts) == BAT_CRITICAL)
        shutdown_request = 1;
}
