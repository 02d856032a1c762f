// The compiler driver's settings and device as the back end reads them.
#pragma once

#include "compiler/front/driver.h"
