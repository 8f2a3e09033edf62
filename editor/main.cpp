#include <csignal>

#include "editor/driver.h"
#include "tui/console.h"
#include "tui/progend.h"
#include "tui/term/terminal.h"

int main() {
  const auto terminal = tui::MAKETERMINAL();
  tui::CONSOLE.backend = terminal.get();
  const tui::EndState end = tui::RUNPROGRAM(editor::DRIVER);
  if (end.signo != 0) {
    // The terminal is back as it was found: end the way the signal would have ended us.
    std::signal(end.signo, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, end.signo);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(end.signo);
  }
  return end.status;
}
