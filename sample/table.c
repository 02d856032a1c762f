/* Constant and initialised data of the sample, compiled from C. */
unsigned char greeting[6] = "hello";
int steps[4] = {1, 2, 4, 8};
far rom const char version[] = "1.0";
