/*
 * Holds the grid's larger writes and its change tracking. Each write ends in changed, directly or
 * through touch, which gives the row a new version and widens its remembered spans. changedsince
 * reads those spans back for a display that is behind.
 */
#include "tui/grid.h"

#include <algorithm>

namespace tui {

void Grid::clear(uint8_t attr) {
  chars_.fill(' ');
  attrs_.fill(attr);
  touch(1, SCREENROWS);
  row_ = 1;
  col_ = 1;
}

void Grid::writerun(std::size_t first, std::string_view text, uint8_t attr) {
  // A byte at a time: a run is short, shorter than a call to copy it would cost.
  for (std::size_t i = 0; i < text.size(); ++i) {
    chars_[first + i] = static_cast<uint8_t>(text[i]);
    attrs_[first + i] = attr;
  }
  // putrun has already advanced col_: two characters written at column 10 leave it at 12, so the
  // span is 10..11.
  const int last = col_ - 1;
  changed(row_, ColumnSpan{last - static_cast<int>(text.size()) + 1, last});
}

ColumnSpan Grid::changedsince(int row, uint64_t since) const {
  const auto r = static_cast<std::size_t>(row - 1);
  if (since == versions_[r]) return NOCOLUMNS;
  for (const Since& s : since_[r]) {
    if (s.version == since) return s.columns;
  }
  return ColumnSpan{};
}

void Grid::changed(int row, ColumnSpan columns) {
  const auto r = static_cast<std::size_t>(row - 1);
  RowChanges& since = since_[r];
  // Oldest first, so each entry is read before it is overwritten. A span of 3..5 followed by a
  // change of 10..12 becomes 3..12.
  for (std::size_t k = kRemembered - 1; k > 0; --k) {
    since[k] = Since{since[k - 1].version, since[k - 1].columns.with(columns)};
  }
  since[0] = Since{versions_[r], columns};
  versions_[r] = ++lastversion_;
  blockversions_[r / kBlockRows] = versions_[r];
  version_ = versions_[r];
}

void Grid::lineend(uint8_t attr) {
  col_ = 1;
  if (row_ < SCROLLROWS) {
    ++row_;
    return;
  }
  // Rows 2..49 move up to 1..48, row 49 becomes blank; row 50 keeps its content.
  const auto up = [](auto& cells) {
    // The ranges overlap; a forward copy works because the destination lies before the source.
    std::copy(cells.begin() + SCREENCOLS, cells.begin() + index(SCROLLROWS, 1) + SCREENCOLS,
              cells.begin());
  };
  up(chars_);
  up(attrs_);
  std::fill_n(chars_.begin() + index(SCROLLROWS, 1), SCREENCOLS, uint8_t{' '});
  std::fill_n(attrs_.begin() + index(SCROLLROWS, 1), SCREENCOLS, attr);
  touch(1, SCROLLROWS);
  row_ = SCROLLROWS;
}

void Grid::touch(int first, int last) {
  for (int r = first; r <= last; ++r) changed(r, ColumnSpan{});
}

}  // namespace tui
