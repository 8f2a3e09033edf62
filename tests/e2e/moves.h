// The moves through the program that the end-to-end tests share, and the texts they wait for:
// each said once here, so that a test reads as the steps a user takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/doom.h"
#include "e2e/tmux.h"

namespace e2e {

// The main menu's last item: once it shows, the menu is drawn.
inline const std::string kMenuShown = kMenu.back();
// The start both entry prompts share, the prompts (an ammunition field, INITIAL HEALTH) and the
// dialog's refusal.
inline const std::string kEntryPrompt = "ENTER VALUE";
inline const std::string kAmountPrompt = "ENTER VALUE ( 0 TO   1000000)";
inline const std::string kHealthPrompt = "ENTER VALUE ( 0 TO 200 )";
inline const std::string kRefusal = "INVALID ENTRY, PRESS A KEY...";
// The save question's first answer, highlighted, against the menu's right edge: once it shows,
// the question is drawn.
inline const std::string kQuestionShown = "▐▌SAVE CHANGES   ▐";
// The key prompt after a report or a break.
inline const std::string kKeyPrompt = "Hit any key to return to system";

// The report of an error as far as it is fixed: "MESSAGE in line 0 of module AMMOTUNE".
inline std::string report(const std::string& message) {
  return message + " in line 0 of module AMMOTUNE";
}

// "MESSAGE in line 0 of module AMMOTUNE at address XXXX:XXXX", exactly, as a whole line.
inline std::regex reportline(const std::string& message) {
  return std::regex(report(message) + " at address [0-9A-F]{4}:[0-9A-F]{4} *");
}

// The main menu's item, from a fresh pass (the highlight starts on item 1).
inline void choose(Tmux& t, int item) {
  std::vector<std::string> keys(static_cast<std::size_t>(item - 1), "Down");
  keys.emplace_back("Enter");
  t.keys(keys);
}

// "SAVE CHANGES", item 14, is two up from item 1.
inline void save(Tmux& t) {
  t.keys({"Up", "Up", "Enter"});
}

// The value of item (1..10) through its entry dialog, from a fresh pass; back in the menu, the
// panel showing it.
inline void edit(Tmux& t, int item, int value) {
  choose(t, item);
  ASSERT_TRUE(t.waitfor(kEntryPrompt)) << t.screen();
  t.type(std::to_string(value));
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitfor(panelline(static_cast<std::size_t>(item - 1), value))) << t.screen();
}

// Esc in the menu with an edit pending; whether the save question came.
[[nodiscard]] inline bool question(Tmux& t) {
  t.keys({"Escape"});
  return t.waitfor(kQuestionShown);
}

// The entry dialog of an ammunition item (2..10) opened from a fresh pass, and text typed into
// it; whether the field came to show the text, the line editor waiting on.
[[nodiscard]] inline bool typeamount(Tmux& t, int item, const std::string& text) {
  choose(t, item);
  if (!t.waitfor(kAmountPrompt)) return false;
  t.type(text);
  return t.waitfor("▌" + text);
}

// "SUPER VALUES", item 12, four up from item 1 of a fresh pass; whether the next pass's panel
// came showing its values.
[[nodiscard]] inline bool super(Tmux& t) {
  t.keys({"Up", "Up", "Up", "Up", "Enter"});
  return t.waitfor(panelline(0, kSuper[0]));
}

// Starts the program on the folder's DOOM.EXE; whether the main menu came.
[[nodiscard]] inline bool startmenu(Tmux& t, const Launch& launch = Launch().size(100, 55)) {
  t.start(launch);
  return t.waitfor(kMenuShown);
}

// Writes the demo file and starts the program on it; whether the main menu came.
[[nodiscard]] inline bool startdemo(Tmux& t, const Launch& launch = Launch().size(100, 55)) {
  t.makedemo();
  return startmenu(t, launch);
}

// The start most tests share: a pane on the demo DOOM.EXE, and the file's bytes before the
// program ran, for the test to compare the file with at the end.
class DemoTest : public ::testing::Test {
 protected:
  Tmux t;
  const std::vector<uint8_t> original = t.makedemo();  // DOOM.EXE as made
};

// A parameterised test that starts so.
template <typename Param>
class DemoParamTest : public DemoTest, public ::testing::WithParamInterface<Param> {};

}  // namespace e2e
