// Reads a terminal screen as `tmux capture-pane -p -e` prints it: rows of text with the SGR
// sequences that set the colours and attributes, and SO / SI around DEC line drawing. The one
// reader of such captures, for the end-to-end tests and for ansi2svg.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace capture {

// A colour set as red, green and blue (SGR 38;2 / 48;2): none of the terminal's numbered ones.
inline constexpr int kDirect = 1000;

// One cell, with the attributes in force where it was printed. Colours are terminal colour
// numbers: -1 the terminal's default, 0..7 the ANSI colours (SGR 30-37 / 40-47), 8..15 the
// bright ones (SGR 90-97 / 100-107), 16..255 the indexed ones (38;5;n), or kDirect.
struct Cell {
  std::string glyph;     // the character, UTF-8
  int fg = -1;           // foreground colour
  int bg = -1;           // background colour
  bool bold = false;     // SGR 1
  bool blink = false;    // SGR 5
  bool reverse = false;  // SGR 7
  bool dec = false;      // in the DEC special graphics set: glyph is the set's character as sent
};

using Row = std::vector<Cell>;

// The rows of a capture, one a line. The attributes and the character set carry on from one
// row to the next, as tmux prints them only where they change; other control characters and
// control sequences take no cell.
std::vector<Row> parse(std::string_view text);

// The length of the UTF-8 character that starts with this byte; 1 for a byte that starts none.
std::size_t utf8length(unsigned char lead);

}  // namespace capture
