// The 80 x 50 grid of character cells with its cursor: writing, wrapping and scrolling, no I/O.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tui {

inline constexpr int SCREENCOLS = 80;  // columns of the program's screen
inline constexpr int SCREENROWS = 50;  // rows; the last one lies below the scrolling region
inline constexpr int SCROLLROWS = SCREENROWS - 1;  // rows 1..49 scroll
inline constexpr int WRAPCOL = SCREENCOLS + 1;     // cursor column of the pending wrap

// The attribute byte of the current colours: fg mod 16, bg mod 8 above it, blink for fg >= 16.
constexpr uint8_t ATTRIBUTE(int fg, int bg) {
  // As unsigned the remainders are masks: this is worked out for every run of text.
  const auto f = static_cast<unsigned>(fg);
  return static_cast<uint8_t>((f % 16) + 16 * (static_cast<unsigned>(bg) % 8) +
                              (f >= 16 ? 128 : 0));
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

// Columns first..last of a row; none when last < first.
struct ColumnSpan {
  int first = 1;
  int last = SCREENCOLS;
  bool empty() const { return last < first; }
  // The columns of both.
  ColumnSpan with(ColumnSpan o) const {
    return {first < o.first ? first : o.first, last > o.last ? last : o.last};
  }
};
inline constexpr ColumnSpan NOCOLUMNS{1, 0};

class ShownRows;

class Grid {
 public:
  friend class ShownRows;
  Grid() {
    chars_.fill(Cell{}.ch);
    attrs_.fill(Cell{}.attr);
  }
  // Rows and columns count from 1; the cursor column is 1..80, or 81 in the pending wrap.
  Cell at(int row, int col) const {
    const std::size_t i = index(row, col);
    return Cell{chars_[i], attrs_[i]};
  }
  // A row's cells by column 1..80, for reading many of them.
  struct RowCells {
    const uint8_t* chars;
    const uint8_t* attrs;
    Cell operator[](int col) const {
      const auto i = static_cast<std::size_t>(col - 1);
      return Cell{chars[i], attrs[i]};
    }
  };
  RowCells cells(int row) const {
    const std::size_t i = index(row, 1);
    return RowCells{&chars_[i], &attrs_[i]};
  }
  int row() const { return row_; }
  int col() const { return col_; }
  bool pendingwrap() const { return col_ == WRAPCOL; }
  // A number that changes whenever a cell of the row changes. All grids draw the numbers from one
  // count, so two grids, or one grid at two times, with the same number for a row hold the same
  // cells in it: a renderer can skip the rows it has shown without comparing them.
  uint64_t rowversion(int row) const { return versions_[static_cast<std::size_t>(row - 1)]; }
  // The same for the whole grid: the number of its last change, the highest of its rows'.
  uint64_t version() const { return version_; }
  // The columns of the row that may differ from what it held at version since (in this grid or
  // in the one it was copied from): none at its version now, and the whole row for a version
  // older than the few last changes the row remembers, or one it never had.
  ColumnSpan changedsince(int row, uint64_t since) const;

  // Every cell blank in attr, the cursor at the top left.
  void clear(uint8_t attr);
  // Moves the cursor (row 1..50, column 1..80); ends a pending wrap.
  void move(int row, int col) {
    row_ = row;
    col_ = col;
  }
  // Writes one character at the cursor, first advancing out of a pending wrap. Inline: text is
  // written a character at a time.
  void put(uint8_t ch, uint8_t attr) {
    if (pendingwrap()) lineend(attr);
    const std::size_t i = index(row_, col_);
    if (chars_[i] != ch || attrs_[i] != attr) {  // drawn again as it was: the version stays
      chars_[i] = ch;
      attrs_[i] = attr;
      changed(row_, ColumnSpan{col_, col_});
    }
    ++col_;  // past column 80 this is the pending wrap: nothing scrolls yet
  }
  // What put does for each character of text, for a run that fits the cursor's row (the cursor
  // not in the pending wrap, text no longer than the room left): the run is compared first and
  // written only when it differs, and the row's version changes once at most. Inline, as the
  // screens are drawn again in runs that mostly show already.
  void putrun(std::string_view text, uint8_t attr) {
    const std::size_t first = index(row_, col_);
    col_ += static_cast<int>(text.size());
    if (difference(&attrs_[first], attr, text.size()) == 0 &&
        difference(&chars_[first], text.data(), text.size()) == 0) {
      return;
    }
    writerun(first, text, attr);
  }
  // Column 1 of the next row; on row 49 or 50 the scrolling region moves up instead.
  void lineend(uint8_t attr);

  // The same cells and cursor; the row versions are bookkeeping, not content.
  friend bool operator==(const Grid& a, const Grid& b) {
    return a.chars_ == b.chars_ && a.attrs_ == b.attrs_ && a.row_ == b.row_ && a.col_ == b.col_;
  }

 private:
  static std::size_t index(int row, int col) {
    return static_cast<std::size_t>(row - 1) * SCREENCOLS + static_cast<std::size_t>(col - 1);
  }

  static uint64_t word(const void* p) {
    uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  // Bits set where the n bytes from a differ from those from b, eight at a time, the last word
  // overlapping the one before; n is at most a row.
  static uint64_t difference(const uint8_t* a, const char* b, std::size_t n) {
    constexpr std::size_t kWord = sizeof(uint64_t);
    uint64_t d = 0;
    if (n < kWord) {
      for (std::size_t i = 0; i < n; ++i) d |= a[i] ^ static_cast<uint8_t>(b[i]);
      return d;
    }
    for (std::size_t i = 0; i + kWord < n; i += kWord) d |= word(a + i) ^ word(b + i);
    return d | (word(a + n - kWord) ^ word(b + n - kWord));
  }
  // The same against every byte being byte.
  static uint64_t difference(const uint8_t* a, uint8_t byte, std::size_t n) {
    constexpr std::size_t kWord = sizeof(uint64_t);
    uint64_t d = 0;
    if (n < kWord) {
      for (std::size_t i = 0; i < n; ++i) d |= a[i] ^ byte;
      return d;
    }
    const uint64_t pattern = byte * uint64_t{0x0101010101010101};
    for (std::size_t i = 0; i + kWord < n; i += kWord) d |= word(a + i) ^ pattern;
    return d | (word(a + n - kWord) ^ pattern);
  }
  // Writes text in attr at cells first on, which changed, the cursor already past them.
  void writerun(std::size_t first, std::string_view text, uint8_t attr);
  // Columns of the row changed: a new version, and what changed since each of the last ones.
  void changed(int row, ColumnSpan columns);
  // New versions for rows first..last, all of whose columns changed.
  void touch(int first, int last);

  // A row's version and the columns changed since the versions before it, newest first: the
  // cells outside since[k]'s columns are those the row held at since[k]'s version.
  struct Since {
    uint64_t version = 0;
    ColumnSpan columns;  // the whole row: a version from before the grid held anything
  };
  static constexpr std::size_t kRemembered = 4;
  using RowChanges = std::array<Since, kRemembered>;

  static constexpr std::size_t kCells = std::size_t{SCREENCOLS} * SCREENROWS;
  inline static uint64_t lastversion_ = 0;  // the last row version given, in any grid
  // The cells row-major, row 1 first, their characters and attributes apart: a run of text is
  // compared with the characters as bytes, word by word.
  std::array<uint8_t, kCells> chars_;
  std::array<uint8_t, kCells> attrs_;
  std::array<uint64_t, SCREENROWS> versions_{};  // per row; 0 while it holds the initial blanks
  std::array<RowChanges, SCREENROWS> since_{};   // per row
  // Per block of five rows, the version of the last change in it: most frames change a row or
  // two, and a block with the same number holds the same rows.
  static constexpr std::size_t kBlockRows = 5;
  static constexpr std::size_t kBlocks = SCREENROWS / kBlockRows;
  static_assert(SCREENROWS % kBlockRows == 0);
  std::array<uint64_t, kBlocks> blockversions_{};
  uint64_t version_ = 0;  // the last change's, in any row; 0 while it holds the initial blanks
  int row_ = 1;           // cursor row 1..50
  int col_ = 1;           // cursor column 1..81
};

// What a display shows of a grid, row by row, for the backends that diff frames: the grid's row
// versions it holds, and for a new frame the columns of each row that may have changed since.
class ShownRows {
 public:
  ShownRows() { forget(); }
  // The display shows something else: the next frame compares every row whole.
  void forget() {
    versions_.fill(kUnknown);
    blocks_.fill(kUnknown);
  }
  // Calls changes(row, columns) for each row of grid whose columns may differ from those shown
  // (never an empty span), then holds grid's versions as shown.
  template <class Changes>
  void diff(const Grid& grid, Changes&& changes) {
    for (std::size_t b = 0; b < Grid::kBlocks; ++b) {
      if (blocks_[b] == grid.blockversions_[b]) continue;  // none of its rows changed
      blocks_[b] = grid.blockversions_[b];
      for (std::size_t i = b * Grid::kBlockRows; i < (b + 1) * Grid::kBlockRows; ++i) {
        if (versions_[i] == grid.versions_[i]) continue;
        const int row = static_cast<int>(i) + 1;
        const ColumnSpan columns = grid.changedsince(row, versions_[i]);
        versions_[i] = grid.versions_[i];
        changes(row, columns);
      }
    }
  }

 private:
  static constexpr uint64_t kUnknown = ~uint64_t{0};  // no grid row has it
  std::array<uint64_t, SCREENROWS> versions_;         // per row, the version shown
  std::array<uint64_t, Grid::kBlocks> blocks_;        // per block of rows, likewise
};

}  // namespace tui
