// The Linux virtual console under the display: its font, Unicode map, size and contents, which
// the program borrows for 80 x 50 and gives back at every end, and its keyboard's shift state.
// The console's ioctls stay in vtconsole.cpp.
#pragma once

#include <cstdint>
#include <string>

namespace tui::term {

// What the console can do about a screen of columns x rows.
enum class VtGrow : uint8_t {
  Fits,      // it has that many already: used as it is
  Grown,     // an 8-row font of code page 437 was loaded, and now it fits
  Refused,   // the font could not be loaded (not the console's owner, or a driver that won't)
  TooSmall,  // even an 8-row font leaves it too small
};

class VtConsole {
 public:
  // The console of display fd, or none (active() false) when fd is no virtual terminal: one
  // whose KDGETMODE answers.
  explicit VtConsole(int fd);
  ~VtConsole();
  VtConsole(const VtConsole&) = delete;
  VtConsole& operator=(const VtConsole&) = delete;

  bool active() const { return fd_ >= 0; }
  // Its keyboard sends UTF-8 (K_UNICODE), and so its screen takes it, whatever the locale.
  bool utf8() const;
  // The characters its font has (GIO_UNIMAP), sorted; empty when the map can't be read or the
  // font is the program's own, which has every code page 437 glyph.
  std::u32string glyphs() const;
  // The shift state now (TIOCLINUX 6): SHIFTBIT, CTRLBIT, ALTBIT; 0 when it can't be read.
  int shiftstate() const;
  static constexpr int SHIFTBIT = 1;
  static constexpr int CTRLBIT = 4;
  static constexpr int ALTBIT = 8;
  // The key the user pressed, for a key the console sends the same bytes for with and without
  // Shift, Ctrl or Alt (Right and Ctrl+Right, Tab and Shift+Tab): from the shift state now.
  std::string modified(std::string key) const;

  // Makes the console at least columns x rows, by loading an 8-row font where it has fewer
  // rows: the kernel's own 8 x 8 font where the driver offers it by name, else the program's
  // (with fewer rows where the screen has fewer lines than 8 for each).
  // The user's font, map and size are kept to be put back.
  VtGrow grow(int columns, int rows);
  // The program's font is loaded.
  bool grown() const { return grown_; }
  // Keeps what the console shows (through /dev/vcsaN, where it can be read), to be put back;
  // once only, until it is given back.
  void keepscreen();
  // Lets the contents kept go: what the program shows instead (a report) stays at the end.
  void dropscreen();
  // Puts back what grow() and keepscreen() took: the user's font, its map and the size, then the
  // screen's contents. The screen is to be cleared first. Calls after the first do nothing.
  void giveback();
  // For a stop: gives back what giveback() does, to take it again (the screen kept afresh, the
  // font loaded again) when the program goes on.
  void lend();
  void takeagain();

 private:
  int fd_ = -1;          // the display, when it is a virtual terminal
  bool grown_ = false;   // the program's font is loaded
  int growncols_ = 0;    // for the size grow() was asked for
  int grownrows_ = 0;    //
  bool kept_ = false;    // the contents are kept
  bool lent_ = false;    // given back for a stop
  bool regrow_ = false;  // the font is to be loaded again after it
  bool rekeep_ = false;  // and the contents kept again
};

// For the crash handler: what giveback() does, from storage prepared beforehand, without
// allocating. Async-signal-safe.
void VTEMERGENCYGIVEBACK();

// The program's own 8 x 8 font: the 256 glyphs of code page 437, eight bytes a glyph, the top
// row first and the leftmost pixel in the high bit.
const uint8_t* VGAFONT8();

}  // namespace tui::term
