/*
 * Picks the platform's console backend, owns it in main until RUNPROGRAM returns, and turns the
 * result into the exit status.
 */
#include "editor/driver.h"
#include "tui/console.h"
#include "tui/progend.h"
#if defined(_WIN32)
#include "tui/win/winconsole.h"
#else
#include "tui/term/terminal.h"
#endif

int main() {
#if defined(_WIN32)
  const auto terminal = tui::win::MAKEWINCONSOLE();
#else
  const auto terminal = tui::term::MAKETERMINAL();
#endif
  tui::CONSOLE.backend = terminal.get();
  return tui::EXITSTATUS(tui::RUNPROGRAM(editor::DRIVER));
}
