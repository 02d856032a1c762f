/*
 * Strict comparisons of two addresses: entries at equal addresses are equivalent.
 */
#include "objfile/ScnAddr.h"

bool scnaddr_less(const ScnAddr& a, const ScnAddr& b) { return a.cAddr < b.cAddr; }
bool scnaddr_greater(const ScnAddr& a, const ScnAddr& b) { return a.cAddr > b.cAddr; }
