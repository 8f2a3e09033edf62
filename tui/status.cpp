#include "tui/status.h"

#include "editor/values.h"
#include "tui/colours.h"
#include "tui/drawing.h"
#include "tui/grid.h"
#include "tui/numfmt.h"

namespace tui {

namespace {

constexpr int kLeft = 1;          // the panel's top-left corner: column
constexpr int kTop = 1;           // and row
constexpr int kLabelColumn = 2;   // labels start one column right of the corner
constexpr int kValueColumn = 19;  // values start 18 columns right of it

}  // namespace

void SHOWSTATUS() {
  using namespace colour;
  DRAWBOX(1, 1, SCREENCOLS, SCREENROWS, boxstyle::HALFBLOCKS, BLACK, BLACK);  // blacks it all out
  DRAWBOX(kLeft, kTop, kLeft + 41, kTop + 11, boxstyle::HALFBLOCKS, BLUE, BLACK);
  for (int k = 1; k <= editor::VALUECOUNT; ++k) {
    PRINTAT(editor::FIELDOF(k).label, kLabelColumn, kTop + k, BLUE, BLACK);
  }
  for (int k = 1; k <= editor::VALUECOUNT; ++k) {
    PLACECURSOR(kValueColumn, kTop + k, RED, BLACK);
    const editor::ValueField& field = editor::FIELDOF(k);
    if (field.narrow != nullptr) {
      PRINTNUMBER(*field.narrow, true);  // a 16-bit value is shown as one
    } else {
      PRINTNUMBER(*field.wide, true);
    }
  }
}

}  // namespace tui
