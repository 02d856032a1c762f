// The front end's records as the back end reads them: symbols, types,
// sections, low-level trees, in-line assembly items, the interrupt record
// and initializer byte lists.
#pragma once

#include "compiler/front/containers.h"
#include "compiler/front/diagnostics.h"
#include "compiler/front/interrupt_record.h"
#include "compiler/front/pcodell.h"
#include "compiler/front/position.h"
#include "compiler/front/symtbl.h"
#include "compiler/front/trn18.h"
#include "compiler/front/type.h"

#include "compiler/back/initializer_item.h"
