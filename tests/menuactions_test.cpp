// One pass of the main menu: the fifteen texts, and what each choice does to the values,
// CHANGED, QUITFLAG and the file.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/menuactions.h"
#include "editor/targetfile.h"
#include "editor/values.h"
#include "support/doomfile.h"
#include "support/golden.h"
#include "support/targetdir.h"
#include "tui/console.h"
#include "tui/entry.h"
#include "tui/menu.h"

namespace {

using testing_support::kRunEnd;
using testing_support::screencolours;
using testing_support::screentext;
using testing_support::Values;

const Values kHeld{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // in memory before each pass

class MenuActionsTest : public testing_support::TargetDirTest {
 protected:
  void SetUp() override {
    TargetDirTest::SetUp();
    writetarget(std::vector<uint8_t>(kRunEnd, 0));
    editor::OPENTARGET();
    startscreen();
    store(kHeld);
  }
  // Queues a key script (support/keyscript.h).
  void script(std::string_view keys) { backend.script(keys); }
  // The keys that pick main-menu item k (the menu starts on item 1).
  static std::string item(int k) {
    std::string keys;
    for (int i = 1; i < k; ++i) keys += "<Down>";
    return keys + "\r";
  }
  static bool filewritten() { return readtarget() != std::vector<uint8_t>(kRunEnd, 0); }
};

TEST_F(MenuActionsTest, MainMenuShowsTheFifteenTexts) {
  script(item(15));
  editor::RUNMENU();
  ASSERT_FALSE(backend.frames.empty());
  const tui::Grid& g = backend.frames.front();
  EXPECT_EQ(screentext(g, 2, 15, 16, 29),
            "INITIAL HEALTH \n"
            "INITIAL BULLETS\n"
            "MAXIMUM BULLETS\n"
            "ITEM BULLETS   \n"
            "MAXIMUM SHELLS \n"
            "ITEM SHELLS    \n"
            "MAXIMUM ROCKETS\n"
            "ITEM ROCKETS   \n"
            "MAXIMUM CELLS  \n"
            "ITEM CELLS     \n"
            "DEFAULT VALUES \n"
            "SUPER VALUES   \n"
            "TOUGH VALUES   \n"
            "SAVE CHANGES   \n"
            "DISCARD CHANGES\n");
  // Blue frame from column 1, row 14 to column 17, row 30; red items, item 1 highlighted.
  const std::string legend = ".=00 b=01 r=04 W=0F";
  EXPECT_EQ(screencolours(g, 1, 14, 17, 14, legend), std::string(17, 'b') + "\n");
  EXPECT_EQ(screencolours(g, 1, 30, 17, 30, legend), std::string(17, 'b') + "\n");
  EXPECT_EQ(screencolours(g, 1, 15, 17, 16, legend),
            "b" + std::string(15, 'W') + "b\nb" + std::string(15, 'r') + "b\n");
  for (int i = 1; i <= tui::MENUITEMS; ++i) {
    EXPECT_EQ(tui::MENUTEXT[i].size(), 80U);
  }
  EXPECT_EQ(tui::MENUTEXT[9].substr(0, 14), "MAXIMUM CELLS ");
}

// Choices that need no entry dialog, from the effects table of the menu actions.
TEST_F(MenuActionsTest, EffectsOfPresetsSaveDiscardAndEsc) {
  struct Case {
    const char* what;   // the case
    std::string keys;   // the user's keys, a key script
    int changedbefore;  // CHANGED when the pass starts
    Values values;      // the values afterwards
    int changed;        // CHANGED afterwards
    int quit;           // QUITFLAG afterwards
    bool written;       // the file was written
  };
  using testing_support::kDefault;
  using testing_support::kSuper;
  using testing_support::kTough;
  const Case cases[] = {
      {"default preset", item(11), 0, kDefault, 1, 0, false},
      {"super preset", item(12), 0, kSuper, 1, 0, false},
      {"tough preset", item(13), 1, kTough, 1, 0, false},
      {"save, nothing changed", item(14), 0, kHeld, 0, 1, true},
      {"save", item(14), 1, kHeld, 0, 1, true},
      {"discard with changes", item(15), 1, kHeld, 1, 1, false},
      {"discard", item(15), 0, kHeld, 0, 1, false},
      {"Esc, nothing changed", "\x1b", 0, kHeld, 0, 1, false},
      {"Esc, answer save", "\x1b\r", 1, kHeld, 0, 1, true},
      {"Esc, answer discard", "\x1b<Down>\r", 1, kHeld, 1, 1, false},
      {"Esc, answer Esc", "\x1b\x1b", 1, kHeld, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writetarget(std::vector<uint8_t>(kRunEnd, 0));
    store(kHeld);
    editor::CHANGED = c.changedbefore;
    editor::QUITFLAG = 0;
    backend.keys.clear();
    script(c.keys);
    // A question that should not come, or one more wait, runs out of script.
    ASSERT_NO_THROW(editor::RUNMENU());
    EXPECT_TRUE(backend.keys.empty()) << "every key was used";
    EXPECT_EQ(loaded(), c.values);
    EXPECT_EQ(editor::CHANGED, c.changed);
    EXPECT_EQ(editor::QUITFLAG, c.quit);
    EXPECT_EQ(filewritten(), c.written);
  }
}

// Items 1..10 open the entry dialog one row above the item, so that the number is typed level
// with it; the accepted number goes into that value alone.
TEST_F(MenuActionsTest, EditsThroughTheEntryDialogs) {
  const std::string legend = ".=00 b=01 r=04 W=0F";
  const std::array<const char*, editor::VALUECOUNT> typed{
      "200", "0", "1000000", "77", "123456", "3", "999999", "1", "42", "65536"};
  for (int k = 1; k <= editor::VALUECOUNT; ++k) {
    SCOPED_TRACE("item " + std::to_string(k));
    store(kHeld);
    editor::CHANGED = 0;
    backend.keys.clear();
    backend.frames.clear();
    backend.shapes.clear();
    backend.cursors.clear();
    script(item(k) + typed[k - 1] + "\r");
    ASSERT_NO_THROW(editor::RUNMENU());
    EXPECT_TRUE(backend.keys.empty());
    Values expected = kHeld;
    expected[k - 1] = std::stoi(typed[k - 1]);
    EXPECT_EQ(loaded(), expected);
    EXPECT_EQ(editor::CHANGED, 1);
    EXPECT_EQ(editor::QUITFLAG, 0);
    EXPECT_FALSE(filewritten());

    // The first wait of the line editor: its cursor on the entry row, column 19.
    std::size_t f = 0;
    while (f < backend.shapes.size() && backend.shapes[f] == tui::CursorShape::Hidden) ++f;
    ASSERT_LT(f, backend.frames.size());
    EXPECT_EQ(backend.cursors[f].row, 14 + k);
    EXPECT_EQ(backend.cursors[f].col, 19);
    // The box's top edge one row above the item, 31 columns wide for the health, 33 otherwise.
    const int right = k == 1 ? 48 : 50;
    const tui::Grid& g = backend.frames[f];
    EXPECT_EQ(screencolours(g, 18, 13 + k, 18, 15 + k, legend), "b\nb\nb\n");
    EXPECT_EQ(screencolours(g, right, 13 + k, right, 15 + k, legend), "b\nb\nb\n");
  }
}

// Entering the number a value already has still counts as a change: Esc then asks.
TEST_F(MenuActionsTest, SameNumberStillCountsAsAChange) {
  script(item(5) + "5\r");
  editor::RUNMENU();
  EXPECT_EQ(editor::MAXSHELLS, 5);
  EXPECT_EQ(editor::CHANGED, 1);
  script("\x1b<Down>\r");  // Esc, then "DISCARD CHANGES" in the question
  editor::RUNMENU();
  EXPECT_TRUE(backend.keys.empty()) << "the question took the last two keys";
  EXPECT_EQ(editor::QUITFLAG, 1);
  EXPECT_EQ(editor::CHANGED, 1);
  EXPECT_FALSE(filewritten());
}

// The question stands directly right of the main menu, which stays on the screen; the next pass
// fills the main menu's texts anew.
TEST_F(MenuActionsTest, SaveQuestionBesideTheMainMenu) {
  editor::CHANGED = 1;
  script("\x1b<Down>\x1b");
  editor::RUNMENU();
  ASSERT_FALSE(backend.frames.empty());
  const tui::Grid& g = backend.frames.back();  // waiting on the question, "DISCARD CHANGES" lit
  EXPECT_EQ(screentext(g, 19, 15, 33, 16), "SAVE CHANGES   \nDISCARD CHANGES\n");
  const std::string legend = ".=00 b=01 r=04 W=0F";
  EXPECT_EQ(screencolours(g, 18, 14, 34, 17, legend),
            std::string(17, 'b') + "\nb" + std::string(15, 'r') + "b\nb" + std::string(15, 'W') +
                "b\n" + std::string(17, 'b') + "\n");
  EXPECT_EQ(screentext(g, 2, 15, 16, 16), "INITIAL HEALTH \nINITIAL BULLETS\n");
  std::string leftedge;  // the main menu's frame, still there
  for (int row = 14; row <= 30; ++row) leftedge += "b\n";
  EXPECT_EQ(screencolours(g, 1, 14, 1, 30, legend), leftedge);

  editor::QUITFLAG = 0;
  backend.frames.clear();
  script(item(15));
  editor::RUNMENU();
  ASSERT_FALSE(backend.frames.empty());
  EXPECT_EQ(screentext(backend.frames.front(), 2, 15, 16, 16),
            "INITIAL HEALTH \nINITIAL BULLETS\n");
}

}  // namespace
