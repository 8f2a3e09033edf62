#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tui/grid.h"

TEST(Grid, StartsBlankInGreyOnBlack) {
  tui::Grid g;
  EXPECT_EQ(g.at(1, 1), (tui::Cell{32, 7}));
  EXPECT_EQ(g.row(), 1);
  EXPECT_EQ(g.col(), 1);
}

namespace {

// A grid whose row r holds the character code r in every cell, attribute 7.
tui::Grid numberedrows() {
  tui::Grid g;
  for (int r = 1; r <= tui::SCREENROWS; ++r) {
    g.move(r, 1);
    for (int c = 1; c <= tui::SCREENCOLS; ++c) g.put(static_cast<uint8_t>(r), 7);
  }
  return g;
}

}  // namespace

TEST(Grid, LineEndMovesDownOrScrollsRowsOneToFortyNine) {
  struct Case {
    int row;        // cursor row before the line end
    int afterrow;   // cursor row after it (column 1)
    bool scrolled;  // rows 1..49 moved up
  };
  for (const Case c :
       {Case{1, 2, false}, Case{48, 49, false}, Case{49, 49, true}, Case{50, 49, true}}) {
    SCOPED_TRACE(c.row);
    tui::Grid g = numberedrows();
    g.move(c.row, 40);
    g.lineend(0x1E);
    EXPECT_EQ(g.row(), c.afterrow);
    EXPECT_EQ(g.col(), 1);
    for (int r = 1; r <= tui::SCREENROWS; ++r) {
      tui::Cell want{static_cast<uint8_t>(r), 7};
      if (c.scrolled && r < tui::SCROLLROWS) want.ch = static_cast<uint8_t>(r + 1);
      if (c.scrolled && r == tui::SCROLLROWS) want = tui::Cell{32, 0x1E};  // blank, given colours
      EXPECT_EQ(g.at(r, 1), want) << "row " << r;
      EXPECT_EQ(g.at(r, 80), want) << "row " << r;
    }
  }
}

TEST(Grid, ColumnEightyGivesThePendingWrapWithoutScrolling) {
  tui::Grid g = numberedrows();
  const tui::Grid before = g;
  g.move(50, 80);
  g.put('Z', 0x4F);
  EXPECT_TRUE(g.pendingwrap());
  EXPECT_EQ(g.row(), 50);
  EXPECT_EQ(g.at(50, 80), (tui::Cell{'Z', 0x4F}));
  EXPECT_EQ(g.at(49, 1), before.at(49, 1)) << "nothing scrolled";
  EXPECT_EQ(g.at(1, 1), before.at(1, 1));
  // The next character advances first: from row 50 that scrolls, and it lands on row 49.
  g.put('Y', 7);
  EXPECT_EQ(g.at(49, 1), (tui::Cell{'Y', 7}));
  EXPECT_EQ(g.at(48, 1).ch, 49);
  EXPECT_EQ(g.at(50, 80).ch, 'Z');
  EXPECT_EQ(g.row(), 49);
  EXPECT_EQ(g.col(), 2);
}

TEST(Grid, LineEndInThePendingWrapAdvancesOneRow) {
  tui::Grid g;
  g.move(3, 80);
  g.put('a', 7);
  g.lineend(7);
  EXPECT_EQ(g.row(), 4);
  EXPECT_EQ(g.col(), 1);
  g.move(7, 80);
  g.put('b', 7);
  g.move(7, 5);  // moving ends the pending wrap
  EXPECT_FALSE(g.pendingwrap());
  g.put('c', 7);
  EXPECT_EQ(g.at(7, 5).ch, 'c');
  EXPECT_EQ(g.row(), 7);
}

TEST(Grid, ClearBlanksEveryCellAndHomesTheCursor) {
  tui::Grid g = numberedrows();
  g.clear(0x14);
  for (int r = 1; r <= tui::SCREENROWS; ++r) {
    for (int c = 1; c <= tui::SCREENCOLS; ++c) ASSERT_EQ(g.at(r, c), (tui::Cell{32, 0x14}));
  }
  EXPECT_EQ(g.row(), 1);
  EXPECT_EQ(g.col(), 1);
}

TEST(Grid, AttributeRule) {
  struct Case {
    int fg, bg;
    uint8_t attr;
  };
  for (const Case c : {Case{7, 0, 0x07}, Case{15, 4, 0x4F}, Case{1, 8, 0x01}, Case{4, 15, 0x74},
                       Case{16, 0, 0x80}, Case{31, 15, 0xFF}, Case{20, 1, 0x94}}) {
    EXPECT_EQ(tui::ATTRIBUTE(c.fg, c.bg), c.attr) << c.fg << " on " << c.bg;
  }
}

// The row versions a renderer skips rows by: a write that changes a row gives it a new one, a
// copy keeps them, and equality is the cells and the cursor only.
TEST(Grid, RowVersionsFollowWritesAndCopies) {
  tui::Grid g = numberedrows();
  const tui::Grid copy = g;
  EXPECT_EQ(copy.rowversion(7), g.rowversion(7));
  EXPECT_EQ(copy.version(), g.version());
  g.move(7, 3);
  g.put(7, 7);  // the cell as it was
  EXPECT_EQ(g.rowversion(7), copy.rowversion(7));
  EXPECT_EQ(g.version(), copy.version()) << "the whole grid's follows its rows'";
  g.move(7, 3);
  g.put(7, 0x17);
  g.move(7, 3);
  g.put(7, 7);  // changed, and back
  EXPECT_NE(g.rowversion(7), copy.rowversion(7));
  EXPECT_EQ(g.rowversion(8), copy.rowversion(8));
  EXPECT_NE(g.version(), copy.version());
  EXPECT_EQ(g.version(), g.rowversion(7)) << "the last change's";
  tui::Grid moved = copy;
  moved.move(7, 4);
  EXPECT_EQ(g, moved);  // same cells and cursor, other versions
  g.move(49, 1);
  g.lineend(7);  // scrolls rows 1..49; row 50 stays
  for (const int r : {1, 48, 49}) EXPECT_NE(g.rowversion(r), copy.rowversion(r)) << r;
  EXPECT_EQ(g.rowversion(50), copy.rowversion(50));
  g.clear(7);
  EXPECT_NE(g.rowversion(50), copy.rowversion(50));
  // Copies written apart never share a version for a row.
  tui::Grid a = copy;
  tui::Grid b = copy;
  a.put('a', 7);
  b.put('b', 7);
  EXPECT_NE(a.rowversion(1), b.rowversion(1));
}

// A run is put a character at a time in one go: the same cells and cursor, up to column 80's
// pending wrap, and a new row version only when some cell changed.
TEST(Grid, RunIsPutCharacterByCharacter) {
  const tui::Grid start = numberedrows();
  struct Case {
    int col;
    std::string_view text;
    uint8_t attr;
    bool changes;
  };
  const std::string same(3, '\x07');
  // Longer runs are compared eight cells at a time: one changed cell anywhere in them counts.
  const std::string row(80, '\x07');
  std::string lastdiffers(15, '\x07');
  lastdiffers.back() = 'z';
  std::string eighthdiffers(16, '\x07');
  eighthdiffers[7] = 'z';
  std::string ninthdiffers(9, '\x07');
  ninthdiffers[8] = 'z';
  std::string rowend = row;
  rowend.back() = 'z';
  for (const Case c :
       {Case{3, same, 7, false}, Case{3, same, 0x17, true}, Case{5, "ab", 7, true},
        Case{78, "xyz", 7, true}, Case{80, "\x07", 7, false}, Case{1, "", 7, false},
        Case{1, row, 7, false}, Case{1, row, 0x87, true}, Case{1, rowend, 7, true},
        Case{20, lastdiffers, 7, true}, Case{20, eighthdiffers, 7, true},
        Case{20, ninthdiffers, 7, true}, Case{20, std::string_view(row).substr(0, 9), 7, false}}) {
    tui::Grid byrun = start;
    tui::Grid bychar = start;
    byrun.move(7, c.col);
    bychar.move(7, c.col);
    byrun.putrun(c.text, c.attr);
    for (const char ch : c.text) bychar.put(static_cast<uint8_t>(ch), c.attr);
    EXPECT_EQ(byrun, bychar) << c.col << " " << c.text;
    EXPECT_EQ(byrun.rowversion(7) != start.rowversion(7), c.changes) << c.col << " " << c.text;
    EXPECT_EQ(byrun.rowversion(8), start.rowversion(8));
  }
}

// What a grid says changed in a row since one of its versions: the columns of the writes since,
// none at its version now, the whole row for a version too old or that it never had.
TEST(Grid, ChangedColumnsSinceAVersion) {
  using tui::ColumnSpan;
  const auto span = [](ColumnSpan s) {
    return std::to_string(s.first) + ".." + std::to_string(s.last);
  };
  tui::Grid g;
  const uint64_t start = g.rowversion(7);
  EXPECT_TRUE(g.changedsince(7, start).empty());
  g.move(7, 10);
  g.putrun("abc", 7);
  const uint64_t first = g.rowversion(7);
  EXPECT_EQ(span(g.changedsince(7, start)), "10..12");
  g.move(7, 30);
  g.put('x', 0x1F);
  g.put('y', 0x1F);
  EXPECT_EQ(span(g.changedsince(7, first)), "30..31");
  EXPECT_EQ(span(g.changedsince(7, start)), "10..31");
  EXPECT_TRUE(g.changedsince(7, g.rowversion(7)).empty());
  EXPECT_EQ(span(g.changedsince(7, ~uint64_t{0})), "1..80");
  g.move(7, 10);
  g.putrun("abc", 7);  // as it was: no change to remember
  EXPECT_EQ(span(g.changedsince(7, first)), "30..31");
  // A few changes are remembered, then the oldest version is too old.
  for (int c = 50; c <= 54; ++c) {
    g.move(7, c);
    g.put('z', 7);
  }
  EXPECT_EQ(span(g.changedsince(7, first)), "1..80");
  // A copy written apart: the other's version is none it had.
  tui::Grid copy = g;
  const uint64_t shared = g.rowversion(7);
  copy.move(7, 1);
  copy.put('c', 7);
  g.move(7, 2);
  g.put('g', 7);
  EXPECT_EQ(span(g.changedsince(7, shared)), "2..2");
  EXPECT_EQ(span(g.changedsince(7, copy.rowversion(7))), "1..80");
  // A clear and a scroll change whole rows.
  const uint64_t before = g.rowversion(3);
  g.move(49, 1);
  g.lineend(7);
  EXPECT_EQ(span(g.changedsince(3, before)), "1..80");
  EXPECT_TRUE(g.changedsince(50, copy.rowversion(50)).empty());
}

// A display's rows as shown: a frame compares only the rows written since, in their columns;
// after forget() every row whole.
TEST(Grid, ShownRowsCompareWhatWasWritten) {
  tui::Grid g;
  tui::ShownRows shown;
  std::vector<std::string> rows;
  const auto diff = [&] {
    rows.clear();
    shown.diff(g, [&rows](int row, tui::ColumnSpan s) {
      rows.push_back(std::to_string(row) + ":" + std::to_string(s.first) + ".." +
                     std::to_string(s.last));
    });
  };
  diff();
  EXPECT_EQ(rows.size(), 50U);
  EXPECT_EQ(rows.front(), "1:1..80");
  diff();
  EXPECT_TRUE(rows.empty());
  g.move(3, 10);
  g.putrun("abc", 0x0F);
  g.move(17, 1);
  g.putrun("hello", 0x04);
  g.move(18, 1);
  g.putrun("  ", 0x07);  // blanks as they were
  diff();
  EXPECT_EQ(rows, (std::vector<std::string>{"3:10..12", "17:1..5"}));
  shown.forget();
  diff();
  EXPECT_EQ(rows.size(), 50U);
  EXPECT_EQ(rows[2], "3:1..80");
}
