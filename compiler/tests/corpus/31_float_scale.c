/* Floating-point sensor scaling with calibration constants. */
float gain = 1.25;
float offset = -0.5;
volatile unsigned int raw_sensor;
float pressure;

float scale(unsigned int raw)
{
    /* Maps 0 to 1023 onto 0 to 5; the full 1023 then gives 5 * 1.25 - 0.5 = 5.75. */
    float v = (float)raw * (5.0 / 1023.0);
    return v * gain + offset;
}

void main(void)
{
    pressure = scale(raw_sensor);
    if (pressure < 0.0)
        pressure = 0.0;
}
