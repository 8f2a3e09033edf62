// The moves through the program that the end-to-end tests share, and the texts they wait for:
// each said once here, so that a test reads as the steps a user takes.
#pragma once

#include <cstddef>
#include <regex>
#include <string>
#include <vector>

#include "e2e/doom.h"
#include "e2e/tmux.h"

namespace e2e {

// The entry dialog's prompts (an ammunition field, INITIAL HEALTH) and its refusal.
inline const std::string kAmountPrompt = "ENTER VALUE ( 0 TO   1000000)";
inline const std::string kHealthPrompt = "ENTER VALUE ( 0 TO 200 )";
inline const std::string kRefusal = "INVALID ENTRY, PRESS A KEY...";
// The key prompt after a report or a break.
inline const std::string kKeyPrompt = "Hit any key to return to system";

// "MESSAGE in line 0 of module AMMOTUNE at address XXXX:XXXX", exactly, as a whole line.
inline std::regex reportline(const std::string& message) {
  return std::regex(message + " in line 0 of module AMMOTUNE at address [0-9A-F]{4}:[0-9A-F]{4} *");
}

// The panel line of value k (0-based) showing v.
inline std::string panelline(std::size_t k, int v) {
  return std::string(kFields[k].label) + "  " + std::to_string(v);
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

// Writes the demo file and starts the program on it; whether the main menu came.
[[nodiscard]] inline bool startdemo(Tmux& t, const Launch& launch = Launch().size(100, 55)) {
  t.makedemo();
  t.start(launch);
  return t.waitfor("DISCARD CHANGES");
}

}  // namespace e2e
