// The diff renderer: grid in, terminal bytes out. It remembers what the display shows, the
// attribute and the cursor last sent, and sends only what changed. No I/O of its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tui/backend.h"
#include "tui/grid.h"

namespace tui::term {

struct RenderOptions {
  bool utf8 = true;           // glyphs as UTF-8; otherwise ASCII look-alikes
  std::string acsc = {};      // the terminal's line-drawing pairs (terminfo acsc), without UTF-8
  bool linuxconsole = false;  // cursor shapes as the Linux console sets them
  bool bce = true;            // erasing fills in the background colour (back-colour erase)
  std::string cursorcolour = {};  // sets the cursor's colour, %p1%s for it; empty: left alone
  std::string smacs = {};         // line drawing on (terminfo smacs); empty: ESC ( 0
  std::string rmacs = {};         // and off; empty: ESC ( B
  // The characters the display's font has, sorted; empty: any. A glyph it lacks is drawn with
  // a look-alike it has.
  std::u32string fontglyphs = {};
  // The colours the terminal shows: 16 or more take SGR 90-97 for the bright foregrounds; 8 to
  // 15 get them as bold; fewer get no colour at all, the highlights in reverse video.
  int colours = 256;
};

// Appends the shortest CUP to row, col.
void APPENDPOSITION(std::string& out, int row, int col);

class Renderer {
 public:
  explicit Renderer(RenderOptions options = {});

  // The display's size; the grid shows in its top-left corner, clipped when it is smaller. A
  // change forgets what the display shows: the next frame repaints everything that fits.
  void resize(int rows, int cols);
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // The display shows something unknown: the next frame clears it and repaints.
  void invalidate();
  // Something else wrote to the display: the attribute, the cursor's place, visibility and shape
  // are unknown, while the cells keep what they show.
  void forgetmodes();
  // Bytes that blank the display in black with the cursor hidden at the top left; afterwards
  // the display is known blank. Without back-colour erase, every cell is written as a space.
  std::string clear();
  // Bytes that make the display show the grid, and the cursor when shape isn't Hidden.
  std::string frame(const Grid& grid, Position cursor, CursorShape shape);
  // The same bytes appended to out, whose storage a caller can keep from frame to frame.
  void frame(std::string& out, const Grid& grid, Position cursor, CursorShape shape);
  // Bytes that clear the display and show the cells of the last frame on it again, whole, with
  // the cursor as given: for a display that shows something unknown (after resize()).
  std::string repaint(Position cursor, CursorShape shape);
  // The lowest row of the display that shows more than black blanks, 0 when none does.
  int lowestdrawn() const;
  // A cursor shape has been set since the start (the end must put the default back).
  bool shapechanged() const { return shapechanged_; }
  // A cursor colour has been set since the start (the end must put the default back).
  bool colourchanged() const { return colourchanged_; }

 private:
  struct Pen {
    bool known = false;  // false: anything may be set, the next SGR starts from 0
    int fg = -1;         // 0..15, -1 for the terminal's default
    int bg = -1;         // 0..7, -1 for the terminal's default
    bool blink = false;  // SGR 5
  };
  // Small and in one table, so the glyphs of a frame share a few cache lines.
  struct Glyph {
    std::array<char, 4> bytes{};  // what the terminal is sent for the code
    uint8_t size = 0;             // how many of bytes
    bool dec = false;             // in the DEC line-drawing set
    bool blank = false;           // a code that shows as a blank in any colours
    std::string_view text() const { return {bytes.data(), size}; }
  };

  void drawrow(std::string& out, int r, Grid::RowCells want, ColumnSpan columns);
  int printrun(std::string& out, int r, int c, int last, Grid::RowCells want);
  void placecursor(std::string& out, Position cursor, CursorShape shape);
  void moveto(std::string& out, int row, int col);
  void travel(std::string& out, int row, int col);
  bool reprintgap(std::string& out, int row, int col, std::size_t movecost);
  Cell look(Cell cell) const;
  void setpen(std::string& out, int fg, int bg, bool blink);
  void changepen(std::string& out, int fg, int bg, bool blink);
  void changemonopen(std::string& out, int bg, bool blink);
  void put(std::string& out, Cell cell, int col);
  void setcharset(std::string& out, bool dec);
  void setcursorcolour(std::string& out);
  bool printable(Cell shown) const;

  // How the PC colours are sent: the ANSI ones with their bright forms, with bold for bright,
  // or none.
  enum class Palette : uint8_t { Sixteen, BoldBright, None };

  std::array<Glyph, 256> glyphs_;  // per code page 437 code
  Palette palette_;                // how colours are sent
  bool linuxconsole_;              // Linux console cursor shapes
  bool bce_;                       // erasing fills in the background colour
  std::string cursorcolour_;       // the cursor colour's template, or empty
  std::string smacs_;              // line drawing on
  std::string rmacs_;              // and off
  bool needcharset_;               // the DEC set is in use for some code
  int rows_ = SCREENROWS;          // the display's size
  int cols_ = SCREENCOLS;          //
  bool known_ = false;             // front_ is what the display shows
  static constexpr std::size_t kCells = std::size_t{SCREENCOLS} * SCREENROWS;
  // What the display shows, past its edges the last frame: characters and attributes apart, as
  // the grid keeps them, so that a row can be compared with the grid's as bytes.
  struct Cells {
    std::array<uint8_t, kCells> chars{};
    std::array<uint8_t, kCells> attrs{};
    Cell at(std::size_t i) const { return Cell{chars[i], attrs[i]}; }
    void set(std::size_t i, Cell c) {
      chars[i] = c.ch;
      attrs[i] = c.attr;
    }
    Grid::RowCells row(std::size_t first) const { return {&chars[first], &attrs[first]}; }
  };
  Cells front_;
  ShownRows rows_shown_;              // the grid's row versions front_ holds
  Pen pen_;                           // the attribute last sent
  std::optional<Position> at_;        // the terminal's cursor, when known
  std::optional<bool> visible_;       // the cursor is shown, when known
  std::optional<CursorShape> shape_;  // the shape last set, when known
  bool dec_ = false;                  // G0 is the DEC line-drawing set
  bool shapechanged_ = false;         // a shape was ever set
  bool colourshown_ = false;          // the cursor has its colour, as far as known
  bool colourchanged_ = false;        // a cursor colour was ever set
};

}  // namespace tui::term
