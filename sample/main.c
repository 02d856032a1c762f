/* The sample's program, called by start.asm: global, local and parameter
   bytes, a condition, and a call of the assembly library's routine. */
void add_to_counter(unsigned char amount); /* util.asm */

unsigned char mode;
unsigned char level;

void set_level(unsigned char value)
{
    unsigned char old;

    old = level;
    level = value;
    mode = old;
}

void main(void)
{
    set_level(3);
    if (level == 3)
        mode = 1;
    else
        mode = 2;
    add_to_counter(5);
}
