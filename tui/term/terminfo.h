// The few terminfo facts the terminal backend needs, read through libtinfo without letting it
// write anything or end the program. <term.h> and its lower-case macros stay in terminfo.cpp.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tui/term/families.h"

namespace tui::term {

// Strings are filled in once, from the entry or with the usual sequences where it has none, so
// they can be sent as they are; an empty one is what the terminal has nothing for.
struct TermCaps {
  bool usable = false;  // a terminal that can address the cursor
  bool known = false;   // the entry is the terminal's own, not xterm's stand-in
  const TermFamily* family = &FAMILIES.back();  // what the terminal does beyond its entry
  bool bce = false;                             // erasing fills in the current background colour
  int colours = 0;  // the colours it shows (colors), more than the entry says where its family does
  std::string smcup;         // enter the alternate screen
  std::string rmcup;         // leave it
  std::string smkx;          // keypad-transmit mode on: keys send the strings below
  std::string rmkx;          // and off
  std::string resetcursor;   // the terminal's default cursor shape
  bool askshape = false;     // the entry has no reset for the shape: ask the terminal for it
  std::string cursorcolour;  // Cs: set the cursor's colour, %p1%s standing for it; or empty
  std::string resetcolour;   // Cr: the cursor's default colour back; or empty
  std::string acsc;          // line-drawing pairs: DEC character, character to send
  std::string enacs;         // makes the line-drawing set available to smacs; or empty
  std::string smacs;         // line drawing on
  std::string rmacs;         // and off
  int entryrows = 0;         // the entry's rows, for a display that reports no size
  int entrycols = 0;         // the entry's columns, likewise
  std::vector<std::pair<std::string, std::string>> keys;  // key strings and their READKEY codes
};

// The capabilities of terminal type term (TERM, possibly null) for the display fd. Unset, empty
// or "dumb", no cup, hardcopy or generic: not usable. A type the database doesn't know gets
// xterm's entry, or xterm's usual strings when even that is missing.
TermCaps LOADTERMINFO(const char* term, int fd);

}  // namespace tui::term
