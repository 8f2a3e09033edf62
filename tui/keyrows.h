// The keys that come with Shift, Ctrl or Alt as scan codes of their own: a row a key, its codes
// plain and with each modifier, as the PC keyboard gives them. Both backends read the rows, each
// finding the key and the modifiers in its own way (escape sequences, console key records).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tui/keys.h"

namespace tui {

// A key's scan codes: plain, with Shift, with Ctrl and with Alt.
struct KeyCodes {
  int plain;  // no modifier
  int shift;  // with Shift
  int ctrl;   // with Ctrl
  int alt;    // with Alt
};

// The keys of the rows; F1..F12 follow Del, in order.
enum class ModKey : uint8_t { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, F1 };

// Shift leaves the cursor and editing keys as they are; F1..F10 run on from F1's codes for each
// modifier.
inline constexpr std::array<KeyCodes, 22> KEYROWS = [] {
  std::array<KeyCodes, 22> rows{{
      {scan::UP, scan::UP, scan::CTRLUP, scan::ALTUP},
      {scan::DOWN, scan::DOWN, scan::CTRLDOWN, scan::ALTDOWN},
      {scan::LEFT, scan::LEFT, scan::CTRLLEFT, scan::ALTLEFT},
      {scan::RIGHT, scan::RIGHT, scan::CTRLRIGHT, scan::ALTRIGHT},
      {scan::HOME, scan::HOME, scan::CTRLHOME, scan::ALTHOME},
      {scan::END, scan::END, scan::CTRLEND, scan::ALTEND},
      {scan::PGUP, scan::PGUP, scan::CTRLPGUP, scan::ALTPGUP},
      {scan::PGDN, scan::PGDN, scan::CTRLPGDN, scan::ALTPGDN},
      {scan::INS, scan::INS, scan::CTRLINS, scan::ALTINS},
      {scan::DEL, scan::DEL, scan::CTRLDEL, scan::ALTDEL},
  }};
  const auto f1 = static_cast<std::size_t>(ModKey::F1);
  for (int n = 0; n < 10; ++n) {
    rows.at(f1 + static_cast<std::size_t>(n)) = {scan::F1 + n, scan::SHIFTF1 + n, scan::CTRLF1 + n,
                                                 scan::ALTF1 + n};
  }
  rows.at(f1 + 10) = {scan::F11, scan::SHIFTF11, scan::CTRLF11, scan::ALTF11};
  rows.at(f1 + 11) = {scan::F12, scan::SHIFTF12, scan::CTRLF12, scan::ALTF12};
  return rows;
}();

// The row of a key, and of function key Fn (1..12).
constexpr const KeyCodes& KEYROW(ModKey key) {
  return KEYROWS.at(static_cast<std::size_t>(key));
}
constexpr const KeyCodes& FKEYROW(int n) {
  return KEYROWS.at(static_cast<std::size_t>(ModKey::F1) + static_cast<std::size_t>(n - 1));
}

// The code of a key with these modifiers held: Ctrl wins over Alt, and Alt over Shift.
constexpr int MODIFIEDCODE(const KeyCodes& k, bool shift, bool ctrl, bool alt) {
  if (ctrl) return k.ctrl;
  if (alt) return k.alt;
  if (shift) return k.shift;
  return k.plain;
}

}  // namespace tui
