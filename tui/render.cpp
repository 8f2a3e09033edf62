#include "tui/render.h"

#include <algorithm>

#include "tui/cp437.h"

namespace tui {

namespace {

// PC colour number (0..7) to ANSI colour number: PC 1 blue is ANSI 4, PC 4 red is ANSI 1.
constexpr std::array<int, 8> kAnsi{0, 4, 2, 6, 1, 5, 3, 7};

int fgof(Cell c) {
  return c.attr & 0x0F;
}
int bgof(Cell c) {
  return (c.attr >> 4) & 0x07;
}
bool blinkof(Cell c) {
  return (c.attr & 0x80) != 0;
}

// A blank, or a glyph drawn in its own background colour: only the background shows.
bool looksblank(Cell c) {
  return c.ch == 0 || c.ch == ' ' || c.ch == 255 || (fgof(c) == bgof(c) && !blinkof(c));
}

bool samelook(Cell a, Cell b) {
  const bool blank = looksblank(a);
  if (blank != looksblank(b)) return false;
  if (blank) return bgof(a) == bgof(b) && blinkof(a) == blinkof(b);
  return a == b;
}

// CSI n final, with n left out when it is 1 (the default).
std::string relative(int n, char final) {
  std::string s = "\x1b[";
  if (n != 1) s += std::to_string(n);
  s += final;
  return s;
}

std::string cursorposition(int row, int col) {
  if (col == 1) return row == 1 ? "\x1b[H" : "\x1b[" + std::to_string(row) + "H";
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// The shortest sequence that takes the cursor from `from` (when known) to row, col.
std::string movement(std::optional<Position> from, int row, int col) {
  std::string best = cursorposition(row, col);
  if (!from) return best;
  const int dr = row - from->row;
  const int dc = col - from->col;
  std::string across;
  if (dc != 0) {
    across = dc > 0 ? relative(dc, 'C') : relative(-dc, 'D');
    const std::string absolute = relative(col, 'G');
    if (absolute.size() < across.size()) across = absolute;
  }
  std::string down;
  if (dr != 0) down = dr > 0 ? relative(dr, 'B') : relative(-dr, 'A');
  if (down.size() + across.size() < best.size()) best = down + across;
  return best;
}

std::size_t index(int row, int col) {
  return (static_cast<std::size_t>(row) - 1) * SCREENCOLS + static_cast<std::size_t>(col - 1);
}

}  // namespace

Renderer::Renderer(RenderOptions options) : linuxconsole_(options.linuxconsole) {
  // The terminal's acsc pairs: a DEC character, then what to send for it in the DEC set.
  std::array<char, 128> acs{};
  for (std::size_t i = 0; i + 1 < options.acsc.size(); i += 2) {
    const auto dec = static_cast<unsigned char>(options.acsc[i]);
    if (dec < 128) acs[dec] = options.acsc[i + 1];
  }
  needcharset_ = false;
  for (int code = 0; code < 256; ++code) {
    Glyph& g = glyphs_[static_cast<std::size_t>(code)];
    const auto c = static_cast<uint8_t>(code);
    if (options.utf8) {
      APPENDUTF8(g.bytes, CP437UNICODE(c));
      continue;
    }
    const char dec = CP437DEC(c);
    const char sent = dec != 0 ? acs[static_cast<unsigned char>(dec)] : '\0';
    if (sent > ' ' && sent < 127) {
      g.bytes = std::string(1, sent);
      g.dec = true;
      needcharset_ = true;
    } else {
      g.bytes = std::string(1, CP437ASCII(c));
    }
  }
  forgetmodes();
}

void Renderer::resize(int rows, int cols) {
  rows_ = std::max(rows, 1);
  cols_ = std::max(cols, 1);
  invalidate();
}

void Renderer::invalidate() {
  known_ = false;
  forgetmodes();
}

void Renderer::forgetmodes() {
  pen_ = Pen{};
  at_.reset();
  visible_.reset();
  shape_.reset();
  dec_ = needcharset_;  // unknown: the next plain glyph selects ASCII again
}

std::string Renderer::clear() {
  std::string out;
  setcharset(out, false);
  if (visible_ != false) out += "\x1b[?25l";
  visible_ = false;
  // The black background first, so that terminals that erase in it leave black cells.
  out += "\x1b[0;40m\x1b[H\x1b[2J";
  pen_ = Pen{true, -1, 0, false};
  at_ = Position{1, 1};
  front_.fill(Cell{' ', 0x00});
  known_ = true;
  return out;
}

std::string Renderer::frame(const Grid& grid, Position cursor, CursorShape shape) {
  std::string out;
  if (!known_) out = clear();
  const int rows = std::min(rows_, SCREENROWS);
  const int cols = std::min(cols_, SCREENCOLS);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      const Cell want = grid.at(r, c);
      Cell& shown = front_[index(r, c)];
      if (samelook(shown, want)) continue;
      moveto(out, r, c);
      put(out, want, c);
      shown = want;
    }
  }
  if (shape == CursorShape::Hidden) {
    if (visible_ != false) out += "\x1b[?25l";
    visible_ = false;
  } else {
    moveto(out, std::min(cursor.row, rows_), std::min(cursor.col, cols_));
    if (shape_ != shape) {
      const bool under = shape == CursorShape::Underline;
      if (linuxconsole_) {
        out += under ? "\x1b[?2c" : "\x1b[?4c";
      } else {
        out += under ? "\x1b[4 q" : "\x1b[2 q";
      }
      shape_ = shape;
      shapechanged_ = true;
    }
    if (visible_ != true) out += "\x1b[?25h";
    visible_ = true;
  }
  setcharset(out, false);  // leave G0 as ASCII for whatever writes next
  return out;
}

void Renderer::moveto(std::string& out, int row, int col) {
  if (at_ && at_->row == row && at_->col == col) return;
  std::string move = movement(at_, row, col);
  if (at_ && at_->row == row && at_->col < col && reprintgap(out, row, col, move.size())) {
    return;
  }
  out += move;
  at_ = Position{row, col};
}

// Moving right over a few cells that already show right can cost more than printing them again
// in the attribute already set; then print them.
bool Renderer::reprintgap(std::string& out, int row, int col, std::size_t movecost) {
  std::size_t cost = 0;
  for (int c = at_->col; c < col; ++c) {
    const Cell shown = front_[index(row, c)];
    if (!printable(shown)) return false;
    cost += looksblank(shown) ? 1 : glyphs_[shown.ch].bytes.size();
    if (cost > movecost) return false;
  }
  for (int c = at_->col; c < col; ++c) {
    const Cell shown = front_[index(row, c)];
    out += looksblank(shown) ? std::string(1, ' ') : glyphs_[shown.ch].bytes;
  }
  at_->col = col;
  return true;
}

// The cell would look the same printed now, with no change of attribute or character set.
bool Renderer::printable(Cell shown) const {
  if (!pen_.known || pen_.bg != bgof(shown) || pen_.blink != blinkof(shown)) return false;
  if (looksblank(shown)) return true;  // a space is a space in either character set
  return pen_.fg == fgof(shown) && glyphs_[shown.ch].dec == dec_;
}

// Sends only the SGR parameters that change; fg -1 keeps the foreground as it is.
void Renderer::setpen(std::string& out, int fg, int bg, bool blink) {
  std::string params;
  const auto add = [&params](int p) {
    if (!params.empty()) params += ';';
    params += std::to_string(p);
  };
  if (!pen_.known) {
    add(0);  // the terminal's default colours: both are sent again below
    pen_ = Pen{true, -1, -1, false};
  }
  if (fg >= 0 && fg != pen_.fg) {
    add(fg < 8 ? 30 + kAnsi[static_cast<std::size_t>(fg)]
               : 90 + kAnsi[static_cast<std::size_t>(fg - 8)]);
    pen_.fg = fg;
  }
  if (bg != pen_.bg) {
    add(40 + kAnsi[static_cast<std::size_t>(bg)]);
    pen_.bg = bg;
  }
  if (blink != pen_.blink) {
    add(blink ? 5 : 25);
    pen_.blink = blink;
  }
  if (!params.empty()) out += "\x1b[" + params + "m";
}

void Renderer::put(std::string& out, Cell cell, int col) {
  if (looksblank(cell)) {
    setpen(out, -1, bgof(cell), blinkof(cell));
    out += ' ';
  } else {
    setpen(out, fgof(cell), bgof(cell), blinkof(cell));
    const Glyph& g = glyphs_[cell.ch];
    setcharset(out, g.dec);
    out += g.bytes;
  }
  // In the display's last column the cursor stays or waits to wrap: its place is unknown.
  if (col >= cols_) {
    at_.reset();
  } else {
    at_->col = col + 1;
  }
}

void Renderer::setcharset(std::string& out, bool dec) {
  if (dec == dec_) return;
  out += dec ? "\x1b(0" : "\x1b(B";
  dec_ = dec;
}

}  // namespace tui
