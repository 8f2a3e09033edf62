// Runs the real program in a real X terminal emulator (xterm, rxvt-unicode, st, kitty,
// xfce4-terminal, lxterminal, mlterm, konsole) on a private
// Xvfb display, types into it with real key events and reads the colours of the screen back
// from screenshots. Each session owns its display, its emulator and its working directory, and
// ends all three.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/session.h"

namespace e2e {

enum class Emulator { kXterm, kUrxvt, kSt, kKitty, kXfce, kLxterminal, kMlterm, kKonsole };

// "xterm", "urxvt", "st", "kitty", "xfce4terminal", ...: the emulator's name in test names and
// messages.
const char* name(Emulator emulator);

// Test parameters print as the emulator's name.
inline void PrintTo(Emulator emulator, std::ostream* os) {
  *os << name(emulator);
}

// How to start the emulator, e.g. XLaunch(Emulator::kUrxvt).size(80, 24).
struct XLaunch {
  explicit XLaunch(Emulator e) : emulator(e) {}
  XLaunch& size(int c, int r) {
    cols = c;
    rows = r;
    return *this;
  }
  XLaunch& option(std::string o) {
    options.push_back(std::move(o));
    return *this;
  }
  // The program runs inside GNU screen (TERM=screen), itself inside the emulator.
  XLaunch& inscreen() {
    screen = true;
    return *this;
  }
  // A dark profile: white text on black where the emulator's default is dark on light; where
  // its default is dark already, the same.
  XLaunch& darkprofile() {
    dark = true;
    return *this;
  }
  // The shell prints text (bytes) once the program has ended.
  XLaunch& printafter(std::string text) {
    after = std::move(text);
    return *this;
  }
  // A profile whose cursor blinks, where the emulator's default is a steady one (xfce4-terminal,
  // lxterminal); where it blinks already, the same.
  XLaunch& blinking() {
    blink = true;
    return *this;
  }

  Emulator emulator;
  int cols = 100;  // the window's size in cells at start
  int rows = 60;
  std::vector<std::string> options;  // further options for the emulator
  bool screen = false;
  bool dark = false;
  bool blink = false;
  std::string after;
};

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A screenshot of the window.
struct Shot {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height pixels, 3 bytes each
  Rgb pixel(int x, int y) const;
  bool empty() const { return width == 0; }
};

// What colours one cell shows: how many of its pixels have each of the terminal's sixteen
// colours exactly (index 0..15), and how many have none of them (index 16).
struct Look {
  std::array<int, 17> count{};
  int pixels = 0;
  // "{0:58,4:40,?:0}" for messages.
  std::string describe() const;
};

// Starts argv in a process group of its own that dies with this process, on the X display
// (":N"), standard input and output /dev/null, keepfd (if not -1) as descriptor 3; the pid.
pid_t startondisplay(std::vector<std::string> argv, const std::string& display, int keepfd = -1);
// A screenshot of an X window; empty if it could not be taken.
Shot windowshot(const std::string& display, const std::string& window);

class XSession : public Session {
 public:
  XSession();
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // What is not installed for this launch (Xvfb, xdotool, import, the emulator, screen), as
  // a sentence for GTEST_SKIP; empty when everything is there.
  static std::string missing(const XLaunch& launch);

  // Starts the display and the emulator, whose shell prints `before` (bytes, escape sequences
  // allowed) and then runs the program in dir(); waits until the window shows and has the
  // keyboard focus. Throws when it could not.
  void start(const XLaunch& launch, const std::string& before = "");

  // Presses keys by their X names ("Down", "Return", "ctrl+Left", "H"), one after another.
  void keys(const std::vector<std::string>& names);

  // A screenshot of the window now; empty if it could not be taken.
  Shot shot();
  // The window's size in cells, as the screenshot shows it.
  std::pair<int, int> cells(const Shot& shot) const;
  // The look of column x, row y (both from 1).
  Look look(const Shot& shot, int x, int y) const;
  // The pixel rows y0..y1 (from the top of the cell, 0-based) of column x, row y: how many of
  // their pixels are not rgb.
  int differing(const Shot& shot, int x, int y, int y0, int y1, Rgb rgb) const;
  // The grid's top-left corner in the window, in pixels.
  int left() const { return left_; }
  int top() const { return top_; }
  // The cell's size in pixels.
  int cellwidth() const { return cw_; }
  int cellheight() const { return ch_; }

  // The emulator's colour i (0..15), its default foreground and background.
  Rgb colour(int i) const;
  int defaultfg() const;
  int defaultbg() const;

  // Takes screenshots until check returns an empty text (done) or time runs out; the last
  // text otherwise. The last screenshot is kept in last().
  std::string waitfor(const std::function<std::string(const Shot&)>& check,
                      std::chrono::milliseconds patience = std::chrono::seconds(15));
  const Shot& last() const { return last_; }
  // Saves the last screenshot as PNG where AMMOTUNE_E2E_SHOTS names a folder; a note for
  // failure messages saying where.
  std::string keep(const std::string& label);

  // The program's exit status once it has ended, -1 while it runs; waits for the end.
  int status() const;
  bool waitend(std::chrono::milliseconds patience = std::chrono::seconds(15));
  // Answers "Hit any key to return to system" with a key, as often as needed for the program
  // to end: the prompt discards keys typed during its pause.
  bool answerprompt();

  // Everything the program wrote to the terminal, where the emulator logs it (xterm).
  std::string log() const;

 private:
  // Finds the cell size and the grid's top-left corner from a screenshot of cols x rows cells;
  // whether it fits.
  bool calibrate(const Shot& shot, int cols, int rows);
  void writeprofile() const;
  std::string x(const std::vector<std::string>& args, int* status = nullptr) const;

  XLaunch launch_{Emulator::kXterm};
  std::string display_;  // ":N"
  pid_t xvfb_ = -1;      // the X server
  pid_t emulator_ = -1;  // the terminal emulator
  std::string window_;   // its window's id
  int left_ = 0;         // the grid's top-left corner in the window, in pixels
  int top_ = 0;
  int cw_ = 0;  // cell width and height in pixels
  int ch_ = 0;
  Shot last_;
  int kept_ = 0;
};

}  // namespace e2e
