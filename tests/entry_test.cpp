/*
 * Checks how a typed line becomes a whole number within a range, first step by step and then
 * through the full dialogs. The table tests call the steps directly: TAKEITEM takes the item from
 * the line, KEEPCHARS filters characters, READNUMBER reads a number, and ACCEPTNUMBER rounds down
 * and applies the range. The dialog tests queue their keys in the backend before calling the
 * dialog, because the call returns only when an entry is accepted. They then read the result from
 * the global ENTRYVALUE, and the screens from the recorded frames and CONSOLE.grid.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "support/consoletest.h"
#include "support/golden.h"
#include "tui/console.h"
#include "tui/entry.h"
#include "tui/errors.h"
#include "tui/keys.h"

namespace {

using testing_support::ConsoleTest;
using tui::CONSOLE;

// The result follows the order of the text, not of the allowed list, and repeats stay: a, b and
// the comma drop out of "a1-b.2,1", which leaves "1-.21".
TEST(KeepChars, KeepsTheAllowedCharactersInTheirOrder) {
  EXPECT_EQ(tui::KEEPCHARS("a1-b.2,1", "0123456789.-"), "1-.21");
  EXPECT_EQ(tui::KEEPCHARS("AaBb", "ab"), "ab") << "case matters";
  EXPECT_EQ(tui::KEEPCHARS("", "ab"), "");
  EXPECT_EQ(tui::KEEPCHARS("ab", ""), "");
}

// An empty item is a valid result and differs from none: an empty line gives "", a lone comma
// gives none.
struct ItemCase {
  const char* line;                 // the edited line
  std::optional<std::string> item;  // the item, or none for "Redo from start"
};

// Goes through std::string because GoogleTest prints a const char* with its address, which would
// change the test's description from run to run.
void PrintTo(const ItemCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.line));
}

class TakeItem : public ::testing::TestWithParam<ItemCase> {};

TEST_P(TakeItem, TakesOneItemOrAsksForTheLineAgain) {
  EXPECT_EQ(tui::TAKEITEM(GetParam().line), GetParam().item);
}

// Blanks before an item go, tabs included, but after an unquoted one only spaces do, so "1 2\t "
// keeps its tab. Quotes protect commas, and a missing closing quote takes the rest of the line.
// After a closing quote only blanks may follow. A quote inside an unquoted item is an ordinary
// character.
INSTANTIATE_TEST_SUITE_P(
    Table, TakeItem,
    ::testing::Values(ItemCase{"", ""}, ItemCase{"  \t12  ", "12"}, ItemCase{"1 2\t ", "1 2\t"},
                      ItemCase{"1,000", std::nullopt}, ItemCase{"12,", std::nullopt},
                      ItemCase{",", std::nullopt}, ItemCase{"\"1,000\"", "1,000"},
                      ItemCase{" \"12\" \t", "12"}, ItemCase{"\"12\"x", std::nullopt},
                      ItemCase{"\"12\" ,", std::nullopt}, ItemCase{"\"1,2", "1,2"},
                      ItemCase{"\"\"", ""}, ItemCase{"1\"2", "1\"2"}));

struct NumberCase {
  const char* kept;  // a kept text
  double number;     // the number read, before rounding down
};

void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.kept));
}

class ReadNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumber, ReadsSignDigitsAndOnePoint) {
  EXPECT_EQ(tui::READNUMBER(GetParam().kept), GetParam().number) << GetParam().kept;
}

// Reading stops at the first character that cannot continue the number, so "1-2" gives 1 and
// "1.2.3" gives 1.2; without a digit the result is 0. The comparison is exact, and a negative zero
// would still equal 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadNumber,
    ::testing::Values(NumberCase{"", 0}, NumberCase{"-", 0}, NumberCase{".", 0},
                      NumberCase{"--5", 0}, NumberCase{"-.", 0}, NumberCase{"1-2", 1},
                      NumberCase{"5-", 5}, NumberCase{"1.2.3", 1.2}, NumberCase{"12.7", 12.7},
                      NumberCase{"-0.5", -0.5}, NumberCase{"-0", 0}, NumberCase{".5", 0.5},
                      NumberCase{"-.25", -0.25}, NumberCase{"5.", 5}, NumberCase{"007", 7}));

struct AcceptCase {
  const char* item;  // the item taken from the line
  int minimum;       // the range
  int maximum;
  std::optional<int32_t> value;  // accepted number, or none for the refusal
};

void PrintTo(const AcceptCase& c, std::ostream* os) {
  const std::string item = c.item;
  if (item.size() > 24) {  // by its start and length, so that the test's name stays short
    *os << ::testing::PrintToString(item.substr(0, 8)) << "... (" << item.size() << " characters)";
  } else {
    *os << ::testing::PrintToString(item);
  }
  *os << " in " << c.minimum << ".." << c.maximum;
}

class AcceptNumber : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(AcceptNumber, RoundsDownAndComparesWithTheRange) {
  const AcceptCase& c = GetParam();
  EXPECT_EQ(tui::ACCEPTNUMBER(c.item, c.minimum, c.maximum), c.value);
}

constexpr int kMillion = 1000000;
// Lives for the whole run, so the pointer a case takes from c_str() stays valid. Its value, nearly
// 10^255, still fits a double but no integer type.
const std::string kNines(255, '9');  // the longest line, all digits

// Characters that cannot belong to a number are dropped before reading: "1e6" becomes "16" and is
// accepted as 16, while "abc" becomes empty and gives 0. Rounding goes down, not towards zero, so
// "-0.5" becomes -1 and falls below the minimum.
INSTANTIATE_TEST_SUITE_P(
    Health, AcceptNumber,
    ::testing::Values(AcceptCase{"", 0, 200, 0}, AcceptCase{"200", 0, 200, 200},
                      AcceptCase{"0", 0, 200, 0}, AcceptCase{"201", 0, 200, std::nullopt},
                      AcceptCase{"12.7", 0, 200, 12}, AcceptCase{"199.9", 0, 200, 199},
                      AcceptCase{"-0.5", 0, 200, std::nullopt}, AcceptCase{"-0", 0, 200, 0},
                      AcceptCase{"1e6", 0, 200, 16}, AcceptCase{"abc", 0, 200, 0},
                      AcceptCase{"$100", 0, 200, 100}, AcceptCase{"1 2", 0, 200, 12},
                      AcceptCase{"1,000", 0, 200, std::nullopt},  // quoted: 1000
                      // Too close to the next whole number for a double: that number.
                      AcceptCase{"199.99999999999999999", 0, 200, 200},
                      AcceptCase{"200.99999999999999999", 0, 200, std::nullopt},
                      AcceptCase{"199.9999999999", 0, 200, 199}));

// The ends of the int range show the rounding too: -2147483647.5 goes down to INT_MIN and is
// accepted, while -2147483648.5 goes down to one less and is refused.
INSTANTIATE_TEST_SUITE_P(Amounts, AcceptNumber,
                         ::testing::Values(AcceptCase{"1000000", 0, kMillion, kMillion},
                                           AcceptCase{"1000001", 0, kMillion, std::nullopt},
                                           AcceptCase{"99999999999", 0, kMillion, std::nullopt},
                                           // Compared before narrowing: 2^32 would wrap to 0.
                                           AcceptCase{"4294967296", 0, kMillion, std::nullopt},
                                           AcceptCase{"2147483647", INT_MIN, INT_MAX, INT_MAX},
                                           AcceptCase{"2147483648", INT_MIN, INT_MAX, std::nullopt},
                                           AcceptCase{"-2147483648", INT_MIN, INT_MAX, INT_MIN},
                                           AcceptCase{"-2147483647.5", INT_MIN, INT_MAX, INT_MIN},
                                           AcceptCase{"-2147483648.5", INT_MIN, INT_MAX,
                                                      std::nullopt},
                                           AcceptCase{kNines.c_str(), 0, kMillion, std::nullopt}));

// The dialogs as the main menu calls them, on a cleared screen.
using EntryTest = ConsoleTest;

TEST_F(EntryTest, HealthDialogTakesANumberInItsBox) {
  startscreen();
  backend.type("150\r");
  tui::ENTERHEALTH(0, 200, 18, 14, 1, 0, 15, 0, 3);
  EXPECT_EQ(tui::ENTRYVALUE, 150);
  ASSERT_EQ(backend.frames.size(), 1U);
  testing_support::expectscreen(backend.frames[0], "entry_health");
  // The cursor waits in the first cell of the field, just right of the box's left edge in column
  // 18.
  EXPECT_EQ(backend.cursors[0].row, 15);
  EXPECT_EQ(backend.cursors[0].col, 19);
  // The box stays with the prompt and the typed text; the cursor is on the row below.
  EXPECT_EQ(testing_support::screentext(CONSOLE.grid, 18, 15, 23, 15), "\u258c150  \n");
  EXPECT_EQ(testing_support::screencolours(CONSOLE.grid, 18, 15, 23, 15, testing_support::LEGEND),
            "bWWWbb\n");
  EXPECT_EQ(CONSOLE.grid.row(), 16);
  EXPECT_EQ(CONSOLE.grid.col(), 1);
  EXPECT_EQ(CONSOLE.fg, 15);
  EXPECT_EQ(CONSOLE.bg, 0);
}

// The amount typed equals the maximum, so this also shows that the upper bound is inclusive.
TEST_F(EntryTest, AmountDialogShowsItsMaximumInNineColumns) {
  startscreen();
  backend.type("1000000\r");
  tui::ENTERAMOUNT(0, kMillion, 18, 15, 1, 0, 15, 0, 3);
  EXPECT_EQ(tui::ENTRYVALUE, kMillion);
  ASSERT_EQ(backend.frames.size(), 1U);
  testing_support::expectscreen(backend.frames[0], "entry_amount");
}

TEST_F(EntryTest, RefusesAnOutOfRangeNumberAndAsksAgain) {
  startscreen();
  tui::ENTRYVALUE = 99;
  backend.type("201\r");
  // Keeps Up from counting as typed ahead; the next test covers a key that does.
  backend.gap();
  backend.extended(tui::scan::UP);  // Up ends the wait and does nothing else
  backend.type("7\r");
  tui::ENTERHEALTH(0, 200, 18, 14, 1, 0, 15, 0, 3);
  EXPECT_EQ(tui::ENTRYVALUE, 7);
  // The first prompt, the refusal, and the prompt after it.
  ASSERT_EQ(backend.frames.size(), 3U);
  testing_support::expectscreen(backend.frames[1], "entry_refusal");
  EXPECT_EQ(backend.frames[2], backend.frames[0]) << "the frame and the prompt come back, empty";
  EXPECT_EQ(backend.bells, 0);
}

TEST_F(EntryTest, AnyKeyEndsTheRefusalEvenCtrlBreakAndTypedAhead) {
  startscreen();
  backend.type("-1\r");
  backend.ctrlbreak();  // typed ahead: read at the first poll, an ordinary key here
  // Reaches the new prompt only because the refusal used up Ctrl+Break. The quotes carry the comma
  // past TAKEITEM, and the filter then drops it, which leaves 1000.
  backend.type("\"1,000\"\r");
  tui::ENTERAMOUNT(0, kMillion, 18, 15, 1, 0, 15, 0, 3);
  EXPECT_EQ(tui::ENTRYVALUE, 1000);
}

TEST_F(EntryTest, CommaOutsideQuotesBringsRedoFromStartBelowTheBox) {
  startscreen();
  backend.type("1,000\r");
  backend.gap();
  backend.type("5\r");
  tui::ENTERHEALTH(0, 200, 18, 14, 1, 0, 15, 0, 3);
  EXPECT_EQ(tui::ENTRYVALUE, 5);
  // Two frames, not three: unlike a number out of range, a bad line waits for no key, and input
  // goes on at once in row 18.
  ASSERT_EQ(backend.frames.size(), 2U);
  testing_support::expectscreen(backend.frames[1], "entry_redo");
  EXPECT_EQ(testing_support::screentext(CONSOLE.grid, 1, 18, 2, 18), "5 \n");
}

TEST_F(EntryTest, ARefusalAfterRedoRedrawsTheBoxAndLeavesTheLinesBelow) {
  startscreen();
  backend.type("1,0\r");
  backend.type("300\r");
  backend.gap();
  // This key only ends the refusal of 300, so the new prompt gets just the Return, an empty entry.
  backend.type("x");
  backend.type("\r");
  tui::ENTERHEALTH(0, 200, 18, 14, 1, 0, 15, 0, 3);
  EXPECT_EQ(tui::ENTRYVALUE, 0) << "letters only give 0";
  // Frame 0 is the first prompt, frame 1 the line after the redo, and frame 2 the refusal.
  const tui::Grid& refusal = backend.frames[2];
  EXPECT_EQ(testing_support::screentext(refusal, 19, 15, 47, 15),
            "INVALID ENTRY, PRESS A KEY...\n");
  EXPECT_EQ(testing_support::screentext(refusal, 1, 17, 15, 18),
            "Redo from start\n300            \n");
}

TEST_F(EntryTest, EditingKeysReachTheDialog) {
  startscreen();
  backend.type("12");
  backend.extended(tui::scan::RIGHT);  // Right at the end appends a space; the item drops it
  backend.type("\r");
  backend.type("123\x1b\r");  // Esc clears the text: the empty entry gives 0
  backend.type("1\t9\r");     // the Tab's blanks are dropped with the other characters
  // All three entries are already queued; each call reads up to its own Return and leaves the rest
  // for the next.
  for (const int value : {12, 0, 19}) {
    // Outside the range, so a value left over from the previous round cannot pass for a new one.
    tui::ENTRYVALUE = -1;
    tui::ENTERHEALTH(0, 200, 18, 14, 1, 0, 15, 0, 3);
    EXPECT_EQ(tui::ENTRYVALUE, value);
  }
}

TEST_F(EntryTest, EndOfRedirectedInputWhileTypingIsError62) {
  backend.console = false;
  startscreen();
  backend.type("12");
  backend.endofinput();
  try {
    tui::ENTERHEALTH(0, 200, 18, 14, 1, 0, 15, 0, 3);
    // Without this, a dialog that accepted the unfinished 12 and returned would pass the test
    // unnoticed.
    ADD_FAILURE() << "the dialog returned";
  } catch (const tui::FatalError& e) {
    EXPECT_EQ(e.number, 62);
  }
}

}  // namespace
