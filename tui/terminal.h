// The real backend: the controlling terminal as the display, standard input as the keyboard.
#pragma once

#include <memory>

#include "tui/backend.h"

namespace tui {

// Records the terminal's start-up state (size, modes) and installs the signal handling. Writes
// nothing to the terminal until the screen is switched or plain output is asked for.
std::unique_ptr<Backend> MAKETERMINAL();

}  // namespace tui
