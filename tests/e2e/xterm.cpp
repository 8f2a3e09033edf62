#include "e2e/xterm.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "e2e/needs.h"
#include "e2e/tmux.h"
#include "tui/colours.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto kPoll = 30ms;

// Fonts without antialiasing, so that every pixel of a cell is exactly one of the terminal's
// colours; the sizes give cells of 6 or 7 by 13 or 14 pixels.
constexpr const char* kXtermFace = "DejaVu Sans Mono:antialias=false";
constexpr const char* kXftFont = "DejaVu Sans Mono:pixelsize=10:antialias=false";

// The emulators' default palettes: xterm and st share xterm's, rxvt-unicode and mlterm differ
// from it in a few; VTE (xfce4-terminal, lxterminal) has the PC's, kitty and konsole (Breeze)
// their own.
using Palette = std::array<Rgb, 16>;
constexpr Palette kXtermPalette = {{{0x00, 0x00, 0x00},
                                    {0xcd, 0x00, 0x00},
                                    {0x00, 0xcd, 0x00},
                                    {0xcd, 0xcd, 0x00},
                                    {0x00, 0x00, 0xee},
                                    {0xcd, 0x00, 0xcd},
                                    {0x00, 0xcd, 0xcd},
                                    {0xe5, 0xe5, 0xe5},
                                    {0x7f, 0x7f, 0x7f},
                                    {0xff, 0x00, 0x00},
                                    {0x00, 0xff, 0x00},
                                    {0xff, 0xff, 0x00},
                                    {0x5c, 0x5c, 0xff},
                                    {0xff, 0x00, 0xff},
                                    {0x00, 0xff, 0xff},
                                    {0xff, 0xff, 0xff}}};
// rxvt-unicode: its own blue, dark grey and light blue.
constexpr Palette kUrxvtPalette = [] {
  Palette p = kXtermPalette;
  p[4] = {0x00, 0x00, 0xcd};
  p[8] = {0x4d, 0x4d, 0x4d};
  p[12] = {0x00, 0x00, 0xff};
  return p;
}();
// mlterm: its own dark grey.
constexpr Palette kMltermPalette = [] {
  Palette p = kXtermPalette;
  p[8] = {0x50, 0x50, 0x50};
  return p;
}();
// VTE's is the PC's own, in the terminal's colour order.
constexpr Palette kVtePalette = [] {
  Palette p{};
  for (int ansi = 0; ansi < 16; ++ansi) {
    const tui::Rgb c = tui::PCPALETTE[static_cast<std::size_t>(tui::pcof(ansi))];
    p[static_cast<std::size_t>(ansi)] = {c.r, c.g, c.b};
  }
  return p;
}();
constexpr Palette kKittyPalette = {{{0x00, 0x00, 0x00},
                                    {0xcc, 0x04, 0x03},
                                    {0x19, 0xcb, 0x00},
                                    {0xce, 0xcb, 0x00},
                                    {0x0d, 0x73, 0xcc},
                                    {0xcb, 0x1e, 0xd1},
                                    {0x0d, 0xcd, 0xcd},
                                    {0xdd, 0xdd, 0x99},
                                    {0x76, 0x76, 0x99},
                                    {0xf2, 0x20, 0x1f},
                                    {0x23, 0xfd, 0x00},
                                    {0xff, 0xfd, 0x00},
                                    {0x1a, 0x8f, 0xff},
                                    {0xfd, 0x28, 0xff},
                                    {0x14, 0xff, 0xff},
                                    {0xff, 0xff, 0xff}}};
constexpr Palette kBreezePalette = {{{0x23, 0x26, 0x27},
                                     {0xed, 0x15, 0x15},
                                     {0x11, 0xd1, 0x16},
                                     {0xf6, 0x74, 0x00},
                                     {0x1d, 0x99, 0xf3},
                                     {0x9b, 0x59, 0xb6},
                                     {0x1a, 0xbc, 0x9c},
                                     {0xfc, 0xfc, 0xfc},
                                     {0x7f, 0x8c, 0x8d},
                                     {0xc0, 0x39, 0x2b},
                                     {0x1c, 0xdc, 0x9a},
                                     {0xfd, 0xbc, 0x4b},
                                     {0x3d, 0xae, 0xe9},
                                     {0x8e, 0x44, 0xad},
                                     {0x16, 0xa0, 0x85},
                                     {0xff, 0xff, 0xff}}};

const Palette& palette(Emulator e) {
  switch (e) {
    case Emulator::kUrxvt:
      return kUrxvtPalette;
    case Emulator::kMlterm:
      return kMltermPalette;
    case Emulator::kXfce:
    case Emulator::kLxterminal:
      return kVtePalette;
    case Emulator::kKitty:
      return kKittyPalette;
    case Emulator::kKonsole:
      return kBreezePalette;
    case Emulator::kXterm:
    case Emulator::kSt:
      break;
  }
  return kXtermPalette;
}

// Black text on white by default: xterm, rxvt-unicode and mlterm; the others are dark.
bool lightbydefault(Emulator e) {
  return e == Emulator::kXterm || e == Emulator::kUrxvt || e == Emulator::kMlterm;
}

// The environment of everything started here: ours without what ties it to another terminal or
// display, a UTF-8 locale, the display, and a home of its own so no user settings are read; else
// the test's own home, never none: without one, mesa and wine write into the user's real home.
std::vector<std::string> environment(const std::string& display, const std::string& home) {
  std::vector<std::string> env = e2e::environment(
      {"TMUX=", "TMUX_PANE=", "STY=", "WINDOW=", "LANG=", "LC_",
       "DISPLAY=", "HOME=", "WINDOWID=", "COLORTERM=", "XAUTHORITY=", "TERMCAP=", "TERM="});
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  const char* ours = std::getenv("HOME");
  if (!home.empty()) {
    env.push_back("HOME=" + home);
  } else if (ours != nullptr) {
    env.push_back(std::string("HOME=") + ours);
  }
  return env;
}

// Forks and execs argv in a process group of its own that dies with this process, standard
// input and output /dev/null, keepfd (if not -1) as descriptor 3; the pid, or -1.
pid_t startprocess(std::vector<std::string> argv, std::vector<std::string> env, int keepfd = -1) {
  auto args = pointers(argv);
  auto envp = pointers(env);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) {
    if (pid > 0) ::setpgid(pid, pid);
    return pid;
  }
  // The child: only async-signal-safe calls from here on.
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, 0);
  ::dup2(null, 1);
  ::dup2(null, 2);
  if (keepfd >= 0) ::dup2(keepfd, 3);
  ::execvpe(args[0], args.data(), envp.data());
  ::_exit(127);
}

// Runs argv to its end; its standard output, and its exit status in *status.
std::string run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                int* status = nullptr) {
  std::string out;
  const int st = runcommand(argv, &env, &out, nullptr);
  if (status != nullptr) *status = st;
  return out;
}

// st is packaged as stterm on Debian, with st as an alternative.
std::string stbinary() {
  std::string st = onpath("st");
  return st.empty() ? onpath("stterm") : st;
}

const char* binary(Emulator e) {
  switch (e) {
    case Emulator::kXterm:
      return "xterm";
    case Emulator::kUrxvt:
      return "urxvt";
    case Emulator::kSt:
      return "st";
    case Emulator::kKitty:
      return "kitty";
    case Emulator::kXfce:
      return "xfce4-terminal";
    case Emulator::kLxterminal:
      return "lxterminal";
    case Emulator::kMlterm:
      return "mlterm";
    case Emulator::kKonsole:
      return "konsole";
  }
  return "";
}

// The Debian package of each emulator, for the message when one is missing.
const char* package(Emulator e) {
  return e == Emulator::kSt ? "stterm" : e == Emulator::kUrxvt ? "rxvt-unicode" : binary(e);
}

// Ends a child of ours: SIGTERM, then SIGKILL if it has not gone within a second.
void endchild(pid_t pid) {
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(20ms);
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Kills the process group whose leader's pid is in file, if it still runs.
void killgroup(const std::filesystem::path& file) {
  std::ifstream in(file);
  long pid = 0;
  if (in >> pid && pid > 1) ::kill(-static_cast<pid_t>(pid), SIGKILL);
}

}  // namespace

const char* name(Emulator emulator) {
  return emulator == Emulator::kXfce ? "xfce4terminal" : binary(emulator);
}

Rgb Shot::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(x)) *
                         3;
  return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

std::string Look::describe() const {
  std::string out = "{";
  for (int i = 0; i < 16; ++i) {
    if (count[static_cast<std::size_t>(i)] == 0) continue;
    out += std::to_string(i) + ":" + std::to_string(count[static_cast<std::size_t>(i)]) + ",";
  }
  return out + "?:" + std::to_string(count[16]) + "}";
}

XSession::XSession() : Session("ammotune-x") {}

XSession::~XSession() {
  // The emulator first: its end hangs up the terminal of the shell and the program; then what
  // may still run there, then the display.
  endchild(emulator_);
  killgroup(file("inner.pid"));
  killgroup(file("shell.pid"));
  endchild(xvfb_);
}

std::string XSession::missing(const XLaunch& launch) {
  std::vector<std::string> absent;
  for (const char* tool : {"Xvfb", "xdotool", "import"}) {
    if (onpath(tool).empty()) absent.emplace_back(tool);
  }
  const bool emulator = launch.emulator == Emulator::kSt ? !stbinary().empty()
                                                         : !onpath(binary(launch.emulator)).empty();
  if (!emulator) absent.emplace_back(package(launch.emulator));
  if (launch.screen && onpath("screen").empty()) absent.emplace_back("screen");
  if (absent.empty()) return {};
  std::string out = "not installed:";
  for (const auto& a : absent) out += " " + a;
  return out +
         " (Debian packages of the same names, Xvfb in xvfb and import in imagemagick; "
         "tools/testdeps.sh installs them)";
}

std::string XSession::x(const std::vector<std::string>& args, int* status) const {
  return run(args, environment(display_, dir().string()), status);
}

void XSession::start(const XLaunch& launch, const std::string& before) {
  launch_ = launch;

  // The display: Xvfb picks a free number and writes it to descriptor 3 when it is ready.
  int ready[2];
  if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
  xvfb_ = startprocess(
      {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
      environment("", ""), ready[1]);
  ::close(ready[1]);
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd fd = {ready[0], POLLIN, 0};
    if (::poll(&fd, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(ready[0]);
  if (number.find('\n') == std::string::npos) throw std::runtime_error("Xvfb did not start");
  number.resize(number.find('\n'));
  display_ = ":" + number;

  // The shell in the emulator: marks its process group for the end, prints before, runs the
  // program in this folder and leaves its status in a file; then holds the window open.
  { std::ofstream(file("before.txt"), std::ios::binary) << before; }
  { std::ofstream(file("after.txt"), std::ios::binary) << launch.after; }
  writeprofile();
  std::string program = "AMMOTUNE=" + quoted(AMMOTUNE_BIN) +
                        "; \"$AMMOTUNE\"; s=$?; cat after.txt; echo $s >status.new; "
                        "mv status.new status\n";
  // It starts the program only once the window is measured and has the focus (the file go),
  // since the program may resize the window at once.
  std::string script = "cd " + quoted(dir().string()) +
                       " || exit 1\necho $$ >shell.pid\ncat before.txt\n"
                       "while [ ! -e go ]; do sleep 0.02; done\n";
  if (launch.screen) {
    std::filesystem::create_directory(file("screens"));
    ::chmod(file("screens").c_str(), 0700);
    std::ofstream(file("screenrc")) << "startup_message off\nterm screen\ndefbce off\nvbell off\n";
    std::ofstream(file("inner.sh")) << "echo $$ >inner.pid\n" << program;
    script += "SCREENDIR=" + quoted(file("screens").string()) +
              " screen -U -c screenrc /bin/sh inner.sh\n";
  } else {
    script += program;
  }
  script += "exec sleep 86400\n";
  std::ofstream(file("wrapper.sh")) << "#!/bin/sh\n" << script;
  // Executable, for lxterminal, whose -e takes one word.
  std::filesystem::permissions(file("wrapper.sh"), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add);

  const std::string cols = std::to_string(launch.cols);
  const std::string rows = std::to_string(launch.rows);
  const std::string geometry = cols + "x" + rows;
  const std::string wrapper = file("wrapper.sh").string();
  std::vector<std::string> argv;
  std::vector<std::string> command = {"-e", "/bin/sh", wrapper};  // the option, then the command
  // A dark profile: white on black where the default is black on white.
  const bool dark = launch.dark && lightbydefault(launch.emulator);
  switch (launch.emulator) {
    case Emulator::kXterm:
      argv = {"xterm",     "-fa",    kXtermFace, "-fs", "8",
              "-geometry", geometry, "-l",       "-lf", file("terminal.log").string()};
      if (dark) argv.insert(argv.end(), {"-bg", "black", "-fg", "white"});
      break;
    case Emulator::kUrxvt:
      argv = {"urxvt", "+sb", "-fn", std::string("xft:") + kXftFont, "-geometry", geometry};
      if (dark) argv.insert(argv.end(), {"-bg", "black", "-fg", "white"});
      break;
    case Emulator::kSt:
      argv = {stbinary(), "-f", kXftFont, "-g", geometry};
      break;
    case Emulator::kKitty:
      argv = {"kitty", "-o", "font_family=DejaVu Sans Mono", "-o", "font_size=7", "-o",
              "initial_window_width=" + cols + "c", "-o", "initial_window_height=" + rows + "c",
              // Its greys tinted, so that the smoothed edges of white glyphs, grey too, can be
              // told from them.
              "-o", "color7=#dddd99", "-o", "color8=#767699", "-o", "foreground=#dddd99"};
      command = {"/bin/sh", wrapper};
      break;
    case Emulator::kXfce:
      argv = {"xfce4-terminal",        "--disable-server", "--hide-menubar",
              "--hide-toolbar",        "--hide-scrollbar", "--font=DejaVu Sans Mono 9",
              "--geometry=" + geometry};
      command = {"-x", "/bin/sh", wrapper};
      break;
    case Emulator::kLxterminal:
      argv = {"lxterminal", "--no-remote", "--geometry=" + geometry};
      command = {"-e", wrapper};
      break;
    case Emulator::kMlterm:
      argv = {"mlterm", "-O", "none", "--type=xft", "-w", "10", "-g", geometry};
      if (dark) argv.insert(argv.end(), {"-f", "white", "-b", "black"});
      break;
    case Emulator::kKonsole:
      argv = {"konsole",
              "--separate",
              "--hide-menubar",
              "--hide-tabbar",
              "-p",
              "ScrollBarPosition=2",
              "-p",
              "TerminalColumns=" + cols,
              "-p",
              "TerminalRows=" + rows,
              "-p",
              "Font=DejaVu Sans Mono,8,-1,5,50,0,0,0,0,0",
              "-p",
              "AntiAliasFonts=false"};
      break;
  }
  argv.insert(argv.end(), launch.options.begin(), launch.options.end());
  argv.insert(argv.end(), command.begin(), command.end());
  emulator_ = startprocess(argv, environment(display_, dir().string()));
  if (emulator_ < 0) throw std::runtime_error("the emulator did not start");

  // Its window, shown; then the keyboard focus on it, so that xdotool types through XTEST as a
  // keyboard would (to a window without the focus it sends synthetic events, which xterm drops).
  // A toolkit may map more than one window for the process; the one that takes the focus is
  // the terminal's, and a loaded machine may take a while to hand it over.
  const auto shown = std::chrono::steady_clock::now() + 20s;
  std::vector<std::string> windows;
  while (windows.empty() && std::chrono::steady_clock::now() < shown) {
    std::stringstream found(
        x({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(emulator_)}));
    for (std::string id; found >> id;) windows.push_back(id);
    if (windows.empty()) std::this_thread::sleep_for(kPoll);
  }
  if (windows.empty()) throw std::runtime_error(std::string(name(launch.emulator)) + ": no window");
  const auto focused = std::chrono::steady_clock::now() + 20s;
  for (std::size_t turn = 0; window_.empty(); ++turn) {
    x({"xdotool", "windowfocus", windows[turn % windows.size()]});
    std::stringstream focus(x({"xdotool", "getwindowfocus"}));
    std::string id;
    focus >> id;
    if (std::find(windows.begin(), windows.end(), id) != windows.end()) {
      window_ = id;
      break;
    }
    if (std::chrono::steady_clock::now() > focused) throw std::runtime_error("no keyboard focus");
    std::this_thread::sleep_for(kPoll);
  }
  // The cell size from the window at its starting size, taken again until the window has it.
  const auto measured = std::chrono::steady_clock::now() + 10s;
  while (!calibrate(shot(), launch.cols, launch.rows)) {
    if (std::chrono::steady_clock::now() > measured) {
      throw std::runtime_error("a window of " + std::to_string(last_.width) + " x " +
                               std::to_string(last_.height) + " pixels fits no grid of " +
                               std::to_string(launch.cols) + " x " + std::to_string(launch.rows) +
                               " cells");
    }
    std::this_thread::sleep_for(kPoll);
  }
  std::ofstream(file("go")) << "go\n";
}

bool XSession::calibrate(const Shot& shot, int cols, int rows) {
  if (shot.empty()) return false;
  // The shell's green block from before the program, four cells on the first row, where there
  // is one: its corner is the grid's, its size four cells' (konsole's toolbar and kitty's odd
  // pixel make the margins uneven).
  const Rgb green = colour(2);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (!(shot.pixel(x, y) == green)) continue;
      int w = 0;
      while (shot.pixel(x + w, y) == green) ++w;
      int h = 0;
      while (shot.pixel(x, y + h) == green) ++h;
      const int cw = w / 4;
      if (w % 4 != 0 || cw < 4 || h < 8) return false;
      if ((shot.width - x) / cw != cols || (shot.height - y) / h != rows) return false;
      left_ = x;
      top_ = y;
      cw_ = cw;
      ch_ = h;
      return true;
    }
  }
  // Else width = cols * cell width + 2 * border, and the same for the height: the one border
  // that divides both evenly (with 80 or more columns there is at most one below 40 pixels).
  for (int b = 0; b < 20; ++b) {
    const int w = shot.width - 2 * b;
    const int h = shot.height - 2 * b;
    if (w > 0 && h > 0 && w % cols == 0 && h % rows == 0 && w / cols >= 4 && h / rows >= 8) {
      left_ = top_ = b;
      cw_ = w / cols;
      ch_ = h / rows;
      return true;
    }
  }
  return false;
}

// The emulator's settings that live in files of the session's home: fonts without
// antialiasing for those that take them from fontconfig, lxterminal's font and bars, the
// blinking cursor of a blinking profile.
void XSession::writeprofile() const {
  std::filesystem::create_directories(file(".config/fontconfig"));
  std::ofstream(file(".config/fontconfig/fonts.conf"))
      << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
         "  <match target=\"font\"><edit name=\"antialias\" mode=\"assign\"><bool>false</bool>"
         "</edit></match>\n</fontconfig>\n";
  std::filesystem::create_directories(file(".config/lxterminal"));
  std::ofstream(file(".config/lxterminal/lxterminal.conf"))
      << "[general]\nfontname=DejaVu Sans Mono 9\nhidescrollbar=true\nhidemenubar=true\n"
      << (launch_.blink ? "cursorblinks=true\n" : "");
  if (launch_.blink) {
    std::filesystem::create_directories(file(".config/xfce4/terminal"));
    std::ofstream(file(".config/xfce4/terminal/terminalrc"))
        << "[Configuration]\nMiscCursorBlinks=TRUE\n";
  }
  std::filesystem::create_directories(file(".mlterm"));
  std::ofstream(file(".mlterm/aafont"))
      << "DEFAULT=DejaVu Sans Mono\nISO10646_UCS4_1=DejaVu Sans Mono\n";
}

void XSession::keys(const std::vector<std::string>& names) {
  std::vector<std::string> argv = {"xdotool", "key", "--window", window_, "--delay", "30"};
  argv.insert(argv.end(), names.begin(), names.end());
  x(argv);
}

Shot XSession::shot() {
  last_ = windowshot(display_, window_);
  return last_;
}

pid_t startondisplay(std::vector<std::string> argv, const std::string& display, int keepfd) {
  return startprocess(std::move(argv), environment(display, ""), keepfd);
}

Shot windowshot(const std::string& display, const std::string& window) {
  int status = -1;
  const std::string ppm =
      run({"import", "-window", window, "-depth", "8", "ppm:-"}, environment(display, ""), &status);
  Shot s;
  // P6, width, height, 255, one whitespace, then the pixels.
  std::size_t at = 0;
  std::array<int, 3> fields{};
  if (status != 0 || !ppm.starts_with("P6")) return s;
  at = 2;
  for (int& f : fields) {
    while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at])) != 0) ++at;
    f = 0;
    while (at < ppm.size() && std::isdigit(static_cast<unsigned char>(ppm[at])) != 0) {
      f = f * 10 + (ppm[at++] - '0');
    }
  }
  ++at;
  const std::size_t size =
      static_cast<std::size_t>(fields[0]) * static_cast<std::size_t>(fields[1]) * 3;
  if (fields[2] != 255 || ppm.size() < at + size) return s;
  s.width = fields[0];
  s.height = fields[1];
  s.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(at),
               ppm.begin() + static_cast<std::ptrdiff_t>(at + size));
  return s;
}

std::pair<int, int> XSession::cells(const Shot& shot) const {
  if (cw_ == 0 || ch_ == 0) return {0, 0};
  return {(shot.width - left_) / cw_, (shot.height - top_) / ch_};
}

Rgb XSession::colour(int i) const {
  return palette(launch_.emulator)[static_cast<std::size_t>(i)];
}

int XSession::defaultfg() const {
  if (lightbydefault(launch_.emulator)) return launch_.dark ? 15 : 0;
  return launch_.emulator == Emulator::kXfce ? 15 : 7;
}

int XSession::defaultbg() const {
  return lightbydefault(launch_.emulator) && !launch_.dark ? 15 : 0;
}

Look XSession::look(const Shot& shot, int x, int y) const {
  Look l;
  const int x0 = left_ + (x - 1) * cw_;
  const int y0 = top_ + (y - 1) * ch_;
  std::vector<Rgb> unmatched;
  for (int py = y0; py < y0 + ch_; ++py) {
    for (int px = x0; px < x0 + cw_; ++px) {
      const Rgb p = shot.pixel(px, py);
      int index = 16;
      for (int i = 0; i < 16; ++i) {
        if (p == colour(i)) {
          index = i;
          break;
        }
      }
      if (index == 16) unmatched.push_back(p);
      ++l.count[static_cast<std::size_t>(index)];
      ++l.pixels;
    }
  }
  // kitty smooths its glyphs whatever fontconfig says: a pixel between the cell's background
  // (its most common colour) and a colour of the palette is ink of that colour.
  if (launch_.emulator != Emulator::kKitty || unmatched.empty()) return l;
  const auto bgindex = static_cast<std::size_t>(
      std::max_element(l.count.begin(), l.count.begin() + 16) - l.count.begin());
  const Rgb bg = colour(static_cast<int>(bgindex));
  // Greys all lie between black and white: the colours the cell shows exactly come first.
  const std::array<int, 17> exact = l.count;
  bool inked = false;
  for (std::size_t i = 0; i < 16; ++i) inked = inked || (i != bgindex && exact[i] > 0);
  for (const Rgb& p : unmatched) {
    int best = -1;
    double besterror = 4.5;  // within a rounding step or so in each channel
    for (int i = 0; i < 16; ++i) {
      const Rgb c = colour(i);
      if (c == bg || (inked && exact[static_cast<std::size_t>(i)] == 0)) continue;
      // p = bg + t (c - bg) for the t that fits best, in (0, 1).
      const double dr = c.r - bg.r;
      const double dg = c.g - bg.g;
      const double db = c.b - bg.b;
      const double t = (dr * (p.r - bg.r) + dg * (p.g - bg.g) + db * (p.b - bg.b)) /
                       (dr * dr + dg * dg + db * db);
      if (t <= 0 || t >= 1) continue;
      const double error = std::abs(bg.r + t * dr - p.r) + std::abs(bg.g + t * dg - p.g) +
                           std::abs(bg.b + t * db - p.b);
      if (error < besterror) {
        besterror = error;
        best = i;
      }
    }
    if (best >= 0) {
      --l.count[16];
      ++l.count[static_cast<std::size_t>(best)];
    }
  }
  return l;
}

int XSession::differing(const Shot& shot, int x, int y, int y0, int y1, Rgb rgb) const {
  int n = 0;
  const int px0 = left_ + (x - 1) * cw_;
  const int py0 = top_ + (y - 1) * ch_;
  for (int py = py0 + y0; py <= py0 + y1; ++py) {
    for (int px = px0; px < px0 + cw_; ++px) {
      if (!(shot.pixel(px, py) == rgb)) ++n;
    }
  }
  return n;
}

std::string XSession::waitfor(const std::function<std::string(const Shot&)>& check,
                              std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::string why = "no screenshot";
  do {
    const Shot s = shot();
    if (!s.empty()) {
      why = check(s);
      if (why.empty()) return why;
    }
    std::this_thread::sleep_for(kPoll);
  } while (std::chrono::steady_clock::now() < deadline);
  return why;
}

std::string XSession::keep(const std::string& label) {
  const char* folder = std::getenv("AMMOTUNE_E2E_SHOTS");
  if (folder == nullptr || last_.empty()) return " (set AMMOTUNE_E2E_SHOTS to keep screenshots)";
  std::string safe;
  for (const char c : label) safe += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
  const std::filesystem::path base =
      std::filesystem::path(folder) / (safe + "-" + std::to_string(kept_++));
  {
    std::ofstream out(base.string() + ".ppm", std::ios::binary);
    out << "P6\n" << last_.width << " " << last_.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(last_.rgb.data()),
              static_cast<std::streamsize>(last_.rgb.size()));
  }
  run({"convert", base.string() + ".ppm", base.string() + ".png"}, environment("", ""));
  std::filesystem::remove(base.string() + ".ppm");
  return " (screenshot " + base.string() + ".png)";
}

int XSession::status() const {
  std::ifstream in(file("status"));
  int s = -1;
  if (!(in >> s)) return -1;
  return s;
}

bool XSession::waitend(std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  do {
    if (status() >= 0) return true;
    std::this_thread::sleep_for(kPoll);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

bool XSession::answerprompt() {
  std::this_thread::sleep_for(400ms);
  for (int attempt = 0; attempt < 8; ++attempt) {
    keys({"x"});
    if (waitend(1500ms)) return true;
  }
  return false;
}

std::string XSession::log() const {
  return text("terminal.log");
}

}  // namespace e2e
