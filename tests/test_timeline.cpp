/*
 * Checks that select_scene answers 1 for the negative input -1.
 */
#include "timeline.h"
#include <gtest/gtest.h>
TEST(Placeholder, Builds) { EXPECT_EQ(vesk::select_scene(-1), 1); }
