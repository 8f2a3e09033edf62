/*
 * Renders a console grid as plain text and checks it against a stored file. Glyphs and colours are
 * drawn in separate passes over the same cells, then joined with the cursor position into one
 * string, which is either compared whole or saved.
 */
#include "support/golden.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tui/cp437.h"

namespace testing_support {

std::string screentext(const tui::Grid& grid, int x1, int y1, int x2, int y2) {
  std::string out;
  for (int r = y1; r <= y2; ++r) {
    for (int c = x1; c <= x2; ++c) tui::APPENDUTF8(out, tui::CP437UNICODE(grid.at(r, c).ch));
    out += '\n';
  }
  return out;
}

std::string screencolours(const tui::Grid& grid, int x1, int y1, int x2, int y2,
                          std::string_view legend) {
  std::array<char, 256> symbol;
  symbol.fill('?');
  std::istringstream entries{std::string(legend)};
  std::string entry;
  while (entries >> entry) {
    // Entries of any other shape are skipped without an error, so their attributes stay '?'.
    if (entry.size() == 4 && entry[1] == '=') {
      // "R=4F" puts 'R' at index 79; two hex digits reach 255 at most, the table's last slot.
      symbol[std::stoul(entry.substr(2), nullptr, 16)] = entry[0];
    }
  }
  std::string out;
  for (int r = y1; r <= y2; ++r) {
    for (int c = x1; c <= x2; ++c) out += symbol[grid.at(r, c).attr];
    out += '\n';
  }
  return out;
}

void expectscreen(const tui::Grid& grid, std::string_view name) {
  const std::string path = std::string(GOLDEN_DIR) + "/" + std::string(name) + ".txt";
  std::ostringstream actual;
  actual << "text\n"
         << screentext(grid, 1, 1, tui::SCREENCOLS, tui::SCREENROWS) << "colours\n"
         << screencolours(grid, 1, 1, tui::SCREENCOLS, tui::SCREENROWS, LEGEND) << "cursor "
         << grid.row() << ' ' << grid.col() << '\n';
  const char* write = std::getenv("AMMOTUNE_WRITE_GOLDENS");
  if (write != nullptr && std::string_view(write) == "1") {
    std::ofstream(path) << actual.str();
    // Nothing is compared in this mode.
    return;
  }
  std::ifstream in(path);
  // A failed ASSERT leaves only this function; the calling test runs on.
  ASSERT_TRUE(in) << "no golden " << path;
  std::ostringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(expected.str(), actual.str()) << "screen differs from " << path;
}

}  // namespace testing_support
