/* Small string helpers over data-memory buffers. */
unsigned char str_len(const char *s)
{
    unsigned char n = 0;
    while (*s++)
        n++;
    return n;
}

void str_copy(char *dst, const char *src)
{
    /* The terminator is copied before the loop ends, so dst needs room for the length plus one. */
    while ((*dst++ = *src++) != 0)
        ;
}

void reverse(char *s)
{
    unsigned char i = 0;
    unsigned char j = str_len(s);
    char t;
    /* For an empty string j-- would wrap to 255 and the swaps would run past the buffer. */
    if (j == 0)
        return;
    j--;
    while (i < j) {
        t = s[i];
        s[i] = s[j];
        s[j] = t;
        i++;
        j--;
    }
}

char buffer[16];
char greeting[] = "hello";

void main(void)
{
    str_copy(buffer, greeting);
    reverse(buffer);
}
