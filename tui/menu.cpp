// PLACEHOLDER: replaced by the real module
#include "tui/menu.h"
namespace tui {
std::array<std::string, MENUITEMS + 1> MENUTEXT;
int MENUCHOICE = 0;
void SETMENUTEXT(int, std::string_view) {}
void SELECTMENU(int, int, int, int, int, int, int, int, int, int) {}
}  // namespace tui
