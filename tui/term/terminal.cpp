#include "tui/term/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "tui/cp437.h"
#include "tui/errors.h"
#include "tui/term/keyboard.h"
#include "tui/term/render.h"
#include "tui/term/sequences.h"
#include "tui/term/signals.h"
#include "tui/term/terminfo.h"
#include "tui/term/vtconsole.h"

namespace tui::term {

namespace {

constexpr int PAUSEMS = 200;       // the pause before the key prompt waits
constexpr int RESIZEWAITMS = 500;  // the longest wait for a window to take a new size
constexpr int FOREGROUNDMS = 100;  // how often a program that cannot stop looks for the foreground

// XTWINOPS: the window resized to rows x columns.
std::string resizerequest(int rows, int columns) {
  std::string out(seq::RESIZESTART);
  out += std::to_string(rows);
  out += seq::PARAMSEP;
  out += std::to_string(columns);
  out += seq::RESIZEEND;
  return out;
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

// NO_COLOR (no-color.org) is set and not empty: the user wants no colour at all.
bool nocolour() {
  const char* v = std::getenv("NO_COLOR");
  return v != nullptr && *v != '\0';
}

// Writes all of bytes, through partial writes and interruptions; gives up when fd fails. A
// terminal that takes no more (frozen, or not read) holds a write up only until a terminating
// signal comes: then what it has not taken is dropped, so that the end is not held up. True
// when all of bytes went.
bool writeall(int fd, std::string_view bytes) {
  while (fd >= 0 && !bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    const int err = n < 0 ? errno : 0;
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      if (bytes.empty()) return true;
    } else if (n == 0 || (err != EINTR && err != EAGAIN && err != EWOULDBLOCK)) {
      return false;  // the terminal is gone: nothing more can be shown
    }
    // Held up: a partial write, an interruption, or a full non-blocking terminal.
    if (ENDINGSIGNAL() != 0) {
      ::tcflush(fd, TCOFLUSH);
      return false;
    }
    if (n < 0) {
      // Until the terminal takes more, or for a while: a write refused again and again (a
      // fault) is tried a few times a second, not in a loop that burns the processor.
      pollfd p{fd, POLLOUT, 0};
      if (err == EINTR || ::poll(&p, 1, 100) > 0) ::poll(nullptr, 0, 10);
    }
  }
  return bytes.empty();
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

// The error number of a terminal that refused its modes, as for any device that fails.
int terminalerror(int err) {
  switch (err) {
    case EAGAIN:
    case EBUSY:
      return ERR_PERMISSION_DENIED;
    default:
      return ERR_PATH_FILE_ACCESS;
  }
}

// The hint for it.
std::string whyraw(int err) {
  return std::string("the terminal refused the keyboard's raw mode (") + std::strerror(err) +
         "); ammotune reads each key as it is pressed and cannot run without it";
}

// How the program took the display.
enum class Screen : uint8_t {
  Unused,     // not at all: nothing is drawn on it
  Normal,     // drawn on the normal screen, which already had the program's size
  Alternate,  // drawn on the alternate screen, borrowed for the run
};

// Where the backend is in its life.
enum class Life : uint8_t {
  Running,   // the terminal is the program's
  Stopped,   // given back for a stop, not yet taken again
  Restored,  // given back for good
};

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
  // A keyboard that refused raw mode cannot give "any key": no console for the key prompt.
  bool stdioisconsole() override {
    return rawerror_ == 0 && ::isatty(input_) == 1 && ::isatty(output_) == 1;
  }
  void pause() override;
  int pendingsignal() override { return takesignals(); }
  void restore() override;
  int startuperror() override { return signalerror_; }
  std::string whycannotshow(int columns, int rows) override;
  void errorline(std::string_view line) override;
  void dieofsignal(int signo) override { DIEOFSIGNAL(signo); }

 private:
  bool drawing() const { return screen_ != Screen::Unused && life_ == Life::Running; }
  void readsize();
  int takesignals();
  void handlesignals();
  void suspend();
  void reenter();
  void repaint();
  bool resizewindow(int columns, int rows);
  bool console() const { return caps_.family->console && vt_.active(); }
  void askcursorshape();
  std::string resetshape() const;
  template <typename Done>
  bool waitsignals(int ms, Done done);
  std::string takescreen() const;
  std::string restorestring(bool end = true) const;
  void armemergency();
  void takekeyboard();
  void draw(std::string_view bytes) const;
  bool foreground() const;
  bool awaitforeground() const;
  void needforeground() const;
  int endingsignal() const;
  std::string leavebelow(bool end) const;

  int input_;                       // the keyboard
  int output_;                      // plain output
  int display_ = -1;                // the display, or -1 when there is none
  VtConsole vt_;                    // the display's virtual console, when it is one
  bool utf8_ = true;                // glyphs as UTF-8, else ASCII look-alikes
  TermCaps caps_;                   // what terminfo says about the display
  Keyboard keyboard_;               // standard input, and the keys it sends
  Screen screen_ = Screen::Unused;  // how the display was taken
  Life life_ = Life::Running;       // and where the backend is in its life
  int startrows_ = 0;               // the display's rows at start
  int startcols_ = 0;               // and its columns
  int rows_ = 0;                    // the display's rows now
  int cols_ = 0;                    // and its columns now
  Renderer renderer_;               // what the display shows, and the bytes to change it
  std::string out_;                 // the bytes of a frame, kept to reuse their storage
  bool presented_ = false;          // a frame was presented: the renderer can repaint it
  Position lastcursor_{1, 1};       // its cursor
  CursorShape lastshape_ = CursorShape::Hidden;  // and the cursor's shape
  bool plainmoved_ = false;                      // plain output moved the display's cursor
  bool emergencyshape_ = false;                  // the emergency restore resets the cursor shape
  bool emergencycolour_ = false;                 // and its colour
  int emergencystyle_ = -1;                      // and the cursor style it puts back
  bool rung_ = false;                            // the bell rang for the keys of this batch
  bool resized_ = false;                         // the window was asked to change size
  int signalerror_ = 0;                          // the error that kept signals unheard, or 0
  int rawerror_ = 0;                             // the errno that kept raw mode off, or 0
  // The plain output on the display since the grid last changed, as written: a repaint shows
  // it again over the grid, where it was.
  std::string plainshown_;
  uint64_t plaingrid_ = 0;  // the version of the grid under it
};

TerminalBackend::TerminalBackend(const TerminalSetup& setup)
    : input_(setup.input),
      output_(setup.output),
      display_(::open(setup.display, O_RDWR | O_CLOEXEC | O_NOCTTY)),
      vt_(display_),
      // A console in UTF-8 mode takes UTF-8 whatever the locale says.
      utf8_(setup.utf8 ? *setup.utf8 : vt_.utf8() || localeisutf8()),
      caps_(display_ >= 0
                ? LOADTERMINFO(setup.term != nullptr ? setup.term : std::getenv("TERM"), display_)
                : TermCaps{}),
      keyboard_(setup.input, utf8_, [this] { return takesignals(); }) {
  readsize();
  startrows_ = rows_;
  startcols_ = cols_;
  keyboard_.addsequences(caps_.keys);
  if (console())
    keyboard_.adjustkeys([this](std::string key) { return vt_.modified(std::move(key)); });
  if (const int err = INSTALLSIGNALS(); err != 0) {
    signalerror_ = err == EMFILE || err == ENFILE ? ERR_TOO_MANY_FILES : ERR_PATH_FILE_ACCESS;
  }
  armemergency();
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

SwitchResult TerminalBackend::setscreen(int columns, int rows) {
  if (display_ < 0 || !caps_.usable || life_ == Life::Restored) return SwitchResult::CannotShow;
  needforeground();
  takekeyboard();
  if (rawerror_ != 0) RAISE(terminalerror(rawerror_), whyraw(rawerror_));
  const bool fits = startcols_ >= columns && startrows_ >= rows;
  // A console has no alternate screen: what it shows is kept to be put back at the end.
  if (console() && (startcols_ != columns || startrows_ != rows)) vt_.keepscreen();
  if (!fits && !(console() && vt_.grow(columns, rows) == VtGrow::Grown) &&
      !resizewindow(columns, rows)) {
    vt_.dropscreen();  // the report goes on the screen as it is, and stays
    return SwitchResult::CannotShow;
  }
  if (caps_.askshape) askcursorshape();
  renderer_ = Renderer(RenderOptions{.utf8 = utf8_,
                                     .acsc = caps_.acsc,
                                     .linuxconsole = caps_.family->console,
                                     .bce = caps_.bce,
                                     .cursorcolour = caps_.cursorcolour,
                                     .smacs = caps_.smacs,
                                     .rmacs = caps_.rmacs,
                                     .fontglyphs = console() ? vt_.glyphs() : std::u32string(),
                                     .colours = nocolour() ? 0 : caps_.colours});
  presented_ = false;  // a new renderer has no frame to repaint
  plainshown_.clear();
  readsize();
  renderer_.resize(rows_, cols_);
  if (startcols_ == columns && startrows_ == rows) {
    screen_ = Screen::Normal;
    draw(takescreen());
    armemergency();
    return SwitchResult::Unchanged;  // drawn on the normal screen, from the first frame on
  }
  screen_ = Screen::Alternate;
  draw(takescreen() + renderer_.clear());
  armemergency();
  return SwitchResult::Switched;
}

// Asks the terminal to make its window at least columns x rows, a larger dimension kept, and
// waits a short while for the new size. True when it came; otherwise the window is asked back
// to its start-up size, if it changed at all.
bool TerminalBackend::resizewindow(int columns, int rows) {
  // Only a terminal that knows itself can be asked, and only one whose window would really grow.
  if (!caps_.known || caps_.family->resize != Resize::Asked) return false;
  resized_ = true;  // from here on, every end asks for the start-up size back
  draw(resizerequest(std::max(rows, startrows_), std::max(columns, startcols_)));
  // SIGWINCH says the size came; the size is read again after every wake, and once at the end.
  if (waitsignals(RESIZEWAITMS, [&] {
        readsize();
        return cols_ >= columns && rows_ >= rows;
      })) {
    return true;
  }
  if (rows_ != startrows_ || cols_ != startcols_) draw(resizerequest(startrows_, startcols_));
  resized_ = false;
  return false;
}

// The entry has no reset for the cursor's shape: the terminal is asked for the style it has now
// (DECRQSS). Nothing waits for the answer: the keys' decoder takes it whenever it comes, and the
// end uses the style if it has come by then. The keyboard must be this terminal in raw mode,
// where the answer is read.
void TerminalBackend::askcursorshape() {
  caps_.askshape = false;
  if (keyboard_.rawfd() < 0 || !sameterminal(input_, display_)) return;
  draw(seq::CURSORSTYLEQUERY);
}

// The cursor's shape at the end: the style the terminal reported; else what the entry and the
// terminal's family make the default.
std::string TerminalBackend::resetshape() const {
  const int style = keyboard_.cursorstyle();
  if (style < 0 || caps_.family->console) return caps_.resetcursor;
  return std::string(seq::CSI) + static_cast<char>('0' + style) + std::string(seq::CURSORSTYLEEND);
}

// The modes the program draws in, set when it takes the display and again after a stop.
std::string TerminalBackend::takescreen() const {
  std::string modes = caps_.smkx + std::string(seq::PASTEON);
  if (!utf8_) modes += caps_.enacs;
  if (screen_ != Screen::Alternate) return modes;
  return caps_.smcup + modes + std::string(seq::AUTOWRAPOFF);
}

void TerminalBackend::present(const Grid& grid, Position cursor, CursorShape shape) {
  if (!drawing()) return;
  // Drawn over: the plain output is no longer all there.
  if (grid.version() != plaingrid_) plainshown_.clear();
  plaingrid_ = grid.version();
  lastcursor_ = cursor;
  lastshape_ = shape;
  presented_ = true;
  out_.clear();
  renderer_.frame(out_, grid, cursor, shape);
  draw(out_);
  if (renderer_.shapechanged() != emergencyshape_ ||
      renderer_.colourchanged() != emergencycolour_) {
    armemergency();
  }
}

// One bell for the keys of a batch: those refused together ring once.
void TerminalBackend::bell() {
  if (rung_) return;
  rung_ = true;
  draw(seq::BEL);
}

KeyRead TerminalBackend::readkey(bool wait) {
  takekeyboard();
  if (life_ == Life::Stopped) handlesignals();  // continued: take the terminal again first
  Keyboard::Read read = keyboard_.read(wait);
  if (read.fresh) rung_ = false;
  if (keyboard_.cursorstyle() != emergencystyle_) armemergency();  // its restore uses the style
  if (read.signo != 0) throw SignalEnd{read.signo};
  return std::move(read.key);
}

// What the handlers noted. SIGINT is a Ctrl+Break to read once the program reads keys, and
// before that (Ctrl+C while the file is opened) it ends the program; a stop gives the terminal
// back and takes it again afterwards; a terminating signal is given back, to end the program,
// ahead of any SIGCONT that came with it (the shell's kill of a stopped job continues it).
// Any number of window-size signals come to one repaint.
int TerminalBackend::takesignals() {
  bool resize = false;
  if (const int end = endingsignal(); end != 0) return end;
  for (int signo = TAKESIGNAL(); signo != 0; signo = TAKESIGNAL()) {
    switch (signo) {
      case SIGINT:
        if (!keyboard_.taken()) return SIGINT;
        keyboard_.interrupt();
        break;
      case SIGTERM:
      case SIGHUP:
      case SIGQUIT:
        return signo;
      case SIGTSTP:
        suspend();
        break;
      case SIGCONT:
        reenter();
        if (const int end = endingsignal(); end != 0) return end;
        break;
      case SIGWINCH:
        resize = true;
        break;
      default:
        break;
    }
  }
  if (resize && life_ != Life::Stopped) repaint();
  if (life_ == Life::Stopped) reenter();  // stopped and continued without a SIGCONT to say so
  return endingsignal();
}

// A signal that ends the program now: a terminating one, or a SIGINT that came with a SIGCONT
// (the shell's kill -INT of a stopped job), which no one typed as a Ctrl+Break.
int TerminalBackend::endingsignal() const {
  if (const int end = ENDINGSIGNAL(); end != 0) return end;
  return SIGNALNOTED(SIGCONT) && SIGNALNOTED(SIGINT) ? SIGINT : 0;
}

// The signals noted, a terminating one unwinding to the program's end.
void TerminalBackend::handlesignals() {
  if (const int signo = takesignals(); signo != 0) throw SignalEnd{signo};
}

// The terminal is this process group's to draw on and to set the modes of: the foreground,
// or a terminal that is not the controlling one, where no job control applies.
bool TerminalBackend::foreground() const {
  const pid_t group = ::getpgrp();
  for (const int fd : {display_, input_}) {
    if (fd < 0) continue;
    const pid_t shown = ::tcgetpgrp(fd);
    if (shown > 0 && shown != group) return false;
  }
  return true;
}

// A program in the background draws nothing and sets no mode: it stops, as the terminal would
// stop it (SIGTTOU), until the shell brings it to the foreground, or, where it cannot stop (an
// orphaned process group), waits on the self-pipe. True once it is in the foreground; false when
// a signal that ends the program came meanwhile, which stays to be taken.
bool TerminalBackend::awaitforeground() const {
  while (!foreground()) {
    if (endingsignal() != 0 || SIGNALNOTED(SIGINT)) return false;
    STOPPROCESS(SIGTTOU);
    if (foreground() || endingsignal() != 0 || SIGNALNOTED(SIGINT)) continue;
    pollfd p{SIGNALFD(), POLLIN, 0};
    ::poll(&p, SIGNALFD() >= 0 ? 1 : 0, FOREGROUNDMS);
  }
  return true;
}

// awaitforeground for the program's own steps, which a signal that came meanwhile ends.
void TerminalBackend::needforeground() const {
  if (awaitforeground()) return;
  const int end = endingsignal();
  throw SignalEnd{end != 0 ? end : SIGINT};
}

void TerminalBackend::suspend() {
  if (life_ != Life::Running) return;
  if (screen_ != Screen::Unused) draw(leavebelow(false));
  vt_.lend();  // the shell has the console as the user had it
  if (foreground()) keyboard_.leaveraw();
  life_ = Life::Stopped;
  STOPPROCESS();
}

// After a stop, and on any SIGCONT: whatever ran meanwhile may have changed the modes and the
// screen, so both are set up again, once the program is in the foreground.
void TerminalBackend::reenter() {
  if (life_ == Life::Restored) return;
  if (!awaitforeground()) return;  // it ends instead
  life_ = Life::Running;
  keyboard_.enterraw();
  if (screen_ == Screen::Unused) return;
  vt_.takeagain();
  draw(takescreen());
  repaint();
}

// Shows the last frame again, whole, on the display at its size now, and the plain output
// written over it since.
void TerminalBackend::repaint() {
  readsize();
  if (!drawing()) return;
  renderer_.resize(rows_, cols_);
  if (presented_) {
    draw(renderer_.repaint(lastcursor_, lastshape_));
  } else if (screen_ == Screen::Alternate) {
    draw(renderer_.clear());
  }
  if (!plainshown_.empty()) {
    draw(plainshown_);
    renderer_.forgetmodes();
  }
}

void TerminalBackend::discardkeys() {
  takekeyboard();
  handlesignals();
  keyboard_.discard();
}

void TerminalBackend::plainoutput(std::string_view text, std::optional<Position> at) {
  takekeyboard();  // raw mode: the line ends go out as CR LF, not translated again
  const bool tty = ::isatty(output_) == 1;
  const bool ondisplay = tty && display_ >= 0 && sameterminal(output_, display_);
  if (ondisplay) needforeground();
  std::string out;
  if (ondisplay && drawing()) {
    if (screen_ == Screen::Alternate) out += seq::AUTOWRAPON;  // plain output wraps like any
    if (at && rows_ > 0 && cols_ > 0) {
      APPENDPOSITION(out, std::clamp(at->row, 1, rows_), std::clamp(at->col, 1, cols_));
    }
  }
  if (tty) out += seq::SGRRESET;  // the terminal's own colours
  for (const char ch : text) {
    const auto code = static_cast<uint8_t>(ch);
    if (ch == '\n') {
      out += seq::NEWLINE;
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
    if (drawing()) plainshown_ += out;
  }
}

void TerminalBackend::pause() {
  waitsignals(PAUSEMS, [] { return false; });
}

// Waits ms, blocked on the self-pipe, acting on the signals that come meanwhile (a terminating
// one unwinds to the end); true as soon as done() holds, checked after each wake.
template <typename Done>
bool TerminalBackend::waitsignals(int ms, Done done) {
  const int64_t until = NOWMS() + ms;
  for (;;) {
    handlesignals();
    if (done()) return true;
    const int64_t left = until - NOWMS();
    if (left <= 0) return false;
    if (SIGNALSREAD()) continue;
    pollfd p{SIGNALFD(), POLLIN, 0};
    ::poll(&p, SIGNALFD() >= 0 ? 1 : 0, static_cast<int>(left));
  }
}

// SGR 0, the cursor visible in its default shape and colour, keypad-transmit off, autowrap on;
// off the alternate screen when it was borrowed, the normal screen coming back as it was; and at
// the end (not for a stop, after which the program goes on), when the window was resized, its
// start-up size back, the earlier output on the normal screen still in it.
std::string TerminalBackend::restorestring(bool end) const {
  std::string out(seq::SGRRESET);
  if (renderer_.shapechanged()) out += resetshape();
  if (renderer_.colourchanged()) out += caps_.resetcolour;
  out += seq::CURSORSHOW;
  out += caps_.rmkx;
  out += seq::PASTEOFF;
  out += seq::AUTOWRAPON;
  if (screen_ == Screen::Alternate) out += caps_.rmcup;
  if (end && resized_) out += resizerequest(startrows_, startcols_);
  // The Linux console has no alternate screen to leave: the program's screen is cleared away.
  if (screen_ == Screen::Alternate && caps_.family->console) {
    out += seq::HOME;
    out += seq::ERASEDISPLAY;
  }
  return out;
}

// The restore, and on the normal screen the cursor where the shell's next line goes: the last
// screen stays, and the shell writes below the lowest row drawn on (unless plain output has
// moved the cursor on since; below the bottom row, one line scrolls), on rows erased in the
// terminal's own colours from there down (the restore's SGR 0 is in force).
std::string TerminalBackend::leavebelow(bool end) const {
  std::string out = restorestring(end);
  if (screen_ != Screen::Normal || (!presented_ && !plainmoved_)) return out;
  if (!plainmoved_ && rows_ > 0 && cols_ > 0) {
    const int below = renderer_.lowestdrawn() + 1;
    APPENDPOSITION(out, std::min(below, rows_), 1);
    if (below > rows_) out += seq::LINEFEED;
  }
  out += seq::ERASEBELOW;
  return out;
}

void TerminalBackend::restore() {
  if (life_ == Life::Restored) return;
  // In the background nothing is given back: the program never drew or set a mode there, and
  // a job stopped on the way holds the shell's terminal no longer.
  const bool mine = awaitforeground();
  if (mine && screen_ != Screen::Unused && life_ == Life::Running) {
    keyboard_.takeanswers();  // a style among the bytes read counts
    draw(leavebelow(true));
  }
  vt_.giveback();  // the screen cleared, the console's font and contents go back
  if (mine) keyboard_.leaveraw();
  life_ = Life::Restored;
  SETEMERGENCY(-1, {}, -1, nullptr);
}

// The program reads keys from now on: raw mode, and the crash restore that puts it back.
void TerminalBackend::takekeyboard() {
  if (keyboard_.taken()) return;
  needforeground();
  rawerror_ = keyboard_.take();
  armemergency();
}

// A frame or a mode to the display. Once a terminating signal has found the display taking no
// more, it is written to without waiting, so that the restore at the end cannot hang on it.
void TerminalBackend::draw(std::string_view bytes) const {
  if (!awaitforeground()) return;  // ending: nothing more is shown
  if (!writeall(display_, bytes) && ENDINGSIGNAL() != 0) {
    ::fcntl(display_, F_SETFL, ::fcntl(display_, F_GETFL) | O_NONBLOCK);
  }
}

std::string TerminalBackend::whycannotshow(int columns, int rows) {
  if (display_ < 0) return "no terminal to show the screen on";
  if (!caps_.usable) return "the terminal type can't place the cursor (TERM)";
  const std::string times = utf8_ ? " \u00D7 " : " x ";
  std::string why = std::string(console() ? "the console is " : "the terminal is ") +
                    std::to_string(startcols_) + times + std::to_string(startrows_) +
                    "; ammotune needs " + std::to_string(columns) + times + std::to_string(rows);
  if (console()) return why + ": setfont with an 8-row font, or boot with vga=ext";
  why += ": enlarge the window or start the terminal with ";
  if (startcols_ < columns) why += std::to_string(columns) + " columns";
  if (startcols_ < columns && startrows_ < rows) why += " and ";
  if (startrows_ < rows) why += std::to_string(rows) + " rows";
  return why;
}

void TerminalBackend::errorline(std::string_view line) {
  std::string out(line);
  out += '\n';
  writeall(STDERR_FILENO, out);
}

// Keeps the crash handler's restore string and modes in step with the terminal's state.
void TerminalBackend::armemergency() {
  emergencyshape_ = renderer_.shapechanged();
  emergencycolour_ = renderer_.colourchanged();
  emergencystyle_ = keyboard_.cursorstyle();
  const std::string s = screen_ != Screen::Unused ? restorestring() : std::string();
  SETEMERGENCY(display_, s, keyboard_.rawfd(), keyboard_.foundmodes());
}

}  // namespace

std::unique_ptr<Backend> MAKETERMINAL() {
  return MAKETERMINAL(TerminalSetup{});
}

std::unique_ptr<Backend> MAKETERMINAL(const TerminalSetup& setup) {
  return std::make_unique<TerminalBackend>(setup);
}

}  // namespace tui::term
