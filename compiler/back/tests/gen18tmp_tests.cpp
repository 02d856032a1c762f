#include "back_test_util.h"
