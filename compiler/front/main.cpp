#include "compiler/front/driver.h"
#include "compiler/front/front_support.h"

int main(int argc, char** argv) {
    // A run compiles one unit, and the unit's records (types, symbols,
    // scopes, tables, tree, code and instruction nodes) stay with the tracker
    // until the process ends, which reclaims them at once.
    front_track_begin();
    return driver_main(argc, argv);
}
