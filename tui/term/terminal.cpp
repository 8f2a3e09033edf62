#include "tui/term/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "tui/errors.h"
#include "tui/term/cp437.h"
#include "tui/term/keys.h"
#include "tui/term/render.h"
#include "tui/term/signals.h"
#include "tui/term/terminfo.h"

namespace tui {

namespace {

constexpr int PAUSEMS = 200;  // the pause before the key prompt waits

int64_t nowms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The locale's character set (LC_CTYPE from the environment) is UTF-8.
bool localeisutf8() {
  locale_t l = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (l == static_cast<locale_t>(nullptr)) return false;  // unknown locale: the C locale's
  std::string codeset = ::nl_langinfo_l(CODESET, l);
  ::freelocale(l);
  std::erase(codeset, '-');
  std::transform(codeset.begin(), codeset.end(), codeset.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return codeset == "utf8";
}

// Writes all of bytes, through partial writes and interruptions; gives up when fd fails.
void writeall(int fd, std::string_view bytes) {
  while (fd >= 0 && !bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return;  // the terminal is gone: nothing more can be shown
    }
  }
}

// Both descriptors are the same terminal device. The display is usually /dev/tty, a device of
// its own that stands for the controlling terminal, so two descriptors that are both this
// session's controlling terminal are the same one too.
bool sameterminal(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
  if (!S_ISCHR(sa.st_mode) || !S_ISCHR(sb.st_mode)) return false;
  if (sa.st_rdev == sb.st_rdev) return true;
  const pid_t session = ::getsid(0);
  return session != -1 && ::tcgetsid(a) == session && ::tcgetsid(b) == session;
}

std::string cursorto(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

class TerminalBackend final : public Backend {
 public:
  explicit TerminalBackend(const TerminalSetup& setup);
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  SwitchResult setscreen(int columns, int rows) override;
  void present(const Grid& grid, Position cursor, CursorShape shape) override;
  void bell() override;
  KeyRead readkey(bool wait) override;
  void discardkeys() override;
  void plainoutput(std::string_view text, std::optional<Position> at) override;
  bool stdioisconsole() override { return ::isatty(input_) == 1 && ::isatty(output_) == 1; }
  void pause() override;
  int pendingsignal() override;
  void restore() override;

 private:
  void readsize();
  void enterraw();
  void leaveraw();
  void handlesignals();
  void suspend();
  void reenter();
  void repaint();
  bool fill(bool readable);
  void tick();
  KeyRead readredirected();
  std::string restorestring() const;
  void armemergency();
  void draw(std::string_view bytes) const { writeall(display_, bytes); }

  int input_;                  // the keyboard
  int output_;                 // plain output
  int display_ = -1;           // the display, or -1 when there is none
  bool inputtty_ = false;      // the keyboard is a terminal: raw mode and decoding
  termios saved_{};            // the keyboard's modes as found
  bool havesaved_ = false;     // saved_ holds them
  bool raw_ = false;           // raw mode is set
  bool utf8_ = true;           // glyphs as UTF-8, else ASCII look-alikes
  TermCaps caps_;              // what terminfo says about the display
  int startrows_ = 0;          // the display's rows at start
  int startcols_ = 0;          // and its columns
  int rows_ = 0;               // the display's rows now
  int cols_ = 0;               // and its columns now
  Renderer renderer_;          // what the display shows, and the bytes to change it
  std::string out_;            // the bytes of a frame, kept to reuse their storage
  KeyDecoder decoder_;         // keyboard bytes to keys
  int64_t clock_ = 0;          // ms when the decoder last heard of the time
  bool inputgone_ = false;     // the keyboard terminal hung up
  bool ended_ = false;         // redirected input has ended
  int breaks_ = 0;             // Ctrl+Breaks (SIGINT) for redirected input
  bool shown_ = false;         // setscreen succeeded: the display is ours to draw on
  bool switched_ = false;      // ... on the alternate screen
  bool suspended_ = false;     // given back for a stop, not yet taken again
  bool presented_ = false;     // a frame was presented: the renderer can repaint it
  Position lastcursor_{1, 1};  // its cursor
  CursorShape lastshape_ = CursorShape::Hidden;  // and the cursor's shape
  bool plainmoved_ = false;                      // plain output moved the display's cursor
  bool emergencyshape_ = false;                  // the emergency restore resets the cursor shape
  bool restored_ = false;                        // restore() has run
};

TerminalBackend::TerminalBackend(const TerminalSetup& setup)
    : input_(setup.input), output_(setup.output) {
  display_ = ::open(setup.display, O_RDWR | O_CLOEXEC | O_NOCTTY);
  inputtty_ = ::isatty(input_) == 1;
  utf8_ = setup.utf8 ? *setup.utf8 : localeisutf8();
  if (display_ >= 0) {
    caps_ = LOADTERMINFO(setup.term != nullptr ? setup.term : std::getenv("TERM"), display_);
  }
  readsize();
  startrows_ = rows_;
  startcols_ = cols_;
  decoder_ = KeyDecoder(KeyDecoder::Options{.utf8 = utf8_, .parmrk = inputtty_});
  for (const auto& [bytes, key] : caps_.keys) decoder_.addsequence(bytes, key);
  INSTALLSIGNALS();
  if (inputtty_ && ::tcgetattr(input_, &saved_) == 0) {
    havesaved_ = true;
    enterraw();
  }
  armemergency();
  clock_ = nowms();
}

TerminalBackend::~TerminalBackend() {
  restore();
  REMOVESIGNALS();
  if (display_ >= 0) ::close(display_);
}

// The display's size; terminfo's when the display reports none.
void TerminalBackend::readsize() {
  winsize ws{};
  if (display_ >= 0 && ::ioctl(display_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
  } else {
    rows_ = caps_.entryrows;
    cols_ = caps_.entrycols;
  }
}

// No echo, no line editing, no signals or flow control from keys, no CR to NL, no output
// processing, 8 bits, one byte at a time. A break reads as 255 0 0 (so a real 255 as 255 255).
void TerminalBackend::enterraw() {
  termios t = saved_;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF);
  t.c_iflag |= PARMRK;
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // line ends are sent as CR LF
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(input_, TCSANOW, &t) == 0) raw_ = true;
}

void TerminalBackend::leaveraw() {
  if (!raw_) return;
  ::tcsetattr(input_, TCSANOW, &saved_);
  raw_ = false;
}

SwitchResult TerminalBackend::setscreen(int columns, int rows) {
  if (display_ < 0 || !caps_.usable || restored_) return SwitchResult::CannotShow;
  if (startcols_ < columns || startrows_ < rows) return SwitchResult::CannotShow;
  renderer_ = Renderer(RenderOptions{utf8_, caps_.acsc, caps_.linuxconsole});
  presented_ = false;  // a new renderer has no frame to repaint
  readsize();
  renderer_.resize(rows_, cols_);
  shown_ = true;
  if (startcols_ == columns && startrows_ == rows) {
    armemergency();
    return SwitchResult::Unchanged;  // drawn on the normal screen, from the first frame on
  }
  switched_ = true;
  std::string out = caps_.smcup.empty() ? "\x1b[?1049h" : caps_.smcup;
  out += "\x1b[?7l";  // autowrap off
  out += renderer_.clear();
  draw(out);
  armemergency();
  return SwitchResult::Switched;
}

void TerminalBackend::present(const Grid& grid, Position cursor, CursorShape shape) {
  if (!shown_ || restored_) return;
  lastcursor_ = cursor;
  lastshape_ = shape;
  presented_ = true;
  out_.clear();
  renderer_.frame(out_, grid, cursor, shape);
  draw(out_);
  if (renderer_.shapechanged() != emergencyshape_) armemergency();
}

void TerminalBackend::bell() {
  draw("\a");
}

KeyRead TerminalBackend::readkey(bool wait) {
  if (!inputtty_) return readredirected();
  // With nothing pending, the poll finds signals and bytes as well as looking for them first
  // would; after a poll, only what it found ready is looked at.
  const bool pending = !decoder_.empty() || suspended_ || inputgone_;
  bool signals = pending;  // the self-pipe is to be read
  bool input = pending;    // the keyboard is to be read, when it has bytes
  bool readable = false;   // ... and the poll said it has
  for (bool polled = false;; polled = true) {
    if (signals) handlesignals();
    // The clock is read only for bytes that wait on the silence: reading it right after a wait
    // costs more than deciding a key.
    if (!decoder_.empty()) tick();
    const bool fed = input && fill(readable);
    std::optional<std::string> key = decoder_.next();
    if (fed && !decoder_.empty()) clock_ = nowms();  // what is left waits from now on
    if (key) return KeyRead{KeyRead::Kind::Key, std::move(*key)};
    if (inputgone_) return KeyRead{KeyRead::Kind::EndOfInput, {}};
    if (!wait && (pending || polled)) return KeyRead{};
    // Block (when waiting) until a byte, a signal, or the silence that decides a lone ESC.
    std::array<pollfd, 2> fds{{{input_, POLLIN, 0}, {SIGNALFD(), POLLIN, 0}}};
    const int ready = ::poll(fds.data(), SIGNALFD() >= 0 ? 2 : 1, wait ? decoder_.waitms() : 0);
    signals = ready < 0 || fds[1].revents != 0;
    input = ready < 0 || fds[0].revents != 0;
    readable = ready > 0 && (fds[0].revents & POLLIN) != 0;
  }
}

// Redirected input: each byte is a key, as it comes; the end of it ends the input.
KeyRead TerminalBackend::readredirected() {
  for (;;) {
    handlesignals();
    if (breaks_ > 0) {
      --breaks_;
      return KeyRead{KeyRead::Kind::Key, std::string(BREAKKEY)};
    }
    if (ended_) return KeyRead{KeyRead::Kind::EndOfInput, {}};
    std::array<pollfd, 2> fds{{{input_, POLLIN, 0}, {SIGNALFD(), POLLIN, 0}}};
    if (::poll(fds.data(), SIGNALFD() >= 0 ? 2 : 1, -1) < 0 && errno == EINTR) continue;
    if ((fds[1].revents & POLLIN) != 0) continue;  // signals first
    unsigned char c = 0;
    const ssize_t n = ::read(input_, &c, 1);
    if (n == 1) return KeyRead{KeyRead::Kind::Key, std::string(1, static_cast<char>(c))};
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    ended_ = true;
  }
}

// Feeds the decoder what the keyboard has sent, without waiting; readable: a poll has just said
// that it has bytes. A short read took all there was: what comes after it, a later poll sees.
// True when bytes came.
bool TerminalBackend::fill(bool readable) {
  bool fed = false;
  while (!inputgone_) {
    if (!readable) {
      pollfd p{input_, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0 || p.revents == 0) return fed;
    }
    readable = false;
    std::array<char, 256> buf;  // read fills what it returns
    const ssize_t n = ::read(input_, buf.data(), buf.size());
    if (n > 0) {
      decoder_.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)));
      fed = true;
      if (static_cast<std::size_t>(n) < buf.size()) return fed;
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return fed;
    inputgone_ = true;  // hung up
  }
  return fed;
}

// Tells the decoder how long the keyboard has been silent.
void TerminalBackend::tick() {
  const int64_t now = nowms();
  if (now > clock_) decoder_.elapse(static_cast<int>(std::min<int64_t>(now - clock_, 1000)));
  clock_ = now;
}

// What the handlers noted. SIGINT is a Ctrl+Break to read; the terminating signals unwind to
// the program's end; a stop gives the terminal back and takes it again afterwards.
void TerminalBackend::handlesignals() {
  for (int signo = TAKESIGNAL(); signo != 0; signo = TAKESIGNAL()) {
    switch (signo) {
      case SIGINT:
        if (inputtty_) {
          decoder_.interrupt();
        } else {
          ++breaks_;
        }
        break;
      case SIGTERM:
      case SIGHUP:
      case SIGQUIT:
        throw SignalEnd{signo};
      case SIGTSTP:
        suspend();
        break;
      case SIGCONT:
        reenter();
        break;
      case SIGWINCH:
        if (!suspended_) repaint();
        break;
      default:
        break;
    }
  }
  if (suspended_) reenter();  // stopped and continued without a SIGCONT to say so
}

void TerminalBackend::suspend() {
  if (suspended_) return;
  if (shown_) draw(restorestring());
  leaveraw();
  suspended_ = true;
  STOPPROCESS();
}

void TerminalBackend::reenter() {
  suspended_ = false;
  if (havesaved_ && !restored_) enterraw();
  if (!shown_ || restored_) return;
  if (switched_) {
    draw((caps_.smcup.empty() ? std::string("\x1b[?1049h") : caps_.smcup) + "\x1b[?7l");
  }
  repaint();
}

// Shows the last frame again, whole, on the display at its size now.
void TerminalBackend::repaint() {
  readsize();
  if (!shown_ || restored_) return;
  renderer_.resize(rows_, cols_);
  if (presented_) {
    draw(renderer_.repaint(lastcursor_, lastshape_));
  } else if (switched_) {
    draw(renderer_.clear());
  }
}

void TerminalBackend::discardkeys() {
  handlesignals();
  if (inputtty_) ::tcflush(input_, TCIFLUSH);
  decoder_.clear();
  breaks_ = 0;
}

void TerminalBackend::plainoutput(std::string_view text, std::optional<Position> at) {
  const bool tty = ::isatty(output_) == 1;
  const bool ondisplay = tty && display_ >= 0 && sameterminal(output_, display_);
  std::string out;
  if (ondisplay && shown_ && !restored_) {
    if (switched_) out += "\x1b[?7h";  // plain output wraps like any
    if (at && rows_ > 0 && cols_ > 0) {
      out += cursorto(std::clamp(at->row, 1, rows_), std::clamp(at->col, 1, cols_));
    }
  }
  if (tty) out += "\x1b[0m";  // the terminal's own colours
  for (const char ch : text) {
    const auto code = static_cast<uint8_t>(ch);
    if (ch == '\n') {
      out += "\r\n";
    } else if (utf8_) {
      APPENDUTF8(out, CP437UNICODE(code));
    } else {
      out += CP437ASCII(code);
    }
  }
  writeall(output_, out);
  if (ondisplay) {
    renderer_.forgetmodes();
    plainmoved_ = true;
  }
}

void TerminalBackend::pause() {
  const int64_t until = nowms() + PAUSEMS;
  for (;;) {
    handlesignals();
    const int64_t left = until - nowms();
    if (left <= 0) return;
    pollfd p{SIGNALFD(), POLLIN, 0};
    ::poll(&p, SIGNALFD() >= 0 ? 1 : 0, static_cast<int>(left));
  }
}

int TerminalBackend::pendingsignal() {
  try {
    handlesignals();
  } catch (const SignalEnd& s) {
    return s.signo;
  }
  return 0;
}

// SGR 0, the cursor visible in its default shape, autowrap on, and off the alternate screen
// onto a blank normal screen when the screen was switched.
std::string TerminalBackend::restorestring() const {
  std::string out = "\x1b[0m";
  if (renderer_.shapechanged()) {
    if (caps_.linuxconsole) {
      out += "\x1b[?0c";
    } else {
      out += caps_.resetcursor.empty() ? "\x1b[0 q" : caps_.resetcursor;
    }
  }
  out += "\x1b[?25h\x1b[?7h";
  if (switched_) {
    out += caps_.rmcup.empty() ? "\x1b[?1049l" : caps_.rmcup;
    out += "\x1b[H\x1b[2J";
  }
  return out;
}

void TerminalBackend::restore() {
  if (restored_) return;
  if (shown_ && !suspended_) {
    std::string out = restorestring();
    // The cursor shows where the grid's is, unless plain output has moved it on since.
    if (!switched_ && !plainmoved_ && presented_ && rows_ > 0 && cols_ > 0) {
      out += cursorto(std::clamp(lastcursor_.row, 1, rows_), std::clamp(lastcursor_.col, 1, cols_));
    }
    draw(out);
  }
  leaveraw();
  restored_ = true;
  SETEMERGENCY(-1, {}, -1, nullptr);
}

// Keeps the crash handler's restore string and modes in step with the terminal's state.
void TerminalBackend::armemergency() {
  emergencyshape_ = renderer_.shapechanged();
  const std::string s = shown_ ? restorestring() : std::string();
  SETEMERGENCY(display_, s, raw_ ? input_ : -1, raw_ ? &saved_ : nullptr);
}

}  // namespace

std::unique_ptr<Backend> MAKETERMINAL() {
  return MAKETERMINAL(TerminalSetup{});
}

std::unique_ptr<Backend> MAKETERMINAL(const TerminalSetup& setup) {
  return std::make_unique<TerminalBackend>(setup);
}

}  // namespace tui
