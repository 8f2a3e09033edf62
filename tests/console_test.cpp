/*
 * Drives the console calls against the fixture's scripted backend and checks the shared
 * tui::CONSOLE state they leave. A test first sets what the backend will answer or queues keys,
 * and most then call startscreen() before drawing. Drawing calls change the grid in tui::CONSOLE,
 * while WAITKEY and BEEP also hand it to the backend, which records frames, cursors and bells for
 * the checks. Errors are compared as the numbers raised() returns, or, for a whole run under
 * RUNPROGRAM, as the end status and plain output.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/consoletest.h"
#include "support/raised.h"
#include "tui/console.h"
#include "tui/keys.h"
#include "tui/progend.h"

namespace {

using testing_support::raised;

class ConsoleLayerTest : public testing_support::ConsoleTest {
 protected:
  // Leaves text on the screen in 14 on 2, the cursor at row 10, column 10, colours 4 on 1.
  static void drawsomething() {
    tui::SETCOLOR(14, 2);
    tui::MOVECURSOR(3, 3);
    tui::PRINTTEXT("something", false);
    tui::MOVECURSOR(10, 10);
    // Set after the text, so no cell written here carries 4 on 1: a test can tell the current
    // colours from those in the cells.
    tui::SETCOLOR(4, 1);
  }
};

TEST_F(ConsoleLayerTest, SetscreenSwitchedBlanksAndHomesKeepingColours) {
  startscreen();
  drawsomething();
  tui::SETSCREEN(80, 50);
  tui::Grid blank;
  // The blank cells are 7 on 0 although the current colours are still 4 on 1; the switch doesn't
  // blank with the current ones.
  blank.clear(0x07);
  EXPECT_EQ(tui::CONSOLE.grid, blank);
  EXPECT_EQ(tui::CONSOLE.fg, 4);
  EXPECT_EQ(tui::CONSOLE.bg, 1);
  EXPECT_EQ(tui::CONSOLE.cursor, tui::CursorShape::Hidden);
}

TEST_F(ConsoleLayerTest, SetscreenUnchangedKeepsCellsAndCursorUntilCleared) {
  // Has to come before startscreen(), which meets the backend's answer as well.
  backend.switchresult = tui::SwitchResult::Unchanged;
  startscreen();
  drawsomething();
  const tui::Grid before = tui::CONSOLE.grid;
  tui::SETSCREEN(80, 50);
  EXPECT_EQ(tui::CONSOLE.grid, before);
  EXPECT_EQ(tui::CONSOLE.grid.row(), 10);
  EXPECT_TRUE(tui::CONSOLE.used);
  tui::CLEARSCREEN();
  tui::Grid blank;
  blank.clear(0x14);  // the current colours, 4 on 1
  EXPECT_EQ(tui::CONSOLE.grid, blank);
}

TEST_F(ConsoleLayerTest, SetscreenErrors) {
  struct Case {
    int columns, rows;
    tui::SwitchResult result;
  };
  // Only the first case fails through the backend's answer. The others have a backend ready to
  // switch, so error 5 comes from the size itself, and 80 x 25 is refused as well as the sizes out
  // of range.
  for (const Case c :
       {Case{80, 50, tui::SwitchResult::CannotShow}, Case{-1, 50, tui::SwitchResult::Switched},
        Case{80, 256, tui::SwitchResult::Switched}, Case{256, 50, tui::SwitchResult::Switched},
        Case{80, 25, tui::SwitchResult::Switched}}) {
    SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
    backend.switchresult = c.result;
    tui::CONSOLE.grid.move(7, 7);
    const tui::Grid before = tui::CONSOLE.grid;
    EXPECT_EQ(raised([&] { tui::SETSCREEN(c.columns, c.rows); }), 5);
    EXPECT_EQ(tui::CONSOLE.grid, before);
  }
}

// A display that can't show the screen was never drawn on: the report goes where the terminal's
// cursor is, and no grid is shown on it.
TEST_F(ConsoleLayerTest, CannotShowReportsOnTheConsoleAsFound) {
  backend.switchresult = tui::SwitchResult::CannotShow;
  backend.console = false;
  const tui::EndState end = tui::RUNPROGRAM([this] { startscreen(); });
  EXPECT_EQ(end.status, 255);
  // rfind with position 0 matches only at the very start, so nothing may be written ahead of the
  // report.
  EXPECT_EQ(backend.plain.rfind("\nIllegal function call in line 0 of module AMMOTUNE", 0), 0U);
  EXPECT_TRUE(backend.frames.empty()) << "a grid was shown on a display that can't show it";
  EXPECT_TRUE(backend.plainat.empty()) << "the report was placed in the grid's coordinates";
  EXPECT_EQ(backend.restores, 1);
}

TEST_F(ConsoleLayerTest, CursorAndColourRanges) {
  startscreen();
  struct Case {
    const char* name;
    std::function<void()> call;
    int error;
  };
  // An error of 0 means that nothing was raised. The cases sit on both sides of the limits: rows 1
  // to 50, columns 1 to 80, foreground 0 to 31, background 0 to 15.
  const std::vector<Case> cases = {
      {"row 0", [] { tui::MOVECURSOR(0, 1); }, 5},
      {"row 51", [] { tui::MOVECURSOR(51, 1); }, 5},
      {"column 0", [] { tui::MOVECURSOR(1, 0); }, 5},
      {"column 81", [] { tui::MOVECURSOR(1, 81); }, 5},
      {"row 50 column 80", [] { tui::MOVECURSOR(50, 80); }, 0},
      {"row 1 column 1", [] { tui::MOVECURSOR(1, 1); }, 0},
      {"31 on 15", [] { tui::SETCOLOR(31, 15); }, 0},
      {"32 on 0", [] { tui::SETCOLOR(32, 0); }, 5},
      {"0 on 16", [] { tui::SETCOLOR(0, 16); }, 5},
      {"-1 on 0", [] { tui::SETCOLOR(-1, 0); }, 5},
      {"0 on -1", [] { tui::SETCOLOR(0, -1); }, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(raised(c.call), c.error) << c.name;
}

TEST_F(ConsoleLayerTest, MovecursorEndsThePendingWrapAndColoursApplyToLaterWrites) {
  startscreen();
  tui::SETCOLOR(31, 15);
  // Writing in column 80 leaves a wrap pending. The next move drops it, so 'b' lands in row 50,
  // column 1, and the cursor's row is still 50.
  tui::MOVECURSOR(50, 80);
  tui::PUTCHAR('a');
  // The low half of the attribute is the foreground modulo 16: 31 gives F here, and 16 gives 0 in
  // the 0x80 below.
  EXPECT_EQ(tui::CONSOLE.grid.at(50, 80), (tui::Cell{'a', 0xFF}));
  tui::MOVECURSOR(50, 1);
  tui::SETCOLOR(16, 8);
  tui::PUTCHAR('b');
  EXPECT_EQ(tui::CONSOLE.grid.at(50, 1), (tui::Cell{'b', 0x80}));
  EXPECT_EQ(tui::CONSOLE.grid.at(50, 80), (tui::Cell{'a', 0xFF})) << "written cells keep theirs";
  EXPECT_EQ(tui::CONSOLE.grid.row(), 50);
}

TEST_F(ConsoleLayerTest, PrinttextFitWrapAndLineEnd) {
  struct Case {
    const char* name;
    int row, col;            // where the text starts; column 81 is the pending wrap after column 80
    int length;              // of the text "abc...", cycling through the alphabet
    bool lineend;            // a line end wanted
    int firstrow, firstcol;  // the cell of the first character
    int lastrow, lastcol;    // the cell of the last
    int cursorrow, cursorcol;
  };
  // Text that doesn't fit in the rest of the row starts on the next one: 10 characters from column
  // 75 would reach 84, so they begin at row 6, column 1, while 6 end exactly in column 80. Text of
  // 81 characters from column 1 stays where it is and wraps its last character.
  const std::vector<Case> cases = {
      {"10 at column 75 start on the next row", 5, 75, 10, false, 6, 1, 6, 10, 6, 11},
      {"6 at column 75 fit exactly", 5, 75, 6, false, 5, 75, 5, 80, 5, 81},
      {"ending in column 80, then a line end: one row", 5, 75, 6, true, 5, 75, 5, 80, 6, 1},
      {"81 at column 1 wrap one character", 5, 1, 81, false, 5, 1, 6, 1, 6, 2},
      {"80 at column 1 fill the row", 5, 1, 80, false, 5, 1, 5, 80, 5, 81},
      {"1 in the pending wrap goes to the next row once", 5, 81, 1, false, 6, 1, 6, 1, 6, 2},
      {"text and a line end on row 50 stay there", 50, 1, 5, true, 50, 1, 50, 5, 49, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startscreen();
    // MOVECURSOR refuses column 81 with error 5, so the pending wrap is made by writing a
    // character in column 80.
    if (c.col == 81) {
      tui::MOVECURSOR(c.row, 80);
      tui::PUTCHAR('#');
    } else {
      tui::MOVECURSOR(c.row, c.col);
    }
    std::string text;
    // The last letter depends on the length: with 81 characters the final i is 80, and 80 % 26 = 2
    // gives 'c', expected at row 6, column 1.
    for (int i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
    tui::PRINTTEXT(text, c.lineend);
    const tui::Grid& g = tui::CONSOLE.grid;
    EXPECT_EQ(g.at(c.firstrow, c.firstcol).ch, 'a');
    EXPECT_EQ(g.at(c.lastrow, c.lastcol).ch, static_cast<uint8_t>(text.back()));
    EXPECT_EQ(g.row(), c.cursorrow);
    EXPECT_EQ(g.col(), c.cursorcol);
  }
}

TEST_F(ConsoleLayerTest, EmptyTextWritesNothingButTheLineEnd) {
  startscreen();
  tui::MOVECURSOR(4, 80);
  // Leaves a wrap pending on row 4. Empty text doesn't carry it out, and the line end then moves
  // on one row in all, to row 5, not one for the wrap and another for itself.
  tui::PUTCHAR('x');
  const tui::Grid before = tui::CONSOLE.grid;
  tui::PRINTTEXT("", false);
  EXPECT_EQ(tui::CONSOLE.grid, before);
  tui::PRINTTEXT("", true);
  EXPECT_EQ(tui::CONSOLE.grid.row(), 5);
  EXPECT_EQ(tui::CONSOLE.grid.col(), 1);
}

TEST_F(ConsoleLayerTest, ClearscreenUsesTheCurrentColoursAndHomes) {
  startscreen();
  // The write in the last cell leaves a wrap pending, so the check at the end shows that clearing
  // drops it.
  tui::MOVECURSOR(50, 80);
  tui::PUTCHAR('x');
  tui::SETCOLOR(15, 1);
  tui::CLEARSCREEN();
  tui::Grid blank;
  // Background 1 in the high half, foreground 15 in the low half.
  blank.clear(0x1F);
  EXPECT_EQ(tui::CONSOLE.grid, blank);
  EXPECT_FALSE(tui::CONSOLE.grid.pendingwrap());
}

TEST_F(ConsoleLayerTest, RedirectedInputEndsTheProgramWithStatusZero) {
  backend.type("ab\r");
  backend.endofinput();
  std::vector<std::string> got;
  const tui::EndState end = tui::RUNPROGRAM([&] {
    // The loop has no exit of its own: after the three queued keys, the end of input leaves it
    // from inside WAITKEY, and RUNPROGRAM turns that into status 0.
    for (;;) got.push_back(tui::WAITKEY());
  });
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "\r"}));
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(backend.plain, "") << "no prompt";
  EXPECT_EQ(backend.restores, 1);
}

TEST_F(ConsoleLayerTest, WaitkeyPresentsAndSkipsMomentsWithoutKeys) {
  startscreen();
  tui::PRINTTEXT("hi", false);
  // Two moments without a key come before "q"; WAITKEY must wait through both and not return early
  // with something else.
  backend.gap();
  backend.gap();
  backend.type("q");
  EXPECT_EQ(tui::WAITKEY(), "q");
  ASSERT_FALSE(backend.frames.empty());
  EXPECT_EQ(backend.frames[0], tui::CONSOLE.grid);
  // "hi" fills columns 1 and 2, so the cursor is shown in column 3.
  EXPECT_EQ(backend.cursors[0].col, 3);
}

TEST_F(ConsoleLayerTest, BeepShowsTheScreenAndRingsWithoutTouchingIt) {
  startscreen();
  tui::PRINTTEXT("hi", false);
  const tui::Grid before = tui::CONSOLE.grid;
  tui::BEEP();
  EXPECT_EQ(backend.bells, 1);
  // Exactly one frame: starting the screen and printing present nothing by themselves, so this one
  // comes from BEEP.
  ASSERT_EQ(backend.frames.size(), 1U);
  EXPECT_EQ(backend.frames[0], before);
  EXPECT_EQ(tui::CONSOLE.grid, before);
}

}  // namespace
