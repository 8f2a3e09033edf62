#include "tools/capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using capture::Cell;

// A row's glyphs joined, for a compact comparison.
std::string textof(const capture::Row& row) {
  std::string out;
  for (const Cell& c : row) out += c.glyph;
  return out;
}

// One row a line end, the row after a last line end only when something follows it; sequences
// and other control characters take no cell, a UTF-8 character takes one.
TEST(Capture, RowsAndGlyphs) {
  EXPECT_TRUE(capture::parse("").empty());
  const auto rows = capture::parse("a\x1b[31mb\tc\n\n\xe2\x96\x84x\n\x1b[0m");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(textof(rows[0]), "abc");
  EXPECT_TRUE(rows[1].empty());
  ASSERT_EQ(rows[2].size(), 2u);
  EXPECT_EQ(rows[2][0].glyph, "\xe2\x96\x84");
  EXPECT_TRUE(rows[3].empty());
  // A lead byte without its continuation bytes is a cell of its own; the next byte is another.
  EXPECT_EQ(capture::parse("\xc3(")[0].size(), 2u);
}

// The colours and attributes each SGR parameter sets, carried on to the next row, and reset by 0.
TEST(Capture, ColoursAndAttributesCarryOnUntilReset) {
  const auto rows = capture::parse(
      "\x1b[34;40ma\x1b[97;101;1;5mb\n\x1b[22;25;7mc\x1b[39;49;27md"
      "\x1b[38;5;200;48;2;1;2;3me\x1b[0mf");
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), 2u);
  ASSERT_EQ(rows[1].size(), 4u);
  const Cell& a = rows[0][0];
  const Cell& b = rows[0][1];
  EXPECT_EQ(std::vector<int>({a.fg, a.bg, a.bold, a.blink}), std::vector<int>({4, 0, 0, 0}));
  EXPECT_EQ(std::vector<int>({b.fg, b.bg, b.bold, b.blink}), std::vector<int>({15, 9, 1, 1}));
  const Cell& c = rows[1][0];
  EXPECT_EQ(std::vector<int>({c.fg, c.bg, c.bold, c.blink, c.reverse}),
            std::vector<int>({15, 9, 0, 0, 1}));
  const Cell& d = rows[1][1];
  EXPECT_EQ(std::vector<int>({d.fg, d.bg, d.reverse}), std::vector<int>({-1, -1, 0}));
  const Cell& e = rows[1][2];
  EXPECT_EQ(std::vector<int>({e.fg, e.bg}), std::vector<int>({200, capture::kDirect}));
  const Cell& f = rows[1][3];
  EXPECT_EQ(std::vector<int>({f.fg, f.bg}), std::vector<int>({-1, -1}));
}

// SO and SI switch the DEC line-drawing set on and off; it carries on across rows and SGR 0.
TEST(Capture, LineDrawingBetweenShiftOutAndShiftIn) {
  const auto rows = capture::parse("a\x0eq\n\x1b[0mx\x0fy");
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), 2u);
  ASSERT_EQ(rows[1].size(), 2u);
  EXPECT_FALSE(rows[0][0].dec);
  EXPECT_TRUE(rows[0][1].dec);
  EXPECT_EQ(rows[0][1].glyph, "q");
  EXPECT_TRUE(rows[1][0].dec);
  EXPECT_FALSE(rows[1][1].dec);
}

}  // namespace
