/*
 * Draws boxes and coloured text by passing each piece through PRINTAT, which has PLACECURSOR set
 * position and colours before any text goes out.
 */
#include "tui/drawing.h"

#include <array>
#include <cstdint>
#include <string>

#include "tui/console.h"
#include "tui/errors.h"
#include "tui/numfmt.h"
#include "tui/progend.h"
#include "tui/textops.h"

namespace tui {

namespace {

// The eight frame characters of a style, as code page 437 codes.
struct FrameStyle {
  uint8_t left, right, top, bottom, topleft, topright, bottomleft, bottomright;
};

constexpr std::array<FrameStyle, 3> kStyles{{
    {179, 179, 196, 196, 218, 191, 192, 217},  // 1: single line
    {186, 186, 205, 205, 201, 187, 200, 188},  // 2: double line
    {221, 222, 220, 223, 220, 220, 223, 223},  // 3: half blocks
}};

[[noreturn]] void boxerror(const std::array<int, 7>& arguments) {
  PRINTTEXT("DRAWBOX ERROR:", false);
  for (const int a : arguments) PRINTNUMBER(static_cast<float>(a), false);
  LINEEND();
  ENDPROGRAM(false);
}

}  // namespace

void DRAWBOX(int x1, int y1, int x2, int y2, int style, int fg, int bg) {
  // Past this check w is at least 1, so the count w - 1 below can't go negative.
  if (style < 1 || style > 3 || x1 >= x2 || y1 >= y2) boxerror({x1, y1, x2, y2, style, fg, bg});
  const FrameStyle& s = kStyles[static_cast<std::size_t>(style - 1)];
  // One less than the box's width: columns 10 to 40 give 30, and the right corners fill column 40.
  const int w = x2 - x1;
  PRINTAT(STRINGOF(w, s.top), x1, y1, fg, bg);
  PRINTAT(STRINGOF(w, s.bottom), x1, y2, fg, bg);
  const std::string middle = CHR(s.left) + SPACES(w - 1) + CHR(s.right);
  for (int r = y1 + 1; r <= y2 - 1; ++r) PRINTAT(middle, x1, r, fg, bg);
  // Corners go last because the edges have already written plain characters in column x1.
  PRINTAT(CHR(s.topleft), x1, y1, fg, bg);
  PRINTAT(CHR(s.bottomleft), x1, y2, fg, bg);
  PRINTAT(CHR(s.topright), x2, y1, fg, bg);
  PRINTAT(CHR(s.bottomright), x2, y2, fg, bg);
}

void PRINTAT(std::string_view text, int x, int y, int fg, int bg) {
  PLACECURSOR(x, y, fg, bg);
  // Text longer than the rest of the row gets a line end first, unless x is 1.
  PRINTTEXT(text, false);
}

void PLACECURSOR(int x, int y, int fg, int bg) {
  MOVECURSOR(y, x);
  SETCOLOR(fg, bg);
}

}  // namespace tui
