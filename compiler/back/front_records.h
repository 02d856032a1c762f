// The front end's records as the back end reads them: symbols, types,
// sections, the interrupt record, in-line assembly items and initializer
// byte lists. While the front end's symbol table is not part of the build,
// a reduced copy with the same names and fields stands in for it, so the
// back end compiles and is tested the same way in both states.
#pragma once

#include <cstdint>

#include "compiler/back/back_config.h"
#include "compiler/front/containers.h"
#include "compiler/front/diagnostics.h"
#include "compiler/front/position.h"

#if BACK_HAVE_FRONT_RECORDS
#include "compiler/front/pcodell.h"
#include "compiler/front/symtbl.h"
#include "compiler/front/trn18.h"
#include "compiler/front/type.h"
#else
#include "compiler/back/front_standin.h"
#endif

#include "compiler/back/initializer_item.h"
#include "compiler/back/interrupt_info.h"
