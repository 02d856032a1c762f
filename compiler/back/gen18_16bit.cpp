#include "compiler/back/gen18seq_util.h"
