/* Integer PID controller with anti-windup. */
struct pid {
    int kp, ki, kd;
    long integral;
    int last_error;
    int out_min, out_max;
};

struct pid heater = {40, 2, 10, 0, 0, 0, 1000};

int pid_step(struct pid *c, int setpoint, int measured)
{
    int error = setpoint - measured;
    long out;
    c->integral += error;
    /* The clamp bounds what a long-lasting error can build up, so the output recovers sooner once
       the error changes sign. */
    if (c->integral > 5000)
        c->integral = 5000;
    else if (c->integral < -5000)
        c->integral = -5000;
    out = (long)c->kp * error + (long)c->ki * c->integral + (long)c->kd * (error - c->last_error);
    c->last_error = error;
    /* The shift makes the gains sixteenths, so kp = 40 means 2.5. A first error of 100 with the
       heater gains gives 5200 >> 4 = 325. */
    out >>= 4;
    if (out > c->out_max)
        return c->out_max;
    if (out < c->out_min)
        return c->out_min;
    return (int)out;
}

volatile int temperature;
int power;

void main(void)
{
    power = pid_step(&heater, 700, temperature);
}
