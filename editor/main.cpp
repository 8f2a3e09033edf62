#include "editor/driver.h"
#include "tui/console.h"
#include "tui/progend.h"
#include "tui/term/terminal.h"

int main() {
  const auto terminal = tui::term::MAKETERMINAL();
  tui::CONSOLE.backend = terminal.get();
  return tui::EXITSTATUS(tui::RUNPROGRAM(editor::DRIVER));
}
