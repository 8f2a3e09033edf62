/*
 * Checks the box, text and cursor helpers by reading regions of the console's grid back as
 * strings, once for the glyphs and once for the colours, since a box can be right in one and wrong
 * in the other. The helpers take the column before the row, while Grid::at and Grid::move take the
 * row first. Apart from the cells, the tests check the cursor and the current colours a call
 * leaves behind, because later output continues from them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/consoletest.h"
#include "support/golden.h"
#include "support/raised.h"
#include "tui/console.h"
#include "tui/drawing.h"
#include "tui/progend.h"

namespace {

using testing_support::raised;
using testing_support::screencolours;
using testing_support::screentext;

// Gives a letter to each attribute byte expected here: w is 7 on 0, B is 15 on 1, the dot is 0 on
// 0 and y is 14 on 1.
constexpr std::string_view kLegend = "w=07 B=1F .=00 y=1E";

// The frame glyphs are several bytes long in UTF-8, so the std::string constructor that repeats a
// single char can't build these rows.
std::string repeat(std::string_view glyph, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += glyph;
  return s;
}

class DrawingTest : public testing_support::ConsoleTest {
 protected:
  void SetUp() override {
    // The override replaces the base fixture's set-up, so that has to be called here, before the
    // screen is started.
    ConsoleTest::SetUp();
    startscreen();
  }
  static const tui::Grid& grid() { return tui::CONSOLE.grid; }
};

TEST_F(DrawingTest, ThreeFrameStyles) {
  struct Case {
    int style;
    const char* text;
  };
  const std::vector<Case> cases = {
      {1, "        \n ┌────┐ \n │    │ \n │    │ \n └────┘ \n        \n"},
      {2, "        \n ╔════╗ \n ║    ║ \n ║    ║ \n ╚════╝ \n        \n"},
      {3, "        \n ▄▄▄▄▄▄ \n ▌    ▐ \n ▌    ▐ \n ▀▀▀▀▀▀ \n        \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    // DRAWBOX leaves 15 on 1 as the current colours; without this reset the next clear would blank
    // the surroundings in them and the w border would fail.
    tui::SETCOLOR(7, 0);
    tui::CLEARSCREEN();
    tui::DRAWBOX(3, 2, 8, 5, c.style, 15, 1);
    // Both corners belong to the box, so 3 to 8 by 2 to 5 is 6 x 4 cells. The region read is one
    // cell larger on each side, to show that nothing outside is touched.
    EXPECT_EQ(screentext(grid(), 2, 1, 9, 6), c.text);
    EXPECT_EQ(screencolours(grid(), 2, 1, 9, 6, kLegend),
              "wwwwwwww\nwBBBBBBw\nwBBBBBBw\nwBBBBBBw\nwBBBBBBw\nwwwwwwww\n");
    EXPECT_EQ(grid().row(), 5);  // after the bottom-right corner
    EXPECT_EQ(grid().col(), 9);
    EXPECT_EQ(tui::CONSOLE.fg, 15);
    EXPECT_EQ(tui::CONSOLE.bg, 1);
  }
}

TEST_F(DrawingTest, NarrowAndFlatBoxes) {
  // Something under the boxes, to see that every cell is rewritten.
  for (int r = 9; r <= 14; ++r) tui::PRINTAT("xxxxxxxxxx", 9, r, 7, 0);
  tui::DRAWBOX(10, 10, 11, 13, 1, 15, 1);  // two columns wide
  EXPECT_EQ(screentext(grid(), 9, 9, 12, 14), "xxxx\nx┌┐x\nx││x\nx││x\nx└┘x\nxxxx\n");
  tui::DRAWBOX(14, 10, 18, 11, 1, 15, 1);  // two rows high
  // The x's run from column 9 to 18, so the blank at the end of each row is column 19, which was
  // not written.
  EXPECT_EQ(screentext(grid(), 13, 9, 19, 12), "xxxxxx \nx┌───┐ \nx└───┘ \nxxxxxx \n");
}

TEST_F(DrawingTest, BoxAgainstTheRightEdgeIsDrawnInPlace) {
  tui::DRAWBOX(75, 3, 80, 6, 2, 15, 1);
  EXPECT_EQ(screentext(grid(), 75, 3, 80, 6), "╔════╗\n║    ║\n║    ║\n╚════╝\n");
  // Each row of the box ends in column 80. Had the wrap been carried out there, glyphs would show
  // at the left of the rows below.
  EXPECT_EQ(screentext(grid(), 1, 4, 4, 7), "    \n    \n    \n    \n") << "nothing wrapped";
  EXPECT_EQ(grid().row(), 6);
  EXPECT_TRUE(grid().pendingwrap());
}

TEST_F(DrawingTest, FullScreenBlackBoxDoesNotScroll) {
  // The screen is filled with visible letters first, so that a cell the box skips, or a row moved
  // by scrolling, stands out.
  for (int r = 1; r <= 50; ++r) tui::PRINTAT(std::string(80, 'a'), 1, r, 15, 1);
  tui::DRAWBOX(1, 1, 80, 50, 3, 0, 0);
  EXPECT_EQ(screentext(grid(), 1, 1, 80, 1), repeat("▄", 80) + "\n");
  const std::string middle = "▌" + std::string(78, ' ') + "▐\n";
  EXPECT_EQ(screentext(grid(), 1, 2, 80, 2), middle);
  EXPECT_EQ(screentext(grid(), 1, 49, 80, 49), middle);
  EXPECT_EQ(screentext(grid(), 1, 50, 80, 50), repeat("▀", 80) + "\n");
  for (int r = 1; r <= 50; ++r) {
    // Black on black can't be seen, but the glyphs are in the cells all the same, which is why
    // text and colours are read apart.
    EXPECT_EQ(screencolours(grid(), 1, r, 80, r, kLegend), std::string(80, '.') + "\n");
  }
  EXPECT_EQ(grid().row(), 50);
  EXPECT_TRUE(grid().pendingwrap());
}

TEST_F(DrawingTest, BadArgumentsWriteTheReportLineAndEndWithStatusZero) {
  struct Case {
    int x1, y1, x2, y2, style, fg, bg;
    const char* line;
  };
  // A box needs x1 < x2, y1 < y2 and a style from 1 to 3; equal coordinates are refused as well.
  // In the report a number has a blank or a minus sign before it and a blank after it, so -1 and 1
  // give "-1  1 ".
  const std::vector<Case> cases = {
      {10, 5, 10, 9, 1, 15, 1, "DRAWBOX ERROR: 10  5  10  9  1  15  1 "},
      {-1, 1, -5, 5, 1, 0, 0, "DRAWBOX ERROR:-1  1 -5  5  1  0  0 "},
      {1, 1, 5, 5, 0, 7, 0, "DRAWBOX ERROR: 1  1  5  5  0  7  0 "},
      {1, 1, 5, 5, 4, 7, 0, "DRAWBOX ERROR: 1  1  5  5  4  7  0 "},
      {1, 9, 5, 5, 3, 7, 0, "DRAWBOX ERROR: 1  9  5  5  3  7  0 "},
      {1, 5, 5, 5, 3, 7, 0, "DRAWBOX ERROR: 1  5  5  5  3  7  0 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // One backend serves all the cases, so the count starts again for each run.
    backend.restores = 0;
    tui::SETCOLOR(7, 0);
    tui::CLEARSCREEN();
    // The report is written where the cursor is, in the current colours.
    tui::MOVECURSOR(20, 5);
    // 14 on 1 is 0x1E. The report has to appear in it and not in the case's fg and bg, so the
    // arguments must be checked before the colours are set.
    tui::SETCOLOR(14, 1);
    const tui::EndState end =
        tui::RUNPROGRAM([&] { tui::DRAWBOX(c.x1, c.y1, c.x2, c.y2, c.style, c.fg, c.bg); });
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(backend.plain, "") << "no key prompt";
    EXPECT_EQ(backend.restores, 1);
    tui::Grid want;
    want.clear(0x07);
    want.move(20, 5);
    for (const char ch : std::string_view(c.line)) want.put(static_cast<uint8_t>(ch), 0x1E);
    // The report ends its line, which takes the cursor from row 20 to row 21, column 1.
    want.lineend(0x1E);
    // Only the report line is drawn.
    EXPECT_EQ(screentext(grid(), 1, 1, 80, 50), screentext(want, 1, 1, 80, 50));
    EXPECT_EQ(screencolours(grid(), 1, 1, 80, 50, kLegend),
              screencolours(want, 1, 1, 80, 50, kLegend));
    EXPECT_EQ(grid().row(), 21);
    EXPECT_EQ(grid().col(), 1);
  }
}

TEST_F(DrawingTest, PrintatAndPlacecursor) {
  tui::PRINTAT("AB", 5, 7, 4, 0);
  EXPECT_EQ(grid().at(7, 5), (tui::Cell{'A', 0x04}));
  EXPECT_EQ(grid().at(7, 6), (tui::Cell{'B', 0x04}));
  EXPECT_EQ(grid().row(), 7);
  EXPECT_EQ(grid().col(), 7);
  EXPECT_EQ(tui::CONSOLE.fg, 4);
  EXPECT_EQ(tui::CONSOLE.bg, 0);

  const tui::Grid before = grid();
  tui::PLACECURSOR(10, 20, 15, 1);
  EXPECT_EQ(grid().row(), 20);
  EXPECT_EQ(grid().col(), 10);
  EXPECT_EQ(tui::CONSOLE.fg, 15);
  EXPECT_EQ(tui::CONSOLE.bg, 1);
  tui::Grid moved = before;
  // The copy gets the same move, so the cursor's position can't make the grids differ and a
  // changed cell would.
  moved.move(20, 10);
  EXPECT_EQ(grid(), moved) << "PLACECURSOR writes nothing";

  tui::PRINTAT("xyz", 78, 3, 7, 0);  // ends exactly in column 80: in place
  EXPECT_EQ(screentext(grid(), 78, 3, 80, 3), "xyz\n");
  EXPECT_EQ(grid().row(), 3);

  // Bad positions and colours raise error 5 here, unlike DRAWBOX, which reports its bad arguments
  // on the screen and ends the program with status 0.
  EXPECT_EQ(raised([] { tui::PRINTAT("a", 81, 1, 7, 0); }), 5);
  EXPECT_EQ(raised([] { tui::PRINTAT("a", 1, 51, 7, 0); }), 5);
  EXPECT_EQ(raised([] { tui::PLACECURSOR(0, 1, 7, 0); }), 5);
  EXPECT_EQ(raised([] { tui::PLACECURSOR(1, 1, 7, 16); }), 5);
}

}  // namespace
