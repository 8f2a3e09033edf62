#include "editor/menuactions.h"

#include <cstddef>

#include "editor/targetfile.h"
#include "tui/colours.h"
#include "tui/entry.h"
#include "tui/menu.h"

namespace editor {

int QUITFLAG = 0;

void RESETMENUACTIONS() {
  QUITFLAG = 0;
}

const std::array<Preset, 3> PRESETS{{
    {"DEFAULT VALUES", {100, 50, 200, 10, 50, 4, 50, 1, 300, 20}},
    {"SUPER VALUES",
     {200, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000}},
    {"TOUGH VALUES", {10, 15, 50, 5, 25, 3, 10, 1, 80, 10}},
}};

namespace {

constexpr int MENUX = 1;       // column of the main menu's left edge
constexpr int MENUY = 14;      // row of its top edge
constexpr int MENUWIDTH = 15;  // columns of its items
// The column right of the main menu's frame: the save question's and the dialogs' left edge.
constexpr int BESIDEMENU = MENUX + MENUWIDTH + 2;

using namespace tui::colour;
using tui::boxstyle::HALFBLOCKS;

// The main menu after the ten values: presets 11..13, then save and discard.
constexpr int FIRSTPRESET = 11;
constexpr int SAVEITEM = 14;
constexpr int DISCARDITEM = 15;

// The main menu's look, which the save question beside it shares: a blue half-block frame, red
// items and the highlight in bright white, all on black.
void selectmenu(int x, int count) {
  tui::SELECTMENU(x, MENUY, count, MENUWIDTH, BLUE, BLACK, HALFBLOCKS, RED, BLACK, BRIGHTWHITE);
}

void fillmenu() {
  for (int item = 1; item <= VALUECOUNT; ++item) {
    tui::SETMENUTEXT(item, FIELDOF(item).menutext);
  }
  for (int p = 0; p < static_cast<int>(PRESETS.size()); ++p) {
    tui::SETMENUTEXT(FIRSTPRESET + p, PRESETS[static_cast<std::size_t>(p)].menutext);
  }
  tui::SETMENUTEXT(SAVEITEM, "SAVE CHANGES");
  tui::SETMENUTEXT(DISCARDITEM, "DISCARD CHANGES");
}

// Leaving with Esc: the run ends, and pending changes are offered for saving first.
void leave() {
  QUITFLAG = 1;
  if (CHANGED != 1) return;
  tui::SETMENUTEXT(1, "SAVE CHANGES");
  tui::SETMENUTEXT(2, "DISCARD CHANGES");
  selectmenu(BESIDEMENU, 2);
  if (tui::MENUCHOICE == 1) WRITEVALUES();
}

// The entry dialog for one value, its typing row level with the item in the menu.
void edit(int item) {
  const ValueField& field = FIELDOF(item);
  const int y = MENUY - 1 + item;
  const auto enter = item == 1 ? tui::ENTERHEALTH : tui::ENTERAMOUNT;
  enter(field.minimum, field.maximum, BESIDEMENU, y, BLUE, BLACK, BRIGHTWHITE, BLACK, HALFBLOCKS);
  SETVALUE(item, tui::ENTRYVALUE);
  CHANGED = 1;
}

void applypreset(const Preset& preset) {
  for (int item = 1; item <= VALUECOUNT; ++item) {
    SETVALUE(item, preset.values[static_cast<std::size_t>(item - 1)]);
  }
  CHANGED = 1;
}

}  // namespace

void RUNMENU() {
  fillmenu();
  selectmenu(MENUX, tui::MENUITEMS);
  const int choice = tui::MENUCHOICE;
  if (choice == 0) {
    leave();
  } else if (choice <= VALUECOUNT) {
    edit(choice);
  } else if (choice < SAVEITEM) {
    applypreset(PRESETS[static_cast<std::size_t>(choice - FIRSTPRESET)]);
  } else if (choice == SAVEITEM) {
    WRITEVALUES();
    QUITFLAG = 1;
  } else if (choice == DISCARDITEM) {
    QUITFLAG = 1;
  }
}

}  // namespace editor
