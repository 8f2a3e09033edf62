// The real backend: the controlling terminal as the display, standard input as the keyboard.
#pragma once

#include <memory>
#include <optional>

#include "tui/backend.h"

namespace tui::term {

// Records the terminal's start-up state (size, modes) and installs the signal handling. Writes
// nothing to the terminal until the screen is switched or plain output is asked for.
std::unique_ptr<Backend> MAKETERMINAL();

// Where the terminal backend finds its display and keyboard; the defaults are the program's.
struct TerminalSetup {
  int input = 0;                     // the keyboard: standard input
  int output = 1;                    // plain output: standard output
  const char* display = "/dev/tty";  // the display, opened for reading and writing
  const char* term = nullptr;        // the terminal type; nullptr for TERM
  std::optional<bool> utf8;          // glyphs as UTF-8; unset: as the locale's codeset says
};
std::unique_ptr<Backend> MAKETERMINAL(const TerminalSetup& setup);

}  // namespace tui::term
