// The PC's sixteen colours by their numbers, their palette and their numbers on a terminal, and
// the box styles DRAWBOX knows.
#pragma once

#include <array>
#include <cstdint>

namespace tui {

namespace colour {
inline constexpr int BLACK = 0;
inline constexpr int BLUE = 1;
inline constexpr int GREEN = 2;
inline constexpr int CYAN = 3;
inline constexpr int RED = 4;
inline constexpr int MAGENTA = 5;
inline constexpr int BROWN = 6;
inline constexpr int WHITE = 7;  // light grey
inline constexpr int GREY = 8;
inline constexpr int LIGHTBLUE = 9;
inline constexpr int LIGHTGREEN = 10;
inline constexpr int LIGHTCYAN = 11;
inline constexpr int LIGHTRED = 12;
inline constexpr int LIGHTMAGENTA = 13;
inline constexpr int YELLOW = 14;
inline constexpr int BRIGHTWHITE = 15;
}  // namespace colour

// A colour's red, green and blue.
struct Rgb {
  uint8_t r;
  uint8_t g;
  uint8_t b;
};

// The PC text palette, by PC colour number.
inline constexpr std::array<Rgb, 16> PCPALETTE{{{0x00, 0x00, 0x00},
                                                {0x00, 0x00, 0xAA},
                                                {0x00, 0xAA, 0x00},
                                                {0x00, 0xAA, 0xAA},
                                                {0xAA, 0x00, 0x00},
                                                {0xAA, 0x00, 0xAA},
                                                {0xAA, 0x55, 0x00},
                                                {0xAA, 0xAA, 0xAA},
                                                {0x55, 0x55, 0x55},
                                                {0x55, 0x55, 0xFF},
                                                {0x55, 0xFF, 0x55},
                                                {0x55, 0xFF, 0xFF},
                                                {0xFF, 0x55, 0x55},
                                                {0xFF, 0x55, 0xFF},
                                                {0xFF, 0xFF, 0x55},
                                                {0xFF, 0xFF, 0xFF}}};

// A PC colour 0..15 as a terminal's colour number: 0..7 the ANSI colours, 8..15 their bright
// forms. The two orders differ in that blue and red, and cyan and brown, change places.
constexpr int ansiof(int pc) {
  constexpr std::array<int, 8> kSwap{0, 4, 2, 6, 1, 5, 3, 7};
  return (pc & 8) | kSwap[static_cast<std::size_t>(pc & 7)];
}
// A terminal's colour number 0..15 as a PC colour: the same exchange, back.
constexpr int pcof(int ansi) {
  return ansiof(ansi);
}

namespace boxstyle {
inline constexpr int SINGLE = 1;      // single lines
inline constexpr int DOUBLE = 2;      // double lines
inline constexpr int HALFBLOCKS = 3;  // half blocks
}  // namespace boxstyle

}  // namespace tui
