/* Bit-field view of a peripheral control register. */
struct uart_ctrl {
    unsigned char enable : 1;
    unsigned char parity : 2;
    unsigned char stop_bits : 1;
    unsigned char baud_sel : 4;
};

union uart_reg {
    struct uart_ctrl bits;
    unsigned char value;
};

volatile union uart_reg uart;

void uart_setup(unsigned char baud)
{
    /* Clears all fields at once through the union's byte view. */
    uart.value = 0;
    /* The field is four bits wide, so a baud above 15 loses its upper bits: 18 is stored as 2. */
    uart.bits.baud_sel = baud;
    uart.bits.parity = 2;
    uart.bits.stop_bits = 1;
    uart.bits.enable = 1;
}

unsigned char uart_enabled(void)
{
    return uart.bits.enable == 1;
}

void main(void)
{
    uart_setup(9);
    if (uart_enabled())
        uart.bits.parity = 0;
}
