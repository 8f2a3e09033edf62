// PLACEHOLDER for RUNMENU: the presets and QUITFLAG are real.
#include "editor/menuactions.h"

namespace editor {

int QUITFLAG = 0;

const std::array<Preset, 3> PRESETS{{
    {"DEFAULT VALUES", {100, 50, 200, 10, 50, 4, 50, 1, 300, 20}},
    {"SUPER VALUES",
     {200, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000}},
    {"TOUGH VALUES", {10, 15, 50, 5, 25, 3, 10, 1, 80, 10}},
}};

void RUNMENU() {}

}  // namespace editor
