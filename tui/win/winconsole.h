// The Windows backend: the console as the display, through the classic console API, and its
// input buffer as the keyboard.
#pragma once

#include <memory>

#include "tui/backend.h"

namespace tui::win {

// Records the console's start-up state (buffer, window, cursor, input mode) and installs the
// control handler and the crash restore. Draws nothing until the screen is switched or plain
// output is asked for.
std::unique_ptr<Backend> MAKEWINCONSOLE();

}  // namespace tui::win
