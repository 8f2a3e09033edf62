// What the tests know of DOOM.EXE and of the main menu: the ten fields, the presets and the menu
// texts, written out independently of the program's own tables so that a slip in those shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// One of the ten fields, in panel and menu order.
struct Field {
  const char* label;   // status panel label up to its colon
  const char* item;    // main menu text
  std::size_t offset;  // byte offset in DOOM.EXE
  int width;           // bytes, little-endian two's complement
  int32_t maximum;     // the entry range is 0..maximum
};

inline constexpr std::array<Field, 10> kFields = {{
    {"INITIAL HEALTH :", "INITIAL HEALTH", 319492, 2, 200},
    {"INITIAL BULLETS:", "INITIAL BULLETS", 319523, 4, 1000000},
    {"MAX BULLETS    :", "MAXIMUM BULLETS", 547708, 4, 1000000},
    {"ITEM BULLETS   :", "ITEM BULLETS", 547724, 4, 1000000},
    {"MAX SHELLS     :", "MAXIMUM SHELLS", 547712, 4, 1000000},
    {"ITEM SHELLS    :", "ITEM SHELLS", 547728, 4, 1000000},
    {"MAX ROCKETS    :", "MAXIMUM ROCKETS", 547720, 4, 1000000},
    {"ITEM ROCKETS   :", "ITEM ROCKETS", 547736, 4, 1000000},
    {"MAX CELLS      :", "MAXIMUM CELLS", 547716, 4, 1000000},
    {"ITEM CELLS     :", "ITEM CELLS", 547732, 4, 1000000},
}};

// The fields by name.
inline constexpr const Field& kHealth = kFields[0];
inline constexpr const Field& kInitialBullets = kFields[1];
inline constexpr const Field& kMaxBullets = kFields[2];
inline constexpr const Field& kItemBullets = kFields[3];
inline constexpr const Field& kMaxShells = kFields[4];
inline constexpr const Field& kItemShells = kFields[5];
inline constexpr const Field& kMaxRockets = kFields[6];
inline constexpr const Field& kItemRockets = kFields[7];
inline constexpr const Field& kMaxCells = kFields[8];
inline constexpr const Field& kItemCells = kFields[9];

// The eight ammunition fields lie in one run of 32 bytes: a file that holds all ten fields is
// kRunEnd bytes long at the least.
inline constexpr std::size_t kRunStart = kMaxBullets.offset;
inline constexpr std::size_t kRunEnd = kRunStart + 32;

using Values = std::array<int32_t, 10>;

inline constexpr Values kDefault = {100, 50, 200, 10, 50, 4, 50, 1, 300, 20};
inline constexpr Values kSuper = {200,     1000000, 1000000, 1000000, 1000000,
                                  1000000, 1000000, 1000000, 1000000, 1000000};
inline constexpr Values kTough = {10, 15, 50, 5, 25, 3, 10, 1, 80, 10};
// The presets in menu order.
inline constexpr std::array<Values, 3> kPresets = {kDefault, kSuper, kTough};

// The menu's fifteen texts.
inline const std::array<std::string, 15> kMenu = {
    "INITIAL HEALTH", "INITIAL BULLETS", "MAXIMUM BULLETS", "ITEM BULLETS",  "MAXIMUM SHELLS",
    "ITEM SHELLS",    "MAXIMUM ROCKETS", "ITEM ROCKETS",    "MAXIMUM CELLS", "ITEM CELLS",
    "DEFAULT VALUES", "SUPER VALUES",    "TOUGH VALUES",    "SAVE CHANGES",  "DISCARD CHANGES"};

// The bytes with the ten fields set to values, grown with zeros to hold them.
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

// A field's value in the bytes, read as zeros past their end.
inline int32_t fieldvalue(const std::vector<uint8_t>& bytes, const Field& f) {
  uint32_t u = 0;
  for (int i = f.width - 1; i >= 0; --i) {
    const std::size_t at = f.offset + static_cast<std::size_t>(i);
    u = (u << 8U) | (at < bytes.size() ? bytes[at] : 0U);
  }
  return f.width == 2 ? int32_t{static_cast<int16_t>(u)} : static_cast<int32_t>(u);
}

}  // namespace testing_support
