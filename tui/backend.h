// What the console layer needs from a display and a keyboard. The terminal backend is the real
// one; tests use an in-memory one. Only a backend ever writes to the terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tui/grid.h"

namespace tui {

enum class CursorShape : uint8_t {
  Hidden,     // the cursor is not shown (always, except while the line editor waits)
  Underline,  // the line editor's overwrite mode
  HalfBlock,  // the line editor's insert mode
};

struct Position {
  int row;  // 1..50
  int col;  // 1..81
};

// One read from the keyboard.
struct KeyRead {
  enum class Kind : uint8_t {
    None,        // no key waiting (only when not asked to wait)
    Key,         // a key: one character, or code 0 and a scan code; Ctrl+Break is 0, 0
    EndOfInput,  // redirected standard input has ended
    Paste,       // pasted text (bracketed paste): its characters, controls dropped; no key
  };
  Kind kind = Kind::None;
  std::string key;  // the key's one or two characters; a paste's characters
};

// What switching the display to the program's screen size did.
enum class SwitchResult : uint8_t {
  Unchanged,   // the display already has that size: nothing switched
  Switched,    // the display now shows the program's screen
  CannotShow,  // too small, no terminal, or a terminal that can't address the cursor
};

class Backend {
 public:
  Backend() = default;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;
  virtual ~Backend() = default;

  // Shows columns x rows (the program asks for 80 x 50); writes nothing when it cannot.
  virtual SwitchResult setscreen(int columns, int rows) = 0;
  // Makes the display show the grid and the cursor, sending only what changed.
  virtual void present(const Grid& grid, Position cursor, CursorShape shape) = 0;
  // Rings the bell.
  virtual void bell() = 0;
  // The next key. With wait, blocks (without using the processor) until one comes; without, returns
  // None at once when none is waiting. Redirected input always takes the next byte, waiting for
  // it. Throws SignalEnd when a terminating signal arrives while it waits.
  virtual KeyRead readkey(bool wait) = 0;
  // Throws away the keys typed ahead.
  virtual void discardkeys() = 0;
  // Plain output to standard output: '\n' is a line end. With at, the text starts there in the
  // grid's coordinates (when standard output is the display); otherwise where the terminal is.
  virtual void plainoutput(std::string_view text, std::optional<Position> at) = 0;
  // Standard input and standard output are both terminals.
  virtual bool stdioisconsole() = 0;
  // The short pause before the key prompt waits.
  virtual void pause() = 0;
  // A terminating signal that arrived while the program was not waiting for a key, or 0.
  virtual int pendingsignal() = 0;
  // Gives the terminal back as it was found; safe to call more than once.
  virtual void restore() = 0;
  // The error number of what keeps the backend from working safely (the signals it could not
  // listen for), found when it was made; 0 when nothing does.
  virtual int startuperror() { return 0; }
  // Why setscreen could not show columns x rows, for the line on standard error; may be empty.
  virtual std::string whycannotshow(int columns, int rows) {
    static_cast<void>(columns);
    static_cast<void>(rows);
    return {};
  }
  // One line to standard error, after restore(): what a fatal end was, where no screen wipes it.
  // A backend in memory, for tests, may have nowhere to write it.
  virtual void errorline(std::string_view line) { static_cast<void>(line); }
  // Ends the process by a terminating signal's default action, after restore(). The terminal
  // backend does not return; one in memory, for tests, has no process of its own to end.
  virtual void dieofsignal(int signo) { static_cast<void>(signo); }
};

}  // namespace tui
