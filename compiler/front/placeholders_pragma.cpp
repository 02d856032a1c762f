// Stand-ins for the configuration-setting support until it is built. The
// subsystem that builds pragmas deletes this file.
#include "compiler/front/phases.h"

void pragma_config_initialize() {}
void pragma_config_help() {}
void pragma_config_generate_info() {}
