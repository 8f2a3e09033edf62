// The drawing helpers every screen is made of. Positions are (column, row) here, the column
// first; they are handed to the console layer in its own (row, column) order.
#pragma once

#include <string_view>

namespace tui {

// A framed rectangle from column x1, row y1 to column x2, row y2, its interior blanked, in style
// 1 (single line), 2 (double line) or 3 (half blocks). Bad arguments write the "DRAWBOX ERROR:"
// line and end the program with status 0.
void DRAWBOX(int x1, int y1, int x2, int y2, int style, int fg, int bg);
// text at column x, row y in fg on bg, with no line end; the colours stay current.
void PRINTAT(std::string_view text, int x, int y, int fg, int bg);
// Only moves the cursor to column x, row y and sets fg on bg.
void PLACECURSOR(int x, int y, int fg, int bg);

}  // namespace tui
