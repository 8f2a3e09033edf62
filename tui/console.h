// The console layer: the program-wide screen state and the operations every screen is built on.
// Coordinates are (row, column) here, counted from 1 at the top left.
#pragma once

#include <string>
#include <string_view>

#include "tui/backend.h"
#include "tui/colours.h"
#include "tui/grid.h"

namespace tui {

struct Console {
  Grid grid;                                 // the cells as the program drew them
  int fg = colour::WHITE;                    // current foreground 0..31
  int bg = colour::BLACK;                    // current background 0..15
  bool used = false;                         // an operation has touched the screen
  Position report{1, 1};                     // where plain output starts: last move or line end
  CursorShape cursor = CursorShape::Hidden;  // shown only while the line editor waits
  bool plainbegun = false;                   // plain output has begun; more of it follows on
  Backend* backend = nullptr;                // the display and keyboard
};

// The one console of the program.
extern Console CONSOLE;

// Switches the screen to columns x rows; error 5 when the display can't show that.
void SETSCREEN(int columns, int rows);
// Every cell blank in the current colours, the cursor at row 1, column 1.
void CLEARSCREEN();
// Moves the cursor; error 5 unless row is 1..50 and column 1..80.
void MOVECURSOR(int row, int column);
// Moves the cursor into the pending wrap of a row, past column 80, where output that ends in
// column 80 leaves it; the report point goes to column 80. Error 5 unless row is 1..50.
void MOVETOWRAP(int row);
// Sets the current colours; error 5 unless fg is 0..31 and bg 0..15.
void SETCOLOR(int fg, int bg);
// Writes text at the cursor after the fit check, then a line end if wanted.
void PRINTTEXT(std::string_view text, bool lineend);
// Rings the bell.
void BEEP();

// Writes one character at the cursor without a fit check, wrapping as any character does.
void PUTCHAR(uint8_t ch);
// Writes a line end in the current colours.
void LINEEND();
// Presents the screen and waits, without using the processor, for a key (never "").
std::string WAITKEY();
// A key for the line editor: with wait like WAITKEY, without it the key waiting or none at once;
// the end of redirected input is returned (as EndOfInput) rather than ending the program.
KeyRead GETKEY(bool wait);
// The cursor shape shown while the program waits for a key.
void SHOWCURSOR(CursorShape shape);
// Throws away the keys typed ahead.
void DISCARDKEYS();
// Ends the program at once, as the signal does, when a terminating signal has come: for the
// blocking calls outside the waits for a key, such as an open that a lease holds up.
void CHECKSIGNALS();
// Plain console output at the report point ('\n' is a line end), not through the cells.
void PLAINTEXT(std::string_view text);
// Makes the display show the cells as they are now.
void PRESENT();

}  // namespace tui
