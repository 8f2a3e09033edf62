// What the end-to-end tests know of DOOM.EXE and of the first screen, written out independently
// of the program's own tables so that a slip in those shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// The ten fields in panel and menu order.
struct Field {
  const char* label;   // status panel label up to its colon
  const char* item;    // main menu text
  std::size_t offset;  // byte offset in DOOM.EXE
  int width;           // bytes, little-endian
};

inline constexpr std::array<Field, 10> kFields = {{
    {"INITIAL HEALTH :", "INITIAL HEALTH", 319492, 2},
    {"INITIAL BULLETS:", "INITIAL BULLETS", 319523, 4},
    {"MAX BULLETS    :", "MAXIMUM BULLETS", 547708, 4},
    {"ITEM BULLETS   :", "ITEM BULLETS", 547724, 4},
    {"MAX SHELLS     :", "MAXIMUM SHELLS", 547712, 4},
    {"ITEM SHELLS    :", "ITEM SHELLS", 547728, 4},
    {"MAX ROCKETS    :", "MAXIMUM ROCKETS", 547720, 4},
    {"ITEM ROCKETS   :", "ITEM ROCKETS", 547736, 4},
    {"MAX CELLS      :", "MAXIMUM CELLS", 547716, 4},
    {"ITEM CELLS     :", "ITEM CELLS", 547732, 4},
}};

using Values = std::array<int32_t, 10>;

inline constexpr Values kDefault = {100, 50, 200, 10, 50, 4, 50, 1, 300, 20};
inline constexpr Values kSuper = {200,     1000000, 1000000, 1000000, 1000000,
                                  1000000, 1000000, 1000000, 1000000, 1000000};
inline constexpr Values kTough = {10, 15, 50, 5, 25, 3, 10, 1, 80, 10};

// The menu's fifteen texts.
inline const std::array<std::string, 15> kMenu = {
    "INITIAL HEALTH", "INITIAL BULLETS", "MAXIMUM BULLETS", "ITEM BULLETS",  "MAXIMUM SHELLS",
    "ITEM SHELLS",    "MAXIMUM ROCKETS", "ITEM ROCKETS",    "MAXIMUM CELLS", "ITEM CELLS",
    "DEFAULT VALUES", "SUPER VALUES",    "TOUGH VALUES",    "SAVE CHANGES",  "DISCARD CHANGES"};

// The bytes with the ten fields set to values.
inline std::vector<uint8_t> withvalues(std::vector<uint8_t> bytes, const Values& values) {
  for (std::size_t k = 0; k < kFields.size(); ++k) {
    const auto v = static_cast<uint32_t>(values[k]);
    for (int b = 0; b < kFields[k].width; ++b) {
      const std::size_t at = kFields[k].offset + static_cast<std::size_t>(b);
      if (bytes.size() <= at) bytes.resize(at + 1, 0);
      bytes[at] = static_cast<uint8_t>(v >> (8 * b));
    }
  }
  return bytes;
}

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

// What shows of the 80 x 50 screen of a pass, as the rows of Tmux::visible(): the panel with
// these values and the main menu. The rest is black on black, the full-screen box's edges
// included, so it shows nothing.
inline std::vector<std::string> firstscreen(const Values& values) {
  std::vector<std::string> rows;
  rows.push_back(repeat("▄", 42));
  for (std::size_t k = 0; k < 10; ++k) {
    rows.push_back("▌" + pad(std::string(kFields[k].label) + "  " + std::to_string(values[k]), 40) +
                   "▐");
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
