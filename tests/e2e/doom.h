// What the end-to-end tests know of DOOM.EXE (support/doomfile.h) and of the first screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/doomfile.h"

namespace e2e {

using testing_support::kDefault;
using testing_support::kFields;
using testing_support::kHealth;
using testing_support::kInitialBullets;
using testing_support::kMenu;
using testing_support::kRunEnd;
using testing_support::kRunStart;
using testing_support::kSuper;
using testing_support::kTough;
using testing_support::Values;
using testing_support::withvalues;

// A DOOM.EXE of the demo's size where every byte differs from its neighbours and the fields hold
// values that no preset has, so a stray or misplaced write shows.
inline std::vector<uint8_t> patterned() {
  std::vector<uint8_t> bytes(709905);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return withvalues(bytes, {7, 11, 13, 17, 19, 23, 29, 31, 37, 41});
}

// The text padded with blanks to n glyphs (the text is ASCII).
inline std::string pad(const std::string& text, std::size_t n) {
  return text + std::string(n > text.size() ? n - text.size() : 0, ' ');
}

inline std::string repeat(const std::string& glyph, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += glyph;
  return out;
}

// The panel line of value k (0-based) showing v.
inline std::string panelline(std::size_t k, int v) {
  return std::string(kFields[k].label) + "  " + std::to_string(v);
}

// What shows of the 80 x 50 screen of a pass, as the rows of Tmux::visible(): the panel with
// these values and the main menu. The rest is black on black, the full-screen box's edges
// included, so it shows nothing.
inline std::vector<std::string> firstscreen(const Values& values) {
  std::vector<std::string> rows;
  rows.push_back(repeat("▄", 42));
  for (std::size_t k = 0; k < 10; ++k) {
    rows.push_back("▌" + pad(panelline(k, values[k]), 40) + "▐");
  }
  rows.push_back(repeat("▀", 42));
  rows.emplace_back();
  rows.push_back(repeat("▄", 17));
  for (const auto& item : kMenu) rows.push_back("▌" + pad(item, 15) + "▐");
  rows.push_back(repeat("▀", 17));
  rows.resize(50);
  return rows;
}

}  // namespace e2e
