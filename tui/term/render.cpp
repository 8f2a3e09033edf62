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

// A blank, or a glyph drawn in its own background colour: only the background shows. With the
// blink bit the foreground half can't equal the background.
bool looksblank(Cell c) {
  return c.ch == 0 || c.ch == ' ' || c.ch == 255 || (c.attr & 0x8F) == ((c.attr >> 4) & 0x07);
}

// The same cell, or two blanks on the same background and blink (the attribute's upper half).
bool samelook(Cell a, Cell b) {
  if (a == b) return true;
  const bool blank = looksblank(a);
  return blank && looksblank(b) && ((a.attr ^ b.attr) & 0xF0) == 0;
}

// Sequences are appended straight to the frame: most frames are a handful of short ones, and a
// string of its own for each cost more than finding the changes.

int digits(int n) {
  if (n < 10) return 1;
  if (n < 100) return 2;
  int d = 3;
  for (n /= 1000; n > 0; n /= 10) ++d;
  return d;
}

// A sequence or two built on the stack and added to the frame at once, which costs less than
// adding them a byte at a time.
class Bytes {
 public:
  Bytes& operator+=(char c) {
    bytes_[size_++] = c;
    return *this;
  }
  Bytes& operator+=(std::string_view s) {
    for (const char c : s) bytes_[size_++] = c;
    return *this;
  }
  std::string_view view() const { return {bytes_.data(), size_}; }

 private:
  std::array<char, 64> bytes_{};  // the longest: a CUP, or an SGR of five parameters
  std::size_t size_ = 0;
};

// n >= 0: positions and SGR parameters, mostly of one or two digits.
template <class Out>
void appendnumber(Out& out, int n) {
  if (n < 10) {
    out += static_cast<char>('0' + n);
    return;
  }
  if (n < 100) {
    out += static_cast<char>('0' + n / 10);
    out += static_cast<char>('0' + n % 10);
    return;
  }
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

template <class Out>
void appendrelative(Out& out, int n, char final) {
  out += seq::CSI;
  if (n != 1) appendnumber(out, n);
  out += final;
}

// Without colour a cell is shown plain or in reverse video, and keeps its blink. Reverse is what
// the PC showed apart from the screens' plain text, which is normal-intensity colour on black: a
// background other than black (the menu's chosen item) or a bright foreground (the menu's
// highlight, the dialog's entry), blanks included, so that a highlight is one bar with its
// spaces. Frames, labels, values and prompts stay plain, and the half blocks keep their shapes.
constexpr uint8_t kPlain = ATTRIBUTE(colour::WHITE, colour::BLACK);
constexpr uint8_t kReverse = ATTRIBUTE(colour::BLACK, colour::WHITE);
constexpr uint8_t kBlinkBit = 0x80;

Cell monolook(Cell c) {
  const bool reverse = bgof(c) != colour::BLACK || fgof(c) >= colour::GREY;
  const auto attr = static_cast<uint8_t>((reverse ? kReverse : kPlain) | (c.attr & kBlinkBit));
  return Cell{looksblank(c) ? uint8_t{' '} : c.ch, attr};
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

template <class Out>
void appendposition(Out& out, int row, int col) {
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

void appendmovement(Bytes& out, const Movement& m, int row, int col) {
  if (!m.steps) {
    appendposition(out, row, col);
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

std::size_t index(int row, int col) {
  return (static_cast<std::size_t>(row) - 1) * SCREENCOLS + static_cast<std::size_t>(col - 1);
}

// The editor cursor's colour: a mid grey, 5.3 : 1 against black and 3.9 : 1 under white, so it
// shows on the dialog's black and leaves a white or a black glyph readable under the block.
constexpr std::string_view kCursorGrey = "rgb:80/80/80";

}  // namespace

void APPENDPOSITION(std::string& out, int row, int col) {
  appendposition(out, row, col);
}

Renderer::Renderer(RenderOptions options)
    : palette_(options.colours >= 16  ? Palette::Sixteen
               : options.colours >= 8 ? Palette::BoldBright
                                      : Palette::None),
      linuxconsole_(options.linuxconsole),
      bce_(options.bce),
      // No colour at all: the cursor keeps the terminal's own, which shows on its own background.
      cursorcolour_(palette_ == Palette::None ? std::string() : std::move(options.cursorcolour)),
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
    g.blank = looksblank(Cell{c, ATTRIBUTE(colour::WHITE, colour::BLACK)});
    std::copy_n(bytes.begin(), g.size, g.bytes.begin());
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
  colourshown_ = false;
  dec_ = needcharset_;  // unknown: the next plain glyph selects ASCII again
}

std::string Renderer::clear() {
  std::string out;
  setcharset(out, false);
  if (visible_ != false) out += seq::CURSORHIDE;
  visible_ = false;
  // The black background first, so that terminals that erase in it leave black cells; without
  // colour the terminal's own background is the one wanted.
  const bool mono = palette_ == Palette::None;
  out += mono ? seq::SGRRESET : seq::SGRBLACK;
  out += seq::HOME;
  out += seq::ERASEDISPLAY;
  if (!bce_ && !mono) {
    // The erase left the terminal's own background: black spaces over every cell, row by row
    // (autowrap is off), then back to the top left.
    for (int r = 1; r <= rows_; ++r) {
      if (r > 1) APPENDPOSITION(out, r, 1);
      out.append(static_cast<std::size_t>(cols_), ' ');
    }
    out += seq::HOME;
  }
  pen_ = mono ? Pen{true, colour::WHITE, colour::BLACK, false} : Pen{true, -1, 0, false};
  at_ = Position{1, 1};
  front_.chars.fill(' ');
  front_.attrs.fill(0x00);
  rows_shown_.forget();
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
  // Only the columns written since a row was shown are compared.
  rows_shown_.diff(grid,
                   [&](int r, ColumnSpan columns) { drawrow(out, r, grid.cells(r), columns); });
  placecursor(out, cursor, shape);
}

std::string Renderer::repaint(Position cursor, CursorShape shape) {
  const Cells last = front_;
  std::string out = clear();
  for (int r = 1; r <= SCREENROWS; ++r) drawrow(out, r, last.row(index(r, 1)), ColumnSpan{});
  placecursor(out, cursor, shape);
  return out;
}

int Renderer::lowestdrawn() const {
  for (int r = std::min(rows_, SCREENROWS); r >= 1; --r) {
    for (int c = 1; c <= std::min(cols_, SCREENCOLS); ++c) {
      const Cell cell = front_.at(index(r, c));
      if (!looksblank(cell) || bgof(cell) != 0 || blinkof(cell)) return r;
    }
  }
  return 0;
}

// Makes the display show columns of row r as want has it, as far as the display reaches, and
// keeps the rest of them in front_ unshown. A cell that only looks the same is kept as want has
// it too, so a row written again as it was is byte-equal and costs one comparison.
void Renderer::drawrow(std::string& out, int r, Grid::RowCells want, ColumnSpan columns) {
  const std::size_t row = index(r, 1);
  // Many columns, as after a screen drawn afresh, are most often as they were: compared first
  // as bytes.
  constexpr int kCompareFirst = 16;
  if (columns.last - columns.first >= kCompareFirst) {
    const auto from = static_cast<std::size_t>(columns.first - 1);
    const int count = columns.last - columns.first + 1;
    const auto n = static_cast<std::size_t>(count);
    if (std::memcmp(&front_.chars[row + from], want.chars + from, n) == 0 &&
        std::memcmp(&front_.attrs[row + from], want.attrs + from, n) == 0) {
      return;
    }
  }
  const int cols = r <= rows_ ? std::min(cols_, SCREENCOLS) : 0;  // the columns shown
  const int last = std::min(columns.last, cols);
  for (int c = columns.first; c <= last; ++c) {
    const Cell w = want[c];
    const std::size_t i = row + static_cast<std::size_t>(c - 1);
    const Cell was = front_.at(i);
    if (was == w) continue;
    front_.set(i, w);
    if (palette_ == Palette::None) {
      if (samelook(monolook(was), monolook(w))) continue;
      moveto(out, r, c);
      put(out, monolook(w), c);
      continue;
    }
    if (samelook(was, w)) continue;
    moveto(out, r, c);
    put(out, w, c);
    c = printrun(out, r, c + 1, last, want) - 1;
  }
  for (int c = std::max(columns.first, cols + 1); c <= columns.last; ++c) {
    front_.set(row + static_cast<std::size_t>(c - 1), want[c]);
  }
}

// The cells from column c on that change and print as they are, in the attribute and character
// set just used, which is most of a run of text: put would send nothing else for them, so their
// glyphs go out at once. A few cells between them that show already are sent again, as
// reprintgap would rather than move over them. Stops before the display's last column, where
// put forgets the cursor's place; returns the first column it left to drawrow.
int Renderer::printrun(std::string& out, int r, int c, int last, Grid::RowCells want) {
  if (!at_ || at_->row != r || at_->col != c || !pen_.known || pen_.fg < 0) return c;
  const auto attr = static_cast<uint8_t>(pen_.fg | pen_.bg << 4 | (pen_.blink ? kBlinkBit : 0));
  const bool allblank = looksblank(Cell{'A', attr});  // glyphs in their own background
  // A move costs at least 3 bytes (CSI C): a gap costing no more is always printed again.
  constexpr std::size_t kGapCost = 3;
  constexpr std::size_t kRunBytes = std::size_t{SCREENCOLS + 1} * 4;  // a row's, 4 a glyph
  std::array<char, kRunBytes> bytes;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  std::size_t n = 0;
  int gap = 0;              // cells just passed that show already, not sent yet
  std::size_t gapcost = 0;  // their bytes
  // A cell's glyph into the run: a blank as a space, which looks the same in its background.
  const auto send = [&](const Glyph& g, bool blank) {
    if (blank) {
      bytes[n++] = ' ';
      return;
    }
    std::copy_n(g.bytes.begin(), g.bytes.size(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    n += g.size;
  };
  const int end = std::min(last, cols_ - 1);
  for (; c <= end; ++c) {
    const Cell w = want[c];
    const Cell s = front_.at(index(r, c));
    if (w.attr != attr) break;
    const Glyph& g = glyphs_[w.ch];
    const bool blank = allblank || g.blank;
    if (!blank && g.dec != dec_) break;
    if (s == w || (blank && samelook(s, w))) {
      gapcost += blank ? 1 : g.size;
      if (gapcost > kGapCost) break;
      ++gap;
      continue;
    }
    for (; gap > 0; --gap) {  // the gap as reprintgap sends it, its cells now as want has them
      const Cell k = want[c - gap];
      front_.set(index(r, c - gap), k);
      const Glyph& kg = glyphs_[k.ch];
      send(kg, allblank || kg.blank);
    }
    gapcost = 0;
    front_.set(index(r, c), w);
    send(g, blank);
  }
  c -= gap;  // a gap at the end stays for drawrow, which sends nothing for it
  out.append(bytes.data(), n);
  at_->col = c;
  return c;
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
  Bytes bytes;
  appendmovement(bytes, move, row, col);
  out += bytes.view();
  at_ = Position{row, col};
}

// Moving right over a few cells that already show right can cost more than printing them again
// in the attribute already set; then print them.
bool Renderer::reprintgap(std::string& out, int row, int col, std::size_t movecost) {
  std::size_t cost = 0;
  for (int c = at_->col; c < col; ++c) {
    const Cell shown = look(front_.at(index(row, c)));
    if (!printable(shown)) return false;
    cost += looksblank(shown) ? 1 : glyphs_[shown.ch].size;
    if (cost > movecost) return false;
  }
  for (int c = at_->col; c < col; ++c) {
    const Cell shown = look(front_.at(index(row, c)));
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

// The cell as the palette can show it.
Cell Renderer::look(Cell cell) const {
  return palette_ == Palette::None ? monolook(cell) : cell;
}

// Sends only the SGR parameters that change; fg -1 keeps the foreground as it is.
// The test apart from the sending, as in moveto: most cells need no SGR.
void Renderer::setpen(std::string& out, int fg, int bg, bool blink) {
  if (pen_.known && (fg < 0 || fg == pen_.fg) && bg == pen_.bg && blink == pen_.blink) return;
  changepen(out, fg, bg, blink);
}

void Renderer::changepen(std::string& frame, int fg, int bg, bool blink) {
  if (palette_ == Palette::None) {
    changemonopen(frame, bg, blink);
    return;
  }
  Bytes out;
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
  if (fg >= 0 && fg != pen_.fg && palette_ == Palette::Sixteen) {
    add(fg < 8 ? 30 + ansiof(fg) : 90 + ansiof(fg - 8));
    pen_.fg = fg;
  } else if (fg >= 0 && fg != pen_.fg) {
    // Bright as bold, which SGR 22 leaves; the colour itself only where it changes.
    const bool bright = fg >= colour::GREY;
    const bool wasbright = pen_.fg >= colour::GREY;
    if (bright && !wasbright) add(1);
    if (!bright && wasbright) add(22);
    if (pen_.fg < 0 || (fg & 7) != (pen_.fg & 7)) add(30 + ansiof(fg & 7));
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
  frame += out.view();
}

// Reverse video and blink, the cells being monolook's: what is turned off goes with an SGR 0, which
// every terminal knows (a VT100 has no SGR 27 or 25).
void Renderer::changemonopen(std::string& out, int bg, bool blink) {
  const bool reverse = bg != colour::BLACK;
  const bool reset =
      !pen_.known || (pen_.bg != colour::BLACK && !reverse) || (pen_.blink && !blink);
  if (reset) pen_ = Pen{true, colour::WHITE, colour::BLACK, false};
  const bool turnreverse = reverse && pen_.bg == colour::BLACK;
  const bool turnblink = blink && !pen_.blink;
  pen_ = Pen{true, reverse ? colour::BLACK : colour::WHITE, bg, blink};
  if (!reset && !turnreverse && !turnblink) return;  // the same look
  out += seq::CSI;
  bool none = true;
  for (const auto& [on, p] :
       {std::pair{reset, 0}, std::pair{turnreverse, 7}, std::pair{turnblink, 5}}) {
    if (!on) continue;
    if (!none) out += seq::PARAMSEP;
    appendnumber(out, p);
    none = false;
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
