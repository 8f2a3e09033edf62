// The status panel: the ten values with their labels, over a blacked-out screen.
#pragma once

namespace tui {

// Blacks out the screen and draws the panel with the values held in memory.
void SHOWSTATUS();

}  // namespace tui
