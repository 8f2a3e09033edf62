#include <gtest/gtest.h>

#include "editor/menuactions.h"
#include "editor/values.h"
#include "support/consoletest.h"
#include "support/golden.h"
#include "tui/console.h"
#include "tui/status.h"

namespace {

using FirstScreenTest = testing_support::ConsoleTest;

// The screen of a pass of the main loop as the user first sees it, taken from the frame shown
// while the menu waits for its first key.
TEST_F(FirstScreenTest, PanelAndMainMenu) {
  store(testing_support::kDefault);
  startscreen();
  tui::SHOWSTATUS();
  EXPECT_THROW(editor::RUNMENU(), testing_support::ScriptEnd);
  ASSERT_EQ(backend.frames.size(), 1U);
  testing_support::expectscreen(backend.frames[0], "firstscreen");
  EXPECT_EQ(backend.shapes[0], tui::CursorShape::Hidden);
  EXPECT_EQ(backend.bells, 0);
}

}  // namespace
