#include <gtest/gtest.h>

#include "objfile/TextUtil.h"

TEST(HexPrint, Widths) { EXPECT_EQ(hexPrint(0x1234, 1), "0x34"); }
