// One pass of the main menu and what each choice does to the values and the file.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "editor/values.h"

namespace editor {

// Set to 1 when the run is to end; never cleared.
extern int QUITFLAG;
// QUITFLAG as at the program's start (for a test that runs the program again).
void RESETMENUACTIONS();

struct Preset {
  std::string_view menutext;               // the menu entry that applies it
  std::array<int32_t, VALUECOUNT> values;  // in item order
};

// "DEFAULT VALUES", "SUPER VALUES" and "TOUGH VALUES".
extern const std::array<Preset, 3> PRESETS;

// Fills the menu, runs it, and carries out the choice.
void RUNMENU();

}  // namespace editor
