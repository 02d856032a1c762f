/* CRC-16 of the serial field-bus protocol, bit by bit. */
unsigned int crc16(const unsigned char *data, unsigned char length)
{
    unsigned int crc = 0xFFFF;
    unsigned char bit;
    while (length--) {
        /* The byte enters at the low end because the register shifts right, lowest bit first. With
           length 0 the loop is skipped and 0xFFFF is returned. */
        crc ^= *data++;
        for (bit = 0; bit < 8; bit++) {
            if (crc & 1)
                crc = (crc >> 1) ^ 0xA001;
            else
                crc >>= 1;
        }
    }
    return crc;
}

unsigned char frame[6] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};
unsigned int frame_crc;

void main(void)
{
    frame_crc = crc16(frame, sizeof frame);
}
