#include "tui/term/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tui/console.h"
#include "tui/errors.h"
#include "tui/progend.h"
#include "tui/term/keydecoder.h"

namespace {

using tui::KeyRead;
using tui::SwitchResult;

// The terminal backend on a pseudo-terminal: the slave is display, keyboard and plain output;
// the test types into the master and reads what the backend sent.
class PtyTest : public ::testing::Test {
 protected:
  // A window size as the terminal reports it.
  static winsize windowsize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    return ws;
  }

  // The terminal takes a new size, as a window does, and says so with SIGWINCH.
  void resize(int rows, int cols) const {
    const winsize ws = windowsize(rows, cols);
    ::ioctl(master, TIOCSWINSZ, &ws);
    ::kill(::getpid(), SIGWINCH);
  }

  void open(int rows, int cols) {
    winsize ws = windowsize(rows, cols);
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, &ws), 0);
    slavename = name;
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    ASSERT_EQ(::tcgetattr(slave, &found), 0);
  }

  std::unique_ptr<tui::Backend> make(const char* term = "xterm", int input = -1, int output = -1) {
    tui::term::TerminalSetup setup;
    setup.input = input >= 0 ? input : slave;
    setup.output = output >= 0 ? output : slave;
    setup.display = slavename.c_str();
    setup.term = term;
    setup.utf8 = true;
    return tui::term::MAKETERMINAL(setup);
  }

  // Everything the backend has sent so far.
  std::string sent() {
    std::string out;
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) return out;
      char buf[4096];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) return out;
      out.append(buf, static_cast<std::size_t>(n));
    }
  }

  void type(std::string_view bytes) const {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  void TearDown() override {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
    master = slave = -1;
  }

  int master = -1;
  int slave = -1;
  std::string slavename;
  termios found{};  // the slave's modes before the backend
};

bool samemodes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST_F(PtyTest, SizeRule) {
  struct Case {
    int rows, cols;       // the display at start
    const char* term;     // TERM
    SwitchResult result;  // what setscreen(80, 50) does
  };
  const Case cases[] = {
      {50, 80, "xterm", SwitchResult::Unchanged},
      {60, 100, "xterm", SwitchResult::Switched},
      {50, 79, "xterm", SwitchResult::CannotShow},
      {49, 80, "xterm", SwitchResult::CannotShow},
      {60, 100, "dumb", SwitchResult::CannotShow},
      {60, 100, "", SwitchResult::CannotShow},
      {60, 100, "vt52", SwitchResult::Switched},
      {60, 100, "h1-no-such-term", SwitchResult::Switched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows) + " " + c.term);
    open(c.rows, c.cols);
    auto b = make(c.term);
    EXPECT_EQ(sent(), "");  // nothing at start
    EXPECT_EQ(b->setscreen(80, 50), c.result);
    // An entry without a reset for the cursor's shape (vt52's) asks for it first.
    const std::string query = "\x1bP$q q\x1b\\";
    std::string out = sent();
    if (out.starts_with(query)) out.erase(0, query.size());
    const bool small = c.rows < 50 || c.cols < 80;
    if (c.result == SwitchResult::Switched) {
      // The alternate screen (the entry's, else xterm's), keypad-transmit, autowrap off, cursor
      // hidden, clear on black, or in the terminal's own colours where it has none (vt52); the
      // blanks written out where erasing leaves no colour.
      const std::string black = std::string(c.term) == "vt52" ? "\x1b[0m" : "\x1b[0;40m";
      EXPECT_TRUE(out.starts_with("\x1b[?1049h")) << out;
      EXPECT_NE(out.find("\x1b[?7l\x1b[?25l" + black + "\x1b[H\x1b[2J"), std::string::npos) << out;
    } else if (c.result == SwitchResult::Unchanged) {
      EXPECT_EQ(out, "\x1b[?1h\x1b=\x1b[?2004h");  // keypad-transmit, bracketed paste; no drawing
    } else if (small && std::string(c.term) == "xterm") {
      // A window smaller than the screen is asked to grow; a pty never does, and since its
      // size never changed, it isn't asked back.
      EXPECT_EQ(out, "\x1b[8;50;80t");
    } else {
      EXPECT_EQ(out, "");
    }
    b->restore();
    const std::string end = sent();
    if (c.result == SwitchResult::Switched) {
      // Off the alternate screen, and the normal one comes back as it was: no clear.
      EXPECT_TRUE(end.starts_with("\x1b[0m\x1b[?25h")) << end;
      EXPECT_NE(end.find("\x1b[?7h\x1b[?1049l"), std::string::npos) << end;
      EXPECT_EQ(end.find("\x1b[2J"), std::string::npos) << end;
    } else if (c.result == SwitchResult::CannotShow) {
      EXPECT_EQ(end, "");
    }
    termios now{};
    ::tcgetattr(slave, &now);
    EXPECT_TRUE(samemodes(now, found));
    b.reset();
    TearDown();
  }
}

// A window smaller than the screen is asked to grow. When it does, the program draws on it and
// the end asks for the start-up size back with the earlier output kept; when it grows too little
// (a window manager's limit), it is asked back at once and the screen can't be shown.
TEST_F(PtyTest, ResizesASmallWindowAndGivesItBack) {
  struct Case {
    int rows;  // what the window grows to
    SwitchResult result;
  };
  for (const Case c : {Case{50, SwitchResult::Switched}, Case{40, SwitchResult::CannotShow}}) {
    SCOPED_TRACE(c.rows);
    open(24, 80);
    auto b = make("xterm");
    // The terminal's part: take the request, resize, and say so with SIGWINCH.
    std::thread terminal([this, c] {
      std::string got;
      for (int i = 0; i < 100 && got.find("\x1b[8;50;80t") == std::string::npos; ++i) {
        got += sent();
      }
      resize(c.rows, 80);
    });
    EXPECT_EQ(b->setscreen(80, 50), c.result);
    terminal.join();
    const std::string out = sent();
    b->restore();
    const std::string end = sent();
    if (c.result == SwitchResult::Switched) {
      EXPECT_TRUE(out.starts_with("\x1b[?1049h")) << out;
      // Off the alternate screen, the start-up size asked back; the normal screen not erased.
      EXPECT_TRUE(end.ends_with("\x1b[?1049l\x1b[23;0;0t\x1b[8;24;80t")) << end;
    } else {
      EXPECT_EQ(out, "\x1b[8;24;80t");  // asked back, nothing drawn
      EXPECT_EQ(end, "");
    }
    b.reset();
    TearDown();
  }
}

// konsole, known by KONSOLE_VERSION, changes the size its pseudo-terminal reports without
// growing its window: it is not asked, and the screen can't be shown, with nothing sent.
TEST_F(PtyTest, KonsoleIsNotAskedToGrow) {
  open(24, 80);
  ::setenv("KONSOLE_VERSION", "221203", 1);
  auto b = make("xterm");
  ::unsetenv("KONSOLE_VERSION");
  EXPECT_EQ(b->setscreen(80, 50), SwitchResult::CannotShow);
  b->restore();
  EXPECT_EQ(sent(), "");
}

// Without UTF-8, lines come from the entry's own line-drawing strings: the Linux console's
// makes G1 the DEC set once (enacs) and shifts to it and back (smacs, rmacs).
TEST_F(PtyTest, LineDrawingThroughTheEntrysStrings) {
  open(50, 80);
  tui::term::TerminalSetup setup;
  setup.input = setup.output = slave;
  setup.display = slavename.c_str();
  setup.term = "linux";
  setup.utf8 = false;
  auto b = tui::term::MAKETERMINAL(setup);
  ASSERT_EQ(b->setscreen(80, 50), SwitchResult::Unchanged);
  tui::Grid g;
  g.move(1, 1);
  g.putrun("\xc4\xc4", 0x07);  // ──
  b->present(g, {1, 1}, tui::CursorShape::Hidden);
  b->restore();
  const std::string out = sent();
  EXPECT_NE(out.find("\x1b)0"), std::string::npos) << out;
  EXPECT_NE(out.find("\x0eqq\x0f"), std::string::npos) << out;
  EXPECT_EQ(out.find("\x1b(0"), std::string::npos) << out;
}

// Where the entry has no Se, the end puts back the terminal's known default cursor: a steady
// block for mlterm and rxvt-unicode, which show CSI 0 SP q as a blinking one; CSI 0 SP q for
// the others.
TEST_F(PtyTest, CursorShapeBackWithoutSe) {
  for (const auto& [term, reset] :
       {std::pair{"mlterm", "\x1b[2 q"}, {"rxvt-unicode", "\x1b[2 q"}, {"screen", "\x1b[0 q"}}) {
    SCOPED_TRACE(term);
    open(60, 100);
    auto b = make(term);
    ASSERT_EQ(b->setscreen(80, 50), SwitchResult::Switched);
    b->present(tui::Grid{}, {3, 3}, tui::CursorShape::Underline);
    sent();
    b->restore();
    const std::string end = sent();
    EXPECT_TRUE(end.starts_with(std::string("\x1b[0m") + reset)) << end;
    b.reset();
    TearDown();
  }
}

// Where the entry has no Se and the terminal answers the question for its cursor style
// (DECRQSS), the end puts back the style it answered, though it came after a key that is still
// read and the program read no more keys after it.
TEST_F(PtyTest, CursorShapeBackAsTheTerminalSays) {
  open(60, 100);
  auto b = make("screen");
  // The terminal's part: answer the question, a key typed just before the answers.
  std::thread terminal([this] {
    std::string got;
    const std::string query = "\x1bP$q q\x1b\\";
    for (int i = 0; i < 100 && got.find(query) == std::string::npos; ++i) got += sent();
    EXPECT_TRUE(got.starts_with(query)) << got;
    type("x\x1bP1$r4 q\x1b\\\x1b[?62;22c");
  });
  ASSERT_EQ(b->setscreen(80, 50), SwitchResult::Switched);
  terminal.join();
  b->present(tui::Grid{}, {3, 3}, tui::CursorShape::HalfBlock);
  EXPECT_EQ(b->readkey(true).key, "x");
  sent();
  b->restore();
  const std::string end = sent();
  EXPECT_TRUE(end.starts_with("\x1b[0m\x1b[4 q")) << end;
}

// A generic or hardcopy entry can't show the screen; it is told from an unknown type, which is
// served as xterm.
TEST_F(PtyTest, GenericAndHardcopyEntries) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ammotune-terminfo-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream src(dir / "entries.src");
    src << "h1gen|generic test,\n\tgn, cols#132, lines#60, cup=\\E[%i%p1%d;%p2%dH,\n"
        << "h1hard|hardcopy test,\n\thc, cols#132, lines#60, cup=\\E[%i%p1%d;%p2%dH,\n";
  }
  const std::string tic = "tic -x -o " + dir.string() + " " + (dir / "entries.src").string();
  ASSERT_EQ(std::system(tic.c_str()), 0);
  const char* old = std::getenv("TERMINFO");
  const std::string saved = old != nullptr ? old : "";
  ::setenv("TERMINFO", dir.c_str(), 1);
  for (const char* term : {"h1gen", "h1hard"}) {
    open(60, 100);
    auto b = make(term);
    EXPECT_EQ(b->setscreen(80, 50), SwitchResult::CannotShow) << term;
    b.reset();
    TearDown();
  }
  if (old != nullptr) {
    ::setenv("TERMINFO", saved.c_str(), 1);
  } else {
    ::unsetenv("TERMINFO");
  }
  std::filesystem::remove_all(dir);
}

TEST_F(PtyTest, RawModeWhileRunningModesAsFoundAfter) {
  open(60, 100);
  auto b = make();
  // The modes as found until the screen is switched: Ctrl+C still stops a start-up that hangs.
  termios before{};
  ::tcgetattr(slave, &before);
  EXPECT_TRUE(samemodes(before, found));
  b->setscreen(80, 50);
  termios raw{};
  ::tcgetattr(slave, &raw);
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0U);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | BRKINT | ISTRIP), 0U);
  EXPECT_NE(raw.c_iflag & PARMRK, 0U);
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  b->restore();
  b->restore();  // again: nothing more
  termios now{};
  ::tcgetattr(slave, &now);
  EXPECT_TRUE(samemodes(now, found));
  sent();
  b.reset();
  EXPECT_EQ(sent(), "");
}

TEST_F(PtyTest, KeysFromTheKeyboard) {
  open(60, 100);
  auto b = make();
  EXPECT_EQ(b->readkey(false).kind, KeyRead::Kind::None);
  type("\x1b[A\xc3\xa9\x03\r");
  EXPECT_EQ(b->readkey(true).key, tui::EXTENDEDKEY(tui::scan::UP));
  EXPECT_EQ(b->readkey(true).key, "\x82");  // é
  EXPECT_EQ(b->readkey(true).key, "\x03");  // Ctrl+C is a key here
  EXPECT_EQ(b->readkey(false).key, "\r");
  type("\x1b");  // a lone ESC: Esc once the silence tells
  EXPECT_EQ(b->readkey(true).key, "\x1b");
  type("xy");
  EXPECT_EQ(b->readkey(true).key, "x");
  b->discardkeys();  // y, typed ahead, goes
  EXPECT_EQ(b->readkey(false).kind, KeyRead::Kind::None);
  EXPECT_TRUE(b->stdioisconsole());
}

// Bytes left over after a key wait on the silence from when they came, however long the
// keyboard was quiet before them.
TEST_F(PtyTest, LeftoverEscWaitsFromWhenItCame) {
  open(60, 100);
  auto b = make();
  ::usleep(100 * 1000);
  type("\x1b[B\x1b");
  EXPECT_EQ(b->readkey(true).key, tui::EXTENDEDKEY(tui::scan::DOWN));
  EXPECT_EQ(b->readkey(false).kind, KeyRead::Kind::None);  // the ESC may start a sequence
  type("[A");
  EXPECT_EQ(b->readkey(true).key, tui::EXTENDEDKEY(tui::scan::UP));
  type("\x1b");
  EXPECT_EQ(b->readkey(true).key, "\x1b");  // and alone, after the silence, is Esc
}

TEST_F(PtyTest, SignalsAtTheNextRead) {
  open(60, 100);
  auto b = make();
  type("k");
  std::raise(SIGINT);  // Ctrl+Break, before the key typed
  EXPECT_EQ(b->readkey(false).key, std::string(tui::BREAKKEY));
  EXPECT_EQ(b->readkey(false).key, "k");
  std::raise(SIGTERM);
  try {
    b->readkey(true);
    ADD_FAILURE() << "no SignalEnd";
  } catch (const tui::SignalEnd& e) {
    EXPECT_EQ(e.signo, SIGTERM);
  }
}

TEST_F(PtyTest, ResizeRepaintsWhatFits) {
  open(60, 100);
  auto b = make();
  ASSERT_EQ(b->setscreen(80, 50), SwitchResult::Switched);
  tui::Grid g;
  g.move(50, 80);
  g.put('Z', 0x07);
  g.move(1, 1);
  g.put('A', 0x07);
  b->present(g, {1, 1}, tui::CursorShape::Hidden);
  sent();
  resize(30, 70);
  b->readkey(false);
  std::string out = sent();
  EXPECT_TRUE(out.find("\x1b[2J") != std::string::npos) << out;
  EXPECT_TRUE(out.find('A') != std::string::npos);
  EXPECT_EQ(out.find('Z'), std::string::npos);  // row 50 doesn't fit
  resize(50, 80);
  b->readkey(false);
  out = sent();
  EXPECT_TRUE(out.find('A') != std::string::npos && out.find('Z') != std::string::npos) << out;
}

TEST_F(PtyTest, PlainOutputAtTheReportPoint) {
  open(60, 100);
  auto b = make();
  // Before the screen is used: at the terminal's cursor, default colours, CR LF.
  b->plainoutput("\nFile not found", std::nullopt);
  EXPECT_EQ(sent(), "\x1b[0m\r\nFile not found");
  b->setscreen(80, 50);
  sent();
  b->plainoutput("Hi\nthere", tui::Position{3, 5});
  EXPECT_EQ(sent(), "\x1b[?7h\x1b[3;5H\x1b[0mHi\r\nthere");
  // Standard output elsewhere: the text alone.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto redirected = make("xterm", slave, fds[1]);
  redirected->plainoutput("a\nb\x01", tui::Position{3, 5});
  char buf[64] = {};
  const ssize_t n = ::read(fds[0], buf, sizeof buf);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), "a\r\nb\u263a");
  EXPECT_FALSE(redirected->stdioisconsole());
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(PtyTest, RedirectedInputIsRawBytesToItsEnd) {
  open(60, 100);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "a\x1b[A", 4), 4);
  auto b = make("xterm", fds[0]);
  EXPECT_EQ(b->readkey(false).key, "a");
  b->discardkeys();  // nothing typed ahead to throw away: the bytes stay
  EXPECT_EQ(b->readkey(false).key, "\x1b");
  EXPECT_EQ(b->readkey(true).key, "[");
  EXPECT_EQ(b->readkey(true).key, "A");
  ::close(fds[1]);
  EXPECT_EQ(b->readkey(true).kind, KeyRead::Kind::EndOfInput);
  EXPECT_EQ(b->readkey(false).kind, KeyRead::Kind::EndOfInput);
  ::close(fds[0]);
}

// On a display that already had the size, the end leaves the last screen, including what was
// drawn after the last wait, with the cursor at the start of the row below the lowest row drawn
// on, so that the shell's prompt goes below it; drawn on the bottom row, one line scrolls. From
// there down the rows are erased (ED 0) in the terminal's own colours (the SGR 0 before it).
TEST_F(PtyTest, UnchangedEndKeepsTheLastScreen) {
  struct Case {
    int row;                  // where Q is drawn after the last wait
    std::string_view cursor;  // how the end places the cursor
  };
  for (const Case c : {Case{7, "\x1b[8H\x1b[J"}, Case{50, "\x1b[50H\n\x1b[J"}}) {
    open(50, 80);
    auto b = make();
    ASSERT_EQ(b->setscreen(80, 50), SwitchResult::Unchanged);
    tui::CONSOLE = tui::Console{};
    tui::CONSOLE.backend = b.get();
    tui::CONSOLE.used = true;
    tui::CONSOLE.grid.move(3, 1);
    tui::CONSOLE.grid.put('P', 0x07);
    b->present(tui::CONSOLE.grid, {1, 1}, tui::CursorShape::Hidden);
    sent();
    // Drawn after the last wait: the end shows it before giving the terminal back.
    const tui::EndState end = tui::RUNPROGRAM([&c] {
      tui::CONSOLE.grid.move(c.row, 9);
      tui::CONSOLE.grid.put('Q', 0x07);
    });
    const std::string out = sent();
    tui::CONSOLE.backend = nullptr;
    EXPECT_EQ(end.status, 0);
    EXPECT_NE(out.find(";9HQ"), std::string::npos) << out;
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
    EXPECT_TRUE(
        out.ends_with("\x1b[0m\x1b[?25h\x1b[?1l\x1b>\x1b[?2004l\x1b[?7h" + std::string(c.cursor)))
        << c.row << ": " << out;
    b.reset();
    TearDown();
  }
}

}  // namespace
