/* Byte ring buffer for a serial receiver. */
#define RB_SIZE 16
/* Wraps an index correctly because RB_SIZE is a power of two. */
#define RB_MASK (RB_SIZE - 1)

static unsigned char rb_data[RB_SIZE];
static unsigned char rb_head;
static unsigned char rb_tail;

unsigned char rb_count(void)
{
    /* The mask also corrects a negative difference: head 2 and tail 14 give -12 & 15 = 4. */
    return (unsigned char)((rb_head - rb_tail) & RB_MASK);
}

unsigned char rb_put(unsigned char b)
{
    unsigned char next = (unsigned char)((rb_head + 1) & RB_MASK);
    /* One slot stays empty, so equal indexes mean empty and 15 bytes fit. */
    if (next == rb_tail)
        return 0;
    rb_data[rb_head] = b;
    rb_head = next;
    return 1;
}

int rb_get(void)
{
    unsigned char b;
    if (rb_head == rb_tail)
        return -1;
    b = rb_data[rb_tail];
    rb_tail = (unsigned char)((rb_tail + 1) & RB_MASK);
    return b;
}

void main(void)
{
    unsigned char i;
    int c;
    for (i = 0; i < 20; i++)
        rb_put(i);
    while ((c = rb_get()) >= 0)
        ;
}
