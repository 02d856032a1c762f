/* A free list of message buffers in a static pool. */
struct msg {
    struct msg *next;
    unsigned char len;
    unsigned char data[6];
};

#define POOL 4
static struct msg pool[POOL];
static struct msg *free_list;

void pool_init(void)
{
    unsigned char i;
    /* Each buffer is pushed in front, so pool[3] is handed out first and pool[0] ends the list
       with null. */
    free_list = 0;
    for (i = 0; i < POOL; i++) {
        pool[i].next = free_list;
        free_list = &pool[i];
    }
}

struct msg *msg_alloc(void)
{
    struct msg *m = free_list;
    /* An exhausted pool returns null, which callers must check. */
    if (m)
        free_list = m->next;
    return m;
}

void msg_free(struct msg *m)
{
    /* Link before moving the head, or the remaining free buffers would be lost. */
    m->next = free_list;
    free_list = m;
}

void main(void)
{
    struct msg *m;
    pool_init();
    m = msg_alloc();
    if (m != 0) {
        m->len = 1;
        m->data[0] = 0x55;
        msg_free(m);
    }
}
