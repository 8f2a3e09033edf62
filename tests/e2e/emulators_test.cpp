// The program in real X terminal emulators (xterm, rxvt-unicode, st) on a private Xvfb display,
// typed into with real key events, so that each emulator encodes the keys itself; what they show
// is read from screenshots, cell by cell, as colours. The keys are proven by what they leave in
// DOOM.EXE and by where the text and the highlight stand on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "e2e/doom.h"
#include "e2e/moves.h"
#include "e2e/needs.h"
#include "e2e/tmux.h"
#include "e2e/xterm.h"
#include "support/named.h"

namespace {

using testing_support::PrintTo;

using e2e::Emulator;
using e2e::Shot;
using e2e::XLaunch;
using e2e::XSession;

constexpr int kBlack = 0;
constexpr int kRed = 1;
constexpr int kGreen = 2;
constexpr int kBlue = 4;
constexpr int kBrightWhite = 15;
constexpr int kBlank = -1;  // a cell that shows only its background
constexpr int kAny = -2;    // a cell not checked

// Printed by the shell before the program starts: a green block, then text, then a line end.
const std::string kBefore = "\033[42m    \033[0m before-ammotune\n";

std::string colourname(int c) {
  switch (c) {
    case kBlank:
      return "blank";
    case kBlack:
      return "black";
    case kRed:
      return "red";
    case kGreen:
      return "green";
    case kBlue:
      return "blue";
    case 7:
      return "white";
    case kBrightWhite:
      return "bright white";
    default:
      return "colour " + std::to_string(c);
  }
}

// A glyph's edge may reach a pixel or two into the next cell (the R of "SUPER" does), so a
// cell may hold that many pixels of other colours.
constexpr int kStray = 3;

// Whether the cell shows ink in fg on bg (fg kBlank: nothing but bg), all its pixels but a few
// strays one of the two; empty if so, else what it shows.
std::string cellis(const XSession& x, const Shot& s, int col, int row, int fg, int bg) {
  const e2e::Look l = x.look(s, col, row);
  const auto count = [&l](int c) { return l.count[static_cast<std::size_t>(c)]; };
  int others = l.pixels - count(bg) - (fg == kBlank ? 0 : count(fg));
  bool good = others <= kStray && count(bg) > 0;
  if (fg != kBlank) good = good && count(fg) > 0;
  if (good) return {};
  return "column " + std::to_string(col) + ", row " + std::to_string(row) + ": " + l.describe() +
         ", wanted " + colourname(fg) + " on " + colourname(bg) + "\n";
}

// What a cell should show: ink fg (kBlank for none, kAny for anything) on bg.
struct Ink {
  int fg;
  int bg = kBlack;
};

// The cells of columns x1..x2 of rows y1..y2 against want(col, row); the first few that differ.
// spare cells may differ (a cursor whose place is not fixed).
std::string areais(const XSession& x, const Shot& s, int x1, int x2, int y1, int y2,
                   const std::function<Ink(int, int)>& want, int spare = 0) {
  std::string out;
  int bad = 0;
  for (int row = y1; row <= y2; ++row) {
    for (int col = x1; col <= x2; ++col) {
      const Ink ink = want(col, row);
      if (ink.fg == kAny) continue;
      const std::string why = cellis(x, s, col, row, ink.fg, ink.bg);
      if (why.empty()) continue;
      if (++bad <= 6) out += why;
    }
  }
  if (bad <= spare) return {};
  if (bad > 6) out += "... " + std::to_string(bad) + " cells in all\n";
  return out;
}

// The ink of the screen of a pass with these values and the highlight on this menu item: the
// panel's frame and labels blue, its values red, the menu's frame blue, its items red and the
// highlighted one bright white; the rest blank. All on black.
// With chosen, the highlighted item is in its chosen look instead: bright white on red.
Ink passink(const std::vector<std::string>& screen, int col, int row, int highlight,
            bool chosen = false) {
  const bool item = row >= 15 && row <= 29 && col >= 2 && col <= 16;
  const int bg = item && chosen && row == 14 + highlight ? kRed : kBlack;
  const std::string glyph = e2e::Tmux::at(screen, col, row, 1);
  if (glyph.empty() || glyph == " ") return {kBlank, bg};
  if (row >= 2 && row <= 11 && col >= 20 && col <= 41) return {kRed};
  if (item) return {row == 14 + highlight ? kBrightWhite : kRed, bg};
  return {kBlue};
}

// The whole window shows the screen of a pass: the 80 x 50 grid as passink, everything else
// black (on a window larger than the grid).
std::string passshows(const XSession& x, const Shot& s, const e2e::Values& values = e2e::kDefault,
                      int highlight = 1) {
  const auto [cols, rows] = x.cells(s);
  const auto screen = e2e::firstscreen(values);
  return areais(x, s, 1, cols, 1, rows, [&](int col, int row) {
    return col <= 80 && row <= 50 ? passink(screen, col, row, highlight) : Ink{kBlank};
  });
}

// The screen while 100 is typed in the dialog of item 5, over columns 1..cols and rows
// 1..rows: the dialog blue, the number bright white, the chosen item bright white on red, the
// rest as on the first screen (black beyond the 80 x 50 grid).
std::string typedinfive(const XSession& x, const Shot& s, int cols, int rows) {
  const std::vector<std::string> dialog = {
      e2e::repeat("▄", 2) + e2e::kAmountPrompt + e2e::repeat("▄", 2),
      "▌" + std::string(31, ' ') + "▐", e2e::repeat("▀", 33)};
  const auto first = e2e::firstscreen(e2e::kDefault);
  return areais(x, s, 1, cols, 1, rows, [&](int col, int row) {
    if (row >= 18 && row <= 20 && col >= 18 && col <= 50) {
      if (row == 19 && col >= 19 && col <= 21) return Ink{kBrightWhite};
      if (row == 19 && col == 22) return Ink{kAny};  // the cursor
      return Ink{e2e::Tmux::at(dialog, col - 17, row - 17, 1) == " " ? kBlank : kBlue};
    }
    return col <= 80 && row <= 50 ? passink(first, col, row, 5, true) : Ink{kBlank};
  });
}

// The main menu with item highlighted: its text bright white, the others red.
std::string highlighton(const XSession& x, const Shot& s, int item) {
  const auto screen = e2e::firstscreen(e2e::kDefault);
  return areais(x, s, 2, 16, 15, 29,
                [&](int col, int row) { return passink(screen, col, row, item); });
}

// The entry dialog of menu item: its frame's corner and left edge blue, and its entry row
// showing text from column 19 in bright white (blanks as blanks) over the interior's first 29
// cells, the cursor's cell left out.
std::string dialogshows(const XSession& x, const Shot& s, int item, const std::string& text,
                        int cursor) {
  const int top = 13 + item;
  std::string out = cellis(x, s, 18, top, kBlue, kBlack);
  out += cellis(x, s, 18, top + 1, kBlue, kBlack);
  out += areais(x, s, 19, 47, top + 1, top + 1, [&](int col, int) {
    const auto i = static_cast<std::size_t>(col - 19);
    if (col - 19 == cursor) return Ink{kAny};  // the cursor may cover it
    return Ink{i < text.size() && text[i] != ' ' ? kBrightWhite : kBlank};
  });
  return out;
}

// The save question right of the menu: its frame blue, "SAVE CHANGES" and "DISCARD CHANGES"
// red, the highlighted answer (1 or 2) bright white.
std::string questionshows(const XSession& x, const Shot& s, int highlight) {
  const std::vector<std::string> box = {e2e::repeat("▄", 17), "▌SAVE CHANGES   ▐",
                                        "▌DISCARD CHANGES▐", e2e::repeat("▀", 17)};
  return areais(x, s, 18, 34, 14, 17, [&](int col, int row) {
    const std::string glyph = e2e::Tmux::at(box, col - 17, row - 13, 1);
    if (glyph == " ") return Ink{kBlank};
    if (col == 18 || col == 34 || row == 14 || row == 17) return Ink{kBlue};
    return Ink{row == 14 + highlight ? kBrightWhite : kRed};
  });
}

// X key names for typed text: digits, and spaces as "space".
std::vector<std::string> typed(const std::string& text) {
  std::vector<std::string> keys;
  for (const char c : text) keys.emplace_back(c == ' ' ? "space" : std::string(1, c));
  return keys;
}

std::string joined(const std::vector<std::string>& keys) {
  std::string out;
  for (const auto& k : keys) out += (out.empty() ? "" : " ") + k;
  return out;
}

// Keys in the entry dialog, and what its entry row then shows.
struct Step {
  std::vector<std::string> keys;  // X key names
  std::string shows;              // the text after them
  int cursor;                     // the editing position after them, 0 before the first character
};

// One value edited in its dialog.
struct Edit {
  int item;                 // its menu item, 1..10
  std::vector<Step> steps;  // from the empty entry
  int32_t value;            // the number that Enter then takes
};

// Word moves, Home, End, Left, Backspace: each key followed by a digit, so that a key that
// went astray shows in where the digit lands.
const Edit kMoves = {2,
                     {{typed("12 34"), "12 34", 5},
                      {{"ctrl+Left", "5"}, "12 54", 4},
                      {{"Home", "6"}, "62 54", 1},
                      {{"ctrl+Right", "7"}, "62 74", 4},
                      {{"End", "8"}, "62 748", 6},
                      {{"BackSpace"}, "62 74", 5},
                      {{"Left", "Left", "9"}, "62 94", 4}},
                     6294};

// Esc clears, Tab pads to column 8 (which Ctrl+Right then finds as a word).
const Edit kClears = {3,
                      {{typed("999"), "999", 3},
                       {{"Escape"}, "", 0},
                       {typed("12"), "12", 2},
                       {{"Tab"}, "12      ", 8},
                       {{"5"}, "12      5", 9},
                       {{"Home", "ctrl+Right", "3"}, "12      3", 9}},
                      123};

// Backspace at the first position deletes the character under the cursor; Right at the end
// appends a space.
const Edit kEdges = {4,
                     {{typed("123"), "123", 3},
                      {{"Home", "BackSpace"}, "23", 0},
                      {{"End", "4"}, "234", 3},
                      {{"Right", "5"}, "234 5", 5}},
                     2345};

// Ins inserts until a key that ends insert mode, or Ins again; Del deletes under the cursor;
// Ctrl+End cuts. Without keypad-transmit mode st sends other strings for these three.
const Edit kKeypad = {5,
                      {{typed("1234"), "1234", 4},
                       {{"Home", "Insert", "5"}, "51234", 1},
                       {{"6"}, "561234", 2},
                       {{"Delete"}, "56234", 2},
                       {{"End", "Left", "Delete"}, "5623", 4},
                       {{"Home", "Insert", "Insert", "7"}, "7623", 1},
                       {{"Right", "ctrl+End"}, "76", 2}},
                      76};

// Whether the cursor shows at column col, row row, on a blank black cell: as an underline (its
// lit pixels all in the cell's lower half) or as a block (most of the upper half lit too).
std::string cursorshows(const XSession& x, const Shot& s, int col, int row, bool block) {
  const int h = x.cellheight();
  const e2e::Rgb black = x.colour(kBlack);
  const int upper = x.differing(s, col, row, 0, h / 2 - 1, black);
  const int lower = x.differing(s, col, row, h / 2, h - 1, black);
  const bool good =
      block ? upper * 2 >= x.cellwidth() * (h / 2) && lower > 0 : upper == 0 && lower > 0;
  if (good) return {};
  return std::string("no ") + (block ? "block" : "underline") + " cursor at column " +
         std::to_string(col) + ", row " + std::to_string(row) + ": " + std::to_string(upper) +
         " pixels lit in its upper half, " + std::to_string(lower) + " in its lower half; " +
         x.look(s, col, row).describe() + "\n";
}

// The shell's screen from before the program, as kBefore left it: the green block, the text in
// the emulator's default colours, and on the next row the text the shell printed since (after
// glyphs in the default colours) and the cursor after it; all else blank.
std::string shellscreen(const XSession& x, const Shot& s, int after = 0) {
  const auto [cols, rows] = x.cells(s);
  const int fg = x.defaultfg();
  const int bg = x.defaultbg();
  std::string out = areais(x, s, 1, cols, 1, rows, [&](int col, int row) {
    if (row == 1 && col <= 4) return Ink{kBlank, kGreen};
    if (row == 1 && col >= 6 && col <= 20) return Ink{fg, bg};
    if (row == 2 && col <= after) return Ink{fg, bg};
    if (row == 2 && col == after + 1) return Ink{kAny};
    return Ink{kBlank, bg};
  });
  if (x.differing(s, after + 1, 2, 0, x.cellheight() - 1, x.colour(bg)) == 0) {
    out += "no cursor at column " + std::to_string(after + 1) + ", row 2\n";
  }
  return out;
}

// Takes screenshots until check passes; a failure says what was awaited, what the screen
// showed instead, and where its screenshot is kept.
::testing::AssertionResult shows(XSession& x, const std::function<std::string(const Shot&)>& check,
                                 const std::string& what, const std::string& label) {
  const std::string why = x.waitfor(check);
  if (why.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no " << what << ":\n"
                                       << why << x.keep(label + "-" + what);
}

class E2eEmulator : public ::testing::TestWithParam<Emulator> {
 protected:
  void SetUp() override {
    const std::string m = XSession::missing(XLaunch(GetParam()));
    if (!m.empty()) e2e::cannotrun(m);
  }

  // Waits until check passes on the screen.
  ::testing::AssertionResult screen(const std::function<std::string(const Shot&)>& check,
                                    const std::string& what) {
    return shows(x, check, what, e2e::name(GetParam()));
  }

  // Starts the program on the demo file in a window of cols x rows and waits for its first
  // screen; original_ holds the file's bytes before.
  void startdemo(int cols = 100, int rows = 60, const std::string& after = "", bool blink = false) {
    x.makedemo();
    original_ = x.bytes();
    XLaunch launch = XLaunch(GetParam()).size(cols, rows).printafter(after);
    if (blink) launch.blinking();
    x.start(launch, kBefore);
    ASSERT_TRUE(screen([&](const Shot& s) { return passshows(x, s); }, "first screen"));
  }

  // Opens the dialog of e.item from the main menu (highlight on item 1), runs its steps,
  // checking the entry row after each, and takes the number with Enter; values gets it.
  void edit(const Edit& e, e2e::Values& values) {
    std::vector<std::string> open(static_cast<std::size_t>(e.item - 1), "Down");
    open.emplace_back("Return");
    x.keys(open);
    ASSERT_TRUE(screen([&](const Shot& s) { return dialogshows(x, s, e.item, "", 0); },
                       "dialog of item " + std::to_string(e.item)));
    for (const Step& step : e.steps) {
      x.keys(step.keys);
      ASSERT_TRUE(
          screen([&](const Shot& s) { return dialogshows(x, s, e.item, step.shows, step.cursor); },
                 "entry \"" + step.shows + "\" after " + joined(step.keys)));
    }
    x.keys({"Return"});
    values[static_cast<std::size_t>(e.item - 1)] = e.value;
    ASSERT_TRUE(screen([&](const Shot& s) { return passshows(x, s, values); },
                       "next pass after item " + std::to_string(e.item)));
  }

  // Enter takes value into the open dialog of item, shown in the next pass; Esc asks, Esc again
  // leaves without saving, and the file is as it was.
  void takethenquit(int item, int value) {
    x.keys({"Return"});
    e2e::Values values = e2e::kDefault;
    values[static_cast<std::size_t>(item - 1)] = value;
    ASSERT_TRUE(screen([&](const Shot& s) { return passshows(x, s, values); }, "next pass"));
    ASSERT_NO_FATAL_FAILURE(leave({"Escape"}));
    EXPECT_EQ(x.bytes(), original_);
  }

  // Esc, then the answer keys in the question; the program ends with status 0.
  void leave(const std::vector<std::string>& answer) {
    x.keys({"Escape"});
    ASSERT_TRUE(screen([&](const Shot& s) { return questionshows(x, s, 1); }, "save question"));
    x.keys(answer);
    ASSERT_TRUE(x.waitend()) << x.keep(label("no-end"));
    EXPECT_EQ(x.status(), 0);
  }

  std::string label(const std::string& what) const {
    return std::string(e2e::name(GetParam())) + "-" + what;
  }

  std::vector<uint8_t> original_;
  XSession x;
};

std::string emulatorname(const ::testing::TestParamInfo<Emulator>& info) {
  return e2e::name(info.param);
}

// The first screen in the emulator's own colours: the panel blue with red values, the menu
// red with the highlight bright white, every other cell black, beyond the 80 x 50 grid too;
// then the entry dialog, blue with the typed number bright white, over the chosen item in
// bright white on red.
TEST_P(E2eEmulator, ScreenColours) {
  ASSERT_NO_FATAL_FAILURE(startdemo());
  x.keys({"Down", "Down", "Down", "Down", "Return"});
  x.keys(typed("100"));
  ASSERT_TRUE(screen(
      [&](const Shot& s) {
        const auto [cols, rows] = x.cells(s);
        return typedinfive(x, s, cols, rows);
      },
      "dialog of item 5 over the menu"));
  // Enter takes 100; Esc asks, and Esc again leaves without saving.
  ASSERT_NO_FATAL_FAILURE(takethenquit(5, 100));
}

// Down, Up, P and H move the highlight, wrapping at both ends; Enter opens the highlighted
// value's dialog; Esc brings the question, whose answers Down and Up move; "SAVE CHANGES"
// writes the edit, and only it.
TEST_P(E2eEmulator, MenuKeysEditAndSave) {
  ASSERT_NO_FATAL_FAILURE(startdemo());
  const std::vector<std::pair<std::vector<std::string>, int>> moves = {
      {{"Down"}, 2}, {{"Down"}, 3}, {{"Up"}, 2},
      {{"P"}, 3},    {{"H"}, 2},    {{"Up"}, 1},
      {{"Up"}, 15},  {{"Down"}, 1}, {{"P", "P", "P", "P"}, 5}};
  for (const auto& move : moves) {
    x.keys(move.first);
    const int item = move.second;
    ASSERT_TRUE(
        screen([&](const Shot& s) { return highlighton(x, s, item); },
               "highlight on item " + std::to_string(item) + " after " + joined(move.first)));
  }
  x.keys({"Return"});
  ASSERT_TRUE(screen([&](const Shot& s) { return dialogshows(x, s, 5, "", 0); }, "dialog"));
  x.keys(typed("100"));
  ASSERT_TRUE(screen([&](const Shot& s) { return dialogshows(x, s, 5, "100", 3); }, "100"));
  x.keys({"Return"});
  e2e::Values values = e2e::kDefault;
  values[4] = 100;
  ASSERT_TRUE(screen([&](const Shot& s) { return passshows(x, s, values); }, "next pass"));
  x.keys({"Escape"});
  ASSERT_TRUE(screen([&](const Shot& s) { return questionshows(x, s, 1); }, "save question"));
  x.keys({"Down"});
  ASSERT_TRUE(screen([&](const Shot& s) { return questionshows(x, s, 2); }, "DISCARD CHANGES"));
  x.keys({"Up"});
  ASSERT_TRUE(screen([&](const Shot& s) { return questionshows(x, s, 1); }, "SAVE CHANGES"));
  x.keys({"Return"});
  ASSERT_TRUE(x.waitend()) << x.keep(label("no-end"));
  EXPECT_EQ(x.status(), 0);
  const auto after = x.bytes();
  EXPECT_EQ(e2e::hex(after, e2e::kFields[4].offset, 4), "64 00 00 00");
  EXPECT_EQ(after, e2e::withvalues(original_, values));
}

// The line editor's keys as the emulator sends them, proven by where each typed digit lands
// and by the numbers saved: word moves, Home, End, Left, Right, Backspace, Esc, Tab.
TEST_P(E2eEmulator, LineEditorKeys) {
  ASSERT_NO_FATAL_FAILURE(startdemo());
  e2e::Values values = e2e::kDefault;
  for (const Edit* e : {&kMoves, &kClears, &kEdges}) ASSERT_NO_FATAL_FAILURE(edit(*e, values));
  ASSERT_NO_FATAL_FAILURE(leave({"Return"}));
  const auto after = x.bytes();
  const auto want = e2e::withvalues(original_, values);
  for (const Edit* e : {&kMoves, &kClears, &kEdges}) {
    const auto& f = e2e::kFields[static_cast<std::size_t>(e->item - 1)];
    EXPECT_EQ(e2e::hex(after, f.offset, 4), e2e::hex(want, f.offset, 4)) << f.item;
  }
  EXPECT_EQ(after, want);
}

// Ins, Del and Ctrl+End: st sends ESC [ 4 h, ESC [ P and ESC [ J for them unless
// keypad-transmit mode is on.
TEST_P(E2eEmulator, InsertDeleteAndCtrlEnd) {
  ASSERT_NO_FATAL_FAILURE(startdemo());
  e2e::Values values = e2e::kDefault;
  ASSERT_NO_FATAL_FAILURE(edit(kKeypad, values));
  ASSERT_NO_FATAL_FAILURE(leave({"Return"}));
  EXPECT_EQ(x.bytes(), e2e::withvalues(original_, values));
}

// While the line editor waits, the cursor shows on the dialog's black cells: an underline in
// overwrite mode, a block in insert mode (switched here with Ctrl+R, which every emulator
// sends alike). rxvt-unicode draws it in its default foreground, black, unless the program
// gives it a colour. mlterm colours only its block: its underline stays black, unchecked.
TEST_P(E2eEmulator, EditorCursorShowsInBothShapes) {
  const bool underlines = GetParam() != Emulator::kMlterm;
  const auto underline = [&](const Shot& s, int col) {
    return underlines ? cursorshows(x, s, col, 16, false) : std::string();
  };
  ASSERT_NO_FATAL_FAILURE(startdemo());
  x.keys({"Down", "Return"});
  ASSERT_TRUE(screen([&](const Shot& s) { return dialogshows(x, s, 2, "", 0) + underline(s, 19); },
                     "underline cursor on the empty entry"));
  x.keys({"1"});
  ASSERT_TRUE(screen([&](const Shot& s) { return dialogshows(x, s, 2, "1", 1) + underline(s, 20); },
                     "underline cursor behind 1"));
  x.keys({"ctrl+r"});
  ASSERT_TRUE(screen([&](const Shot& s) { return cursorshows(x, s, 20, 16, true); },
                     "block cursor in insert mode"));
  x.keys({"End"});
  ASSERT_TRUE(screen(
      [&](const Shot& s) {
        return underlines                                ? underline(s, 20)
               : cursorshows(x, s, 20, 16, true).empty() ? "block"
                                                         : "";
      },
      "underline cursor after End"));
  ASSERT_NO_FATAL_FAILURE(takethenquit(2, 1));
}

// On a larger window the program only borrows the alternate screen: at the end the shell's
// output from before the run is back, and the cursor where it was.
TEST_P(E2eEmulator, LargerWindowGivesTheShellOutputBack) {
  ASSERT_NO_FATAL_FAILURE(startdemo(100, 60));
  x.keys({"Escape"});
  ASSERT_TRUE(x.waitend()) << x.keep(label("no-end"));
  EXPECT_EQ(x.status(), 0);
  EXPECT_TRUE(screen([&](const Shot& s) { return shellscreen(x, s); }, "shell's screen back"));
  EXPECT_EQ(x.bytes(), original_);
}

// After the dialog has shown its cursor, the end gives the shell its cursor in the shape it had:
// steady where the emulator's default is (mlterm's entry has no reset string for the shape, and
// mlterm blinks on the usual default); blinking again where the default blinks: kitty says so
// when asked, and VTE (xfce4-terminal, lxterminal, given a blinking profile: their default is
// steady) takes CSI 0 SP q as its profile's shape, where its borrowed xterm entry's reset would
// leave a steady block.
TEST_P(E2eEmulator, CursorAfterTheEndAsBefore) {
  const Emulator e = GetParam();
  const bool blinks = e == Emulator::kKitty || e == Emulator::kXfce || e == Emulator::kLxterminal;
  ASSERT_NO_FATAL_FAILURE(startdemo(100, 60, "", blinks));
  x.keys({"Down", "Return"});
  ASSERT_TRUE(screen([&](const Shot& s) { return dialogshows(x, s, 2, "", 0); }, "dialog"));
  x.keys({"ctrl+r", "Return", "Escape", "Escape"});
  ASSERT_TRUE(x.waitend()) << x.keep(label("no-end"));
  ASSERT_TRUE(screen([&](const Shot& s) { return shellscreen(x, s); }, "shell's screen back"));
  // Screenshots over three seconds: a steady cursor is on every one, a blinking one (VTE's and
  // kitty's blink takes about a second) on some only.
  constexpr int kShots = 12;
  int shown = 0;
  for (int i = 0; i < kShots; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const Shot s = x.shot();
    if (x.differing(s, 1, 2, 0, x.cellheight() - 1, x.colour(x.defaultbg())) > 0) ++shown;
  }
  if (blinks) {
    EXPECT_GT(shown, 0) << "no cursor" << x.keep(label("no-cursor"));
    EXPECT_LT(shown, kShots) << "the cursor stays steady" << x.keep(label("steady"));
  } else {
    EXPECT_EQ(shown, kShots) << "the cursor blinks" << x.keep(label("blinking"));
  }
}

// On exactly 80 x 50 nothing is switched: the last screen stays, "DISCARD CHANGES" in its
// chosen look, bright white on red, and what the shell prints next starts on row 31, below it.
TEST_P(E2eEmulator, ExactSizeKeepsTheLastScreen) {
  ASSERT_NO_FATAL_FAILURE(startdemo(80, 50, "after"));
  x.keys({"Up"});
  ASSERT_TRUE(screen([&](const Shot& s) { return highlighton(x, s, 15); }, "highlight on 15"));
  x.keys({"Return"});
  ASSERT_TRUE(x.waitend()) << x.keep(label("no-end"));
  EXPECT_EQ(x.status(), 0);
  const auto first = e2e::firstscreen(e2e::kDefault);
  EXPECT_TRUE(screen(
      [&](const Shot& s) {
        std::string out = areais(x, s, 1, 80, 1, 30, [&](int col, int row) {
          return passink(first, col, row, 15, true);
        });
        for (int col = 1; col <= 5; ++col) {
          out += cellis(x, s, col, 31, x.defaultfg(), x.defaultbg());
        }
        return out;
      },
      "last screen, and the shell's next line below it"));
  EXPECT_EQ(x.bytes(), original_);
}

INSTANTIATE_TEST_SUITE_P(Emulators, E2eEmulator,
                         ::testing::Values(Emulator::kXterm, Emulator::kUrxvt, Emulator::kSt,
                                           Emulator::kKitty, Emulator::kXfce, Emulator::kLxterminal,
                                           Emulator::kMlterm, Emulator::kKonsole),
                         emulatorname);

// The luminance contrast of two colours, as WCAG reckons it: 1 (alike) to 21 (black, white).
double contrast(e2e::Rgb a, e2e::Rgb b) {
  const auto lum = [](e2e::Rgb c) {
    const auto lin = [](int v) {
      const double x = v / 255.0;
      return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
  };
  const double la = lum(a);
  const double lb = lum(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// An underline cursor's contrast with the cell's black: over the pixel rows of the cell's lower
// half, the best of each row's weakest pixel, one pixel spared (xterm's underline stops one
// short of the cell's edge), so that only a line across the cell counts. Over a glyph, only the
// rows that differ from plain, the same cell without the cursor, count: not the glyph's foot.
double underlinecontrast(const XSession& x, const Shot& s, int col, int row,
                         const Shot* plain = nullptr) {
  const e2e::Rgb black = x.colour(kBlack);
  const int x0 = x.left() + (col - 1) * x.cellwidth();
  const int y0 = x.top() + (row - 1) * x.cellheight();
  double best = 1;
  for (int y = y0 + x.cellheight() / 2; y < y0 + x.cellheight(); ++y) {
    std::vector<double> line;
    bool differs = plain == nullptr;
    for (int px = x0; px < x0 + x.cellwidth(); ++px) {
      line.push_back(contrast(s.pixel(px, y), black));
      differs = differs || !(s.pixel(px, y) == plain->pixel(px, y));
    }
    std::sort(line.begin(), line.end());
    if (differs) best = std::max(best, line[1]);
  }
  return best;
}

// A block cursor over a glyph: the contrast of the block (the cell's most common colour) with
// the glyph (of the other colours shown by three pixels or more, the one that differs most).
double blockcontrast(const XSession& x, const Shot& s, int col, int row) {
  std::vector<std::pair<e2e::Rgb, int>> seen;
  const int x0 = x.left() + (col - 1) * x.cellwidth();
  const int y0 = x.top() + (row - 1) * x.cellheight();
  for (int y = y0; y < y0 + x.cellheight(); ++y) {
    for (int px = x0; px < x0 + x.cellwidth(); ++px) {
      const e2e::Rgb p = s.pixel(px, y);
      auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& e) { return e.first == p; });
      if (it == seen.end()) {
        seen.emplace_back(p, 1);
      } else {
        ++it->second;
      }
    }
  }
  if (seen.empty()) return 1;
  const auto block = *std::max_element(
      seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  double best = 1;
  for (const auto& [rgb, n] : seen) {
    if (n >= 3) best = std::max(best, contrast(rgb, block.first));
  }
  return best;
}

std::string hexof(e2e::Rgb c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

// The emulator, and whether its profile is a dark one.
using Profile = std::tuple<Emulator, bool>;

class E2eCursorContrast : public ::testing::TestWithParam<Profile> {
 protected:
  void SetUp() override {
    const std::string m = XSession::missing(XLaunch(std::get<0>(GetParam())));
    if (!m.empty()) GTEST_SKIP() << m;
  }
};

// The line editor's cursor shows on the dialog's black and leaves the digit under the block
// readable, at 3 : 1 or more, measured on the pixels: the underline (overwrite mode) after the
// typed digit and over it, and the block (insert mode, Ctrl+R) over it. mlterm colours only its
// block and never shows the underline, which is left unchecked there (and said in the README).
TEST_P(E2eCursorContrast, CursorShowsAndTheDigitUnderItReads) {
  const auto [emulator, dark] = GetParam();
  XSession x;
  x.makedemo();
  XLaunch launch(emulator);
  if (dark) launch.darkprofile();
  x.start(launch, kBefore);
  const std::string who = std::string(e2e::name(emulator)) + (dark ? "-dark" : "-default");
  ASSERT_TRUE(shows(
      x, [&](const Shot& s) { return passshows(x, s); }, "first screen", who));
  x.keys({"Down", "Return"});
  ASSERT_TRUE(shows(
      x, [&](const Shot& s) { return dialogshows(x, s, 2, "", 0); }, "dialog", who));
  const bool underlines = emulator != Emulator::kMlterm;
  double after = 0;
  double over = 0;
  double block = 0;
  // Each figure from the screenshot that first shows it at 3 : 1, else from the last one, which
  // AMMOTUNE_E2E_SHOTS keeps.
  const auto measure = [&](double& figure, const std::function<double(const Shot&)>& how,
                           const std::string& what) {
    const std::string why = x.waitfor(
        [&](const Shot& s) {
          figure = how(s);
          return figure >= 3 ? std::string() : what + " at " + std::to_string(figure) + " : 1";
        },
        std::chrono::seconds(3));
    const std::string kept = x.keep(who + "-" + what);  // kept either way, to be looked at
    return why.empty() ? why : why + kept;
  };
  x.keys({"1"});
  ASSERT_TRUE(shows(
      x, [&](const Shot& s) { return dialogshows(x, s, 2, "1", 1); }, "1", who));
  const std::string afterwhy = measure(
      after, [&](const Shot& s) { return underlinecontrast(x, s, 20, 16); }, "underline");
  const Shot plain = x.last();  // the digit without the cursor
  x.keys({"Home"});
  const std::string overwhy = measure(
      over, [&](const Shot& s) { return underlinecontrast(x, s, 19, 16, &plain); },
      "underline-over");
  x.keys({"ctrl+r"});
  const std::string blockwhy = measure(
      block, [&](const Shot& s) { return blockcontrast(x, s, 19, 16); }, "block");
  std::printf(
      "[contrast] %s: underline after the digit %.2f, over it %.2f, block %.2f (black %s)\n",
      who.c_str(), after, over, block, hexof(x.colour(kBlack)).c_str());
  if (underlines) {
    EXPECT_EQ(afterwhy, "");
    EXPECT_EQ(overwhy, "");
  }
  EXPECT_EQ(blockwhy, "");
  x.keys({"Return"});
  e2e::Values values = e2e::kDefault;
  values[1] = 1;
  ASSERT_TRUE(shows(
      x, [&](const Shot& s) { return passshows(x, s, values); }, "next pass", who));
  x.keys({"Escape", "Escape"});
  EXPECT_TRUE(x.waitend()) << x.keep(who + "-no-end");
}

std::string profilename(const ::testing::TestParamInfo<Profile>& info) {
  return std::string(e2e::name(std::get<0>(info.param))) +
         (std::get<1>(info.param) ? "Dark" : "Default");
}

INSTANTIATE_TEST_SUITE_P(
    Emulators, E2eCursorContrast,
    ::testing::Combine(::testing::Values(Emulator::kXterm, Emulator::kUrxvt, Emulator::kSt,
                                         Emulator::kKitty, Emulator::kXfce, Emulator::kLxterminal,
                                         Emulator::kMlterm, Emulator::kKonsole),
                       ::testing::Values(false)),
    profilename);

// A dark profile where the default is black on white; the others are dark by default.
INSTANTIATE_TEST_SUITE_P(DarkProfiles, E2eCursorContrast,
                         ::testing::Combine(::testing::Values(Emulator::kXterm, Emulator::kUrxvt,
                                                              Emulator::kMlterm),
                                            ::testing::Values(true)),
                         profilename);

// Whether no cell shows the program's colours (blue or red): nothing of its screen is drawn.
std::string nothingdrawn(const XSession& x, const Shot& s) {
  const auto [cols, rows] = x.cells(s);
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      const e2e::Look l = x.look(s, col, row);
      if (l.count[kBlue] > 0 || l.count[kRed] > 0) {
        return "drawn at column " + std::to_string(col) + ", row " + std::to_string(row) + ": " +
               l.describe() + "\n";
      }
    }
  }
  return {};
}

std::string sizeis(const XSession& x, const Shot& s, int cols, int rows) {
  const auto [c, r] = x.cells(s);
  if (c == cols && r == rows) return {};
  return "the window is " + std::to_string(c) + " x " + std::to_string(r) + ", wanted " +
         std::to_string(cols) + " x " + std::to_string(rows) + "\n";
}

struct Resize {
  const char* name;                  // test name
  Emulator emulator;                 // started at cols x rows
  std::vector<std::string> options;  // its options
  bool honoured;                     // it resizes its window when asked
  int cols = 80;                     // the window's size at start
  int rows = 24;
};

class E2eResize : public ::testing::TestWithParam<Resize> {
 protected:
  void SetUp() override {
    const std::string m = XSession::missing(XLaunch(GetParam().emulator));
    if (!m.empty()) e2e::cannotrun(m);
  }
};

// Started in a smaller window (80 x 24, or konsole's default 110 x 28), the program asks for
// 80 x 50 rows. Where the window grows the program runs on it (on the alternate screen) and at
// the end gives the window its size back, with the earlier output in it and the shell's next
// line below that, none of it lost above the window. Where it does not (konsole, which only
// says it did, is not asked), the program stops with error 5 on the screen as found, drawing
// nothing, and the window keeps its size.
TEST_P(E2eResize, InASmallerWindow) {
  const Resize& r = GetParam();
  XSession x;
  x.makedemo();
  const auto original = x.bytes();
  XLaunch launch(r.emulator);
  launch.size(r.cols, r.rows);
  const std::string after = "after-ammotune";
  if (r.honoured) launch.printafter(after);
  for (const auto& o : r.options) launch.option(o);
  x.start(launch, kBefore);
  const std::string who = std::string(r.name) + "-";
  if (r.honoured) {
    ASSERT_TRUE(shows(
        x,
        [&](const Shot& s) {
          const std::string size = sizeis(x, s, std::max(r.cols, 80), 50);
          return size.empty() ? passshows(x, s) : size;
        },
        "first screen on 80 x 50", r.name));
    x.keys({"Escape"});
    ASSERT_TRUE(x.waitend()) << x.keep(who + "no-end");
    EXPECT_EQ(x.status(), 0);
    EXPECT_TRUE(shows(
        x,
        [&](const Shot& s) {
          const std::string size = sizeis(x, s, r.cols, r.rows);
          return size.empty() ? shellscreen(x, s, static_cast<int>(after.size())) : size;
        },
        "earlier output in the window of the start-up size at the end", r.name));
  } else {
    // The report on row 3 and the prompt on row 5, in the default colours, under the shell's
    // line, which stays; nothing else.
    const int fg = x.defaultfg();
    const int bg = x.defaultbg();
    EXPECT_TRUE(shows(
        x,
        [&](const Shot& s) {
          return cellis(x, s, 1, 1, kBlank, kGreen) + cellis(x, s, 1, 3, fg, bg) +
                 cellis(x, s, 1, 5, fg, bg) + sizeis(x, s, r.cols, r.rows) + nothingdrawn(x, s);
        },
        "report and prompt", r.name));
    EXPECT_EQ(x.status(), -1) << "ended without waiting for a key";
    ASSERT_TRUE(x.answerprompt()) << x.keep(who + "no-end");
    EXPECT_EQ(x.status(), 255);
    EXPECT_TRUE(shows(
        x, [&](const Shot& s) { return sizeis(x, s, r.cols, r.rows) + nothingdrawn(x, s); },
        "window as it was at the end", r.name));
    if (r.emulator == Emulator::kXterm) {
      EXPECT_NE(x.log().find(e2e::report("Illegal function call") + " at address "),
                std::string::npos)
          << x.log();
    }
  }
  EXPECT_EQ(x.bytes(), original);
}

INSTANTIATE_TEST_SUITE_P(Emulators, E2eResize,
                         ::testing::Values(Resize{"Urxvt", Emulator::kUrxvt, {}, true},
                                           Resize{"XtermWithWindowOps",
                                                  Emulator::kXterm,
                                                  {"-xrm", "XTerm*allowWindowOps: true"},
                                                  true},
                                           Resize{"Xterm", Emulator::kXterm, {}, false},
                                           Resize{"St", Emulator::kSt, {}, false},
                                           Resize{"Kitty", Emulator::kKitty, {}, false},
                                           Resize{"Xfce4Terminal", Emulator::kXfce, {}, true},
                                           Resize{"Lxterminal", Emulator::kLxterminal, {}, false},
                                           Resize{"Mlterm", Emulator::kMlterm, {}, true},
                                           Resize{
                                               "Konsole", Emulator::kKonsole, {}, false, 110, 28}),
                         [](const auto& info) { return std::string(info.param.name); });

// GNU screen (TERM=screen inside, no back-colour erase) in an xterm whose own background is
// white: every blank cell of the window shows black all the same, on the first screen, in
// the dialog and on the screen of the next pass; the edit is then saved through screen.
TEST(E2eGnuScreen, BlanksAreBlackWithoutBackColourErase) {
  const XLaunch launch = XLaunch(Emulator::kXterm).inscreen();
  if (auto m = XSession::missing(launch); !m.empty()) e2e::cannotrun(m);
  XSession x;
  x.makedemo();
  const auto original = x.bytes();
  x.start(launch);
  // The whole window, beyond the grid too, black where nothing is drawn.
  ASSERT_TRUE(shows(
      x, [&](const Shot& s) { return passshows(x, s); }, "first screen", "screen"));
  // The highlight moves with P and H, not the cursor keys: screen translates those through a
  // command of its own that it refuses to the user named nobody (uid 65534), as it refuses that
  // user every command.
  x.keys({"P", "P", "P", "P", "Return"});
  x.keys(typed("100"));
  EXPECT_TRUE(shows(
      x,
      [&](const Shot& s) {
        const auto [cols, rows] = x.cells(s);
        return typedinfive(x, s, cols, rows);
      },
      "dialog of item 5", "screen"));
  x.keys({"Return"});
  e2e::Values values = e2e::kDefault;
  values[4] = 100;
  EXPECT_TRUE(shows(
      x, [&](const Shot& s) { return passshows(x, s, values); }, "next pass", "screen"));
  x.keys({"H", "H", "Return"});
  ASSERT_TRUE(x.waitend()) << x.keep("screen-no-end");
  EXPECT_EQ(x.status(), 0);
  EXPECT_EQ(x.bytes(), e2e::withvalues(original, values));
}

}  // namespace
