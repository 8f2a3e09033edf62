#include "tui/status.h"

#include <cstddef>

#include "editor/values.h"
#include "tui/drawing.h"
#include "tui/numfmt.h"

namespace tui {

namespace {

constexpr int kLeft = 1;          // the panel's top-left corner: column
constexpr int kTop = 1;           // and row
constexpr int kLabelColumn = 2;   // labels start one column right of the corner
constexpr int kValueColumn = 19;  // values start 18 columns right of it

}  // namespace

void SHOWSTATUS() {
  DRAWBOX(1, 1, 80, 50, 3, 0, 0);  // blacks out the whole screen
  DRAWBOX(kLeft, kTop, kLeft + 41, kTop + 11, 3, 1, 0);
  for (int k = 1; k <= editor::VALUECOUNT; ++k) {
    PRINTAT(editor::VALUETABLE[static_cast<std::size_t>(k - 1)].label, kLabelColumn, kTop + k, 1,
            0);
  }
  for (int k = 1; k <= editor::VALUECOUNT; ++k) {
    PLACECURSOR(kValueColumn, kTop + k, 4, 0);
    if (k == 1) {
      PRINTNUMBER(editor::INITHEALTH, true);  // the one 16-bit value
    } else {
      PRINTNUMBER(editor::GETVALUE(k), true);
    }
  }
}

}  // namespace tui
