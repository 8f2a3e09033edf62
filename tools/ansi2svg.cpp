// Turns a captured terminal screen (tmux capture-pane -p -e: text with SGR colour sequences) into
// an SVG picture of the PC text screen: each cell's background as a rectangle in the PC palette,
// the half and full blocks as rectangles, every other glyph as text.
//
//   ansi2svg [--cursor COL,ROW] [--title TEXT] < screen.ans > screen.svg
//
// COL and ROW count from 0, as tmux reports the cursor; the cursor is drawn as an underline.
#include <array>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tools/capture.h"
#include "tui/colours.h"
#include "tui/cp437.h"

namespace {

constexpr int kCols = 80;      // the program's screen
constexpr int kRows = 50;      //
constexpr int kCellW = 8;      // the 8 x 8 character cell of the PC's 80 x 50 mode
constexpr int kCellH = 8;      //
constexpr int kScale = 2;      // the picture's size on a page, in pixels per cell pixel
constexpr int kDefaultFg = 7;  // the terminal's own colours stand for light grey on black
constexpr int kDefaultBg = 0;  //

// A PC colour as SVG writes it, #RRGGBB.
std::string svgcolour(int pc) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  const tui::Rgb c = tui::PCPALETTE[static_cast<std::size_t>(pc)];
  std::string out = "#";
  for (const uint8_t v : std::array<uint8_t, 3>{c.r, c.g, c.b}) {
    out += kHex[v >> 4];
    out += kHex[v & 0x0F];
  }
  return out;
}

struct Cell {
  char32_t ch = U' ';   // the glyph
  int fg = kDefaultFg;  // PC colour 0..15
  int bg = kDefaultBg;  // PC colour 0..15
};

using Screen = std::array<std::array<Cell, kCols>, kRows>;

// A captured colour as a PC colour: the terminal's default stands for dflt, and only the
// sixteen numbered colours are expected from a screen drawn in PC colours.
int pcfrom(int terminal, int dflt) {
  return terminal >= 0 && terminal < 16 ? tui::pcof(terminal) : dflt;
}

// A captured cell as the PC shows it: bold brightens a dark foreground, reverse swaps.
Cell paint(char32_t ch, const capture::Cell& captured) {
  Cell c{ch, pcfrom(captured.fg, kDefaultFg), pcfrom(captured.bg, kDefaultBg)};
  if (captured.bold && c.fg < 8) c.fg += 8;
  if (captured.reverse) std::swap(c.fg, c.bg);
  return c;
}

// One UTF-8 character starting at text[i]; advances i. A malformed byte reads as U+FFFD.
char32_t utf8at(std::string_view text, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(text[i++]);
  int more = 0;
  char32_t ch = 0;
  if (b0 < 0x80) return b0;
  if ((b0 & 0xE0) == 0xC0) {
    more = 1;
    ch = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    more = 2;
    ch = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    more = 3;
    ch = b0 & 0x07;
  } else {
    return U'\uFFFD';
  }
  for (; more > 0; --more) {
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return U'\uFFFD';
    ch = (ch << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  return ch;
}

Screen parse(std::string_view input) {
  Screen screen{};
  const auto rows = capture::parse(input);
  for (std::size_t r = 0; r < rows.size() && r < kRows; ++r) {
    for (std::size_t c = 0; c < rows[r].size() && c < kCols; ++c) {
      const capture::Cell& cell = rows[r][c];
      std::size_t at = 0;
      screen[r][c] = paint(utf8at(cell.glyph, at), cell);
    }
  }
  return screen;
}

// The part of the cell a block element covers, in eighths: x, y, width, height.
struct Block {
  int x, y, w, h;  // in cell pixels
};

bool blockof(char32_t ch, Block& out) {
  switch (ch) {
    case U'\u2580':  // upper half
      out = {0, 0, kCellW, kCellH / 2};
      return true;
    case U'\u2584':  // lower half
      out = {0, kCellH / 2, kCellW, kCellH / 2};
      return true;
    case U'\u2588':  // full block
      out = {0, 0, kCellW, kCellH};
      return true;
    case U'\u258C':  // left half
      out = {0, 0, kCellW / 2, kCellH};
      return true;
    case U'\u2590':  // right half
      out = {kCellW / 2, 0, kCellW / 2, kCellH};
      return true;
    default:
      return false;
  }
}

void appendescaped(std::string& out, char32_t ch) {
  switch (ch) {
    case U'&':
      out += "&amp;";
      break;
    case U'<':
      out += "&lt;";
      break;
    case U'>':
      out += "&gt;";
      break;
    default:
      tui::APPENDUTF8(out, ch);
  }
}

// A number of hundredths as a decimal: 2880 is "28.80".
void appendhundredths(std::string& out, int hundredths) {
  out += std::to_string(hundredths / 100);
  out += '.';
  out += static_cast<char>('0' + hundredths / 10 % 10);
  out += static_cast<char>('0' + hundredths % 10);
}

std::string rect(int x, int y, int w, int h, int colour) {
  return "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
         std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" fill=\"" + svgcolour(colour) +
         "\"/>\n";
}

bool istext(const Cell& c) {
  Block b{};
  return c.ch != U' ' && c.ch != 0 && c.fg != c.bg && !blockof(c.ch, b);
}

std::string render(const Screen& screen, int cursorcol, int cursorrow, std::string_view title) {
  const int width = kCols * kCellW;
  const int height = kRows * kCellH;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    std::to_string(width * kScale) + "\" height=\"" +
                    std::to_string(height * kScale) + "\" viewBox=\"0 0 " + std::to_string(width) +
                    " " + std::to_string(height) + "\" shape-rendering=\"crispEdges\">\n";
  if (!title.empty()) {
    svg += "<title>";
    for (const char c : title) appendescaped(svg, static_cast<unsigned char>(c));
    svg += "</title>\n";
  }
  svg += rect(0, 0, width, height, 0);
  // Backgrounds, a run of equal cells at a time.
  for (int r = 0; r < kRows; ++r) {
    const auto& line = screen[static_cast<std::size_t>(r)];
    for (int c = 0; c < kCols;) {
      const int bg = line[static_cast<std::size_t>(c)].bg;
      int end = c + 1;
      while (end < kCols && line[static_cast<std::size_t>(end)].bg == bg) ++end;
      if (bg != 0) svg += rect(c * kCellW, r * kCellH, (end - c) * kCellW, kCellH, bg);
      c = end;
    }
  }
  // Block elements, merged along a row where the same block repeats in the same colour.
  for (int r = 0; r < kRows; ++r) {
    const auto& line = screen[static_cast<std::size_t>(r)];
    for (int c = 0; c < kCols;) {
      const Cell& cell = line[static_cast<std::size_t>(c)];
      Block b{};
      if (!blockof(cell.ch, b) || cell.fg == cell.bg) {
        ++c;
        continue;
      }
      int end = c + 1;
      while (end < kCols && line[static_cast<std::size_t>(end)].ch == cell.ch &&
             line[static_cast<std::size_t>(end)].fg == cell.fg) {
        ++end;
      }
      const int w = b.w == kCellW ? (end - c) * kCellW : b.w;
      if (b.w != kCellW) end = c + 1;  // half-width blocks leave gaps: one at a time
      svg += rect(c * kCellW + b.x, r * kCellH + b.y, w, b.h, cell.fg);
      c = end;
    }
  }
  // Glyphs, a run of one colour at a time, each placed on its cell. At 9.6 units the font's
  // capitals are 7 of the cell's 8 rows tall, as in the PC's 8 x 8 font, and its glyphs 5.76
  // wide: the group stretches them by 8 / 5.76 = 25 / 18 to fill the square cells, so the
  // positions inside it are columns times 5.76.
  svg +=
      "<g font-family=\"'DejaVu Sans Mono', Consolas, Menlo, monospace\" font-size=\"9.6\" "
      "font-weight=\"bold\" transform=\"scale(1.38889 1)\">\n";
  for (int r = 0; r < kRows; ++r) {
    const auto& line = screen[static_cast<std::size_t>(r)];
    for (int c = 0; c < kCols;) {
      if (!istext(line[static_cast<std::size_t>(c)])) {
        ++c;
        continue;
      }
      const int fg = line[static_cast<std::size_t>(c)].fg;
      std::string xs;
      std::string text;
      for (; c < kCols; ++c) {
        const Cell& cell = line[static_cast<std::size_t>(c)];
        if (!istext(cell) || cell.fg != fg) break;
        if (!xs.empty()) xs += ' ';
        appendhundredths(xs, c * 576);
        appendescaped(text, cell.ch);
      }
      svg += "<text x=\"";
      svg += xs;
      svg += "\" y=\"" + std::to_string(r * kCellH + 7) + "\" fill=\"";
      svg += svgcolour(fg);
      svg += "\">";
      svg += text;
      svg += "</text>\n";
    }
  }
  svg += "</g>\n";
  if (cursorrow >= 0 && cursorrow < kRows && cursorcol >= 0 && cursorcol < kCols) {
    const Cell& cell =
        screen[static_cast<std::size_t>(cursorrow)][static_cast<std::size_t>(cursorcol)];
    svg += rect(cursorcol * kCellW, cursorrow * kCellH + kCellH - 1, kCellW, 1, cell.fg);
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace

int main(int argc, char** argv) {
  int cursorcol = -1;
  int cursorrow = -1;
  std::string title;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--cursor" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%d,%d", &cursorcol, &cursorrow) != 2) {
        std::cerr << "ansi2svg: --cursor wants COL,ROW\n";
        return 2;
      }
    } else if (arg == "--title" && i + 1 < argc) {
      title = argv[++i];
    } else {
      std::cerr << "usage: ansi2svg [--cursor COL,ROW] [--title TEXT] < screen.ans > screen.svg\n";
      return 2;
    }
  }
  const std::string input{std::istreambuf_iterator<char>(std::cin),
                          std::istreambuf_iterator<char>()};
  std::cout << render(parse(input), cursorcol, cursorrow, title);
  return std::cout.good() ? 0 : 1;
}
