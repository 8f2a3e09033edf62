// A key as READKEY gives it: one character, or code 0 and a PC scan code (Ctrl+Break is code 0
// and 0). The scan codes every part of the program decodes or acts on, named once, and the one
// way to build and read an extended key.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tui {

namespace scan {

inline constexpr int BREAK = 0;  // Ctrl+Break: code 0 and 0
inline constexpr int CTRL2 = 3;  // Ctrl+2 (Ctrl+@)
inline constexpr int SHIFTTAB = 15;
inline constexpr int F1 = 59;  // F1..F10 are F1 + 0..9
inline constexpr int F10 = 68;
inline constexpr int HOME = 71;
inline constexpr int UP = 72;
inline constexpr int PGUP = 73;
inline constexpr int LEFT = 75;
inline constexpr int RIGHT = 77;
inline constexpr int END = 79;
inline constexpr int DOWN = 80;
inline constexpr int PGDN = 81;
inline constexpr int INS = 82;
inline constexpr int DEL = 83;
inline constexpr int SHIFTF1 = 84;  // Shift+F1..F10
inline constexpr int CTRLF1 = 94;   // Ctrl+F1..F10
inline constexpr int ALTF1 = 104;   // Alt+F1..F10
inline constexpr int CTRLLEFT = 115;
inline constexpr int CTRLRIGHT = 116;
inline constexpr int CTRLEND = 117;
inline constexpr int CTRLPGDN = 118;
inline constexpr int CTRLHOME = 119;
inline constexpr int CTRLPGUP = 132;
inline constexpr int F11 = 133;
inline constexpr int F12 = 134;
inline constexpr int SHIFTF11 = 135;
inline constexpr int SHIFTF12 = 136;
inline constexpr int CTRLF11 = 137;
inline constexpr int CTRLF12 = 138;
inline constexpr int ALTF11 = 139;
inline constexpr int ALTF12 = 140;
inline constexpr int CTRLUP = 141;
inline constexpr int CTRLDOWN = 145;
inline constexpr int CTRLINS = 146;
inline constexpr int CTRLDEL = 147;
inline constexpr int ALTHOME = 151;
inline constexpr int ALTUP = 152;
inline constexpr int ALTPGUP = 153;
inline constexpr int ALTLEFT = 155;
inline constexpr int ALTRIGHT = 157;
inline constexpr int ALTEND = 159;
inline constexpr int ALTDOWN = 160;
inline constexpr int ALTPGDN = 161;
inline constexpr int ALTINS = 162;
inline constexpr int ALTDEL = 163;
}  // namespace scan

// The short names of the extended keys, as key scripts (tests, fuzz seeds) write them: "<Up>".
// A new key the program acts on gets its name here, beside its scan code.
struct KeyName {
  std::string_view name;
  int scancode;
};
inline constexpr std::array<KeyName, 21> KEYNAMES{{
    {"Brk", scan::BREAK},        {"Home", scan::HOME},    {"Up", scan::UP},
    {"PgUp", scan::PGUP},        {"Left", scan::LEFT},    {"Right", scan::RIGHT},
    {"End", scan::END},          {"Down", scan::DOWN},    {"PgDn", scan::PGDN},
    {"Ins", scan::INS},          {"Del", scan::DEL},      {"CLeft", scan::CTRLLEFT},
    {"CRight", scan::CTRLRIGHT}, {"CEnd", scan::CTRLEND}, {"CPgDn", scan::CTRLPGDN},
    {"CHome", scan::CTRLHOME},   {"F1", scan::F1},        {"F10", scan::F10},
    {"F11", scan::F11},          {"F12", scan::F12},      {"ShTab", scan::SHIFTTAB},
}};

// The two-character key text of a scan code.
inline std::string EXTENDEDKEY(int scancode) {
  return std::string{'\0', static_cast<char>(scancode)};
}
// Ctrl+Break: two zero codes.
inline constexpr std::string_view BREAKKEY{"\0\0", 2};

// A key given as code 0 and a scan code (Ctrl+Break among them); a lone code 0 is not one.
inline bool ISEXTENDED(std::string_view key) {
  return key.size() == 2 && key[0] == '\0';
}
// The scan code of an extended key.
inline int SCANOF(std::string_view key) {
  return static_cast<unsigned char>(key[1]);
}

}  // namespace tui
