#include "tui/grid.h"

#include <algorithm>

namespace tui {

void Grid::clear(uint8_t attr) {
  cells_.fill(Cell{32, attr});
  touch(1, SCREENROWS);
  row_ = 1;
  col_ = 1;
}

void Grid::move(int row, int col) {
  row_ = row;
  col_ = col;
}

void Grid::putrun(std::string_view text, uint8_t attr) {
  Cell* const first = &cells_[index(row_, col_)];
  const auto shows = [attr](char c, Cell cell) {
    return cell == Cell{static_cast<uint8_t>(c), attr};
  };
  // Text drawn again as it was, as most is, leaves the cells and the row's version alone.
  if (!std::equal(text.begin(), text.end(), first, shows)) {
    std::transform(text.begin(), text.end(), first, [attr](char c) {
      return Cell{static_cast<uint8_t>(c), attr};
    });
    versions_[static_cast<std::size_t>(row_ - 1)] = ++lastversion_;
  }
  col_ += static_cast<int>(text.size());
}

void Grid::lineend(uint8_t attr) {
  col_ = 1;
  if (row_ < SCROLLROWS) {
    ++row_;
    return;
  }
  // Rows 2..49 move up to 1..48, row 49 becomes blank; row 50 keeps its content.
  std::copy(cells_.begin() + SCREENCOLS, cells_.begin() + index(SCROLLROWS, 1) + SCREENCOLS,
            cells_.begin());
  std::fill_n(cells_.begin() + index(SCROLLROWS, 1), SCREENCOLS, Cell{32, attr});
  touch(1, SCROLLROWS);
  row_ = SCROLLROWS;
}

void Grid::touch(int first, int last) {
  for (int r = first; r <= last; ++r) versions_[static_cast<std::size_t>(r - 1)] = ++lastversion_;
}

}  // namespace tui
