#include "tui/term/vtconsole.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <linux/tiocl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "tui/cp437.h"
#include "tui/keyrows.h"
#include "tui/keys.h"

namespace tui::term {

namespace {

constexpr unsigned kMaxGlyphs = 512;    // the most a console font has
constexpr unsigned kRowsPerGlyph = 32;  // KDFONTOP's layout: 32 rows of up to 4 bytes a glyph
constexpr unsigned kBytesPerRow = 4;
constexpr unsigned kFontHeight = 8;   // the height of the fonts loaded for 80 x 50
constexpr unsigned kLeastHeight = 6;  // and the least it may be made for a screen of fewer lines
constexpr const char* kKernelFont = "VGA8x8";  // the kernel's own 8 x 8 font, by its name
constexpr int kVtMajor = 4;                    // /dev/ttyN's major device number
constexpr unsigned kVcsaHeader = 4;            // rows, columns, cursor column and row

// What the program took from the console, to be given back at the end: kept where the crash
// handler can reach it, allocated before it can be needed there.
struct Kept {
  int fd = -1;                      // the console's display
  bool font = false;                // the user's font below is to be put back
  console_font_op op{};             // its size and glyph count
  std::vector<unsigned char> data;  // its glyphs, in KDFONTOP's layout
  std::vector<unipair> map;         // its Unicode map
  winsize size{};                   // the console's size at the start
  int vcsa = -1;                    // the console's /dev/vcsaN, when its contents were read
  std::vector<char> screen;         // those contents, its header first
};
Kept kept;
volatile sig_atomic_t keptready = 0;  // kept is complete: the crash handler may use it

bool readmap(int fd, std::vector<unipair>& map) {
  unimapdesc d{0, nullptr};
  // The first call says how many pairs there are (ENOMEM when it is more than none).
  if (::ioctl(fd, GIO_UNIMAP, &d) != 0 && errno != ENOMEM) return false;
  map.assign(std::max<unsigned>(d.entry_ct, 1), unipair{});
  d.entries = map.data();
  if (::ioctl(fd, GIO_UNIMAP, &d) != 0) return false;
  map.resize(d.entry_ct);
  return true;
}

// Async-signal-safe: the crash handler calls it.
bool writemap(int fd, const unipair* pairs, std::size_t count) {
  unimapinit init{0, 0, 0};
  if (::ioctl(fd, PIO_UNIMAPCLR, &init) != 0) return false;
  unimapdesc d{static_cast<unsigned short>(count), const_cast<unipair*>(pairs)};
  return ::ioctl(fd, PIO_UNIMAP, &d) == 0;
}

// The Unicode map of a font in code page 437 order.
std::vector<unipair> cp437map() {
  std::vector<unipair> map;
  // Code 0 is a blank, as the space is: the space stays the space's.
  for (int code = 1; code < 256; ++code) {
    const char32_t u = CP437UNICODE(static_cast<uint8_t>(code));
    map.push_back(unipair{static_cast<unsigned short>(u), static_cast<unsigned short>(code)});
  }
  return map;
}

// The program's font in KDFONTOP's layout, height rows a glyph: its eight rows, or as many of
// them, evenly spread, as fit (the lowest go first).
std::vector<unsigned char> ownfont(unsigned height) {
  std::vector<unsigned char> data(std::size_t{256} * kRowsPerGlyph, 0);
  const uint8_t* font = VGAFONT8();
  for (std::size_t g = 0; g < 256; ++g) {
    for (std::size_t r = 0; r < height; ++r) {
      data[g * kRowsPerGlyph + r] = font[g * kFontHeight + r * kFontHeight / height];
    }
  }
  return data;
}

// Async-signal-safe, as the two below: the crash handler calls them.
void givebackfont() {
  if (kept.fd >= 0 && kept.font) {
    console_font_op op = kept.op;
    op.op = KD_FONT_OP_SET;
    op.flags = 0;
    op.data = kept.data.data();
    ::ioctl(kept.fd, KDFONTOP, &op);
    writemap(kept.fd, kept.map.data(), kept.map.size());
    winsize now{};
    if (::ioctl(kept.fd, TIOCGWINSZ, &now) == 0 &&
        (now.ws_row != kept.size.ws_row || now.ws_col != kept.size.ws_col)) {
      ::ioctl(kept.fd, TIOCSWINSZ, &kept.size);
    }
    kept.font = false;
  }
}

// The contents kept are written back (write), or let go.
void givebackscreen(bool write) {
  if (kept.vcsa < 0) return;
  if (write) {
    [[maybe_unused]] const ssize_t n =
        ::pwrite(kept.vcsa, kept.screen.data(), kept.screen.size(), 0);
  }
  ::close(kept.vcsa);
  kept.vcsa = -1;
}

void givebackkept() {
  givebackfont();
  givebackscreen(true);
}

}  // namespace

std::string VtConsole::modified(std::string key) const {
  if (key == "\t") {
    return (shiftstate() & SHIFTBIT) != 0 ? EXTENDEDKEY(scan::SHIFTTAB) : key;
  }
  if (!ISEXTENDED(key)) return key;
  const int code = SCANOF(key);
  const auto* row = std::find_if(KEYROWS.begin(), KEYROWS.end(),
                                 [code](const KeyCodes& k) { return k.plain == code; });
  if (row == KEYROWS.end()) return key;
  // The console sends Shift+F1..F10 as the bytes of other function keys (F11, F12 and on), so
  // Shift held over a function key says nothing of it.
  const int state = shiftstate();
  const bool fkey = row >= &FKEYROW(1);
  const int to = MODIFIEDCODE(*row, !fkey && (state & SHIFTBIT) != 0, (state & CTRLBIT) != 0,
                              (state & ALTBIT) != 0);
  return to != code ? EXTENDEDKEY(to) : key;
}

VtConsole::VtConsole(int fd) {
  int mode = 0;
  if (fd >= 0 && ::ioctl(fd, KDGETMODE, &mode) == 0) fd_ = fd;
}

VtConsole::~VtConsole() {
  giveback();
}

bool VtConsole::utf8() const {
  int mode = 0;
  return active() && ::ioctl(fd_, KDGKBMODE, &mode) == 0 && mode == K_UNICODE;
}

std::u32string VtConsole::glyphs() const {
  std::u32string out;
  std::vector<unipair> map;
  if (!active() || grown_ || !readmap(fd_, map)) return out;
  for (const unipair& p : map) out += static_cast<char32_t>(p.unicode);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

int VtConsole::shiftstate() const {
  if (!active()) return 0;
  char arg = TIOCL_GETSHIFTSTATE;  // replaced by the state
  if (::ioctl(fd_, TIOCLINUX, &arg) != 0) return 0;
  return static_cast<unsigned char>(arg);
}

VtGrow VtConsole::grow(int columns, int rows) {
  winsize size{};
  if (!active() || ::ioctl(fd_, TIOCGWINSZ, &size) != 0) return VtGrow::Refused;
  if (size.ws_col >= columns && size.ws_row >= rows) return VtGrow::Fits;
  Kept k;  // the user's font, taken into kept once it is all read
  k.data.assign(std::size_t{kMaxGlyphs} * kRowsPerGlyph * kBytesPerRow, 0);
  k.op.op = KD_FONT_OP_GET;
  k.op.width = kRowsPerGlyph;
  k.op.height = kRowsPerGlyph;
  k.op.charcount = kMaxGlyphs;
  k.op.data = k.data.data();
  if (::ioctl(fd_, KDFONTOP, &k.op) != 0 || !readmap(fd_, k.map)) return VtGrow::Refused;
  // The screen's pixel lines stay as they are (vgacon's 400, or fewer under a 14-row font; the
  // framebuffer's); the rows come from the font's height.
  const unsigned height = std::min(kFontHeight, size.ws_row * k.op.height / rows);
  if (height < kLeastHeight) return VtGrow::TooSmall;
  keptready = 0;
  std::atomic_signal_fence(std::memory_order_release);
  kept.fd = fd_;
  kept.size = size;
  kept.op = k.op;
  kept.data = std::move(k.data);
  kept.map = std::move(k.map);
  kept.font = true;
  std::atomic_signal_fence(std::memory_order_release);
  keptready = 1;
  std::vector<char> name(kKernelFont,
                         kKernelFont + std::char_traits<char>::length(kKernelFont) + 1);
  console_font_op def{};
  def.op = KD_FONT_OP_SET_DEFAULT;
  def.data = reinterpret_cast<unsigned char*>(name.data());
  bool loaded =
      height == kFontHeight && ::ioctl(fd_, KDFONTOP, &def) == 0 && def.height == kFontHeight;
  if (!loaded) {
    std::vector<unsigned char> data = ownfont(height);
    console_font_op set{};
    set.op = KD_FONT_OP_SET;
    set.width = 8;
    set.height = height;
    set.charcount = 256;
    set.data = data.data();
    loaded = ::ioctl(fd_, KDFONTOP, &set) == 0;
  }
  const std::vector<unipair> map = cp437map();
  if (!loaded || !writemap(fd_, map.data(), map.size())) {
    givebackfont();
    return VtGrow::Refused;
  }
  grown_ = true;
  growncols_ = columns;
  grownrows_ = rows;
  winsize now{};
  if (::ioctl(fd_, TIOCGWINSZ, &now) != 0 || now.ws_col < columns || now.ws_row < rows) {
    givebackfont();
    grown_ = false;
    return VtGrow::TooSmall;
  }
  return VtGrow::Grown;
}

void VtConsole::keepscreen() {
  unsigned int dev = 0;
  if (kept_ || !active() || ::ioctl(fd_, TIOCGDEV, &dev) != 0) return;
  const dev_t d = static_cast<dev_t>(dev);  // new_encode_dev's form, which makedev decodes
  if (static_cast<int>(major(d)) != kVtMajor || minor(d) == 0 || minor(d) >= 64) return;
  const std::string path = "/dev/vcsa" + std::to_string(minor(d));
  const int vcsa = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (vcsa < 0) return;
  std::array<unsigned char, kVcsaHeader> header{};
  std::vector<char> screen;
  if (::pread(vcsa, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size())) {
    screen.resize(kVcsaHeader + std::size_t{2} * header[0] * header[1]);
    if (::pread(vcsa, screen.data(), screen.size(), 0) != static_cast<ssize_t>(screen.size())) {
      screen.clear();
    }
  }
  if (screen.empty()) {
    ::close(vcsa);
    return;
  }
  keptready = 0;
  std::atomic_signal_fence(std::memory_order_release);
  if (kept.vcsa >= 0) ::close(kept.vcsa);
  kept.fd = fd_;
  kept.vcsa = vcsa;
  kept.screen = std::move(screen);
  std::atomic_signal_fence(std::memory_order_release);
  keptready = 1;
  kept_ = true;
}

void VtConsole::giveback() {
  if (!active()) return;
  keptready = 0;
  std::atomic_signal_fence(std::memory_order_acq_rel);
  givebackkept();
  grown_ = false;
  kept_ = false;
}

void VtConsole::dropscreen() {
  givebackscreen(false);
  kept_ = false;
}

void VtConsole::lend() {
  if (lent_ || (!grown_ && !kept_)) return;
  lent_ = true;
  regrow_ = grown_;
  rekeep_ = kept_;
  giveback();
}

void VtConsole::takeagain() {
  if (!lent_) return;
  lent_ = false;
  if (rekeep_) keepscreen();
  if (regrow_) grow(growncols_, grownrows_);
}

void VTEMERGENCYGIVEBACK() {
  if (keptready == 0) return;
  std::atomic_signal_fence(std::memory_order_acquire);
  keptready = 0;
  givebackkept();
}

}  // namespace tui::term
