/* A line-oriented command parser over a small buffer. */
#define MAX_LINE 24

static char line[MAX_LINE];
static unsigned char pos;
unsigned char led_on;

static unsigned char equal(const char *a, rom const char *b)
{
    while (*a && *b) {
        if (*a != *b)
            return 0;
        a++;
        b++;
    }
    /* Both strings must end together, so the prefix "o" does not match "on". */
    return *a == *b;
}

static void execute(void)
{
    if (equal(line, "on"))
        led_on = 1;
    else if (equal(line, "off"))
        led_on = 0;
}

void feed(char c)
{
    if (c == '\r' || c == '\n') {
        /* The terminator fits because pos stops at 23. The second half of "\r\n" runs an empty
           line, which matches no command. */
        line[pos] = 0;
        execute();
        pos = 0;
    } else if (pos < MAX_LINE - 1) {
        line[pos++] = c;
    }
}

void main(void)
{
    feed('o');
    feed('n');
    feed('\n');
}
