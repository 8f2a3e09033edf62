// Runs the real program in a tmux pane on a private server, types keys and reads the screen back.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/session.h"
#include "tools/capture.h"
#include "tui/colours.h"

namespace e2e {

using namespace std::chrono_literals;

// How long any wait lasts before it gives up; generous, since a passing test never waits it out.
inline constexpr std::chrono::milliseconds kPatience = 10s;

// One cell of a captured screen, its colours terminal colour numbers.
using Cell = capture::Cell;

// The terminal colour numbers of the PC colours the program's screens use (PC blue is ANSI 4,
// PC red ANSI 1, PC 15 bright white).
inline constexpr int kBlack = tui::ansiof(tui::colour::BLACK);
inline constexpr int kRed = tui::ansiof(tui::colour::RED);
inline constexpr int kBlue = tui::ansiof(tui::colour::BLUE);
inline constexpr int kBrightWhite = tui::ansiof(tui::colour::BRIGHTWHITE);

// The length of the UTF-8 character that starts with this byte.
using capture::utf8length;

// How to start the pane, e.g. Launch().size(100, 55).modes().keep().
struct Launch {
  Launch& size(int c, int r) {
    cols = c;
    rows = r;
    return *this;
  }
  Launch& terminal(std::string name) {
    term = std::move(name);
    return *this;
  }
  Launch& run(std::string shell) {
    line = std::move(shell);
    return *this;
  }
  Launch& print(std::string text) {
    before = std::move(text);
    return *this;
  }
  Launch& modes() {
    stty = true;
    return *this;
  }
  Launch& keep() {
    hold = true;
    return *this;
  }

  int cols = 80;                       // pane width
  int rows = 25;                       // pane height
  std::string term = "tmux-256color";  // the pane's TERM
  std::string line = "\"$AMMOTUNE\"";  // shell text that runs the program; $AMMOTUNE is its path
  std::string before;                  // text printed on the screen before the program starts
  bool stty = false;                   // record `stty -g` in stty.before and stty.after
  bool hold = false;                   // keep the pane alive after the end, screen as left
};

// One private tmux server with one pane, which starts in the session's working folder. The
// destructor kills that server (and only that one).
class Tmux : public Session {
 public:
  Tmux();
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Starts the session with the program running in its only pane.
  void start(const Launch& launch);

  // Keys by tmux name ("Down", "Enter", "Escape", "C-c"), and literal text.
  void keys(const std::vector<std::string>& names);
  void type(const std::string& literal);

  // The screen as text (one string a row, every cell, trailing blanks kept) and as cells.
  std::vector<std::string> lines();
  std::string screen();  // lines() joined with '\n', for failure messages
  std::vector<std::vector<Cell>> cells();
  // What shows: the text with glyphs drawn in their own background blanked, trailing blanks cut.
  std::vector<std::string> visible();
  // count glyphs from column x of row y, both counted from 1 as the program does.
  static std::string at(const std::vector<std::string>& lines, int x, int y, int count);

  // Waits until the screen contains text / no longer contains it / stops changing.
  bool waitfor(const std::string& text);
  bool waitgone(const std::string& text);
  void settle();

  // Answers the key prompt "Hit any key to return to system" with one key.
  bool answerprompt();

  // Waits until the program has ended (with keep(), all it wrote is on the screen by then);
  // its exit status, -1 while it runs.
  bool waitend();
  int status();

  // A tmux format of the pane, e.g. "#{cursor_x}"; as a number.
  std::string format(const std::string& fmt);
  int number(const std::string& fmt);

 private:
  struct Result {
    int status;       // tmux's exit status
    std::string out;  // its standard output
    std::string err;  // its standard error
  };
  Result tmux(const std::vector<std::string>& args) const;
  std::optional<int> endstatus();  // the program's exit status once it has ended
  bool ended();

  std::string socket_;      // the private server's socket name
  std::string socketpath_;  // its file, removed at the end
  pid_t watchdog_ = -1;     // ends the server should the destructor never run
  bool started_ = false;    // the server runs
};

// Expects every cell of columns x1..x2 of row y (counted from 1) drawn fg on bg. A blank shows
// only its background, so only that is checked for it.
void expectcolours(const std::vector<std::vector<Cell>>& cells, int y, int x1, int x2, int fg,
                   int bg);

// Bytes as "64 00 00 00", for messages.
std::string hex(const std::vector<uint8_t>& bytes, std::size_t offset, std::size_t count);

}  // namespace e2e
