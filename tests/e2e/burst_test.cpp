// Keys that reach the line editor in one write: typed characters together with editing keys show
// the same screen as the same keys sent one at a time, cell for cell, on the demo file in a
// 100 x 55 pane with the INITIAL HEALTH dialog open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/moves.h"
#include "e2e/pane.h"
#include "e2e/tmux.h"
#include "support/named.h"

namespace {

using testing_support::PrintTo;

using e2e::kHealthPrompt;
using e2e::Launch;
using e2e::Tmux;

// 29 characters from column 19 fill the dialog's entry row up to its right edge in column 48.
const std::string kFull(29, '1');

struct Burst {
  const char* name;
  std::vector<std::string> before;  // sent in one call once the dialog is open
  std::string ready;                // shows once the editor has taken them
  std::vector<std::string> keys;    // then these, tmux key names, one key each
};

// What a pane showed at the end.
struct Shown {
  std::string text;                           // Tmux::screen()
  std::vector<std::vector<e2e::Cell>> cells;  // every cell with its colours
  std::string cursor;                         // "x,y" of the terminal's cursor
};

// The cells, every row filled out to the pane's 100 x 55. A capture leaves out the erased cells
// at the end of a row, and the program erases the screen in black, so those are blanks in black:
// they look the same as a blank written in black, which the renderer needn't write over them.
std::vector<std::vector<e2e::Cell>> filled(std::vector<std::vector<e2e::Cell>> cells) {
  cells.resize(55);
  for (auto& row : cells) row.resize(100, e2e::Cell{" ", -1, e2e::kBlack});
  return cells;
}

// Opens the dialog on the demo file and sends the case's keys: without `want` one call a key,
// the screen settled in between; with it all in one call, and the screen is taken once its cells
// are those of `want` (or the patience ran out), so that a slow program is not taken for a
// wrong one.
Shown run(const Burst& b, const Shown* want) {
  Tmux t;
  EXPECT_TRUE(e2e::startdemo(t)) << t.screen();
  t.keys({"Enter"});
  EXPECT_TRUE(t.waitfor(kHealthPrompt)) << t.screen();
  if (!b.before.empty()) {
    t.keys(b.before);
    EXPECT_TRUE(t.waitfor(b.ready)) << t.screen();
    t.settle();
  }
  if (want != nullptr) {
    t.keys(b.keys);
    e2e::pane::waituntil(
        [&] { return e2e::pane::celldiff(filled(t.cells()), want->cells).empty(); });
  } else {
    for (const std::string& key : b.keys) {
      t.keys({key});
      t.settle();
    }
  }
  t.settle();
  return Shown{t.screen(), filled(t.cells()), t.format("#{cursor_x},#{cursor_y}")};
}

class E2eBurst : public ::testing::TestWithParam<Burst> {};

TEST_P(E2eBurst, ShowsWhatTheKeysShowOneAtATime) {
  const Burst& b = GetParam();
  const Shown apart = run(b, nullptr);
  const Shown together = run(b, &apart);
  EXPECT_EQ(e2e::pane::celldiff(together.cells, apart.cells), "")
      << "together:\n"
      << together.text << "one at a time:\n"
      << apart.text;
  EXPECT_EQ(together.cursor, apart.cursor);
}

// Each burst has characters followed at once by a deleting key, the characters reaching a cell
// that shows something (the dialog's right edge in column 48, the frames below), so that a batch
// never shown leaves that cell standing.
INSTANTIATE_TEST_SUITE_P(
    Keys, E2eBurst,
    ::testing::Values(
        // The 30th character covers the frame edge, then goes.
        Burst{"Backspace", {kFull}, "▌" + kFull + "▐", {"2", "BSpace"}},
        // After "Redo from start" the line starts over the menu's frame on row 18.
        Burst{"CtrlU", {",", "Enter"}, "Redo from start", {"8", "C-u"}},
        // Inserted before 28 characters: the 30th reaches the edge, Del takes one back.
        Burst{"Del",
              {std::string(28, '1'), "Home", "IC"},
              "▌" + std::string(28, '1') + " ▐",
              {"2", "3", "DC", "Left", "DC"}},
        Burst{"Home",
              {std::string(27, '1')},
              "▌" + std::string(27, '1') + "  ▐",
              {"Home", "IC", "a", "b", "c", "DC", "End", "BSpace"}},
        Burst{"CtrlEnd",
              {std::string(25, '1'), "Home", "IC"},
              "▌" + std::string(25, '1') + "    ▐",
              {"a", "b", "c", "d", "e", "C-End", "Home", "x"}},
        // Esc followed by a digit is Esc and the digit, not a sequence.
        Burst{"Esc", {kFull}, "▌" + kFull + "▐", {"2", "3", "Escape", "5"}},
        // Past column 80 onto row 16, over the menu's frame and the dialog's bottom edge.
        Burst{"Wrapped",
              {std::string(61, '1')},
              std::string(61, '1'),
              {"a", "b", "c", "d", "BSpace", "BSpace", "BSpace", "Left", "C-End"}},
        Burst{"Mixed",
              {std::string(27, '1')},
              "▌" + std::string(27, '1') + "  ▐",
              {"a", "b", "Left", "Left", "x", "y", "z", "BSpace", "Home", "C-End"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
