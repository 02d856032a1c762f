/* Integer to decimal text. */
char text[8];

void int_to_text(int value, char *out)
{
    char tmp[7];
    unsigned char n = 0;
    unsigned int v;
    if (value < 0) {
        *out++ = '-';
        v = (unsigned int)-value;
    } else {
        v = (unsigned int)value;
    }
    /* Testing at the end lets 0 produce one digit. Digits arrive lowest first, 4321 for 1234, so
       they are copied out backwards. */
    do {
        tmp[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n)
        *out++ = tmp[--n];
    *out = 0;
}

void main(void)
{
    int_to_text(-1234, text);
}
