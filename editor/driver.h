// The program's outer frame: open DOOM.EXE, prepare the console, load the values, run the menu.
#pragma once

namespace editor {

// Start-up, the main loop and the normal end; the body that RUNPROGRAM runs.
void DRIVER();

}  // namespace editor
