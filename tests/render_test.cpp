#include "tui/term/render.h"
#include "tui/keys.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/menuactions.h"
#include "editor/values.h"
#include "support/consoletest.h"
#include "tui/cp437.h"
#include "tui/status.h"

namespace {

using tui::Cell;
using tui::CursorShape;
using tui::Grid;
using tui::Position;
using tui::term::Renderer;

// A small model of an xterm-like terminal that understands just the sequences the renderer may
// send, with autowrap off. It fails the test on anything else, on a relative move from a place
// the terminal itself doesn't know for sure, and on output outside the display.
class Terminal {
 public:
  struct Shown {
    std::string glyph = "?";  // UTF-8 glyph; "?" until something is drawn there
    int fg = -2;              // -1 for the default colour, -2 unknown
    int bg = -2;              // as fg
    bool blink = false;       // SGR 5
    bool reverse = false;     // SGR 7
  };
  // What the terminal takes: all sixteen colours, the eight and bold, or no colour at all.
  enum class Colours { Sixteen, Eight, None };

  Terminal(int rows, int cols, Colours colours = Colours::Sixteen)
      : rows_(rows),
        cols_(cols),
        colours_(colours),
        cells_(static_cast<std::size_t>(rows) * cols) {}

  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        i = escape(bytes, i);
      } else {
        ASSERT_GE(b, 0x20) << "raw control byte " << int{b};
        std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        print(bytes.substr(i, len));
        i += len;
      }
    }
  }

  const Shown& at(int row, int col) const { return cells_[index(row, col)]; }
  bool visible() const { return visible_; }
  Position cursor() const { return Position{row_, col_}; }
  std::string shape() const { return shape_; }

 private:
  std::size_t index(int row, int col) const {
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(cols_) +
           static_cast<std::size_t>(col - 1);
  }

  std::size_t escape(const std::string& s, std::size_t i) {
    const char kind = s.at(i + 1);
    if (kind == '(') {
      EXPECT_TRUE(s.at(i + 2) == '0' || s.at(i + 2) == 'B');
      return i + 3;
    }
    EXPECT_EQ(kind, '[') << "unexpected escape";
    std::size_t j = i + 2;
    std::string params;
    while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';' ||
                            s[j] == '?' || s[j] == ' ')) {
      params += s[j++];
    }
    const char final = s.at(j);
    control(params, final);
    return j + 1;
  }

  static std::vector<int> numbers(const std::string& params) {
    std::vector<int> v;
    std::string cur;
    for (const char c : params + ";") {
      if (c == ';') {
        v.push_back(cur.empty() ? 0 : std::stoi(cur));
        cur.clear();
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        cur += c;
      }
    }
    return v;
  }

  void control(const std::string& params, char final) {
    const std::vector<int> n = numbers(params);
    const int n1 = std::max(n[0], 1);
    if (params.starts_with("?")) {
      if (final == 'h' || final == 'l') {
        if (n[0] == 25) visible_ = final == 'h';
      } else {
        EXPECT_EQ(final, 'c');
        shape_ = "?" + std::to_string(n[0]) + "c";
      }
      return;
    }
    if (params.ends_with(" ")) {
      EXPECT_EQ(final, 'q');
      shape_ = std::to_string(n[0]) + " q";
      return;
    }
    const bool relative = final == 'A' || final == 'B' || final == 'C' || final == 'D';
    if (relative) {
      EXPECT_FALSE(lost_) << "relative move from an unknown place";
    }
    switch (final) {
      case 'H':
        row_ = n1;
        col_ = n.size() > 1 ? std::max(n[1], 1) : 1;
        lost_ = false;
        break;
      case 'A':
        row_ -= n1;
        break;
      case 'B':
        row_ += n1;
        break;
      case 'C':
        col_ += n1;
        break;
      case 'D':
        col_ -= n1;
        break;
      case 'G':
        col_ = n1;
        lost_ = false;
        break;
      case 'J':
        EXPECT_EQ(n[0], 2);
        for (Shown& c : cells_) c = Shown{" ", fg_, bg_, false};  // erased in the background
        break;
      case 'm':
        sgr(n);
        break;
      default:
        ADD_FAILURE() << "unexpected control " << final;
    }
    EXPECT_TRUE(row_ >= 1 && row_ <= rows_ && col_ >= 1 && col_ <= cols_ + 1)
        << row_ << "," << col_;
  }

  void sgr(const std::vector<int>& n) {
    for (const int p : n) {
      const bool colour = (p >= 30 && p <= 37) || (p >= 40 && p <= 47) || (p >= 90 && p <= 97);
      EXPECT_FALSE(colour && colours_ == Colours::None) << "colour SGR " << p;
      EXPECT_FALSE(p >= 90 && p <= 97 && colours_ == Colours::Eight) << "bright SGR " << p;
      if (p == 0) {
        fg_ = bg_ = -1;
        blink_ = bold_ = reverse_ = false;
      } else if (p >= 30 && p <= 37) {
        fg_ = p - 30;
      } else if (p >= 90 && p <= 97) {
        fg_ = p - 90 + 8;
      } else if (p >= 40 && p <= 47) {
        bg_ = p - 40;
      } else if (p == 5) {
        blink_ = true;
      } else if (p == 25 && colours_ != Colours::None) {  // a VT100 knows no 25 and no 27
        blink_ = false;
      } else if (p == 1 || p == 22) {
        EXPECT_NE(colours_, Colours::Sixteen) << "bold SGR " << p;
        bold_ = p == 1;
      } else if (p == 7) {
        reverse_ = true;
      } else {
        ADD_FAILURE() << "unexpected SGR " << p;
      }
    }
  }

  void print(const std::string& glyph) {
    ASSERT_FALSE(lost_) << "printing at an unknown place";
    ASSERT_TRUE(row_ >= 1 && row_ <= rows_ && col_ >= 1 && col_ <= cols_) << row_ << "," << col_;
    // Bold brightens one of the eight foregrounds, as the Linux console shows it.
    const int fg = bold_ && fg_ >= 0 && fg_ < 8 ? fg_ + 8 : fg_;
    cells_[index(row_, col_)] = Shown{glyph, fg, bg_, blink_, reverse_};
    if (col_ == cols_) {
      lost_ = true;  // the last column: the cursor stays or waits to wrap
    } else {
      ++col_;
    }
  }

  int rows_, cols_;
  Colours colours_;
  std::vector<Shown> cells_;
  int row_ = 1, col_ = 1;
  bool lost_ = false;
  int fg_ = -1, bg_ = -1;
  bool blink_ = false;
  bool bold_ = false;
  bool reverse_ = false;
  bool visible_ = true;
  std::string shape_;
};

constexpr std::array<int, 8> kAnsi{0, 4, 2, 6, 1, 5, 3, 7};

// A cell of the grid as the checks below take it apart.
struct Wanted {
  int fg, bg;         // PC colours
  bool blink;         //
  bool blank;         // a blank, or a glyph in its own background: only the background shows
  std::string glyph;  // its UTF-8
};
Wanted wanted(Cell want) {
  Wanted w{want.attr & 15, (want.attr >> 4) & 7, (want.attr & 128) != 0, false, {}};
  w.blank = want.ch == 0 || want.ch == 32 || want.ch == 255 || (w.fg == w.bg && !w.blink);
  tui::APPENDUTF8(w.glyph, tui::CP437UNICODE(want.ch));
  return w;
}

// Calls shows(wanted, shown) for each cell within rows x cols, reporting the first few cells it
// says the terminal shows wrong.
template <class Shows>
void expectcells(const Terminal& t, const Grid& g, int rows, int cols, Shows shows) {
  int faults = 0;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols && faults < 5; ++c) {
      const Cell want = g.at(r, c);
      const Terminal::Shown& got = t.at(r, c);
      if (shows(wanted(want), got)) continue;
      ++faults;
      ADD_FAILURE() << "cell " << r << "," << c << " shows '" << got.glyph << "' " << got.fg << "/"
                    << got.bg << (got.reverse ? " reversed" : "") << " for code " << int{want.ch}
                    << " attr " << int{want.attr};
    }
  }
}

// The terminal shows the grid's cells within its size: glyphs, and colours as the ANSI numbers;
// a blank (or a glyph in its own background) needs only the background.
void expectshows(const Terminal& t, const Grid& g, int rows = 50, int cols = 80) {
  expectcells(t, g, rows, cols, [](const Wanted& w, const Terminal::Shown& got) {
    const int ansifg = w.fg < 8 ? kAnsi[w.fg] : 8 + kAnsi[w.fg - 8];
    if (w.blank) return got.glyph == " " && got.bg == kAnsi[w.bg] && got.blink == w.blink;
    return got.glyph == w.glyph && got.fg == ansifg && got.bg == kAnsi[w.bg] &&
           got.blink == w.blink;
  });
}

// Without colour: every cell in the terminal's own colours, reverse video where the cell has a
// background other than black or a bright foreground, blanks too.
void expectmono(const Terminal& t, const Grid& g, int rows = 50, int cols = 80) {
  expectcells(t, g, rows, cols, [](const Wanted& w, const Terminal::Shown& got) {
    const bool reverse = w.bg != 0 || w.fg >= 8;
    return got.glyph == (w.blank ? std::string(" ") : w.glyph) && got.fg == -1 && got.bg == -1 &&
           got.blink == w.blink && got.reverse == reverse;
  });
}

void write(Grid& g, int row, int col, std::string_view text, uint8_t attr) {
  g.move(row, col);
  for (const char c : text) g.put(static_cast<uint8_t>(c), attr);
}

TEST(Renderer, FirstFrameClearsThenNothingWhenUnchanged) {
  Renderer r;
  Grid g;
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "\x1b[?25l\x1b[0;40m\x1b[H\x1b[2J");
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "");
  // A blank in other foreground colours, or a glyph in its own background, still looks blank.
  g.clear(0x00);
  write(g, 3, 3, "\xdc\xdb", 0x00);
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "");
}

// Without back-colour erase the erase shows the terminal's own background, so the first frame
// writes every cell of the display as a black space, row by row, and returns to the top left.
TEST(Renderer, NoBackColourEraseWritesTheBlanks) {
  Renderer r(tui::term::RenderOptions{.bce = false});
  r.resize(3, 4);
  Grid g;
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden),
            "\x1b[?25l\x1b[0;40m\x1b[H\x1b[2J    \x1b[2H    \x1b[3H    \x1b[H");
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "");
}

// Where the terminal can colour its cursor, a shown cursor is grey whatever the text under it,
// sent once, and again only after something else wrote to the display.
TEST(Renderer, CursorInOneGrey) {
  Renderer r(tui::term::RenderOptions{.cursorcolour = "<%p1%s>"});
  Grid g;
  write(g, 5, 10, "AB", 0x0E);  // yellow
  write(g, 6, 10, "C", 0x00);   // black
  r.frame(g, {1, 1}, CursorShape::Hidden);
  EXPECT_FALSE(r.colourchanged());
  EXPECT_EQ(r.frame(g, {5, 10}, CursorShape::Underline), "\x1b[2D\x1b[4 q<rgb:80/80/80>\x1b[?25h");
  EXPECT_EQ(r.frame(g, {6, 10}, CursorShape::HalfBlock), "\x1b[B\x1b[2 q");
  EXPECT_TRUE(r.colourchanged());
  r.forgetmodes();
  EXPECT_EQ(r.frame(g, {6, 10}, CursorShape::HalfBlock),
            "\x1b[6;10H\x1b[2 q<rgb:80/80/80>\x1b[?25h");
  Renderer plain;
  plain.frame(g, {1, 1}, CursorShape::Hidden);
  EXPECT_EQ(plain.frame(g, {5, 10}, CursorShape::Underline), "\x1b[2D\x1b[4 q\x1b[?25h");
}

// A cell that only looks like what the display shows sends nothing, and is sent once it really
// changes: the display keeps a blank on black where the grid has a black-on-black half block.
TEST(Renderer, CellThatLookedTheSameIsSentOnceItChanges) {
  Renderer r;
  Grid g;
  g.clear(0x00);
  r.frame(g, {1, 1}, CursorShape::Hidden);
  write(g, 3, 3, "\xdc", 0x00);
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "");
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "");
  write(g, 3, 3, "\xdc", 0x07);
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "\x1b[3;3H\x1b[37m\xe2\x96\x84");
  write(g, 3, 3, "\xdc", 0x00);
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "\x1b[D ");
}

// Grids copied from one another and then written apart, shown in turn: each shows whole, rows
// they share included.
TEST(Renderer, CopiedGridsWrittenApartShowInTurn) {
  Renderer r;
  Terminal t(50, 80);
  Grid a;
  write(a, 2, 1, "shared", 0x07);
  Grid b = a;
  write(a, 5, 1, "from a", 0x07);
  write(b, 5, 1, "from b", 0x0F);  // as many writes as a had since the copy
  Grid c = b;
  c.move(49, 1);
  c.lineend(0x07);  // scrolls "shared" up to row 1
  for (const Grid* g : {&a, &b, &a, &c, &b}) {
    t.feed(r.frame(*g, {1, 1}, CursorShape::Hidden));
    expectshows(t, *g);
  }
}

// A frame keeps what lies past the display's edges: once the display grows, a repaint shows the
// last frame whole, and not what the grid has become since.
TEST(Renderer, RepaintShowsTheLastFrameWhole) {
  Renderer r;
  r.resize(30, 60);
  Grid g;
  write(g, 2, 58, "edge", 0x1E);
  write(g, 50, 70, "Z", 0x07);
  Terminal small(30, 60);
  small.feed(r.frame(g, {1, 1}, CursorShape::Hidden));
  expectshows(small, g, 30, 60);
  const Grid last = g;
  write(g, 2, 1, "later", 0x07);
  r.resize(50, 80);
  Terminal big(50, 80);
  big.feed(r.repaint({3, 4}, CursorShape::Underline));
  expectshows(big, last);
  EXPECT_EQ(big.cursor().row, 3);
  EXPECT_EQ(big.cursor().col, 4);
  EXPECT_TRUE(big.visible());
}

TEST(Renderer, SmallDiffs) {
  Renderer r;
  Grid g;
  r.frame(g, {1, 1}, CursorShape::Hidden);
  write(g, 5, 10, "A", 0x07);
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "\x1b[5;10H\x1b[37mA");
  // Only the foreground changed: one step back and only that SGR parameter.
  write(g, 5, 10, "A", 0x0F);
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "\x1b[D\x1b[97mA");
  write(g, 5, 10, "A", 0x1F);
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "\x1b[D\x1b[44mA");
  write(g, 5, 10, "A", 0x9F);
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "\x1b[D\x1b[5mA");
  write(g, 5, 10, "A", 0x1F);
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "\x1b[D\x1b[25mA");
  // Two changes a cell apart: the cell between is printed again rather than jumped over.
  write(g, 5, 20, "xyz", 0x1F);
  r.frame(g, {1, 1}, CursorShape::Hidden);
  write(g, 5, 20, "X", 0x1F);
  write(g, 5, 22, "Z", 0x1F);
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "\x1b[3DXyZ");
}

// With eight colours a bright foreground is bold on the colour, left with SGR 22; the colour is
// sent only where it changes.
TEST(Renderer, BrightAsBoldWithEightColours) {
  Renderer r(tui::term::RenderOptions{.colours = 8});
  Grid g;
  r.frame(g, {1, 1}, CursorShape::Hidden);
  struct Step {
    uint8_t attr;
    const char* sent;
  };
  for (const Step step : {Step{0x07, "\x1b[5;10H\x1b[37mA"}, Step{0x0F, "\x1b[D\x1b[1mA"},
                          Step{0x04, "\x1b[D\x1b[22;31mA"}, Step{0x0C, "\x1b[D\x1b[1mA"},
                          Step{0x09, "\x1b[D\x1b[34mA"}, Step{0x19, "\x1b[D\x1b[44mA"},
                          Step{0x01, "\x1b[D\x1b[22;40mA"}}) {
    write(g, 5, 10, "A", step.attr);
    EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), step.sent) << int{step.attr};
  }
  // After SGR 0 the intensity is normal again: a bright colour sets bold anew.
  r.forgetmodes();
  write(g, 5, 10, "A", 0x0E);
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "\x1b[5;10H\x1b[0;1;33;40mA\x1b[?25l");
}

// Without colour: the display is erased in the terminal's own colours, a highlight is reverse
// video, plain text is left with SGR 0 (a VT100 has no SGR 27), text in other colours changes
// nothing, and the cursor keeps its own colour.
TEST(Renderer, ReverseVideoWithoutColour) {
  Renderer r(tui::term::RenderOptions{.cursorcolour = "<%p1%s>", .colours = 0});
  Grid g;
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "\x1b[?25l\x1b[0m\x1b[H\x1b[2J");
  write(g, 5, 10, "AB", 0x04);  // red on black: plain
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "\x1b[5;10HAB");
  write(g, 5, 10, "AB", 0x0F);  // bright white: the highlight
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "\x1b[2D\x1b[7mAB");
  write(g, 5, 10, "AB", 0x01);  // back to plain, in another colour than before
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "\x1b[2D\x1b[0mAB");
  write(g, 5, 10, "AB", 0x04);
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "");
  write(g, 5, 12, "  ", 0x07);  // blanks, in any plain colour
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "");
  write(g, 5, 12, " ", 0x0F);  // in the highlight's colour: reversed, as the highlight's spaces
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "\x1b[7m ");
  write(g, 5, 13, " ", 0x40);  // on red likewise
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), " ");
  write(g, 6, 1, "C", 0x84);  // blinking, plain
  EXPECT_EQ(r.frame(g, {6, 1}, CursorShape::Underline), "\x1b[6H\x1b[0;5mC\x1b[D\x1b[4 q\x1b[?25h");
  EXPECT_FALSE(r.colourchanged());
}

TEST(Renderer, BlackIsExplicitAfterReset) {
  Renderer r;
  Grid g;
  r.frame(g, {1, 1}, CursorShape::Hidden);
  r.forgetmodes();  // someone else wrote: the attribute is unknown
  write(g, 2, 1, "x", 0x70);
  write(g, 2, 2, "y", 0x07);
  EXPECT_EQ(r.frame(g, {1, 1}, CursorShape::Hidden), "\x1b[2H\x1b[0;30;47mx\x1b[37;40my\x1b[?25l");
}

TEST(Renderer, CursorShownOnlyWhenAsked) {
  Renderer r;
  Grid g;
  r.frame(g, {1, 1}, CursorShape::Hidden);
  EXPECT_FALSE(r.shapechanged());
  EXPECT_EQ(r.frame(g, {19, 20}, CursorShape::Underline), "\x1b[19;20H\x1b[4 q\x1b[?25h");
  EXPECT_EQ(r.frame(g, {19, 21}, CursorShape::HalfBlock), " \x1b[2 q");  // over a blank
  EXPECT_EQ(r.frame(g, {19, 21}, CursorShape::Hidden), "\x1b[?25l");
  EXPECT_TRUE(r.shapechanged());
  // The pending wrap shows past column 80 only where the display has that column.
  EXPECT_EQ(r.frame(g, {19, 81}, CursorShape::HalfBlock), "\x1b[59C\x1b[?25h");
  r.resize(60, 100);
  r.frame(g, {1, 1}, CursorShape::Hidden);
  EXPECT_EQ(r.frame(g, {19, 81}, CursorShape::HalfBlock), "\x1b[19;81H\x1b[2 q\x1b[?25h");

  Renderer linux(tui::term::RenderOptions{.utf8 = true, .acsc = "", .linuxconsole = true});
  linux.frame(g, {1, 1}, CursorShape::Hidden);
  EXPECT_EQ(linux.frame(g, {1, 1}, CursorShape::Underline), "\x1b[?2c\x1b[?25h");
  EXPECT_EQ(linux.frame(g, {1, 1}, CursorShape::HalfBlock), "\x1b[?4c");
}

// Every code in every colour pair, blinking or not: the output holds no raw C0 or C1 code, only
// ESC starting a sequence, and the terminal shows the cells.
TEST(Renderer, NoRawControlCodes) {
  for (const bool utf8 : {true, false}) {
    Renderer r(tui::term::RenderOptions{
        .utf8 = utf8, .acsc = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"});
    Grid g;
    for (int i = 0; i < tui::SCREENCOLS * tui::SCREENROWS; ++i) {
      g.move(1 + i / tui::SCREENCOLS, 1 + i % tui::SCREENCOLS);
      g.put(static_cast<uint8_t>(i % 256), static_cast<uint8_t>((i / 256) * 17 + i % 7));
    }
    const std::string out = r.frame(g, {1, 1}, CursorShape::Hidden);
    for (std::size_t i = 0; i < out.size();) {
      const auto b = static_cast<unsigned char>(out[i]);
      if (b == 0x1b) {  // a sequence: skip to its final byte
        ASSERT_TRUE(out.at(i + 1) == '[' || out.at(i + 1) == '(') << "at " << i;
        i += 2;
        if (out[i - 1] == '[') {
          while (static_cast<unsigned char>(out.at(i)) < 0x40) ++i;
        }
        ++i;
        continue;
      }
      ASSERT_TRUE(utf8 || b < 0x80) << "at " << i;
      // One character, decoded from UTF-8: neither C0 nor DEL nor C1.
      const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t cp = len == 1 ? b : b & (0x7F >> len);
      for (std::size_t k = 1; k < len; ++k) {
        const auto cont = static_cast<unsigned char>(out.at(i + k));
        ASSERT_EQ(cont & 0xC0, 0x80) << "broken UTF-8 at " << i;
        cp = (cp << 6) | (cont & 0x3F);
      }
      ASSERT_FALSE(cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
          << "control code " << static_cast<uint32_t>(cp) << " at " << i;
      i += len;
    }
    if (utf8) {
      Terminal t(50, 80);
      t.feed(out);
      expectshows(t, g);
    }
  }
}

TEST(Renderer, AsciiLookAlikesAndLineDrawing) {
  Grid g;
  write(g, 1, 1, "\xda\xc4\xbf\xdc\x82\xdb", 0x07);  // ┌─┐▄é█
  Renderer plain(tui::term::RenderOptions{.utf8 = false, .acsc = "", .linuxconsole = false});
  std::string out = plain.frame(g, {1, 1}, CursorShape::Hidden);
  EXPECT_TRUE(out.ends_with("\x1b[37m+-+_e#")) << out;
  // With the terminal's line-drawing set: boxes from it, G0 back to ASCII at the end.
  Renderer dec(tui::term::RenderOptions{.utf8 = false, .acsc = "``aaffggjjkkllmmnnooppqqrrss"});
  out = dec.frame(g, {1, 1}, CursorShape::Hidden);
  EXPECT_TRUE(out.ends_with("\x1b[37m\x1b(0lqkq\x1b(Be#")) << out;
  // A terminal that draws the DEC corner with another byte gets that byte.
  Renderer mapped(tui::term::RenderOptions{.utf8 = false, .acsc = "lLqQkK"});
  out = mapped.frame(g, {1, 1}, CursorShape::Hidden);
  EXPECT_TRUE(out.ends_with("\x1b(0LQKQ\x1b(Be#")) << out;
}

// Random edits, frame after frame, on a display that changes size: the terminal always shows
// what fits of the grid, in sixteen colours, in eight with bold, and without colour.
TEST(Renderer, ModelTerminalFollowsRandomEdits) {
  struct Palette {
    int colours;
    Terminal::Colours shows;
  };
  for (const Palette p :
       {Palette{256, Terminal::Colours::Sixteen}, Palette{8, Terminal::Colours::Eight},
        Palette{2, Terminal::Colours::None}}) {
    SCOPED_TRACE(p.colours);
    std::mt19937 rng(12345);
    Renderer r(tui::term::RenderOptions{.colours = p.colours});
    Grid g;
    Terminal t(50, 80, p.shows);
    struct Size {
      int rows, cols;
    };
    const Size sizes[] = {{50, 80}, {60, 100}, {30, 60}, {50, 80}};
    for (const Size s : sizes) {
      r.resize(s.rows, s.cols);
      t = Terminal(s.rows, s.cols, p.shows);
      for (int step = 0; step < 60; ++step) {
        const int edits = static_cast<int>(rng() % 40);
        for (int e = 0; e < edits; ++e) {
          const int row = 1 + static_cast<int>(rng() % 50);
          const int col = 1 + static_cast<int>(rng() % 80);
          const int len = 1 + static_cast<int>(rng() % 8);
          const auto attr =
              static_cast<uint8_t>(rng() % 3 == 0 ? rng() % 256 : 0x04 + (rng() % 2) * 11);
          g.move(row, col);
          for (int i = 0; i < len && col + i <= 80; ++i)
            g.put(static_cast<uint8_t>(rng() % 256), attr);
        }
        const bool show = rng() % 4 == 0;
        t.feed(r.frame(g, {1 + static_cast<int>(rng() % 50), 1 + static_cast<int>(rng() % 80)},
                       show ? CursorShape::Underline : CursorShape::Hidden));
        if (p.shows == Terminal::Colours::None) {
          expectmono(t, g, std::min(s.rows, 50), std::min(s.cols, 80));
        } else {
          expectshows(t, g, std::min(s.rows, 50), std::min(s.cols, 80));
        }
        EXPECT_EQ(t.visible(), show);
        if (HasFailure()) return;
      }
    }
  }
}

// The program's first screen and a move of the menu highlight, as a user first meets them.
class RenderBudgetTest : public testing_support::ConsoleTest {
 protected:
  // The first screen drawn, then Down pressed in the menu: the two frames presented.
  void firstscreenandmove() {
    store(testing_support::kDefault);
    backend.extended(tui::scan::DOWN);
    startscreen();
    tui::SHOWSTATUS();
    EXPECT_THROW(editor::RUNMENU(), testing_support::ScriptEnd);
  }
};

TEST_F(RenderBudgetTest, FirstScreenAndMenuMove) {
  firstscreenandmove();
  ASSERT_EQ(backend.frames.size(), 2U);

  Renderer r;
  Terminal t(50, 80);
  const std::string first = r.frame(backend.frames[0], {1, 1}, CursorShape::Hidden);
  t.feed(first);
  expectshows(t, backend.frames[0]);
  EXPECT_LE(first.size(), 2500U);
  const std::string move = r.frame(backend.frames[1], {1, 1}, CursorShape::Hidden);
  t.feed(move);
  expectshows(t, backend.frames[1]);
  EXPECT_LE(move.size(), 62U) << move.size();
  RecordProperty("firstframebytes", static_cast<int>(first.size()));
  RecordProperty("menumovebytes", static_cast<int>(move.size()));
}

// The same screens without colour keep their layout, and the highlighted item is the one text
// in reverse video: the frames, the panel's labels and values and the other items are plain.
TEST_F(RenderBudgetTest, WithoutColourTheHighlightIsReverseVideo) {
  firstscreenandmove();
  ASSERT_EQ(backend.frames.size(), 2U);
  Renderer r(tui::term::RenderOptions{.colours = 0});
  Terminal t(50, 80, Terminal::Colours::None);
  const auto reversed = [&t](int row) {
    std::string text;
    for (int c = 1; c <= 80; ++c) {
      if (t.at(row, c).reverse) text += t.at(row, c).glyph;
    }
    return text;
  };
  t.feed(r.frame(backend.frames[0], {1, 1}, CursorShape::Hidden));
  expectmono(t, backend.frames[0]);
  EXPECT_EQ(reversed(15), "INITIAL HEALTH ");  // the first item, a bar of the menu's width
  t.feed(r.frame(backend.frames[1], {1, 1}, CursorShape::Hidden));
  expectmono(t, backend.frames[1]);
  for (int row = 1; row <= 50; ++row) {
    EXPECT_EQ(reversed(row), row == 16 ? "INITIAL BULLETS" : "") << "row " << row;
  }
  EXPECT_EQ(t.at(14, 1).glyph, "\u2584");  // the menu's frame keeps its half blocks
  EXPECT_EQ(t.at(2, 2).glyph, "I");        // and the panel its labels
}

}  // namespace
