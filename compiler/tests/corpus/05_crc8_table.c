/* CRC-8 with a lookup table kept in program memory. */
rom const unsigned char crc_table[16] = {
    0x00, 0x07, 0x0E, 0x09, 0x1C, 0x1B, 0x12, 0x15,
    0x38, 0x3F, 0x36, 0x31, 0x24, 0x23, 0x2A, 0x2D
};

unsigned char crc8_nibble(unsigned char crc, unsigned char data)
{
    crc = (unsigned char)(crc ^ data);
    /* The high nibble picks the table entry while the low nibble moves up, and the second round
       does the same for the other half. With crc 0 and data 1 the value goes 0x01, 0x10, 0x07. */
    crc = (unsigned char)((crc << 4) ^ crc_table[crc >> 4]);
    crc = (unsigned char)((crc << 4) ^ crc_table[crc >> 4]);
    return crc;
}

unsigned char crc8(const unsigned char *buf, unsigned char len)
{
    unsigned char crc = 0;
    while (len--)
        crc = crc8_nibble(crc, *buf++);
    return crc;
}

unsigned char message[4] = {1, 2, 3, 4};

void main(void)
{
    unsigned char c = crc8(message, 4);
    message[0] = c;
}
