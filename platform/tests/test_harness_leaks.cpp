// Linked into every test program of a sanitizer build. Test programs call
// library code in process and keep what it makes until they exit, so leak
// checking is off for them; it stays on for the tool chain's own programs
// that the tests start, where a leak is a fault of the program.
extern "C" int __lsan_is_turned_off() { return 1; }
