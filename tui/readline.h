// READLINE, the procedure that reads one typed line at the cursor: it takes the keys, echoes the
// text and keeps the cursor; what each key does to the text is LineEditor's (tui/lineeditor.h).
#pragma once

#include <string>

namespace tui {

// Edits one line (up to LineEditor::LONGEST characters) at the cursor in the current colours
// and returns it when Enter is pressed, after a line end. Ctrl+C and Ctrl+Break end the
// program; the end of redirected input is error 62.
std::string READLINE();

}  // namespace tui
