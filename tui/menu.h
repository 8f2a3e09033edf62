// The selection menu: a framed vertical list walked with the cursor keys.
#pragma once

#include <array>
#include <string>

namespace tui {

inline constexpr int MENUITEMS = 15;      // items of MENUTEXT, numbered from 1
inline constexpr int MENUTEXTWIDTH = 80;  // each item is a fixed field this wide

// The item texts, MENUTEXT[1] to MENUTEXT[15]; [0] is unused. Each is a fixed 80-character field.
extern std::array<std::string, MENUITEMS + 1> MENUTEXT;
// The item chosen by the last SELECTMENU: 1..count for Enter, 0 for Esc.
extern int MENUCHOICE;
// MENUTEXT and MENUCHOICE as at the program's start (for a test that runs the program again).
void RESETMENU();

// Stores a text into item i of MENUTEXT as its fixed field.
void SETMENUTEXT(int i, std::string_view text);

// Shows MENUTEXT items 1..count in a frame at column x, row y and lets the user choose one.
void SELECTMENU(int x, int y, int count, int width, int framefg, int framebg, int style, int itemfg,
                int itembg, int highlightfg);

}  // namespace tui
