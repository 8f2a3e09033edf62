// The console's key records turned into READKEY's codes: a character as its code page 437 code,
// a key without one as code 0 and its PC scan code, as the BIOS keyboard gives them.
#pragma once

#include <windows.h>

#include <string>

namespace tui::win {

// The key text of a key record: empty for a release, a lone modifier and a character that code
// page 437 lacks.
std::string WINKEY(const KEY_EVENT_RECORD& record);

}  // namespace tui::win
