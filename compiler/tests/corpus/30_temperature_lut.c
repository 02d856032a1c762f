/* Thermistor linearisation by interpolating a program-memory table. */
struct lut_point {
    unsigned int adc;
    int temp_c10;
};

/* Points must rise in adc, since the search takes the first one not below the reading. */
rom const struct lut_point lut[6] = {
    {100, 1250}, {250, 800}, {420, 500}, {600, 250}, {780, 0}, {900, -200}
};

int adc_to_temperature(unsigned int adc)
{
    unsigned char i;
    long span, offset;
    /* Returning here also guarantees that lut[i - 1] exists and lies below adc in the loop. */
    if (adc <= lut[0].adc)
        return lut[0].temp_c10;
    for (i = 1; i < 6; i++) {
        if (adc <= lut[i].adc) {
            span = (long)lut[i].temp_c10 - lut[i - 1].temp_c10;
            /* Multiplying before dividing keeps precision: adc 335 gives 85 * -300 / 170 = -150,
               so 800 becomes 650. */
            offset = (long)(adc - lut[i - 1].adc) * span;
            return (int)(lut[i - 1].temp_c10 + offset / (long)(lut[i].adc - lut[i - 1].adc));
        }
    }
    return lut[5].temp_c10;
}

volatile unsigned int adc_value;
int temperature;

void main(void)
{
    temperature = adc_to_temperature(adc_value);
}
