// The fewest bytes any program could send to draw a screen on an erased terminal with
// back-colour erase, which run.sh compares the first frame with: the bytes of every glyph that
// is not a blank (UTF-8), the shortest SGR sequence for each change of colours or attributes
// between one glyph and the next in reading order, and a move wherever the next glyph is not
// the cell after the last one: the cheaper of the skipped cells as blanks and CUF (ESC [ C, 3
// bytes) within a row, one byte (a line feed) to another row. Blanks, of any colour, are left to
// the erase, so the bound holds for every way of drawing the screen.
//   ammotune_bound < CAPTURE     (tmux capture-pane -p -e of the screen) prints the bytes
#include <algorithm>
#include <cstddef>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/capture.h"

namespace {

// The parameter text of a colour in SGR: 3N / 4N, 9N / 10N, 39 / 49 (indexed ones 38;5;N).
std::size_t colourlength(int colour, bool background) {
  if (colour < 8) return 2;  // the default too: 39 / 49
  if (colour < 16) return background ? 3 : 2;
  if (colour < 256) return 5 + std::to_string(colour).size();
  return 16;  // 38;2;R;G;B at its shortest is longer still
}

// The shortest SGR that takes the attributes of a to those of b: each change on its own, or a
// reset (0) and then whatever b sets.
std::size_t sgrlength(const capture::Cell& a, const capture::Cell& b) {
  std::size_t parameters = 0;
  std::size_t length = 0;
  const auto add = [&](std::size_t n) {
    length += n;
    ++parameters;
  };
  if (a.fg != b.fg) add(colourlength(b.fg, false));
  if (a.bg != b.bg) add(colourlength(b.bg, true));
  if (a.bold != b.bold) add(b.bold ? 1 : 2);
  if (a.blink != b.blink) add(b.blink ? 1 : 2);
  if (a.reverse != b.reverse) add(b.reverse ? 1 : 2);
  if (parameters == 0) return 0;
  const std::size_t each = 2 + length + parameters;  // ESC [, the parameters, ';'s and m
  std::size_t reset = 1;
  std::size_t resetparameters = 1;
  const auto set = [&](bool on, std::size_t n) {
    if (on) {
      reset += n;
      ++resetparameters;
    }
  };
  set(b.fg >= 0, colourlength(b.fg, false));
  set(b.bg >= 0, colourlength(b.bg, true));
  set(b.bold, 1);
  set(b.blink, 1);
  set(b.reverse, 1);
  return std::min(each, 2 + reset + resetparameters);
}

}  // namespace

int main() {
  const std::string text{std::istreambuf_iterator<char>(std::cin),
                         std::istreambuf_iterator<char>()};
  std::size_t bytes = 0;
  capture::Cell state;  // the terminal's default attributes
  std::size_t lastrow = 0;
  std::size_t nextcolumn = 0;
  bool first = true;
  const std::vector<capture::Row> rows = capture::parse(text);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const capture::Cell& cell = rows[r][c];
      if (cell.glyph.empty() || cell.glyph == " ") continue;
      if (first ? (r != 0 || c != 0) : (r != lastrow || c != nextcolumn)) {
        bytes += (!first && r == lastrow) ? std::min<std::size_t>(c - nextcolumn, 3) : 1;
      }
      bytes += sgrlength(state, cell) + cell.glyph.size();
      state = cell;
      lastrow = r;
      nextcolumn = c + 1;
      first = false;
    }
  }
  std::cout << bytes << "\n";
  return 0;
}
