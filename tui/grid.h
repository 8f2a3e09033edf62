// The 80 x 50 grid of character cells with its cursor: writing, wrapping and scrolling, no I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tui {

inline constexpr int SCREENCOLS = 80;  // columns of the program's screen
inline constexpr int SCREENROWS = 50;  // rows; the last one lies below the scrolling region
inline constexpr int SCROLLROWS = SCREENROWS - 1;  // rows 1..49 scroll
inline constexpr int WRAPCOL = SCREENCOLS + 1;     // cursor column of the pending wrap

// The attribute byte of the current colours: fg mod 16, bg mod 8 above it, blink for fg >= 16.
constexpr uint8_t ATTRIBUTE(int fg, int bg) {
  return static_cast<uint8_t>((fg % 16) + 16 * (bg % 8) + (fg >= 16 ? 128 : 0));
}
// The attribute byte's three parts back: foreground 0..15, background 0..7, blink.
constexpr int FOREGROUNDOF(uint8_t attr) {
  return attr & 0x0F;
}
constexpr int BACKGROUNDOF(uint8_t attr) {
  return (attr >> 4) & 0x07;
}
constexpr bool BLINKOF(uint8_t attr) {
  return (attr & 0x80) != 0;
}

struct Cell {
  uint8_t ch = 32;   // code page 437 character code
  uint8_t attr = 7;  // bits 0-3 foreground, 4-6 background, 7 blink
  friend bool operator==(Cell, Cell) = default;
};

class Grid {
 public:
  // Rows and columns count from 1; the cursor column is 1..80, or 81 in the pending wrap.
  const Cell& at(int row, int col) const { return cells_[index(row, col)]; }
  int row() const { return row_; }
  int col() const { return col_; }
  bool pendingwrap() const { return col_ == WRAPCOL; }
  // A number that changes whenever a cell of the row changes. All grids draw the numbers from one
  // count, so two grids, or one grid at two times, with the same number for a row hold the same
  // cells in it: a renderer can skip the rows it has shown without comparing them.
  uint64_t rowversion(int row) const { return versions_[static_cast<std::size_t>(row - 1)]; }

  // Every cell blank in attr, the cursor at the top left.
  void clear(uint8_t attr);
  // Moves the cursor (row 1..50, column 1..80); ends a pending wrap.
  void move(int row, int col);
  // Writes one character at the cursor, first advancing out of a pending wrap. Inline: text is
  // written a character at a time.
  void put(uint8_t ch, uint8_t attr) {
    if (pendingwrap()) lineend(attr);
    Cell& cell = cells_[index(row_, col_)];
    if (cell != Cell{ch, attr}) {  // text drawn again as it was leaves the row's version alone
      cell = Cell{ch, attr};
      versions_[static_cast<std::size_t>(row_ - 1)] = ++lastversion_;
    }
    ++col_;  // past column 80 this is the pending wrap: nothing scrolls yet
  }
  // What put does for each character of text, for a run that fits the cursor's row (the cursor
  // not in the pending wrap, text no longer than the room left): the run is compared first and
  // written only when it differs, and the row's version changes once at most.
  void putrun(std::string_view text, uint8_t attr);
  // Column 1 of the next row; on row 49 or 50 the scrolling region moves up instead.
  void lineend(uint8_t attr);

  // The same cells and cursor; the row versions are bookkeeping, not content.
  friend bool operator==(const Grid& a, const Grid& b) {
    return a.cells_ == b.cells_ && a.row_ == b.row_ && a.col_ == b.col_;
  }

 private:
  static std::size_t index(int row, int col) {
    return static_cast<std::size_t>(row - 1) * SCREENCOLS + static_cast<std::size_t>(col - 1);
  }

  // New versions for rows first..last.
  void touch(int first, int last);

  static constexpr std::size_t kCells = std::size_t{SCREENCOLS} * SCREENROWS;
  inline static uint64_t lastversion_ = 0;       // the last row version given, in any grid
  std::array<Cell, kCells> cells_{};             // row-major, row 1 first
  std::array<uint64_t, SCREENROWS> versions_{};  // per row; 0 while it holds the initial blanks
  int row_ = 1;                                  // cursor row 1..50
  int col_ = 1;                                  // cursor column 1..81
};

}  // namespace tui
