#include "tui/term/terminfo.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tui/term/keydecoder.h"
#include "tui/term/sequences.h"

// Last, for its lower-case macros.
#include <term.h>

namespace tui::term {

namespace {

constexpr int kSetupOk = 0;  // setupterm succeeded (curses.h's OK)
constexpr std::string_view kXtermAcsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

// A string capability of the current entry, empty when absent. Padding ($<5>) is dropped:
// the terminals this runs on need none.
std::string capability(const char* name) {
  const char* s = tigetstr(name);
  // tigetstr gives (char*)-1 for a name that isn't a string capability.
  if (s == nullptr || reinterpret_cast<std::intptr_t>(s) == -1) return {};
  std::string out = s;
  for (std::size_t at = out.find("$<"); at != std::string::npos; at = out.find("$<", at)) {
    const std::size_t end = out.find('>', at);
    if (end == std::string::npos) break;
    out.erase(at, end - at + 1);
  }
  return out;
}

bool flag(const char* name) {
  return tigetflag(name) > 0;
}

// The terminfo key strings and the keys they are.
struct KeyName {
  const char* cap;  // terminfo name
  int scancode;     // READKEY's second code
};
constexpr std::array<KeyName, 27> kKeyNames{{
    {"kcuu1", scan::UP},        {"kcud1", scan::DOWN},    {"kcub1", scan::LEFT},
    {"kcuf1", scan::RIGHT},     {"khome", scan::HOME},    {"kend", scan::END},
    {"kich1", scan::INS},       {"kdch1", scan::DEL},     {"kpp", scan::PGUP},
    {"knp", scan::PGDN},        {"kf1", scan::F1},        {"kf2", scan::F1 + 1},
    {"kf3", scan::F1 + 2},      {"kf4", scan::F1 + 3},    {"kf5", scan::F1 + 4},
    {"kf6", scan::F1 + 5},      {"kf7", scan::F1 + 6},    {"kf8", scan::F1 + 7},
    {"kf9", scan::F1 + 8},      {"kf10", scan::F1 + 9},   {"kf11", scan::F11},
    {"kf12", scan::F12},        {"kcbt", scan::SHIFTTAB}, {"kLFT5", scan::CTRLLEFT},
    {"kRIT5", scan::CTRLRIGHT}, {"kEND5", scan::CTRLEND}, {"kNXT5", scan::CTRLPGDN},
}};

// Reads the entry set up by setupterm, then lets it go.
TermCaps readentry() {
  TermCaps caps;
  caps.usable = !capability("cup").empty() && !flag("hc") && !flag("gn");
  caps.bce = flag("bce");
  caps.colours = std::max(tigetnum("colors"), 0);
  caps.smcup = capability("smcup");
  caps.rmcup = capability("rmcup");
  caps.smkx = capability("smkx");
  caps.rmkx = capability("rmkx");
  caps.resetcursor = capability("Se");
  caps.cursorcolour = capability("Cs");
  caps.resetcolour = capability("Cr");
  caps.acsc = capability("acsc");
  caps.enacs = capability("enacs");
  caps.smacs = capability("smacs");
  caps.rmacs = capability("rmacs");
  caps.entryrows = std::max(tigetnum("lines"), 0);
  caps.entrycols = std::max(tigetnum("cols"), 0);
  for (const KeyName& k : kKeyNames) {
    const std::string s = capability(k.cap);
    if (!s.empty()) caps.keys.emplace_back(s, EXTENDEDKEY(k.scancode));
  }
  const std::string home5 = capability("kHOM5");
  if (!home5.empty()) caps.keys.emplace_back(home5, EXTENDEDKEY(scan::CTRLHOME));
  del_curterm(cur_term);
  return caps;
}

// Whether the terminfo database has a compiled entry of that name, in the places ncurses
// searches. setupterm answers "not found" for a generic entry too; this tells the two apart.
bool indatabase(const std::string& name) {
  std::vector<std::string> dirs;
  if (const char* t = std::getenv("TERMINFO"); t != nullptr && *t != '\0') dirs.emplace_back(t);
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') {
    dirs.push_back(std::string(h) + "/.terminfo");
  }
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                                           "/usr/lib/terminfo"};
  if (const char* d = std::getenv("TERMINFO_DIRS"); d != nullptr) {
    std::string_view rest(d);
    for (;;) {
      const std::size_t colon = rest.find(':');
      const std::string_view part = rest.substr(0, colon);
      if (part.empty()) {
        dirs.insert(dirs.end(), system.begin(), system.end());
      } else {
        dirs.emplace_back(part);
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  dirs.insert(dirs.end(), system.begin(), system.end());
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
  struct stat st {};
  for (const std::string& dir : dirs) {
    for (const std::string& sub : {std::string(1, name[0]), std::string(hex)}) {
      std::string path = dir;
      path += '/';
      path += sub;
      path += '/';
      path += name;
      if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        return true;
      }
    }
  }
  return false;
}

// A terminal unknown to the database is most likely a recent emulator: xterm's sequences, and
// the sixteen colours of xterm itself rather than its entry's eight, which would make bright
// text bold.
TermCaps xtermdefaults(int fd) {
  constexpr int kXtermColours = 16;
  int err = 0;
  if (setupterm("xterm", fd, &err) == kSetupOk) {
    TermCaps caps = readentry();
    caps.colours = std::max(caps.colours, kXtermColours);
    if (caps.usable) return caps;
  } else if (cur_term != nullptr) {
    del_curterm(cur_term);
  }
  TermCaps caps;
  caps.usable = true;
  caps.bce = true;
  caps.colours = kXtermColours;
  caps.smkx = seq::KEYPADON;
  caps.rmkx = seq::KEYPADOFF;
  caps.cursorcolour = seq::CURSORCOLOUR;
  caps.resetcolour = seq::CURSORCOLOURRESET;
  caps.acsc = kXtermAcsc;
  return caps;
}

// The usual sequences where the entry has none, and what the terminal's family does beyond it.
void fillin(TermCaps& caps, const TermFamily& family) {
  caps.family = &family;
  if (family.brightcolours && caps.colours >= 8) caps.colours = std::max(caps.colours, 16);
  if (caps.smcup.empty()) caps.smcup = seq::ALTSCREENON;
  if (caps.rmcup.empty()) caps.rmcup = seq::ALTSCREENOFF;
  if (caps.smacs.empty() || caps.rmacs.empty()) {
    caps.smacs = seq::CHARSETDEC;
    caps.rmacs = seq::CHARSETASCII;
  }
  // Where the entry has no reset for the shape, the terminal is asked for its style; what the
  // end puts back when it doesn't say: the family's own, its profile's default, Se, the usual.
  caps.askshape = caps.resetcursor.empty() && !family.console;
  if (family.console) {
    caps.resetcursor = family.ownshape;
  } else if (family.defaultshape) {
    caps.resetcursor = seq::CURSORDEFAULT;
  } else if (caps.resetcursor.empty()) {
    caps.resetcursor = family.ownshape.empty() ? seq::CURSORDEFAULT : family.ownshape;
  }
  if (caps.cursorcolour.empty() && family.cursorcolour == CursorColour::Xterm) {
    caps.cursorcolour = seq::CURSORCOLOUR;
    caps.resetcolour = seq::CURSORCOLOURRESET;
  } else if (caps.cursorcolour.empty() && family.cursorcolour == CursorColour::Mlterm) {
    caps.cursorcolour = seq::MLTERMCURSORCOLOUR;
    caps.resetcolour = seq::MLTERMCURSORCOLOURRESET;
  }
  if (caps.resetcolour.empty() && !caps.cursorcolour.empty()) {
    caps.resetcolour = seq::CURSORCOLOURRESET;
  }
}

}  // namespace

TermCaps LOADTERMINFO(const char* term, int fd) {
  const std::string name = term != nullptr ? term : "";
  if (name.empty() || name == "dumb") return TermCaps{};
  int err = 0;
  if (setupterm(name.c_str(), fd, &err) == kSetupOk) {
    TermCaps caps = readentry();
    caps.known = true;
    fillin(caps, FINDFAMILY(name));
    return caps;
  }
  if (cur_term != nullptr) del_curterm(cur_term);       // a refused entry can stay loaded
  if (err == 1 || indatabase(name)) return TermCaps{};  // hardcopy, or generic
  TermCaps caps = xtermdefaults(fd);
  fillin(caps, FINDFAMILY("xterm"));  // served as xterm, it is taken for one
  return caps;
}

}  // namespace tui::term
