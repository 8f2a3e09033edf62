#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/consoletest.h"
#include "support/golden.h"
#include "tui/console.h"
#include "tui/keys.h"
#include "tui/menu.h"
#include "tui/progend.h"

namespace {

using testing_support::screencolours;
using testing_support::screentext;

const std::string UP = tui::EXTENDEDKEY(tui::scan::UP);
const std::string DOWN = tui::EXTENDEDKEY(tui::scan::DOWN);
const std::string LEFTKEY = tui::EXTENDEDKEY(tui::scan::LEFT);
const std::string RIGHTKEY = tui::EXTENDEDKEY(tui::scan::RIGHT);
const std::string F1 = tui::EXTENDEDKEY(tui::scan::F1);
const std::string F12 = tui::EXTENDEDKEY(tui::scan::F12);
const std::string CTRLBREAK(tui::BREAKKEY);
const std::string ENTER = "\r";
const std::string ESC = "\x1b";

// Item fg 4, item bg 0, highlight 15: the main menu's colours.
constexpr std::string_view kLegend = ".=00 b=01 r=04 W=0F R=4F x=07";

class MenuTest : public testing_support::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    startscreen();
    tui::SETMENUTEXT(1, "ONE");
    tui::SETMENUTEXT(2, "TWO");
    tui::SETMENUTEXT(3, "THREE");
  }

  void press(const std::vector<std::string>& keys) { backend.press(keys); }

  // The three-item menu used throughout: frame at column 3, row 2 to column 9, row 6; items in
  // columns 4..8 of rows 3..5.
  void runsmall(int count = 3) { tui::SELECTMENU(3, 2, count, 5, 1, 0, 3, 4, 0, 15); }

  // The item drawn in the highlight colours (15 on 0) in a frame, 0 when none or several are.
  static int highlighted(const tui::Grid& g, int count = 3) {
    int found = 0;
    for (int i = 1; i <= count; ++i) {
      if (g.at(2 + i, 4).attr == 0x0F) {
        if (found != 0) return 0;
        found = i;
      }
    }
    return found;
  }

  std::vector<int> highlights(int count = 3) const {
    std::vector<int> out;
    for (const auto& f : backend.frames) out.push_back(highlighted(f, count));
    return out;
  }

  // Marks a cell with 'X' each time a key is read, so a frame shows whether it was redrawn.
  void markonkey(int row, int col) {
    backend.onkey = [row, col](const tui::KeyRead&) {
      tui::Grid& g = tui::CONSOLE.grid;
      const int r = g.row();
      const int c = g.col();
      g.move(row, col);
      g.put('X', 0x07);
      g.move(r, c);
    };
  }
};

struct KeyCase {
  const char* name;               // what the script shows
  std::vector<std::string> keys;  // keys pressed, in order
  std::vector<int> frames;        // highlighted item in each frame presented
  int choice;                     // MENUCHOICE afterwards
};

TEST_F(MenuTest, CursorKeysMoveAndWrapEnterAndEscChoose) {
  const std::vector<KeyCase> cases = {
      {"enter at once", {ENTER}, {1}, 1},
      {"down twice", {DOWN, DOWN, ENTER}, {1, 2, 3}, 3},
      {"up from the first wraps to the last", {UP, ENTER}, {1, 3}, 3},
      {"down from the last wraps to the first", {DOWN, DOWN, DOWN, ENTER}, {1, 2, 3, 1}, 1},
      {"capital H is up", {"H", "H", ENTER}, {1, 3, 2}, 2},
      {"capital P is down", {"P", ENTER}, {1, 2}, 2},
      {"esc", {DOWN, ESC}, {1, 2}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.frames.clear();
    tui::MENUCHOICE = 9;
    press(c.keys);
    runsmall();
    EXPECT_EQ(highlights(), c.frames);
    EXPECT_EQ(tui::MENUCHOICE, c.choice);
    EXPECT_EQ(backend.bells, 0);
  }
}

TEST_F(MenuTest, ChosenLookColoursAndCursorAfterwards) {
  press({DOWN, ENTER});
  runsmall();
  EXPECT_EQ(screentext(tui::CONSOLE.grid, 3, 2, 9, 6),
            "▄▄▄▄▄▄▄\n"
            "▌ONE  ▐\n"
            "▌TWO  ▐\n"
            "▌THREE▐\n"
            "▀▀▀▀▀▀▀\n");
  EXPECT_EQ(screencolours(tui::CONSOLE.grid, 3, 2, 9, 6, kLegend),
            "bbbbbbb\n"
            "brrrrrb\n"
            "bRRRRRb\n"
            "brrrrrb\n"
            "bbbbbbb\n");
  EXPECT_EQ(tui::CONSOLE.grid.row(), 1);
  EXPECT_EQ(tui::CONSOLE.grid.col(), 1);
  EXPECT_EQ(tui::CONSOLE.fg, 1);
  EXPECT_EQ(tui::CONSOLE.bg, 0);
  // Nothing outside the frame was touched.
  EXPECT_EQ(screentext(tui::CONSOLE.grid, 1, 1, 80, 1), std::string(80, ' ') + "\n");
}

TEST_F(MenuTest, FirstFrameHighlightsTheFirstItem) {
  press({DOWN});
  press({ENTER});
  runsmall();
  const tui::Grid& first = backend.frames.at(0);
  EXPECT_EQ(screencolours(first, 3, 2, 9, 6, kLegend),
            "bbbbbbb\n"
            "bWWWWWb\n"
            "brrrrrb\n"
            "brrrrrb\n"
            "bbbbbbb\n");
}

TEST_F(MenuTest, EveryCallStartsOnTheFirstItem) {
  press({DOWN, DOWN, ENTER, ENTER});
  runsmall();
  EXPECT_EQ(tui::MENUCHOICE, 3);
  runsmall();
  EXPECT_EQ(highlights(), (std::vector<int>{1, 2, 3, 1}));
  EXPECT_EQ(tui::MENUCHOICE, 1);
}

TEST_F(MenuTest, EscStillDrawsTheChosenLook) {
  tui::MENUCHOICE = 5;
  press({DOWN, DOWN, ESC});
  runsmall();
  EXPECT_EQ(tui::MENUCHOICE, 0);
  EXPECT_EQ(screencolours(tui::CONSOLE.grid, 3, 2, 9, 6, kLegend),
            "bbbbbbb\n"
            "brrrrrb\n"
            "brrrrrb\n"
            "bRRRRRb\n"
            "bbbbbbb\n");
}

TEST_F(MenuTest, FrameIsDrawnOnceAndTheListEveryCycle) {
  // Marks on the frame's corner and on item 3 when each key is read.
  backend.onkey = [](const tui::KeyRead&) {
    tui::Grid& g = tui::CONSOLE.grid;
    g.move(2, 3);
    g.put('X', 0x07);
    g.move(5, 4);
    g.put('X', 0x07);
  };
  press({DOWN, ENTER});
  runsmall();
  ASSERT_EQ(backend.frames.size(), 2U);
  const tui::Grid& afterdown = backend.frames[1];
  EXPECT_EQ(afterdown.at(2, 3).ch, 'X');  // the frame was not drawn again
  EXPECT_EQ(afterdown.at(5, 4).ch, 'T');  // the list was
}

TEST_F(MenuTest, SingleItemCursorKeysStillRedraw) {
  markonkey(3, 4);
  press({UP, DOWN, ENTER});
  runsmall(1);
  EXPECT_EQ(highlights(1), (std::vector<int>{1, 1, 1}));
  ASSERT_EQ(backend.frames.size(), 3U);
  for (std::size_t i = 1; i < backend.frames.size(); ++i) {
    EXPECT_EQ(backend.frames[i].at(3, 4).ch, 'O') << "frame " << i;
  }
  EXPECT_EQ(tui::MENUCHOICE, 1);
  EXPECT_EQ(screentext(tui::CONSOLE.grid, 3, 2, 9, 4),
            "▄▄▄▄▄▄▄\n"
            "▌ONE  ▐\n"
            "▀▀▀▀▀▀▀\n");
}

TEST_F(MenuTest, OtherKeysRingTheBellWithoutARedraw) {
  const std::vector<std::pair<const char*, std::string>> keys = {
      {"h", "h"}, {"p", "p"},   {"a", "a"},    {"left", LEFTKEY},         {"right", RIGHTKEY},
      {"F1", F1}, {"F12", F12}, {"tab", "\t"}, {"ctrl+break", CTRLBREAK}, {"space", " "},
  };
  for (const auto& [name, key] : keys) {
    SCOPED_TRACE(name);
    backend.frames.clear();
    backend.bells = 0;
    markonkey(4, 4);  // item 2, which the end does not redraw
    backend.press({key});
    press({ENTER});
    runsmall();
    EXPECT_EQ(backend.bells, 1);
    EXPECT_EQ(tui::MENUCHOICE, 1);
    // The first wait, then the bell's frame and the second wait: both still show the mark.
    ASSERT_EQ(backend.frames.size(), 3U);
    EXPECT_EQ(backend.frames[1].at(4, 4).ch, 'X');
    EXPECT_EQ(backend.frames[2].at(4, 4).ch, 'X');
    EXPECT_EQ(highlighted(backend.frames[2]), 1);
  }
}

// A paste chooses nothing, whatever keys its text holds: one bell for all of it, no redraw, and
// the keys typed after it act as ever.
TEST_F(MenuTest, PasteIsRefusedWholeWithOneBell) {
  backend.paste("PPP\rHH\r");
  press({DOWN, ENTER});
  runsmall();
  EXPECT_EQ(backend.bells, 1);
  EXPECT_EQ(tui::MENUCHOICE, 2);
}

TEST_F(MenuTest, ShortTextsArePaddedAndLongOnesCut) {
  tui::SETMENUTEXT(1, "AB");
  tui::SETMENUTEXT(2, "ABCDEFGHIJ");
  tui::MENUTEXT[3].clear();  // never filled: shows as blanks
  press({ENTER});
  runsmall();
  EXPECT_EQ(screentext(tui::CONSOLE.grid, 3, 3, 9, 5),
            "▌AB   ▐\n"
            "▌ABCDE▐\n"
            "▌     ▐\n");
  EXPECT_EQ(screencolours(tui::CONSOLE.grid, 3, 3, 9, 5, kLegend),
            "bRRRRRb\n"
            "brrrrrb\n"
            "brrrrrb\n");
}

// No items: the highlight stands on the frame's bottom row, and Up moves it to item 0, the
// unused text, which shows as blanks on the top row.
TEST_F(MenuTest, EmptyMenuHighlightsOnTheFrame) {
  press({UP, ENTER});
  runsmall(0);
  EXPECT_EQ(tui::MENUCHOICE, 0);
  EXPECT_EQ(screentext(tui::CONSOLE.grid, 3, 2, 9, 3),
            "▄     ▄\n"
            "▀ONE  ▀\n");
  EXPECT_EQ(screencolours(tui::CONSOLE.grid, 3, 2, 9, 3, kLegend),
            "bRRRRRb\n"
            "bWWWWWb\n");
}

TEST(MenuText, StoresAFixedEightyCharacterField) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", std::string(80, ' ')},
      {"SAVE CHANGES", "SAVE CHANGES" + std::string(68, ' ')},
      {std::string(79, 'a') + "bc", std::string(79, 'a') + "b"},
  };
  for (const auto& [text, field] : cases) {
    tui::SETMENUTEXT(15, text);
    EXPECT_EQ(tui::MENUTEXT[15], field);
  }
}

TEST_F(MenuTest, BadStyleEndsWithTheBoxReportBeforeDrawing) {
  const tui::EndState end = tui::RUNPROGRAM([] { tui::SELECTMENU(3, 2, 3, 5, 1, 0, 0, 4, 0, 15); });
  EXPECT_EQ(end.status, 0);
  std::string report = "DRAWBOX ERROR: 3  2  9  6  0  1  0 ";
  report.resize(50, ' ');
  EXPECT_EQ(screentext(tui::CONSOLE.grid, 1, 1, 50, 1), report + "\n");
  std::string blank;
  for (int r = 2; r <= 6; ++r) blank += std::string(10, ' ') + "\n";
  EXPECT_EQ(screentext(tui::CONSOLE.grid, 1, 2, 10, 6), blank) << "nothing of the menu drawn";
}

TEST_F(MenuTest, MoreItemsThanTheTextsHoldIsError5) {
  backend.console = false;
  const tui::EndState end =
      tui::RUNPROGRAM([] { tui::SELECTMENU(1, 1, 16, 5, 1, 0, 3, 4, 0, 15); });
  EXPECT_EQ(end.status, 255);
  EXPECT_NE(backend.plain.find("Illegal function call"), std::string::npos);
}

}  // namespace
