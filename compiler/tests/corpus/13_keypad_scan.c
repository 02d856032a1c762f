/* 4x4 keypad matrix scan. */
volatile unsigned char rows_out;
volatile unsigned char cols_in;

rom const char keymap[4][4] = {
    {'1', '2', '3', 'A'},
    {'4', '5', '6', 'B'},
    {'7', '8', '9', 'C'},
    {'*', '0', '#', 'D'}
};

char scan_keypad(void)
{
    unsigned char r, c;
    for (r = 0; r < 4; r++) {
        /* Only the scanned row is driven low, 0xFD for row 1, and a pressed key reads as a 0 bit. */
        rows_out = (unsigned char)~(1 << r);
        for (c = 0; c < 4; c++) {
            if (!(cols_in & (1 << c)))
                return keymap[r][c];
        }
    }
    /* No key gives 0; of several, the lowest row and then the lowest column wins. */
    return 0;
}

char last_key;

void main(void)
{
    last_key = scan_keypad();
}
