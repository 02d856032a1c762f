/* Q8.8 fixed-point arithmetic for a control loop. */
typedef int q8_8;

#define Q_ONE 256

q8_8 q_mul(q8_8 a, q8_8 b)
{
    /* The product carries 16 fraction bits, so it needs long before 8 are dropped: 2560 * 128 >> 8
       = 1280. */
    long p = (long)a * (long)b;
    return (q8_8)(p >> 8);
}

q8_8 q_div(q8_8 a, q8_8 b)
{
    /* Scaling the dividend first keeps the fraction: 1280 / 512 becomes 640, which is 2.5. b must
       not be zero. */
    long n = (long)a << 8;
    return (q8_8)(n / b);
}

q8_8 q_lerp(q8_8 a, q8_8 b, q8_8 t)
{
    return a + q_mul(b - a, t);
}

q8_8 result;

void main(void)
{
    q8_8 half = Q_ONE / 2;
    result = q_lerp(0, 10 * Q_ONE, half);
    result = q_div(result, 2 * Q_ONE);
}
