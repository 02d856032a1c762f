/* Settings record with a checksum, copied field by field. */
struct settings {
    unsigned char version;
    unsigned int threshold;
    unsigned char flags;
    unsigned char checksum;
};

struct settings current = {1, 500, 0x05, 0};
struct settings saved;

unsigned char checksum(const struct settings *s)
{
    const unsigned char *p = (const unsigned char *)s;
    unsigned char sum = 0;
    unsigned char i;
    /* The checksum is the last member, so stopping one byte short keeps it out of its own sum. */
    for (i = 0; i < sizeof(struct settings) - 1; i++)
        sum += p[i];
    /* The negated sum makes all the bytes add up to 0 modulo 256: 0xFB for current gives 0x05. */
    return (unsigned char)(~sum + 1);
}

void save(void)
{
    /* Must precede the copy, or saved would carry a stale checksum. */
    current.checksum = checksum(&current);
    saved = current;
}

void main(void)
{
    save();
    if (checksum(&saved) != saved.checksum)
        saved.version = 0;
}
