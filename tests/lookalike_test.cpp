// The glyphs a console font lacks, drawn with look-alikes it has; and line drawing through the
// entry's own strings where the display takes no UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "tui/cp437.h"
#include "tui/grid.h"
#include "tui/term/render.h"

namespace {

using tui::CP437SHOWN;
using tui::CursorShape;
using tui::Grid;
using tui::term::Renderer;
using tui::term::RenderOptions;

struct Case {
  const char* name;
  uint8_t code;
  std::u32string font;  // sorted; empty: a font with everything
  char32_t shown;
};

class Lookalike : public testing::TestWithParam<Case> {};

TEST_P(Lookalike, BestThatTheFontHas) {
  EXPECT_EQ(static_cast<uint32_t>(CP437SHOWN(GetParam().code, GetParam().font)),
            static_cast<uint32_t>(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lookalike,
    testing::Values(Case{"AnyFontHasItsOwn", 0xDC, U"", U'\u2584'},
                    Case{"HalfBlockItself", 0xDC, U"\u2500\u2581\u2584", U'\u2584'},
                    Case{"LowerHalfToLowerEighth", 0xDC, U"\u2500\u2581", U'\u2581'},
                    Case{"LowerHalfToLine", 0xDC, U"\u2500\u2502", U'\u2500'},
                    Case{"UpperHalfToLine", 0xDF, U"\u2500\u2502", U'\u2500'},
                    Case{"LeftHalfToLine", 0xDD, U"\u2500\u2502", U'\u2502'},
                    Case{"RightHalfToLine", 0xDE, U"\u2500\u2502", U'\u2502'},
                    Case{"LowerHalfToAscii", 0xDC, U"AB", U'_'},
                    Case{"DoubleCornerToSingle", 0xC9, U"\u250C", U'\u250C'},
                    Case{"DarkShadeToMedium", 0xB2, U"\u2591\u2592", U'\u2592'},
                    Case{"LetterWithoutAccent", 0x82, U"e", U'e'}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A frame row on a font without half blocks: its line, not the half block the font would show
// as its missing-glyph mark.
TEST(LookalikeRenderer, FrameDrawnWithTheFontsLine) {
  Grid g;
  g.move(1, 1);
  g.putrun("\xdc\xdc", 0x01);
  Renderer r(RenderOptions{.fontglyphs = U" \u2500\u2502"});
  const std::string out = r.frame(g, {1, 1}, CursorShape::Hidden);
  EXPECT_NE(out.find("\u2500\u2500"), std::string::npos) << out;
  EXPECT_EQ(out.find("\u2584"), std::string::npos) << out;
}

// The Linux console's entry: G1 made the line-drawing set once (enacs, sent by the backend),
// then SO and SI around the lines, never G0's ESC ( 0, which the console ignores in UTF-8 mode.
TEST(LookalikeRenderer, LineDrawingThroughTheEntrysShiftStrings) {
  Grid g;
  g.move(1, 1);
  g.putrun(
      "\xda\xc4\xbf"
      "A",
      0x07);  // ┌─┐A
  Renderer r(RenderOptions{.utf8 = false,
                           .acsc = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~",
                           .smacs = "\x0e",
                           .rmacs = "\x0f"});
  const std::string out = r.frame(g, {1, 1}, CursorShape::Hidden);
  EXPECT_NE(out.find("\x0elqk\x0f"
                     "A"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("\x1b(0"), std::string::npos) << out;
}

}  // namespace
