// The PC's sixteen colours by their numbers, and the box styles DRAWBOX knows.
#pragma once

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

namespace boxstyle {
inline constexpr int SINGLE = 1;      // single lines
inline constexpr int DOUBLE = 2;      // double lines
inline constexpr int HALFBLOCKS = 3;  // half blocks
}  // namespace boxstyle

}  // namespace tui
