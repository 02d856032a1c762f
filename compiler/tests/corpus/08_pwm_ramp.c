/* Soft PWM duty ramp for an LED. */
volatile unsigned char duty_reg;
static unsigned char duty;
static signed char step = 1;

void pwm_update(void)
{
    duty = (unsigned char)(duty + step);
    /* Turning at both ends keeps the addition from wrapping: 254, 255, 254 at the top and 1, 0, 1
       at the bottom. */
    if (duty == 255 || duty == 0)
        step = (signed char)-step;
    duty_reg = duty;
}

void delay(unsigned int n)
{
    while (n) {
        n--;
    }
}

void main(void)
{
    do {
        pwm_update();
        delay(100);
    } while (1);
}
