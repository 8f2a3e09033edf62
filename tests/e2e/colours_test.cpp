// Colours as the terminal got them: PC blue as ANSI 4, PC red as ANSI 1, PC 15 as bright white
// (SGR 97), and black backgrounds sent explicitly rather than left to the terminal's default.
#include <gtest/gtest.h>

#include "e2e/doom.h"
#include "e2e/moves.h"
#include "e2e/tmux.h"

namespace {

using e2e::expectcolours;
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

}  // namespace
