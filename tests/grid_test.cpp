#include <gtest/gtest.h>

#include "tui/grid.h"

TEST(Grid, StartsBlankInGreyOnBlack) {
  tui::Grid g;
  EXPECT_EQ(g.at(1, 1), (tui::Cell{32, 7}));
  EXPECT_EQ(g.row(), 1);
  EXPECT_EQ(g.col(), 1);
}
