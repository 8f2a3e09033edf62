#include "tui/term/render.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "tui/colours.h"
#include "tui/cp437.h"
#include "tui/term/sequences.h"

namespace tui::term {

namespace {

int fgof(Cell c) {
  return FOREGROUNDOF(c.attr);
}
int bgof(Cell c) {
  return BACKGROUNDOF(c.attr);
}
bool blinkof(Cell c) {
  return BLINKOF(c.attr);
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

// Sequences are appended straight to the frame: most frames are a handful of short ones, and a
// string of its own for each cost more than finding the changes.

int digits(int n) {
  int d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}

// n >= 0: positions and SGR parameters.
void appendnumber(std::string& out, int n) {
  std::array<char, 12> buf{};
  std::size_t i = buf.size();
  do {
    buf[--i] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (i < buf.size()) out += buf[i++];
}

// CSI n final, with n left out when it is 1 (the default).
std::size_t relativesize(int n) {
  return n == 1 ? 3 : 3 + static_cast<std::size_t>(digits(n));
}

void appendrelative(std::string& out, int n, char final) {
  out += seq::CSI;
  if (n != 1) appendnumber(out, n);
  out += final;
}

// CUP, with the column left out when it is 1 and the row too at the top left.
std::size_t positionsize(int row, int col) {
  if (col == 1) return row == 1 ? 3 : 3 + static_cast<std::size_t>(digits(row));
  return 4 + static_cast<std::size_t>(digits(row) + digits(col));
}

// The shortest way to take the cursor to a place: CUP, or steps down or up and across.
struct Movement {
  std::size_t size = 0;   // its bytes
  bool steps = false;     // relative steps, not CUP
  int down = 0;           // rows down (negative: up)
  int across = 0;         // columns right (negative: left), when not by column
  bool bycolumn = false;  // across by CHA to the column instead
};

Movement plan(std::optional<Position> from, int row, int col) {
  Movement m;
  m.size = positionsize(row, col);
  if (!from) return m;
  const int dr = row - from->row;
  const int dc = col - from->col;
  std::size_t across = 0;
  if (dc != 0) {
    across = relativesize(dc > 0 ? dc : -dc);
    const std::size_t absolute = relativesize(col);
    m.bycolumn = absolute < across;
    if (m.bycolumn) across = absolute;
  }
  const std::size_t down = dr != 0 ? relativesize(dr > 0 ? dr : -dr) : 0;
  if (down + across < m.size) {
    m.size = down + across;
    m.steps = true;
    m.down = dr;
    m.across = dc;
  }
  return m;
}

void appendmovement(std::string& out, const Movement& m, int row, int col) {
  if (!m.steps) {
    APPENDPOSITION(out, row, col);
    return;
  }
  if (m.down != 0) {
    appendrelative(out, m.down > 0 ? m.down : -m.down, m.down > 0 ? seq::DOWNEND : seq::UPEND);
  }
  if (m.across == 0) return;
  if (m.bycolumn) {
    appendrelative(out, col, seq::COLUMNEND);
  } else {
    appendrelative(out, m.across > 0 ? m.across : -m.across,
                   m.across > 0 ? seq::RIGHTEND : seq::LEFTEND);
  }
}

// Rows are compared as bytes: a cell has no padding, and equal bytes are equal cells.
static_assert(std::has_unique_object_representations_v<Cell>);

std::size_t index(int row, int col) {
  return (static_cast<std::size_t>(row) - 1) * SCREENCOLS + static_cast<std::size_t>(col - 1);
}

// The editor cursor's colour: a mid grey, 5.3 : 1 against black and 3.9 : 1 under white, so it
// shows on the dialog's black and leaves a white or a black glyph readable under the block.
constexpr std::string_view kCursorGrey = "rgb:80/80/80";

}  // namespace

void APPENDPOSITION(std::string& out, int row, int col) {
  out += seq::CSI;
  if (col != 1) {
    appendnumber(out, row);
    out += seq::PARAMSEP;
    appendnumber(out, col);
  } else if (row != 1) {
    appendnumber(out, row);
  }
  out += seq::POSITIONEND;
}

Renderer::Renderer(RenderOptions options)
    : linuxconsole_(options.linuxconsole),
      bce_(options.bce),
      cursorcolour_(std::move(options.cursorcolour)),
      smacs_(options.smacs.empty() ? std::string(seq::CHARSETDEC) : std::move(options.smacs)),
      rmacs_(options.rmacs.empty() ? std::string(seq::CHARSETASCII) : std::move(options.rmacs)) {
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
    std::string bytes;
    if (options.utf8) {
      APPENDUTF8(bytes, CP437SHOWN(c, options.fontglyphs));
    } else {
      const char dec = CP437DEC(c);
      const char sent = dec != 0 ? acs[static_cast<unsigned char>(dec)] : '\0';
      g.dec = sent > ' ' && sent < 127;
      needcharset_ = needcharset_ || g.dec;
      bytes = std::string(1, g.dec ? sent : CP437ASCII(c));
    }
    g.size = static_cast<uint8_t>(std::min(bytes.size(), g.bytes.size()));  // UTF-8 of the BMP: 3
    std::copy_n(bytes.begin(), g.size, g.bytes.begin());
  }
  versions_.fill(kUnknownVersion);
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
  colourshown_ = false;
  dec_ = needcharset_;  // unknown: the next plain glyph selects ASCII again
}

std::string Renderer::clear() {
  std::string out;
  setcharset(out, false);
  if (visible_ != false) out += seq::CURSORHIDE;
  visible_ = false;
  // The black background first, so that terminals that erase in it leave black cells.
  out += seq::SGRBLACK;
  out += seq::HOME;
  out += seq::ERASEDISPLAY;
  if (!bce_) {
    // The erase left the terminal's own background: black spaces over every cell, row by row
    // (autowrap is off), then back to the top left.
    for (int r = 1; r <= rows_; ++r) {
      if (r > 1) APPENDPOSITION(out, r, 1);
      out.append(static_cast<std::size_t>(cols_), ' ');
    }
    out += seq::HOME;
  }
  pen_ = Pen{true, -1, 0, false};
  at_ = Position{1, 1};
  front_.fill(Cell{' ', 0x00});
  versions_.fill(kUnknownVersion);
  known_ = true;
  return out;
}

std::string Renderer::frame(const Grid& grid, Position cursor, CursorShape shape) {
  std::string out;
  frame(out, grid, cursor, shape);
  return out;
}

void Renderer::frame(std::string& out, const Grid& grid, Position cursor, CursorShape shape) {
  if (!known_) out += clear();
  for (int r = 1; r <= SCREENROWS; ++r) {
    // A row not written since it was shown is skipped unseen.
    uint64_t& version = versions_[static_cast<std::size_t>(r - 1)];
    if (version == grid.rowversion(r)) continue;
    version = grid.rowversion(r);
    drawrow(out, r, &grid.at(r, 1));
  }
  placecursor(out, cursor, shape);
}

std::string Renderer::repaint(Position cursor, CursorShape shape) {
  const std::array<Cell, kCells> last = front_;
  std::string out = clear();
  for (int r = 1; r <= SCREENROWS; ++r) drawrow(out, r, &last[index(r, 1)]);
  placecursor(out, cursor, shape);
  return out;
}

int Renderer::lowestdrawn() const {
  for (int r = std::min(rows_, SCREENROWS); r >= 1; --r) {
    const Cell* row = &front_[index(r, 1)];
    const int cols = std::min(cols_, SCREENCOLS);
    if (std::any_of(row, row + cols,
                    [](Cell c) { return !looksblank(c) || bgof(c) != 0 || blinkof(c); })) {
      return r;
    }
  }
  return 0;
}

// Makes the display show row r as want has it, as far as the display reaches, and keeps the rest
// of the row in front_ unshown. A cell that only looks the same is kept as want has it too, so a
// row written again as it was is byte-equal and costs one comparison.
void Renderer::drawrow(std::string& out, int r, const Cell* want) {
  Cell* shown = &front_[index(r, 1)];
  if (std::memcmp(shown, want, SCREENCOLS * sizeof(Cell)) == 0) return;
  const int cols = r <= rows_ ? std::min(cols_, SCREENCOLS) : 0;  // the columns shown
  for (int c = 1; c <= cols; ++c) {
    const Cell w = want[c - 1];
    Cell& s = shown[c - 1];
    if (s == w) continue;
    if (!samelook(s, w)) {
      moveto(out, r, c);
      put(out, w, c);
    }
    s = w;
  }
  std::copy(want + cols, want + SCREENCOLS, shown + cols);
}

void Renderer::placecursor(std::string& out, Position cursor, CursorShape shape) {
  if (shape == CursorShape::Hidden) {
    if (visible_ != false) out += seq::CURSORHIDE;
    visible_ = false;
  } else {
    moveto(out, std::min(cursor.row, rows_), std::min(cursor.col, cols_));
    if (shape_ != shape) {
      const bool under = shape == CursorShape::Underline;
      if (linuxconsole_) {
        out += under ? seq::LINUXUNDERLINE : seq::LINUXHALFBLOCK;
      } else {
        out += under ? seq::CURSORUNDERLINE : seq::CURSORBLOCK;
      }
      shape_ = shape;
      shapechanged_ = true;
    }
    setcursorcolour(out);
    if (visible_ != true) out += seq::CURSORSHOW;
    visible_ = true;
  }
  setcharset(out, false);  // leave G0 as ASCII for whatever writes next
}

// The cursor is most often where the cell goes already: that test is kept apart from the moving,
// so that it costs no call.
void Renderer::moveto(std::string& out, int row, int col) {
  if (at_ && at_->row == row && at_->col == col) return;
  travel(out, row, col);
}

void Renderer::travel(std::string& out, int row, int col) {
  const Movement move = plan(at_, row, col);
  if (at_ && at_->row == row && at_->col < col && reprintgap(out, row, col, move.size)) return;
  appendmovement(out, move, row, col);
  at_ = Position{row, col};
}

// Moving right over a few cells that already show right can cost more than printing them again
// in the attribute already set; then print them.
bool Renderer::reprintgap(std::string& out, int row, int col, std::size_t movecost) {
  std::size_t cost = 0;
  for (int c = at_->col; c < col; ++c) {
    const Cell shown = front_[index(row, c)];
    if (!printable(shown)) return false;
    cost += looksblank(shown) ? 1 : glyphs_[shown.ch].size;
    if (cost > movecost) return false;
  }
  for (int c = at_->col; c < col; ++c) {
    const Cell shown = front_[index(row, c)];
    if (looksblank(shown)) {
      out += ' ';
    } else {
      out += glyphs_[shown.ch].text();
    }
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
// The test apart from the sending, as in moveto: most cells need no SGR.
void Renderer::setpen(std::string& out, int fg, int bg, bool blink) {
  if (pen_.known && (fg < 0 || fg == pen_.fg) && bg == pen_.bg && blink == pen_.blink) return;
  changepen(out, fg, bg, blink);
}

void Renderer::changepen(std::string& out, int fg, int bg, bool blink) {
  out += seq::CSI;
  bool none = true;
  const auto add = [&out, &none](int p) {
    if (!none) out += seq::PARAMSEP;
    appendnumber(out, p);
    none = false;
  };
  if (!pen_.known) {
    add(0);  // the terminal's default colours: both are sent again below
    pen_ = Pen{true, -1, -1, false};
  }
  if (fg >= 0 && fg != pen_.fg) {
    add(fg < 8 ? 30 + ansiof(fg) : 90 + ansiof(fg - 8));
    pen_.fg = fg;
  }
  if (bg != pen_.bg) {
    add(40 + ansiof(bg));
    pen_.bg = bg;
  }
  if (blink != pen_.blink) {
    add(blink ? 5 : 25);
    pen_.blink = blink;
  }
  out += seq::SGREND;
}

void Renderer::put(std::string& out, Cell cell, int col) {
  if (looksblank(cell)) {
    setpen(out, -1, bgof(cell), blinkof(cell));
    out += ' ';
  } else {
    setpen(out, fgof(cell), bgof(cell), blinkof(cell));
    const Glyph& g = glyphs_[cell.ch];
    setcharset(out, g.dec);
    for (const char b : g.text()) out += b;  // one to three bytes: no call to append them
  }
  // In the display's last column the cursor stays or waits to wrap: its place is unknown.
  if (col >= cols_) {
    at_.reset();
  } else {
    at_->col = col + 1;
  }
}

// The cursor in one grey wherever the terminal takes a colour: some draw it in their default
// foreground, which can be the program's black, and some draw the glyph under the block in the
// glyph's colour, which a cursor in the text's colour would hide.
void Renderer::setcursorcolour(std::string& out) {
  if (cursorcolour_.empty() || colourshown_) return;
  constexpr std::string_view kSlot = "%p1%s";
  const std::size_t slot = cursorcolour_.find(kSlot);
  if (slot == std::string::npos) return;
  out.append(cursorcolour_, 0, slot);
  out += kCursorGrey;
  out.append(cursorcolour_, slot + kSlot.size());
  colourshown_ = true;
  colourchanged_ = true;
}

void Renderer::setcharset(std::string& out, bool dec) {
  if (dec == dec_) return;
  out += dec ? smacs_ : rmacs_;
  dec_ = dec;
}

}  // namespace tui::term
