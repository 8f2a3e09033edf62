// The program under several terminal types: the keys it uses decode the same, the colours come
// out the same, and without a UTF-8 locale the screen stays readable through ASCII look-alikes
// and DEC line drawing.
#include <gtest/gtest.h>

#include <cctype>
#include <string_view>

#include "e2e/doom.h"
#include "e2e/moves.h"
#include "e2e/pane.h"
#include "e2e/tmux.h"

namespace {

using e2e::Cell;
using e2e::expectcolours;
using e2e::Launch;
using e2e::Tmux;

using e2e::kBlack;
using e2e::kBlue;
using e2e::kBrightWhite;
using e2e::kRed;

class E2eTerminal : public ::testing::TestWithParam<const char*> {};

std::string termname(const ::testing::TestParamInfo<const char*>& info) {
  std::string name;
  for (const char c : std::string_view(info.param)) {
    name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
  }
  return name;
}

// Waits until the entry row of the dialog for item 2 (row 16, typing from column 19) shows
// exactly text, followed by a blank.
bool entryshows(Tmux& t, const std::string& text) {
  return e2e::pane::waituntil([&] {
    return Tmux::at(t.visible(), 18, 16, static_cast<int>(text.size()) + 2) == "▌" + text + " ";
  });
}

struct Step {
  std::vector<std::string> keys;  // tmux key names
  std::string typed;              // then this text, literally
  std::string shows;              // the entry text after both
};

// Each key of the line editor followed by a digit, so that a key that went astray shows in the
// text: word moves, Home and End, insert mode, both deletes, and Right leaving insert mode.
const std::vector<Step> kEditing = {
    {{}, "12 34", "12 34"},     {{"C-Left"}, "5", "12 54"},
    {{"Home"}, "6", "62 54"},   {{"C-Right"}, "7", "62 74"},
    {{"End"}, "8", "62 748"},   {{"Left", "Left", "IC"}, "9", "62 7948"},
    {{"DC"}, "", "62 798"},     {{"BSpace"}, "", "62 78"},
    {{"Right"}, "0", "62 780"},
};

// The menu keys, the editor keys and the colours, the same under every terminal type.
TEST_P(E2eTerminal, KeysAndColours) {
  Tmux t;
  ASSERT_TRUE(e2e::startdemo(t, Launch().size(100, 55).terminal(GetParam()).modes().keep()))
      << t.screen();
  const auto original = t.bytes();
  EXPECT_EQ(t.format("#{alternate_on}"), "1");

  // The panel: frame and labels blue, values red; the menu: items red, the highlight bright
  // white; all on black.
  const auto cells = t.cells();
  expectcolours(cells, 1, 1, 42, kBlue, kBlack);
  expectcolours(cells, 2, 1, 18, kBlue, kBlack);
  expectcolours(cells, 2, 19, 22, kRed, kBlack);
  expectcolours(cells, 2, 23, 42, kBlue, kBlack);
  expectcolours(cells, 12, 1, 42, kBlue, kBlack);
  expectcolours(cells, 14, 1, 17, kBlue, kBlack);
  expectcolours(cells, 15, 2, 16, kBrightWhite, kBlack);
  expectcolours(cells, 16, 2, 16, kRed, kBlack);
  expectcolours(cells, 29, 2, 16, kRed, kBlack);
  expectcolours(cells, 30, 1, 17, kBlue, kBlack);

  // Down, Down, Up: the highlight on item 2, and Enter opens its dialog.
  t.keys({"Down", "Down"});
  ASSERT_TRUE(e2e::pane::waituntil([&t] {
    return e2e::pane::foreground(t, 2, 17) == kBrightWhite;
  })) << "the highlight on item 3";
  t.keys({"Up"});
  ASSERT_TRUE(e2e::pane::waituntil([&t] {
    return e2e::pane::foreground(t, 2, 16) == kBrightWhite;
  })) << "the highlight on item 2";
  expectcolours(t.cells(), 15, 2, 16, kRed, kBlack);
  expectcolours(t.cells(), 17, 2, 16, kRed, kBlack);
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitfor(e2e::kAmountPrompt)) << t.screen();

  for (const Step& step : kEditing) {
    if (!step.keys.empty()) t.keys(step.keys);
    if (!step.typed.empty()) t.type(step.typed);
    ASSERT_TRUE(entryshows(t, step.shows))
        << "after " << testing::PrintToString(step.keys) << " and \"" << step.typed << "\"\n"
        << t.screen();
  }
  expectcolours(t.cells(), 16, 19, 24, kBrightWhite, kBlack);
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitfor(e2e::panelline(1, 62780))) << t.screen();

  // Esc asks, and Esc again leaves without saving.
  ASSERT_TRUE(e2e::question(t)) << t.screen();
  t.keys({"Escape"});
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 0);
  EXPECT_EQ(t.format("#{alternate_on} #{cursor_flag}"), "0 1");
  EXPECT_EQ(t.text("stty.after"), t.text("stty.before"));
  EXPECT_EQ(t.bytes(), original);
}

// Under the C locale the program sends no UTF-8: every cell is printable ASCII or a character
// of the DEC line-drawing set, the frames show as something (not blanks), and the labels, values
// and menu texts read as they are.
TEST_P(E2eTerminal, CLocaleDrawsInAsciiOrLineDrawing) {
  Tmux t;
  ASSERT_TRUE(e2e::startdemo(t, Launch()
                                    .size(100, 55)
                                    .terminal(GetParam())
                                    .run("env -u LANG -u LC_CTYPE LC_ALL=C \"$AMMOTUNE\"")
                                    .modes()
                                    .keep()))
      << t.screen();
  const auto original = t.bytes();
  t.settle();
  const auto screen = e2e::pane::glyphs(t);
  ASSERT_GE(screen.size(), 30u) << t.screen();
  for (std::size_t y = 0; y < screen.size(); ++y) {
    for (std::size_t x = 0; x < screen[y].size(); ++x) {
      const auto& g = screen[y][x];
      const bool ascii = g.glyph.size() == 1 && g.glyph[0] >= 0x20 && g.glyph[0] <= 0x7e;
      const bool line =
          ascii && g.dec && e2e::pane::kDecGraphics.find(g.glyph[0]) != std::string::npos;
      EXPECT_TRUE(g.dec ? line || g.glyph == " " : ascii)
          << "column " << x + 1 << ", row " << y + 1 << ": \"" << g.glyph << "\""
          << (g.dec ? " (DEC)" : "");
    }
  }
  auto text = [&screen](int x, int y, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
      s += screen[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1) + i].glyph;
    }
    return s;
  };
  auto plain = [&screen](int x, int y) {
    return !screen[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)].dec;
  };
  for (std::size_t k = 0; k < e2e::kFields.size(); ++k) {
    const int y = static_cast<int>(k) + 2;
    const std::string line =
        e2e::pad(std::string(e2e::kFields[k].label) + "  " + std::to_string(e2e::kDefault[k]), 40);
    EXPECT_EQ(text(2, y, 40), line) << t.screen();
    EXPECT_TRUE(plain(2, y)) << "row " << y << " in the line-drawing set";
  }
  for (std::size_t i = 0; i < e2e::kMenu.size(); ++i) {
    const int y = static_cast<int>(i) + 15;
    EXPECT_EQ(text(2, y, 15), e2e::pad(e2e::kMenu[i], 15)) << t.screen();
    EXPECT_TRUE(plain(2, y)) << "row " << y << " in the line-drawing set";
  }
  // The frames: every edge cell shows a glyph.
  auto edge = [&screen](int x, int y) {
    EXPECT_NE(screen[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)].glyph, " ")
        << "frame at column " << x << ", row " << y;
  };
  auto box = [&edge](int x1, int y1, int x2, int y2) {
    for (int x = x1; x <= x2; ++x) {
      edge(x, y1);
      edge(x, y2);
    }
    for (int y = y1 + 1; y <= y2 - 1; ++y) {
      edge(x1, y);
      edge(x2, y);
    }
  };
  box(1, 1, 42, 12);   // the panel
  box(1, 14, 17, 30);  // the main menu
  t.keys({"Escape"});
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 0);
  EXPECT_EQ(t.text("stty.after"), t.text("stty.before"));
  EXPECT_EQ(t.bytes(), original);
}

INSTANTIATE_TEST_SUITE_P(Terms, E2eTerminal,
                         ::testing::Values("tmux-256color", "screen", "xterm-256color",
                                           "ammotune-unknown-term"),
                         termname);

}  // namespace
