#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "editor/values.h"
#include "support/consoletest.h"
#include "support/golden.h"
#include "tui/console.h"
#include "tui/status.h"

namespace {

class StatusTest : public testing_support::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    startscreen();
  }

  // Leaves something everywhere on the screen, in colours the panel never uses.
  static void dirtyscreen() {
    tui::SETCOLOR(14, 2);
    for (int r = 1; r <= 50; ++r) {
      tui::MOVECURSOR(r, 1);
      tui::PRINTTEXT(std::string(80, static_cast<char>('A' + r % 26)), false);
    }
  }
};

// The golden holds each value in a different width, the extremes of both kinds among them, so a
// value shown on the wrong line or in the wrong width shows up.
TEST_F(StatusTest, PanelOverAnyScreen) {
  store({-32768, 0, -1, 1000000, INT32_MIN, INT32_MAX, 100, 1, 300, 20});
  dirtyscreen();
  tui::SHOWSTATUS();
  testing_support::expectscreen(tui::CONSOLE.grid, "status");
  EXPECT_EQ(tui::CONSOLE.fg, 4);
  EXPECT_EQ(tui::CONSOLE.bg, 0);
  const tui::Grid once = tui::CONSOLE.grid;
  tui::SHOWSTATUS();
  EXPECT_EQ(tui::CONSOLE.grid, once) << "drawing the panel twice gives the same screen";
}

TEST_F(StatusTest, ShowsTheValuesAsTheyAreNow) {
  tui::SHOWSTATUS();
  EXPECT_EQ(testing_support::screentext(tui::CONSOLE.grid, 18, 2, 22, 3), "  0  \n  0  \n");
  editor::SETVALUE(1, 200);
  editor::MAXSHELLS = 50;
  tui::SHOWSTATUS();
  EXPECT_EQ(testing_support::screentext(tui::CONSOLE.grid, 18, 2, 22, 2), "  200\n");
  EXPECT_EQ(testing_support::screentext(tui::CONSOLE.grid, 2, 6, 22, 6), "MAX SHELLS     :  50 \n");
}

}  // namespace
