// LineEditor, the editing rules: each key's effect on the text, the position, the mode and the
// bells, the 255-character limit and the batches of typed characters.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/keyscript.h"
#include "tui/lineeditor.h"

namespace {

using tui::LineEditor;
using Outcome = LineEditor::Outcome;

using testing_support::keyscript;

// Feeds a script to the editor; the end of the script is a moment with no key waiting.
Outcome run(LineEditor& ed, std::string_view script) {
  Outcome last = Outcome::Editing;
  for (const std::string& k : keyscript(script)) {
    if (k.empty()) {
      ed.idle();
    } else {
      last = ed.key(k);
    }
  }
  ed.idle();
  return last;
}

struct EditCase {
  const char* script;  // the keys
  std::string text;    // the text afterwards
  std::size_t pos;     // the editing position afterwards
  bool insert;         // insert mode afterwards
  int bells;           // bells rung
};

void PrintTo(const EditCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.script));
}

class EditorKeys : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditorKeys, GiveTextPositionModeAndBells) {
  const EditCase& c = GetParam();
  SCOPED_TRACE(c.script);
  LineEditor ed;
  run(ed, c.script);
  EXPECT_EQ(ed.text(), c.text);
  EXPECT_EQ(ed.position(), c.pos);
  EXPECT_EQ(ed.insert(), c.insert);
  EXPECT_EQ(ed.takebells(), c.bells);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EditorKeys,
    ::testing::Values(
        // Typing, overwrite and insert.
        EditCase{"abc", "abc", 3, false, 0}, EditCase{"abc<Home>xy", "xyc", 2, false, 0},
        EditCase{"abc<Home><Ins>xy", "xyabc", 2, true, 0},
        EditCase{"ab\x12<Left>z", "az", 2, false, 0},  // Ctrl+R toggles, Left ends insert
        EditCase{"\x01\x04\x0f\x10\x11\x13\x16\x1a", "\x01\x04\x0f\x10\x11\x13\x16\x1a", 8, false,
                 0},
        EditCase{"\xe9\xff ", "\xe9\xff ", 3, false, 0},
        // Backspace and Del.
        EditCase{"123\b", "12", 2, false, 0}, EditCase{"123<Home>\b", "23", 0, false, 0},
        EditCase{"\b", "", 0, false, 0}, EditCase{"<Ins>ab\b", "a", 1, true, 0},
        EditCase{"abc<Left><Left><Del>", "ac", 1, false, 0},
        EditCase{"abc<Del>", "abc", 3, false, 0},
        EditCase{"<Ins>abc<Home><Ins><Del>", "bc", 0, true, 0},
        // Moving.
        EditCase{"<Left>", "", 0, false, 0}, EditCase{"12<Right>", "12 ", 3, false, 0},
        EditCase{"12<Ins><Right>", "12 ", 3, false, 0},
        EditCase{"12<Home><Right>", "12", 1, false, 0},
        EditCase{"abc\x0b\x1c\x1c\x1d", "abc", 1, false, 0},  // Ctrl+K, Ctrl+\, Ctrl+]
        EditCase{"abc<Home>\x0e", "abc", 3, false, 0},        // Ctrl+N
        EditCase{"abc<Home><Ins><End>", "abc", 3, false, 0},
        // Words: letters and digits; everything else separates.
        EditCase{"ab cd, e9<CLeft>", "ab cd, e9", 7, false, 0},
        EditCase{"ab cd, e9<CLeft><CLeft>", "ab cd, e9", 3, false, 0},
        EditCase{"ab cd, e9<CLeft><CLeft>\x02\x02", "ab cd, e9", 0, false, 0},
        EditCase{"  ab<CLeft>", "  ab", 2, false, 0},
        EditCase{"  ab<CLeft><CLeft>", "  ab", 0, false, 0},
        EditCase{"ab cd, e9<Home><CRight>", "ab cd, e9", 3, false, 0},
        EditCase{"ab cd, e9<Home><CRight>\x06", "ab cd, e9", 7, false, 0},
        EditCase{"ab cd, e9<Home><CRight><CRight><CRight>", "ab cd, e9", 9, false, 0},
        EditCase{"ab cd<Left><CRight>", "ab cd", 5, false, 0},
        EditCase{"a_b<Home><Ins><CRight>", "a_b", 2, false, 0},
        // Deleting to the end and the whole text.
        EditCase{"abcde<Home><Right><Right><CEnd>", "ab", 2, false, 0},
        EditCase{"abcde<Home><Ins>\x05", "", 0, false, 0}, EditCase{"abc\x1b", "", 0, false, 0},
        EditCase{"abc<Ins>\x15", "", 0, false, 0},
        EditCase{"abc\x1b"
                 "5",
                 "5", 1, false, 0},
        // Tab: spaces to the next multiple of 8, as typed, in the current mode.
        EditCase{"\t", "        ", 8, false, 0}, EditCase{"abc\t", "abc     ", 8, false, 0},
        EditCase{"abcdefgh\t", "abcdefgh        ", 16, false, 0},
        EditCase{"abcdefghij<Home>\t", "        ij", 8, false, 0},
        // From each position between two stops, 4 to 7, to the stop at 8.
        EditCase{"abcd\t", "abcd    ", 8, false, 0}, EditCase{"abcde\t", "abcde   ", 8, false, 0},
        EditCase{"abcdef\t", "abcdef  ", 8, false, 0},
        EditCase{"abcdefg\t", "abcdefg ", 8, false, 0},
        EditCase{"abcdefghij<Home><Right><Right><Right><Right><Right>\t", "abcde   ij", 8, false,
                 0},
        EditCase{"abcdef<Home><Right><Right><Right><Right><Ins>\t", "abcd    ef", 8, true, 0},
        EditCase{"ab<Home><Ins>\t", "        ab", 8, true, 0},
        // Ignored keys: Ctrl+J ends insert mode, the function keys don't.
        EditCase{"<Ins>ab\n", "ab", 2, false, 0},
        EditCase{"<Ins>ab<F1><F10><F11><F12>", "ab", 2, true, 0},
        // Refused keys ring and change nothing, the mode included.
        EditCase{"ab<Ins><Left><Ins><Up><Down><CHome><CPgDn><PgUp><PgDn><ShTab>", "ab", 1, true, 7},
        EditCase{"ab\x07\x0c\x1e\x1f\x14", "ab", 2, false, 5}));

TEST(Editor, EnterAndBreakEndTheEditing) {
  for (const char* script : {"12\r", "12<Ins>\r"}) {
    LineEditor ed;
    EXPECT_EQ(run(ed, script), Outcome::Enter) << script;
    EXPECT_EQ(ed.text(), "12");
    EXPECT_FALSE(ed.insert()) << "Enter ends insert mode";
  }
  for (const char* script : {"1\x03", "1<Brk>"}) {
    LineEditor ed;
    EXPECT_EQ(run(ed, script), Outcome::Break) << script;
    EXPECT_EQ(ed.text(), "1") << "the batch is applied before the break";
  }
}

TEST(Editor, KeepsToTwoHundredFiftyFiveCharacters) {
  LineEditor ed;
  for (int i = 0; i < 255; ++i) {
    ed.key("7");
    ed.idle();
  }
  EXPECT_EQ(ed.takebells(), 0);
  ed.key("8");
  ed.idle();
  EXPECT_EQ(ed.text(), std::string(255, '7')) << "the 256th character is refused";
  EXPECT_EQ(ed.takebells(), 1);

  // Overwriting inside a full text is fine; inserting, Right, and Tab at the end are not.
  run(ed, "<Home>ab");
  EXPECT_EQ(ed.text().substr(0, 3), "ab7");
  EXPECT_EQ(ed.takebells(), 0);
  run(ed, "<Ins>c<End><Right>\t");
  EXPECT_EQ(ed.text().size(), 255U);
  EXPECT_EQ(ed.position(), 255U);
  EXPECT_EQ(ed.takebells(), 3);
}

TEST(Editor, RefusesABatchWholeWithOneBell) {
  LineEditor ed;
  run(ed, std::string(250, 'x'));
  EXPECT_EQ(ed.takebells(), 0) << "250 characters, typed ahead, go in batches of 16";

  run(ed, "abcdef");  // one batch: 256 characters
  EXPECT_EQ(ed.text(), std::string(250, 'x'));
  EXPECT_EQ(ed.takebells(), 1);

  run(ed, "abc<idle>def");  // two batches: the first fits
  EXPECT_EQ(ed.text(), std::string(250, 'x') + "abc");
  EXPECT_EQ(ed.takebells(), 1);

  run(ed, "\b\b\bab<Left>cd");  // an editing key applies the batch before it
  EXPECT_EQ(ed.text(), std::string(250, 'x') + "acd");
  EXPECT_EQ(ed.takebells(), 0);
}

TEST(Editor, AppliesABatchAtSixteenCharacters) {
  LineEditor ed;
  for (int i = 0; i < 15; ++i) ed.key("1");
  EXPECT_EQ(ed.pending(), 15U);
  EXPECT_EQ(ed.text(), "");
  ed.key("2");
  EXPECT_EQ(ed.pending(), 0U);
  EXPECT_EQ(ed.text(), "1111111111111112");
  ed.key("3");
  EXPECT_EQ(ed.pending(), 1U);
  ed.idle();
  EXPECT_EQ(ed.position(), 17U);

  // 240 characters and a run of 20 more: the first 16 would make 256 and are refused, the
  // remaining 4 fit.
  LineEditor full;
  run(full, std::string(240, 'x'));
  run(full, std::string(20, 'y'));
  EXPECT_EQ(full.text(), std::string(240, 'x') + "yyyy");
  EXPECT_EQ(full.takebells(), 1);
}

TEST(Editor, TellsABatchAsAStepBeforeTheKeyThatAppliesIt) {
  std::vector<std::string> steps;
  LineEditor ed([&steps](LineEditor& e) { steps.push_back(e.text()); });
  for (const std::string& k : keyscript("ab\b12<Home>x<idle>y")) {
    if (k.empty()) {
      ed.idle();
    } else {
      ed.key(k);
    }
  }
  const std::vector<std::string> want{"ab", "a", "a12", "a12", "x12"};
  EXPECT_EQ(steps, want) << "typed characters alone are no step; y is still in the batch";
}

TEST(Editor, TakesOnlyKeysAsReadkeyGivesThem) {
  LineEditor ed;
  for (const std::string& k : {std::string(), std::string("ab"), std::string("\0AB", 3)}) {
    EXPECT_EQ(ed.key(k), Outcome::Editing);
  }
  ed.idle();
  EXPECT_EQ(ed.text(), "");
  EXPECT_EQ(ed.takebells(), 0);
  ed.key(std::string(1, '\0'));  // a lone code 0, as redirected input can give
  EXPECT_EQ(ed.takebells(), 1);
}

}  // namespace
