// The normal end on the real terminal: what the program leaves behind on a larger terminal and
// on one of exactly 80 x 50.
#include <gtest/gtest.h>

#include "e2e/doom.h"
#include "e2e/moves.h"
#include "e2e/tmux.h"
#include "support/named.h"

namespace {

using testing_support::PrintTo;

using e2e::Launch;
using e2e::Tmux;

struct Leave {
  const char* name;               // test name
  std::vector<std::string> keys;  // the keys that end the program from the first menu
};

class E2eEnd : public ::testing::TestWithParam<Leave> {};

// On 100 x 55 the program draws on the alternate screen and gives back the normal screen as it
// was, the earlier output on it and the cursor visible behind it, the terminal modes as found.
TEST_P(E2eEnd, LargerTerminalGivesTheNormalScreenBack) {
  Tmux t;
  ASSERT_TRUE(e2e::startdemo(t, Launch().size(100, 55).print("before-ammotune").modes().keep()))
      << t.screen();
  const auto original = t.bytes();
  EXPECT_EQ(t.format("#{alternate_on}"), "1");
  t.keys(GetParam().keys);
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 0);
  EXPECT_EQ(t.format("#{alternate_on} #{cursor_flag} #{cursor_x} #{cursor_y}"), "0 1 15 0");
  const auto lines = t.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].substr(0, 15), "before-ammotune") << t.screen();
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].find_first_not_of(' '), std::string::npos) << t.screen();
  }
  EXPECT_EQ(t.text("stty.after"), t.text("stty.before"));
  EXPECT_FALSE(t.text("stty.before").empty());
  EXPECT_EQ(t.bytes(), original);
}

INSTANTIATE_TEST_SUITE_P(Keys, E2eEnd,
                         ::testing::Values(Leave{"DiscardChanges", {"Up", "Enter"}},
                                           Leave{"Escape", {"Escape"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// On exactly 80 x 50 nothing is switched: the program draws on the normal screen and its last
// screen, the chosen item in its chosen look, stays there with the cursor shown again at the
// start of row 31, below the menu's frame, where the shell's prompt then goes.
TEST(E2eEnd, ExactSizeKeepsTheLastScreen) {
  Tmux t;
  ASSERT_TRUE(e2e::startdemo(t, Launch().size(80, 50).modes().keep())) << t.screen();
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
  t.keys({"Up", "Enter"});
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 0);
  EXPECT_EQ(t.format("#{alternate_on} #{cursor_flag} #{cursor_x} #{cursor_y}"), "0 1 0 30");
  EXPECT_EQ(t.visible(), e2e::firstscreen(e2e::kDefault)) << t.screen();
  // "DISCARD CHANGES", item 15 on row 29: bright white on red; item 14 above it red on black.
  const auto cells = t.cells();
  e2e::expectcolours(cells, 29, 2, 16, 15, 1);
  e2e::expectcolours(cells, 28, 2, 16, 1, 0);
  EXPECT_EQ(t.text("stty.after"), t.text("stty.before"));
}

}  // namespace
