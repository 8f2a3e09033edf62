// Colours as the terminal got them: PC blue as ANSI 4, PC red as ANSI 1, PC 15 as bright white
// (SGR 97), and black backgrounds sent explicitly rather than left to the terminal's default.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "e2e/doom.h"
#include "e2e/moves.h"
#include "e2e/pane.h"
#include "e2e/tmux.h"

namespace {

using e2e::expectcolours;
using e2e::Launch;
using e2e::Tmux;

using e2e::kBlack;
using e2e::kBlue;
using e2e::kBrightWhite;
using e2e::kRed;

TEST(E2eColours, PanelAndMenu) {
  Tmux t;
  ASSERT_TRUE(e2e::startdemo(t)) << t.screen();
  const auto cells = t.cells();
  // The panel: frame and labels blue, the values red, all on black.
  expectcolours(cells, 1, 1, 42, kBlue, kBlack);
  for (int y = 2; y <= 11; ++y) {
    expectcolours(cells, y, 1, 18, kBlue, kBlack);
    const auto digits = static_cast<int>(std::to_string(e2e::kDefault[y - 2]).size());
    expectcolours(cells, y, 19, 20 + digits, kRed, kBlack);
    expectcolours(cells, y, 21 + digits, 42, kBlue, kBlack);
  }
  expectcolours(cells, 12, 1, 42, kBlue, kBlack);
  // The menu: frame blue, items red, the highlight on item 1 bright white, all on black.
  expectcolours(cells, 14, 1, 17, kBlue, kBlack);
  expectcolours(cells, 15, 2, 16, kBrightWhite, kBlack);
  for (int y = 16; y <= 29; ++y) expectcolours(cells, y, 2, 16, kRed, kBlack);
  for (int y = 15; y <= 29; ++y) {
    expectcolours(cells, y, 1, 1, kBlue, kBlack);
    expectcolours(cells, y, 17, 17, kBlue, kBlack);
  }
  expectcolours(cells, 30, 1, 17, kBlue, kBlack);
}

// The entry dialog: frame and prompt blue, the typed number bright white, on black.
TEST(E2eColours, EntryDialog) {
  Tmux t;
  ASSERT_TRUE(e2e::startdemo(t)) << t.screen();
  e2e::choose(t, 5);
  ASSERT_TRUE(t.waitfor(e2e::kEntryPrompt)) << t.screen();
  t.type("100");
  ASSERT_TRUE(t.waitfor("▌100")) << t.screen();
  const auto cells = t.cells();
  expectcolours(cells, 18, 18, 50, kBlue, kBlack);
  expectcolours(cells, 19, 18, 18, kBlue, kBlack);
  expectcolours(cells, 19, 19, 21, kBrightWhite, kBlack);
  expectcolours(cells, 19, 50, 50, kBlue, kBlack);
  expectcolours(cells, 20, 18, 50, kBlue, kBlack);
}

// Whether columns x1..x2 of row y (from 1) are all in reverse video (or all not), in the
// terminal's own colours.
void expectreverse(const std::vector<std::vector<e2e::Cell>>& cells, int y, int x1, int x2,
                   bool reverse) {
  for (int x = x1; x <= x2; ++x) {
    const e2e::Cell& c =
        cells.at(static_cast<std::size_t>(y - 1)).at(static_cast<std::size_t>(x - 1));
    EXPECT_EQ(c.reverse, reverse) << "column " << x << ", row " << y << " '" << c.glyph << "'";
  }
}

// No colour at all where the terminal has fewer than 8 or NO_COLOR asks for none: the screens
// keep their layout, the menu's highlight and the dialog's entry are in reverse video, and no
// SGR the program sends sets a colour.
TEST(E2eColours, WithoutColourTheHighlightIsReverseVideo) {
  struct Case {
    const char* name;
    const char* term;
    const char* environment;  // put before the program's command line
  };
  for (const Case& c : {Case{"vt100", "vt100", ""}, Case{"xterm-mono", "xterm-mono", ""},
                        Case{"NO_COLOR=1", "tmux-256color", "NO_COLOR=1 "}}) {
    SCOPED_TRACE(c.name);
    Tmux t;
    const Launch launch =
        Launch().size(100, 55).terminal(c.term).run(std::string(c.environment) + "\"$AMMOTUNE\"");
    ASSERT_TRUE(e2e::startdemo(t, launch)) << t.screen();
    auto cells = t.cells();
    for (const auto& row : cells) {
      for (const e2e::Cell& cell : row) {
        ASSERT_TRUE(cell.fg == -1 && cell.bg == -1 && !cell.bold) << "'" << cell.glyph << "'";
      }
    }
    EXPECT_EQ(t.at(t.lines(), 1, 14, 2), "▄▄");  // the menu's frame as the half blocks it is
    EXPECT_EQ(t.at(t.lines(), 2, 2, 14), "INITIAL HEALTH");
    expectreverse(cells, 2, 1, 42, false);   // the panel's labels and values
    expectreverse(cells, 14, 1, 17, false);  // the menu's frame
    expectreverse(cells, 15, 2, 16, true);   // the highlight on item 1, a bar with its blank
    expectreverse(cells, 16, 2, 16, false);
    e2e::pane::pipeoutput(t, "output.bin");
    t.keys({"Down"});
    ASSERT_TRUE(e2e::pane::waituntil([&t] { return t.cells().at(15).at(1).reverse; }))
        << t.screen();
    cells = t.cells();
    expectreverse(cells, 15, 2, 16, false);
    expectreverse(cells, 16, 2, 16, true);
    const std::string sent = t.text("output.bin");
    EXPECT_NE(sent.find("\x1b[7m"), std::string::npos) << sent;
    const std::regex colour("\x1b\\[([0-9;]*;)?(3[0-9]|4[0-9]|9[0-7]|10[0-7])(;[0-9;]*)?m");
    EXPECT_FALSE(std::regex_search(sent, colour)) << sent;
    // The entry dialog of item 5: the typed number reversed, the frame and prompt plain.
    t.keys({"Down", "Down", "Down", "Enter"});
    ASSERT_TRUE(t.waitfor(e2e::kEntryPrompt)) << t.screen();
    t.type("100");
    ASSERT_TRUE(t.waitfor("▌100")) << t.screen();
    cells = t.cells();
    expectreverse(cells, 18, 18, 50, false);
    expectreverse(cells, 19, 19, 21, true);
    expectreverse(cells, 19, 22, 50, false);
  }
}

}  // namespace
