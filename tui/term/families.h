// The families of terminals the program knows beyond their terminfo entries: how each one is
// recognised and what it does that its entry doesn't say. This is the one place that tells
// terminals apart by name or environment; a new quirk is a row here (or a column and the rows
// that differ from its usual value).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "tui/term/sequences.h"

namespace tui::term {

// What a family's window does with a request to change its size (XTWINOPS).
enum class Resize : uint8_t {
  Asked,  // it may grow (rxvt-unicode, mlterm, VTE; xterm with allowWindowOps): asked, waited for
  Faked,  // its pseudo-terminal reports the new size while the window keeps its own: not asked
  NoWindow,  // there is no window to grow (the Linux console): not asked
};

// How a family's cursor takes a colour where its entry has no Cs.
enum class CursorColour : uint8_t {
  Entry,   // as the entry says: Cs and Cr, or not at all
  Xterm,   // OSC 12 and OSC 112, which the entry doesn't list
  Mlterm,  // mlterm's own OSC 5379
};

struct TermFamily {
  std::string_view name;         // the family, as messages and tests call it
  std::string_view termprefix;   // TERM starts with this; empty: any TERM
  std::string_view environment;  // and this environment variable is set; empty: none needed
  Resize resize;                 // what a request to grow the window does
  CursorColour cursorcolour;     // how the cursor is given a colour
  // The cursor shape the terminal starts with, put back at the end where the entry has no Se
  // and the terminal doesn't say; empty: the usual CSI 0 SP q.
  std::string_view ownshape;
  // It takes CSI 0 SP q as the shape its profile sets: that is put back at the end where the
  // terminal doesn't say, whatever Se (often the borrowed xterm entry's steady block) says.
  bool defaultshape;
  // The Linux console: cursor shapes of its own, no alternate screen; on a virtual terminal
  // (vtconsole.h), 50 rows by a font of its own, look-alikes for glyphs the user's font lacks,
  // UTF-8 in its Unicode mode and the modified keys from its shift state.
  bool console;
  // It takes SGR 90-97 for the bright foregrounds though its entry lists 8 colours; elsewhere an
  // entry with fewer than 16 gets them as bold.
  bool brightcolours = false;
};

// Most specific first; the last row matches every terminal. The columns are TermFamily's, in
// its order: name, TERM prefix, environment variable, resize, cursor colour, own shape, the
// profile's shape on CSI 0 SP q, console, bright colours (false where left out).
inline constexpr std::array FAMILIES{
    TermFamily{"linux", "linux", "", Resize::NoWindow, CursorColour::Entry, seq::LINUXCURSORDEFAULT,
               false, true},
    TermFamily{"kitty", "xterm-kitty", "", Resize::Asked, CursorColour::Entry, "", true, false},
    // konsole 22 takes TERM=xterm-256color and says who it is in its environment only; so does
    // VTE (GNOME Terminal, tilix, terminator, xfce4-terminal, lxterminal), whose borrowed entry's
    // Se is a steady block where the profile's cursor may blink.
    TermFamily{"konsole", "xterm", "KONSOLE_VERSION", Resize::Faked, CursorColour::Entry, "", true,
               false},
    TermFamily{"vte", "xterm", "VTE_VERSION", Resize::Asked, CursorColour::Entry, "", true, false},
    // Both blink on CSI 0 SP q while their own default is a steady block. rxvt-unicode ignores
    // OSC 112 and answers no question for the colour, so the end can't undo it; a cursor left
    // grey beats one drawn in the default foreground, black on the program's black.
    TermFamily{"mlterm", "mlterm", "", Resize::Asked, CursorColour::Mlterm, seq::CURSORBLOCK, false,
               false},
    TermFamily{"rxvt", "rxvt", "", Resize::Asked, CursorColour::Xterm, seq::CURSORBLOCK, false,
               false},
    TermFamily{"foot", "foot", "", Resize::Asked, CursorColour::Entry, "", true, false},
    // GNU screen and tmux (whose panes are TERM=screen by default) pass the bright colours on to
    // the terminal they run in, which bold would show as bold and not bright.
    TermFamily{"screen", "screen", "", Resize::Asked, CursorColour::Entry, "", false, false, true},
    TermFamily{"other", "", "", Resize::Asked, CursorColour::Entry, "", false, false},
};

// The family of terminal type term (TERM), in this process's environment.
const TermFamily& FINDFAMILY(std::string_view term);

}  // namespace tui::term
