/* The sample's program, called by start.asm: global, local and parameter
   bytes, a condition, a switch, a long product (the library routine in
   math.asm), a float and a call of the assembly library's routine. */
void add_to_counter(unsigned char amount); /* util.asm */

unsigned char mode;
unsigned char level;
unsigned char state;
long distance;
float ratio;

void set_level(unsigned char value)
{
    unsigned char old;

    old = level;
    level = value;
    mode = old;
}

long product(long a, long b)
{
    return a * b;
}

void main(void)
{
    set_level(3);
    if (level == 3)
        mode = 1;
    else
        mode = 2;
    switch (mode) {
    case 1:
        state = 10;
        break;
    case 2:
        state = 20;
        break;
    default:
        state = 0;
    }
    distance = product(1000, 70000);
    ratio = 2.5;
    add_to_counter(5);
}
