// The line editor: one line of typed text at the cursor, with echo and editing keys.
#pragma once

#include <string>

namespace tui {

// Edits one line (up to LineEditor::LONGEST characters) at the cursor in the current colours
// and returns it when Enter is pressed, after a line end. Ctrl+C and Ctrl+Break end the
// program; the end of redirected input is error 62.
std::string READLINE();

}  // namespace tui
