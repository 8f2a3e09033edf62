#include "tui/console.h"

#include "tui/colours.h"
#include "tui/errors.h"

namespace tui {

Console CONSOLE;

namespace {

uint8_t currentattr() {
  return ATTRIBUTE(CONSOLE.fg, CONSOLE.bg);
}

void touch() {
  CONSOLE.used = true;
}

void present() {
  if (!CONSOLE.used) return;  // nothing of the program's screen to show yet
  CONSOLE.backend->present(CONSOLE.grid, Position{CONSOLE.grid.row(), CONSOLE.grid.col()},
                           CONSOLE.cursor);
}

void setreport() {
  CONSOLE.report = Position{CONSOLE.grid.row(), CONSOLE.grid.col()};
}

}  // namespace

void SETSCREEN(int columns, int rows) {
  if (columns < 0 || columns > 255 || rows < 0 || rows > 255) RAISE(ERR_ILLEGAL_FUNCTION_CALL);
  // The grid is the program's only screen size; anything else the display can't show.
  if (columns != SCREENCOLS || rows != SCREENROWS) RAISE(ERR_ILLEGAL_FUNCTION_CALL);
  const SwitchResult result = CONSOLE.backend->setscreen(columns, rows);
  // A display that can't show the screen is left as found: the grid is never shown on it, and
  // the report goes where its cursor is.
  if (result == SwitchResult::CannotShow) {
    RAISE(ERR_ILLEGAL_FUNCTION_CALL, CONSOLE.backend->whycannotshow(columns, rows));
  }
  touch();
  switch (result) {
    case SwitchResult::CannotShow:
    case SwitchResult::Unchanged:
      return;
    case SwitchResult::Switched:
      CONSOLE.grid.clear(ATTRIBUTE(colour::WHITE, colour::BLACK));
      CONSOLE.cursor = CursorShape::Hidden;
      setreport();
      return;
  }
}

void CLEARSCREEN() {
  touch();
  CONSOLE.grid.clear(currentattr());
  setreport();
}

void MOVECURSOR(int row, int column) {
  if (row < 1 || row > SCREENROWS || column < 1 || column > SCREENCOLS) {
    RAISE(ERR_ILLEGAL_FUNCTION_CALL);
  }
  touch();
  CONSOLE.grid.move(row, column);
  setreport();
}

void MOVETOWRAP(int row) {
  MOVECURSOR(row, SCREENCOLS);
  CONSOLE.grid.move(row, WRAPCOL);
}

void SETCOLOR(int fg, int bg) {
  if (fg < 0 || fg > 31 || bg < 0 || bg > 15) RAISE(ERR_ILLEGAL_FUNCTION_CALL);
  CONSOLE.fg = fg;
  CONSOLE.bg = bg;
}

void PUTCHAR(uint8_t ch) {
  touch();
  CONSOLE.grid.put(ch, currentattr());
}

void LINEEND() {
  touch();
  CONSOLE.grid.lineend(currentattr());
  setreport();
}

void PRINTTEXT(std::string_view text, bool lineend) {
  // Fit check: the room left counts the cursor's own column and is 0 in the pending wrap.
  const int room = SCREENCOLS - CONSOLE.grid.col() + 1;
  if (static_cast<int>(text.size()) > room && CONSOLE.grid.col() != 1) LINEEND();
  if (!text.empty()) {
    touch();
    const uint8_t attr = currentattr();  // as PUTCHAR would take it for each character
    // Text that fits the row from where the cursor is now goes in as one run; longer text wraps
    // a character at a time.
    if (static_cast<int>(text.size()) <= SCREENCOLS - CONSOLE.grid.col() + 1) {
      CONSOLE.grid.putrun(text, attr);
    } else {
      for (const char c : text) CONSOLE.grid.put(static_cast<uint8_t>(c), attr);
    }
  }
  if (lineend) LINEEND();
}

KeyRead GETKEY(bool wait) {
  if (wait) present();
  return CONSOLE.backend->readkey(wait);
}

// A paste where only keys count (the menu, the save question, a message's key) is refused
// whole, with one bell: pasted text never chooses anything. The end of redirected input ends
// the program as ENDPROGRAM does.
std::string WAITKEY() {
  for (;;) {
    KeyRead k = GETKEY(true);
    if (k.kind == KeyRead::Kind::EndOfInput) throw ProgramEnd{false};
    if (k.kind == KeyRead::Kind::Paste) BEEP();
    if (k.kind == KeyRead::Kind::Key && !k.key.empty()) return k.key;
  }
}

void BEEP() {
  present();
  CONSOLE.backend->bell();
}

void SHOWCURSOR(CursorShape shape) {
  CONSOLE.cursor = shape;
}

void DISCARDKEYS() {
  CONSOLE.backend->discardkeys();
}

void CHECKSIGNALS() {
  if (const int signo = CONSOLE.backend->pendingsignal(); signo != 0) throw SignalEnd{signo};
}

void PLAINTEXT(std::string_view text) {
  present();
  const bool atreport = CONSOLE.used && !CONSOLE.plainbegun;
  CONSOLE.plainbegun = true;
  CONSOLE.backend->plainoutput(text, atreport ? std::optional(CONSOLE.report) : std::nullopt);
}

void PRESENT() {
  present();
}

}  // namespace tui
