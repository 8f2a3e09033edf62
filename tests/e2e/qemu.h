// The Linux console for real: the distribution's kernel booted in QEMU with a small initramfs
// (busybox, the program and its libraries, kbd's setfont, a DOOM.EXE), the program run on tty1,
// typed into through the monitor's sendkey and looked at through its screendump, and a shell on
// the serial port for everything else.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "e2e/session.h"

namespace e2e {

// A screendump: 8-bit RGB pixels, row by row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  uint32_t at(int x, int y) const;  // 0xRRGGBB
};

struct GuestSetup {
  std::vector<std::string> append;  // more of the kernel's command line (vga=ext, video=...)
  bool framebuffer = false;         // the bochs DRM driver loaded: fbcon, not vgacon
};

class Guest : public Session {
 public:
  // Ends the test through cannotrun() when QEMU, the kernel, busybox or kbd is missing; boots
  // and waits for the serial shell.
  explicit Guest(const GuestSetup& setup);
  ~Guest();

  // A command run by the serial shell, and what it printed.
  std::string sh(const std::string& command, int timeoutms = 30000);
  // Runs command (sh syntax, in /w with TERM=linux) on tty1, which is its controlling terminal;
  // done() is true once it has ended, status() its exit status then.
  void start(const std::string& command);
  bool done();
  int status();
  // Keys through the monitor: QEMU's names ("ctrl-right", "ret", "1").
  void key(const std::string& name);
  void keys(const std::vector<std::string>& names);
  // What the display shows now; with AMMOTUNE_VT_SHOTS=folder in the environment, each one is
  // kept there as a PPM file, to look at.
  Image screen();
  // Takes screens until ok is true of one, for up to ms; the last screen taken.
  Image waitscreen(const std::function<bool(const Image&)>& ok, int ms = 30000);
  // The console's rows and columns (stty size), and a digest of its font and Unicode map.
  std::pair<int, int> size();
  std::string font();

 private:
  void connect(const std::string& mon, const std::string& ser, const std::string& log);
  void stop();
  std::string monitor(const std::string& command);
  void writeinitramfs(const std::string& path);

  pid_t qemu_ = -1;
  int monitor_ = -1;  // the HMP monitor's socket
  int serial_ = -1;   // ttyS0's
  std::string serialbuf_;
  int commands_ = 0;
  int shots_ = 0;
};

}  // namespace e2e
