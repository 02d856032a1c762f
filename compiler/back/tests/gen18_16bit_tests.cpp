#include "compiler/back/tests/seq_test_util.h"
