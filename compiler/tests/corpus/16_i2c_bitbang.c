/* Bit-banged I2C master start, stop and byte write. */
volatile unsigned char sda;
volatile unsigned char scl;

static void wait(void)
{
    unsigned char n = 5;
    while (--n)
        ;
}

void i2c_start(void)
{
    sda = 1; scl = 1; wait();
    /* SDA falling while SCL is high is the start condition; data bits therefore change only while
       SCL is low. */
    sda = 0; wait();
    scl = 0;
}

void i2c_stop(void)
{
    sda = 0; scl = 1; wait();
    sda = 1; wait();
}

unsigned char i2c_write(unsigned char b)
{
    unsigned char mask;
    unsigned char ack;
    /* Sends the most significant bit first and ends when the shift empties mask. */
    for (mask = 0x80; mask != 0; mask >>= 1) {
        sda = (b & mask) ? 1 : 0;
        scl = 1; wait();
        scl = 0;
    }
    /* Releasing SDA lets the receiver pull it low on the ninth clock; that acknowledge is returned
       as 1. */
    sda = 1; scl = 1; wait();
    ack = (unsigned char)!sda;
    scl = 0;
    return ack;
}

void main(void)
{
    i2c_start();
    if (i2c_write(0xA0))
        i2c_write(0x10);
    i2c_stop();
}
