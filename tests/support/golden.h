// Screens as text, for comparing the cells with goldens written by hand.
#pragma once

#include <string>
#include <string_view>

#include "tui/grid.h"

namespace testing_support {

// The glyphs of columns x1..x2, rows y1..y2 as UTF-8, one line a row, each ended by '\n'.
std::string screentext(const tui::Grid& grid, int x1, int y1, int x2, int y2);

// The colours of the same cells, one legend character a cell, '?' for an attribute the legend
// lacks. A legend reads like ".=00 b=01 r=04 W=0F": a character, '=', two hex digits.
std::string screencolours(const tui::Grid& grid, int x1, int y1, int x2, int y2,
                          std::string_view legend);

// The legend of the full-screen goldens.
inline constexpr std::string_view LEGEND = ".=00 b=01 r=04 W=0F w=07 R=4F";

// Compares the whole 80 x 50 grid and the cursor with the golden file GOLDEN_DIR/name.txt:
//   a line "text", 50 lines of glyphs, a line "colours", 50 lines in LEGEND, "cursor ROW COL".
// With AMMOTUNE_WRITE_GOLDENS=1 in the environment it writes the file instead (check it by eye).
void expectscreen(const tui::Grid& grid, std::string_view name);

}  // namespace testing_support
