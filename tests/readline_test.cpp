// READLINE on the console: the echo, the cursor, the wrap and scroll, keys typed ahead and in
// bursts, the break and redirected input.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "editor/menuactions.h"
#include "editor/values.h"
#include "support/consoletest.h"
#include "support/golden.h"
#include "support/keyscript.h"
#include "support/named.h"
#include "tui/console.h"
#include "tui/errors.h"
#include "tui/progend.h"
#include "tui/readline.h"
#include "tui/status.h"

namespace {

using testing_support::PrintTo;

using testing_support::ConsoleTest;
using testing_support::keyscript;
using tui::CONSOLE;
using tui::CursorShape;

std::string row(int r, int x1, int x2) {
  return testing_support::screentext(CONSOLE.grid, x1, r, x2, r);
}

// n blue '#' from row 15, column 1 for the echo to write over, then the cursor at column col of
// row 15 in bright white.
void hashesbefore(int n, int col) {
  tui::SETCOLOR(1, 0);
  tui::MOVECURSOR(15, 1);
  tui::PRINTTEXT(std::string(static_cast<std::size_t>(n), '#'), false);
  tui::MOVECURSOR(15, col);
  tui::SETCOLOR(15, 0);
}

using ReadLineTest = ConsoleTest;

TEST_F(ReadLineTest, EchoesInTheCurrentColoursAndBlanksWhatTheTextNoLongerUses) {
  startscreen();
  hashesbefore(80, 5);
  backend.script("abcd<idle><Home><Del><idle>\b<idle>x\r");
  EXPECT_EQ(tui::READLINE(), "xd");
  EXPECT_EQ(row(15, 1, 12), "####xd  ####\n");
  EXPECT_EQ(testing_support::screencolours(CONSOLE.grid, 1, 15, 12, 15, testing_support::LEGEND),
            "bbbbWWWWbbbb\n");
  EXPECT_EQ(backend.bells, 0);
}

// Marks row 2 so a test can count how far the screen scrolled, and leaves the cursor at row r,
// column c for the echo.
void markrows(int r, int c) {
  tui::MOVECURSOR(2, 1);
  tui::PRINTTEXT("second", false);
  tui::MOVECURSOR(r, c);
}

TEST_F(ReadLineTest, MovesUpWithTheScreenWhenTheEchoScrolls) {
  startscreen();
  markrows(49, 75);
  backend.script("abcdefghij<idle><Home><Del><idle>\r");
  EXPECT_EQ(tui::READLINE(), "bcdefghij");
  EXPECT_EQ(row(1, 1, 6), "second\n") << "scrolled once";
  EXPECT_EQ(row(48, 75, 80), "bcdefg\n");
  EXPECT_EQ(row(49, 1, 4), "hij \n");
  EXPECT_EQ(CONSOLE.grid.row(), 49) << "Enter at the start: a line end from row 48";
  EXPECT_EQ(CONSOLE.grid.col(), 1);
  EXPECT_EQ(row(1, 1, 6), "second\n") << "that line end did not scroll";
}

TEST_F(ReadLineTest, StartingOnTheBottomRowContinuesOnRow49) {
  startscreen();
  markrows(50, 78);
  backend.script("abcde<idle><Home><Del><idle>\r");
  EXPECT_EQ(tui::READLINE(), "bcde");
  // The last wait, before Enter's line end from row 50 scrolls once more.
  const tui::Grid& shown = backend.frames.back();
  EXPECT_EQ(testing_support::screentext(shown, 1, 1, 6, 1), "second\n") << "scrolled once";
  EXPECT_EQ(testing_support::screentext(shown, 78, 50, 80, 50), "bcd\n");
  EXPECT_EQ(testing_support::screentext(shown, 1, 49, 2, 49), "e \n");
  EXPECT_EQ(row(48, 1, 2), "e \n");
}

struct EnterCase {
  int col;              // starting column on row 15
  std::string script;   // keys; the last wait comes before the final Enter
  tui::Position wait;   // the cursor presented at that wait
  tui::Position after;  // the grid cursor after READLINE
};

void PrintTo(const EnterCase& c, std::ostream* os) {
  *os << "column " << c.col << ", " << ::testing::PrintToString(c.script);
}

class EnterTest : public ConsoleTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterTest, LeavesTheCursorBelowTheEditingPosition) {
  const EnterCase& c = GetParam();
  SCOPED_TRACE(c.script);
  startscreen();
  tui::MOVECURSOR(15, c.col);
  backend.script(c.script + "<idle>\r");
  tui::READLINE();
  ASSERT_FALSE(backend.cursors.empty());
  EXPECT_EQ(backend.cursors.back().row, c.wait.row);
  EXPECT_EQ(backend.cursors.back().col, c.wait.col);
  EXPECT_EQ(CONSOLE.grid.row(), c.after.row);
  EXPECT_EQ(CONSOLE.grid.col(), c.after.col);
}

const std::string k70(70, 'x');

INSTANTIATE_TEST_SUITE_P(
    Table, EnterTest,
    ::testing::Values(EnterCase{19, "12", {15, 21}, {16, 1}},
                      EnterCase{19, k70 + "<Home>", {15, 19}, {16, 1}},
                      EnterCase{19, k70, {16, 9}, {17, 1}},
                      // A text ending in column 80: the cursor waits in the pending wrap.
                      EnterCase{71, "0123456789", {15, 81}, {16, 1}},
                      EnterCase{71, "0123456789a<idle>\b", {15, 81}, {16, 1}},
                      EnterCase{71, "0123456789a<Left>", {16, 1}, {17, 1}}));

TEST_F(ReadLineTest, ShowsTheCursorOnlyWhileWaitingInTheShapeOfTheMode) {
  startscreen();
  tui::MOVECURSOR(15, 19);
  backend.script("1<idle><Ins><idle>2<idle><Home><idle>\r");
  EXPECT_EQ(tui::READLINE(), "12");
  const std::vector<CursorShape> shapes{CursorShape::Underline, CursorShape::Underline,
                                        CursorShape::HalfBlock, CursorShape::HalfBlock,
                                        CursorShape::Underline};
  EXPECT_EQ(backend.shapes, shapes);
  const std::vector<int> cols{19, 20, 20, 21, 19};
  std::vector<int> seen;
  for (const tui::Position& p : backend.cursors) seen.push_back(p.col);
  EXPECT_EQ(seen, cols);
  EXPECT_EQ(CONSOLE.cursor, CursorShape::Hidden);
}

TEST_F(ReadLineTest, AppliesKeysTypedAheadWithoutWaiting) {
  startscreen();
  tui::MOVECURSOR(15, 19);
  backend.script("123<Left>4\r");
  EXPECT_EQ(tui::READLINE(), "124");
  EXPECT_EQ(backend.frames.size(), 1U) << "only the first wait presents";
}

TEST_F(ReadLineTest, RefusesTheBatchThatWouldPass255WithOneBell) {
  startscreen();
  tui::MOVECURSOR(15, 19);
  backend.script(std::string(253, '7') + "<idle>abc<idle>ab<idle>c<Up>\r");
  EXPECT_EQ(tui::READLINE(), std::string(253, '7') + "ab");
  EXPECT_EQ(backend.bells, 3);
  // 255 characters from column 19 of row 15 end in column 33 of row 18.
  EXPECT_EQ(row(18, 31, 34), "7ab \n");
}

// The keys of a script, each alone: a moment with no key waiting after every one.
std::vector<std::string> onebyone(std::string_view script) {
  std::vector<std::string> out;
  for (const std::string& k : keyscript(script)) {
    if (k.empty()) continue;
    out.push_back(k);
    out.emplace_back();
  }
  return out;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What a test shows of two screens that differ: rows 14..19 of each.
std::string rows(const tui::Grid& grid) {
  return testing_support::screentext(grid, 1, 14, 80, 19) +
         testing_support::screencolours(grid, 1, 14, 80, 19, testing_support::LEGEND);
}

// The program's first screen with the INITIAL HEALTH dialog open (Enter in the main menu), then
// the keys; returns the screen where the dialog waits for the key after them.
tui::Grid healthdialog(const std::vector<std::string>& script) {
  testing_support::MemoryBackend backend;
  CONSOLE = tui::Console{};
  CONSOLE.backend = &backend;
  testing_support::ConsoleTest::store(testing_support::kDefault);
  tui::SETSCREEN(80, 50);
  tui::CLEARSCREEN();
  tui::SHOWSTATUS();
  backend.script("\r<idle>");
  backend.press(script);
  EXPECT_THROW(editor::RUNMENU(), testing_support::ScriptEnd);
  CONSOLE.backend = nullptr;
  return CONSOLE.grid;
}

struct BurstCase {
  const char* name;
  std::string before;  // keys typed one at a time first
  std::string burst;   // keys that arrive together
  tui::Position cell;  // a cell the burst's characters covered and its editing key blanked
};

class HealthDialogBurst : public ConsoleTest, public ::testing::WithParamInterface<BurstCase> {};

TEST_P(HealthDialogBurst, ShowsWhatTheKeysShowTypedOneAtATime) {
  const BurstCase& c = GetParam();
  const tui::Grid together = healthdialog(onebyone(c.before) + keyscript(c.burst));
  const tui::Grid apart = healthdialog(onebyone(c.before + c.burst));
  EXPECT_TRUE(together == apart) << "together:\n" << rows(together) << "apart:\n" << rows(apart);
  const tui::Cell cell = together.at(c.cell.row, c.cell.col);
  EXPECT_EQ(cell.ch, ' ');
  EXPECT_EQ(cell.attr, 0x0F) << "blank in the entry colours, white on black";
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, HealthDialogBurst,
    ::testing::Values(
        // 29 characters from column 19 reach the frame edge in column 48; the 30th covers it.
        BurstCase{"PastTheFrameEdge", std::string(29, '1'), "2\b", {15, 48}},
        // After "Redo from start" the line begins on row 18, over the menu's frame.
        BurstCase{"AfterRedoFromStart", ",\r", "8\x15", {18, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// Random bursts of typed characters and editing keys, on a line that wraps after column 80:
// the screen is the same as with the keys one at a time. The bursts stay short of 16 characters
// and the text short of 255, where batches are refused or split differently.
TEST_F(ReadLineTest, BurstsShowWhatTheirKeysShowOneAtATime) {
  const std::vector<std::string> pool{"a",        "b",      "7",       " ",      ".",     "\b",
                                      "<Del>",    "<Left>", "<Right>", "<Home>", "<End>", "<CLeft>",
                                      "<CRight>", "<CEnd>", "\x1b",    "\x15",   "<Ins>", "\t"};
  const auto screen = [this](const std::vector<std::string>& script) {
    backend.keys.clear();
    CONSOLE = tui::Console{};
    CONSOLE.backend = &backend;
    startscreen();
    hashesbefore(160, 70);
    backend.press(script);
    EXPECT_THROW(tui::READLINE(), testing_support::ScriptEnd);
    return std::pair(CONSOLE.grid, CONSOLE.cursor);
  };
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    std::string burst;
    const std::size_t length = 2 + random() % 8;
    for (std::size_t i = 0; i < length; ++i) burst += pool[random() % pool.size()];
    SCOPED_TRACE(burst);
    const std::vector<std::string> before = onebyone("abc de<Ins>f1");
    const auto together = screen(before + keyscript(burst));
    const auto apart = screen(before + onebyone(burst));
    ASSERT_TRUE(together == apart) << "together:\n"
                                   << rows(together.first) << "apart:\n"
                                   << rows(apart.first);
  }
}

struct BreakCase {
  const char* name;    // which key
  const char* script;  // the keys; those after the break key are typed ahead
};

class BreakTest : public ConsoleTest, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(BreakTest, WritesBreakAtTheCursorAndEndsAfterTheBreak) {
  startscreen();
  tui::MOVECURSOR(15, 19);
  backend.script(GetParam().script);
  try {
    tui::READLINE();
    ADD_FAILURE() << "READLINE returned";
  } catch (const tui::ProgramEnd& end) {
    EXPECT_TRUE(end.afterbreak);
  }
  EXPECT_EQ(backend.plain, "*Break*");
  ASSERT_EQ(backend.plainat.size(), 1U);
  EXPECT_EQ(backend.plainat[0].row, 15);
  EXPECT_EQ(backend.plainat[0].col, 20);
  EXPECT_EQ(row(15, 19, 21), "12 \n") << "the batch before the break is shown";
  EXPECT_EQ(backend.discards, 1);
  EXPECT_EQ(backend.keys.size(), 1U) << "the keys typed ahead are gone";
}

INSTANTIATE_TEST_SUITE_P(Keys, BreakTest,
                         ::testing::Values(BreakCase{"CtrlC",
                                                     "1<idle>2<Left><Ins>\x03"
                                                     "99<idle>z"},
                                           BreakCase{"CtrlBreak", "1<idle>2<Left><Brk>99<idle>z"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadLineTest, BreakEndsTheProgramWithTheKeyPromptAndStatusZero) {
  backend.script("5<Brk>4<idle>3<idle>z");
  const tui::EndState end = tui::RUNPROGRAM([this] {
    startscreen();
    tui::READLINE();
  });
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(backend.plain, "*Break*\nHit any key to return to system\n");
}

// A paste is typed text: its characters as if typed, into the line at the cursor, and the line
// still waits for Enter.
TEST_F(ReadLineTest, PasteIsTypedText) {
  startscreen();
  tui::MOVECURSOR(15, 19);
  backend.type("9");
  backend.paste("150");
  backend.gap();
  backend.type("\r");
  EXPECT_EQ(tui::READLINE(), "9150");
  EXPECT_EQ(backend.bells, 0);
}

TEST_F(ReadLineTest, TakesRedirectedInputByteByByte) {
  backend.console = false;
  startscreen();
  tui::MOVECURSOR(15, 19);
  backend.script("1\n2\r3\r");
  EXPECT_EQ(tui::READLINE(), "12") << "13 ends the line, 10 is ignored";
  EXPECT_EQ(tui::READLINE(), "3");

  backend.type("45");
  backend.endofinput();
  try {
    tui::READLINE();
    ADD_FAILURE() << "READLINE returned";
  } catch (const tui::FatalError& e) {
    EXPECT_EQ(e.number, 62);
  }
}

}  // namespace
