// PLACEHOLDER: replaced by the real module
#include "editor/menuactions.h"
namespace editor {
int QUITFLAG = 0;
const std::array<Preset, 3> PRESETS{};
void RUNMENU() {}
}  // namespace editor
