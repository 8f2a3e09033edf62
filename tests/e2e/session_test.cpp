// The whole program on a real terminal: the first screen, edits, presets, saving, the question
// after Esc, the refusal, the break, and keys from redirected standard input.
#include <gtest/gtest.h>

#include "e2e/doom.h"
#include "e2e/moves.h"
#include "e2e/tmux.h"
#include "support/named.h"

namespace {

using testing_support::PrintTo;

using e2e::choose;
using e2e::kAmountPrompt;
using e2e::kHealthPrompt;
using e2e::kKeyPrompt;
using e2e::kRefusal;
using e2e::Launch;
using e2e::panelline;
using e2e::save;
using e2e::startmenu;
using e2e::Tmux;

// The demo file with one field changed.
std::vector<uint8_t> withone(std::vector<uint8_t> bytes, std::size_t k, int v) {
  e2e::Values values = e2e::kDefault;
  values[k] = v;
  return e2e::withvalues(std::move(bytes), values);
}

// Enter takes v, typed into the dialog of field k; SAVE CHANGES writes it and ends: the field
// holds these bytes, and the file is the original with that field alone changed.
void takethensave(Tmux& t, const std::vector<uint8_t>& original, std::size_t k, int v,
                  const std::string& bytes) {
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitfor(panelline(k, v))) << t.screen();
  save(t);
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 0);
  const auto after = t.bytes();
  const auto& field = e2e::kFields[k];
  EXPECT_EQ(e2e::hex(after, field.offset, static_cast<std::size_t>(field.width)), bytes);
  EXPECT_EQ(after, withone(original, k, v));
}

class E2eSession : public e2e::DemoTest {};

TEST_F(E2eSession, FirstScreenShowsTheFileValuesAndTheMenu) {
  ASSERT_TRUE(startmenu(t)) << t.screen();
  auto expected = e2e::firstscreen(e2e::kDefault);
  expected.resize(55);  // the rest of the larger terminal stays blank
  EXPECT_EQ(t.visible(), expected) << t.screen();
  t.keys({"Escape"});
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 0);
}

// The dialog for item 5 stands at column 18 of row 18, the number typed on row 19; after the
// save exactly the four bytes of MAXSHELLS differ from the original.
TEST_F(E2eSession, EditMaximumShellsAndSave) {
  ASSERT_TRUE(startmenu(t)) << t.screen();
  choose(t, 5);
  ASSERT_TRUE(t.waitfor(kAmountPrompt)) << t.screen();
  auto lines = t.visible();
  EXPECT_EQ(Tmux::at(lines, 18, 18, 2), "▄▄") << t.screen();
  EXPECT_EQ(Tmux::at(lines, 20, 18, 29), kAmountPrompt) << t.screen();
  t.type("100");
  ASSERT_TRUE(t.waitfor("▌100")) << t.screen();
  EXPECT_EQ(Tmux::at(t.visible(), 18, 19, 4), "▌100") << t.screen();
  ASSERT_NO_FATAL_FAILURE(takethensave(t, original, 4, 100, "64 00 00 00"));
}

struct Preset {
  const char* name;    // test name
  int item;            // its menu item
  e2e::Values values;  // what it sets
};

class E2ePreset : public ::testing::TestWithParam<Preset> {};

// A preset shows in the next pass's panel and "SAVE CHANGES" writes its column, every field at
// its offset and nothing else, over a file whose other bytes all differ from their neighbours.
TEST_P(E2ePreset, ShowsThenSavesItsColumn) {
  const Preset& p = GetParam();
  Tmux t;
  const auto original = e2e::patterned();
  t.maketarget(original);
  ASSERT_TRUE(e2e::startmenu(t, Launch().size(100, 55))) << t.screen();
  choose(t, p.item);
  ASSERT_TRUE(t.waitfor(panelline(0, p.values[0]))) << t.screen();
  auto expected = e2e::firstscreen(p.values);
  expected.resize(55);
  EXPECT_EQ(t.visible(), expected) << t.screen();
  EXPECT_EQ(t.bytes(), original) << "a preset alone wrote to the file";
  save(t);
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 0);
  EXPECT_EQ(t.bytes(), e2e::withvalues(original, p.values));
}

INSTANTIATE_TEST_SUITE_P(Presets, E2ePreset,
                         ::testing::Values(Preset{"Default", 11, e2e::kDefault},
                                           Preset{"Super", 12, e2e::kSuper},
                                           Preset{"Tough", 13, e2e::kTough}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Answer {
  const char* name;               // test name
  std::vector<std::string> keys;  // the answer to the question
  bool written;                   // the edit reaches the file
};

class E2eQuestion : public e2e::DemoParamTest<Answer> {};

// Esc after an edit asks in a two-item box right of the menu; every answer ends the program.
TEST_P(E2eQuestion, EscAfterAnEditAsksThenEnds) {
  ASSERT_TRUE(startmenu(t)) << t.screen();
  choose(t, 2);
  ASSERT_TRUE(t.waitfor(kAmountPrompt)) << t.screen();
  t.type("77");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitfor(panelline(1, 77))) << t.screen();
  ASSERT_TRUE(e2e::question(t)) << t.screen();
  const auto lines = t.visible();
  EXPECT_EQ(Tmux::at(lines, 18, 14, 17), e2e::repeat("▄", 17)) << t.screen();
  EXPECT_EQ(Tmux::at(lines, 18, 15, 17), "▌SAVE CHANGES   ▐") << t.screen();
  EXPECT_EQ(Tmux::at(lines, 18, 16, 17), "▌DISCARD CHANGES▐") << t.screen();
  EXPECT_EQ(Tmux::at(lines, 18, 17, 17), e2e::repeat("▀", 17)) << t.screen();
  EXPECT_EQ(Tmux::at(lines, 1, 15, 17), "▌INITIAL HEALTH ▐") << "the main menu stays";
  t.keys(GetParam().keys);
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 0);
  EXPECT_EQ(t.bytes(), GetParam().written ? withone(original, 1, 77) : original);
}

INSTANTIATE_TEST_SUITE_P(Answers, E2eQuestion,
                         ::testing::Values(Answer{"SaveChanges", {"Enter"}, true},
                                           Answer{"DiscardChanges", {"Down", "Enter"}, false},
                                           Answer{"Escape", {"Escape"}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// "DISCARD CHANGES" in the main menu ends at once, with changes pending and no question.
TEST_F(E2eSession, DiscardChangesNeverAsks) {
  ASSERT_TRUE(startmenu(t)) << t.screen();
  choose(t, 13);
  ASSERT_TRUE(t.waitfor(panelline(0, e2e::kTough[0]))) << t.screen();
  t.keys({"Up", "Enter"});
  ASSERT_TRUE(t.waitend()) << "still running, asking?\n" << t.screen();
  EXPECT_EQ(t.status(), 0);
  EXPECT_EQ(t.bytes(), original);
}

// 201 is refused in the box, with the prompt gone from its top edge; a key brings the prompt
// back with an empty entry row, and 150 is then taken.
TEST_F(E2eSession, RefusedHealthThenAccepted) {
  ASSERT_TRUE(startmenu(t)) << t.screen();
  choose(t, 1);
  ASSERT_TRUE(t.waitfor(kHealthPrompt)) << t.screen();
  EXPECT_EQ(Tmux::at(t.visible(), 20, 14, 24), kHealthPrompt) << t.screen();
  t.type("201");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitfor(kRefusal)) << t.screen();
  auto lines = t.visible();
  EXPECT_EQ(Tmux::at(lines, 18, 14, 31), e2e::repeat("▄", 31)) << t.screen();
  EXPECT_EQ(Tmux::at(lines, 18, 15, 31), "▌" + kRefusal + "▐") << t.screen();
  e2e::expectcolours(t.cells(), 15, 19, 47, 1, 0);  // red on black
  t.keys({"Right"});
  ASSERT_TRUE(t.waitgone(kRefusal)) << t.screen();
  ASSERT_TRUE(t.waitfor(kHealthPrompt)) << t.screen();
  lines = t.visible();
  EXPECT_EQ(Tmux::at(lines, 20, 14, 24), kHealthPrompt) << t.screen();
  EXPECT_EQ(Tmux::at(lines, 18, 15, 31), "▌" + std::string(29, ' ') + "▐") << t.screen();
  t.type("150");
  ASSERT_NO_FATAL_FAILURE(takethensave(t, original, 0, 150, "96 00"));
}

// Ctrl+C while a number is typed: "*Break*", the key prompt, status 0, the file untouched.
TEST_F(E2eSession, CtrlCWhileTypingBreaks) {
  ASSERT_TRUE(startmenu(t)) << t.screen();
  ASSERT_TRUE(e2e::typeamount(t, 2, "12")) << t.screen();
  t.keys({"C-c"});
  ASSERT_TRUE(t.waitfor("*Break*")) << t.screen();
  ASSERT_TRUE(t.waitfor(kKeyPrompt)) << t.screen();
  ASSERT_TRUE(t.answerprompt()) << t.screen();
  EXPECT_EQ(t.status(), 0);
  EXPECT_EQ(t.bytes(), original);
}

// The same keys as bytes on standard input and typed on the terminal: the menu takes P as Down
// and H as Up, CR as Enter. Both sessions leave the same file.
TEST_F(E2eSession, RedirectedKeysDoWhatTypedKeysDo) {
  std::vector<uint8_t> piped;
  std::vector<uint8_t> expected;
  {
    Tmux p;
    p.makedemo();
    p.start(Launch().size(100, 55).run("printf 'PPPP\\r100\\rHH\\r' | \"$AMMOTUNE\""));
    ASSERT_TRUE(p.waitend()) << p.screen();
    EXPECT_EQ(p.status(), 0);
    piped = p.bytes();
    expected = withone(original, 4, 100);
  }
  EXPECT_EQ(piped, expected);
  ASSERT_TRUE(startmenu(t)) << t.screen();
  t.type("PPPP\r");
  ASSERT_TRUE(t.waitfor(kAmountPrompt)) << t.screen();
  t.type("100\r");
  ASSERT_TRUE(t.waitfor(panelline(4, 100))) << t.screen();
  t.type("HH\r");
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 0);
  EXPECT_EQ(t.bytes(), piped);
}

struct Input {
  const char* name;    // test name
  const char* line;    // how the program is started
  int status;          // its exit status
  const char* report;  // text the report in out.txt holds, or nullptr
};

class E2eInputEnd : public e2e::DemoParamTest<Input> {};

// The end of redirected input: in the menu a quiet end with status 0, even with an edit pending;
// inside a number, error 62. The file is never written.
TEST_P(E2eInputEnd, EndsWithoutWriting) {
  const Input& in = GetParam();
  t.start(Launch().size(100, 55).run(in.line));
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), in.status);
  EXPECT_EQ(t.bytes(), original);
  if (in.report != nullptr) {
    EXPECT_NE(t.text("out.txt").find(in.report), std::string::npos) << t.text("out.txt");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, E2eInputEnd,
    ::testing::Values(Input{"InTheMenu", "\"$AMMOTUNE\" </dev/null", 0, nullptr},
                      Input{"AfterAnEdit", "printf 'PPPP\\r100\\r' | \"$AMMOTUNE\"", 0, nullptr},
                      Input{"InsideANumber", "printf 'PPPP\\r10' | \"$AMMOTUNE\" >out.txt", 255,
                            "Input past end of file in line 0 of module AMMOTUNE"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
