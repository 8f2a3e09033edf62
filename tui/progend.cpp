#include "tui/progend.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "tui/console.h"

namespace tui {

namespace {

std::vector<int>& openfiles() {
  static std::vector<int> files;  // descriptors the program holds open
  return files;
}

// "Hit any key to return to system": shown after an error or the break when the console is
// standard input and output.
void keyprompt() {
  Backend& b = *CONSOLE.backend;
  PLAINTEXT("\nHit any key to return to system");
  b.pause();
  b.discardkeys();
  b.readkey(true);  // one key press, not echoed; the end of input ends the wait too
  b.discardkeys();
  PLAINTEXT("\n");
}

}  // namespace

void ENDPROGRAM(bool afterbreak) {
  throw ProgramEnd{afterbreak};
}

void TRACKFILE(int fd) {
  openfiles().push_back(fd);
}

void CLOSEFILE(int fd) {
  auto& files = openfiles();
  const auto it = std::find(files.begin(), files.end(), fd);
  if (it == files.end()) return;
  files.erase(it);
  ::close(fd);
}

void CLOSEALLFILES() {
  auto& files = openfiles();
  for (const int fd : files) ::close(fd);
  files.clear();
}

std::string REPORTTEXT(const FatalError& error) {
  char location[16];
  std::snprintf(location, sizeof location, "%04X:%04X", error.segment, error.offset);
  std::string text = "\n";
  text += ERRORMESSAGE(error.number);
  text += " in line 0 of module ";
  text += MODULENAME;
  text += " at address ";
  text += location;
  text += "\n";
  return text;
}

std::string ERRORLINE(const FatalError& error) {
  std::string line = "ammotune: ";
  line += ERRORMESSAGE(error.number);
  if (!error.hint.empty()) {
    line += ": ";
    line += error.hint;
  }
  return line;
}

EndState RUNPROGRAM(const std::function<void()>& body) {
  EndState end;
  bool prompt = false;
  std::optional<FatalError> fatal;  // the error that ended the run, for standard error
  try {
    try {
      // A backend that could not make its signal path would let signals pass unheard.
      if (const int number = CONSOLE.backend->startuperror(); number != 0) RAISE(number);
      body();
    } catch (const ProgramEnd& e) {
      prompt = e.afterbreak;
    } catch (const FatalError& e) {
      end.status = 255;
      prompt = true;
      fatal = e;
      PLAINTEXT(REPORTTEXT(e));
    }
    CLOSEALLFILES();
    if (prompt && CONSOLE.backend->stdioisconsole()) keyprompt();
  } catch (const SignalEnd& s) {
    end.signo = s.signo;  // no prompt; the caller re-raises once the terminal is back
  }
  CLOSEALLFILES();
  // A signal that came while the program was busy (a save, say) still decides how it ends.
  if (end.signo == 0) end.signo = CONSOLE.backend->pendingsignal();
  // What was drawn since the last wait, such as the menu's chosen look, is shown before the end
  // unless plain output has taken over the display.
  if (!CONSOLE.plainbegun) PRESENT();
  CONSOLE.backend->restore();
  if (fatal) CONSOLE.backend->errorline(ERRORLINE(*fatal));
  return end;
}

int EXITSTATUS(const EndState& end) {
  if (end.signo != 0) CONSOLE.backend->dieofsignal(end.signo);
  return end.status;
}

}  // namespace tui
