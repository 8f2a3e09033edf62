#include "editor/driver.h"

#include "editor/menuactions.h"
#include "editor/targetfile.h"
#include "editor/values.h"
#include "tui/console.h"
#include "tui/progend.h"
#include "tui/status.h"

namespace editor {

void DRIVER() {
  // The file is checked and opened before the console is switched, so a missing DOOM.EXE is
  // reported on the screen as the program found it.
  TESTTARGET();
  OPENTARGET();
  tui::SETSCREEN(80, 50);
  tui::CLEARSCREEN();
  READVALUES();
  do {
    tui::SHOWSTATUS();
    RUNMENU();
  } while (QUITFLAG != 1);
  CLOSETARGET();
  tui::CLOSEALLFILES();
  tui::ENDPROGRAM(false);
}

}  // namespace editor
