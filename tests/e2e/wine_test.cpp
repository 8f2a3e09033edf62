// ammotune.exe, the Windows build, under wine in a tmux pane beside the Linux build in one of
// its own: the same screens cell for cell through a scripted edit, the same saved bytes, the break
// of the line editor and the exit statuses. AMMOTUNE_EXE names the .exe, built by `make windows`
// in a tree whose wineprefix/ the tests use; without it, or without wine, they are skipped.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/doom.h"
#include "e2e/pane.h"
#include "e2e/tmux.h"
#include "e2e/xterm.h"
#include "support/named.h"

namespace {

using testing_support::PrintTo;

using e2e::Launch;
using e2e::Tmux;

const std::string kHealthPrompt = "ENTER VALUE ( 0 TO 200 )";
const std::string kAmountPrompt = "ENTER VALUE ( 0 TO   1000000)";
const std::string kRefusal = "INVALID ENTRY, PRESS A KEY...";
const std::string kPrompt = "Hit any key to return to system";
const std::string kHome = "\x1b[H";
const std::string kEnd = "\x1b[F";

// The Windows program and how to run it, or nothing when it can't run here.
struct WinSetup {
  std::filesystem::path exe;     // ammotune.exe
  std::filesystem::path prefix;  // the wine prefix of its build tree
  std::string runner;            // tools/winerun.sh
};

std::optional<WinSetup> winsetup() {
  const char* exe = std::getenv("AMMOTUNE_EXE");
  if (exe == nullptr || !std::filesystem::exists(exe)) return std::nullopt;
  if (std::system("command -v wine >/dev/null 2>&1") != 0) return std::nullopt;
  const std::filesystem::path path = std::filesystem::absolute(exe);
  return WinSetup{path, path.parent_path() / "wineprefix",
                  std::string(AMMOTUNE_SOURCE_DIR) + "/tools/winerun.sh"};
}

// Wine's first start in a prefix can take long; a passing test waits only as long as it needs.
bool slowly(const std::function<bool()>& done) {
  for (int round = 0; round < 3; ++round) {
    if (e2e::pane::waituntil(done)) return true;
  }
  return false;
}

class E2eWine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto setup = winsetup();
    if (!setup) return;
    // The prefix, made once for the build tree (winerun.sh makes it on first use).
    e2e::runcommand({setup->runner, setup->prefix.string(), "cmd", "/c", "exit"}, nullptr, nullptr,
                    nullptr);
  }
  void SetUp() override {
    setup_ = winsetup();
    if (!setup_) GTEST_SKIP() << "no AMMOTUNE_EXE (make windows) or no wine";
  }
  // Shell text that runs ammotune.exe under wine. Wine's console leaves the terminal's signal
  // keys on, so Ctrl+C reaches wine as SIGINT, which it hands on as a Ctrl+C event; the pane's
  // shell, in the same process group, outlives it by a trap (a trap, unlike an ignored signal,
  // is not inherited).
  std::string winline() const {
    return "trap : INT; " + e2e::quoted(setup_->runner) + " " +
           e2e::quoted(setup_->prefix.string()) + " " + e2e::quoted(setup_->exe.string());
  }
  // Starts both programs in 80 x 50 panes on the same file.
  void startboth(const std::vector<uint8_t>& target, const std::string& waitfor) {
    for (Tmux* t : {&linux_, &wine_}) t->maketarget(target);
    linux_.start(Launch().size(80, 50));
    wine_.start(Launch().size(80, 50).run(winline()));
    ASSERT_TRUE(linux_.waitfor(waitfor)) << linux_.screen();
    ASSERT_NO_FATAL_FAILURE(samescreen(waitfor));
  }
  // Both panes get the keys (tmux names); the Linux one shows text, and the wine one comes to
  // show the same, cell for cell, before the next keys go, since the program throws away keys
  // typed ahead of a dialog. Empty text: the program ends, nothing to compare.
  void keys(const std::vector<std::string>& names, const std::string& text) {
    linux_.keys(names);
    wine_.keys(names);
    if (!text.empty()) samescreen(text);
  }
  void type(const std::string& literal, const std::string& text) {
    linux_.type(literal);
    wine_.type(literal);
    samescreen(text);
  }
  // The Linux pane shows text, and the wine pane comes to show all that it shows, the cursor
  // included.
  void samescreen(const std::string& text) {
    ASSERT_TRUE(linux_.waitfor(text)) << linux_.screen();
    linux_.settle();
    std::vector<std::vector<e2e::Cell>> want;
    std::vector<std::vector<e2e::Cell>> got;
    std::string wantcursor;
    std::string gotcursor;
    // Both are read again each time: a key that moves only the cursor leaves the text alone.
    const bool same = slowly([&] {
      want = shown(linux_);
      wantcursor = cursorat(linux_);
      got = shown(wine_);
      gotcursor = cursorat(wine_);
      return e2e::pane::celldiff(got, want).empty() && gotcursor == wantcursor;
    });
    ASSERT_TRUE(same) << "at " << text << ":\n"
                      << e2e::pane::celldiff(got, want) << "cursor " << gotcursor << " against "
                      << wantcursor << "\n"
                      << wine_.screen();
  }

  // The cells as they show on a terminal whose own colours are light grey on black (wine writes
  // the console's 7 on 0 as the terminal's default colours): a glyph in its own background is a
  // blank, and a blank has no foreground to compare.
  static std::vector<std::vector<e2e::Cell>> shown(Tmux& t) {
    auto cells = t.cells();
    for (auto& row : cells) {
      for (e2e::Cell& c : row) {
        if (c.fg == -1) c.fg = 7;
        if (c.bg == -1) c.bg = 0;
        if (c.glyph != " " && c.fg == c.bg) c.glyph = " ";
        if (c.glyph == " ") {
          c.fg = -1;
          c.bold = false;
        }
      }
    }
    return cells;
  }
  // What shows as text: the rows of shown() with their trailing blanks cut.
  static std::vector<std::string> text(Tmux& t) {
    std::vector<std::string> rows;
    for (const auto& row : shown(t)) {
      std::string line;
      std::size_t used = 0;
      for (const e2e::Cell& c : row) {
        line += c.glyph;
        if (c.glyph != " ") used = line.size();
      }
      line.resize(used);
      rows.push_back(std::move(line));
    }
    return rows;
  }
  // Where the cursor shows; a hidden cursor is nowhere.
  static std::string cursorat(Tmux& t) {
    const std::string c = t.format(kCursor);
    return c.rfind('1', 0) == 0 ? c : "hidden";
  }

  static constexpr const char* kCursor = "#{cursor_flag} #{cursor_x},#{cursor_y}";
  std::optional<WinSetup> setup_;
  Tmux linux_;
  Tmux wine_;
};

// A whole session: the first screen, an edit refused and made again, an edit with the editing
// keys in both modes, and the save, screen for screen; then the file's bytes.
TEST_F(E2eWine, ScriptedEditMatchesTheLinuxBuildAndSavesTheSameBytes) {
  const auto original = e2e::patterned();
  ASSERT_NO_FATAL_FAILURE(startboth(original, "DISCARD CHANGES"));
  EXPECT_EQ(text(wine_), e2e::firstscreen({7, 11, 13, 17, 19, 23, 29, 31, 37, 41}))
      << wine_.screen();
  ASSERT_NO_FATAL_FAILURE(keys({"Enter"}, kHealthPrompt));
  ASSERT_NO_FATAL_FAILURE(type("999", "▌999"));
  ASSERT_NO_FATAL_FAILURE(keys({"Enter"}, kRefusal));
  ASSERT_NO_FATAL_FAILURE(keys({"x"}, "▌ "));
  ASSERT_NO_FATAL_FAILURE(type("150", "▌150"));
  ASSERT_NO_FATAL_FAILURE(keys({"Enter"}, "INITIAL HEALTH :  150"));
  ASSERT_NO_FATAL_FAILURE(keys({"Down", "Down", "Down", "Down", "Enter"}, kAmountPrompt));
  ASSERT_NO_FATAL_FAILURE(type("12345", "▌12345"));
  // Wine's console knows Home and End in xterm's form only, not in tmux's ESC [ 1 ~ and
  // ESC [ 4 ~; the Linux build decodes both forms.
  ASSERT_NO_FATAL_FAILURE(type(kHome, "▌12345"));
  ASSERT_NO_FATAL_FAILURE(keys({"Insert"}, "▌12345"));
  ASSERT_NO_FATAL_FAILURE(type("9", "▌912345"));
  ASSERT_NO_FATAL_FAILURE(type(kEnd, "▌912345"));
  ASSERT_NO_FATAL_FAILURE(keys({"BSpace"}, "▌91234 "));
  ASSERT_NO_FATAL_FAILURE(keys({"Enter"}, "MAX SHELLS     :  91234"));
  ASSERT_NO_FATAL_FAILURE(keys({"Up", "Up", "Enter"}, ""));  // SAVE CHANGES
  ASSERT_TRUE(linux_.waitend()) << linux_.screen();
  ASSERT_TRUE(slowly([&] { return wine_.status() != -1; })) << wine_.screen();
  EXPECT_EQ(wine_.status(), 0);
  EXPECT_EQ(linux_.status(), 0);
  EXPECT_EQ(wine_.bytes(), linux_.bytes());
  EXPECT_EQ(wine_.bytes(), e2e::withvalues(original, {150, 11, 13, 17, 91234, 23, 29, 31, 37, 41}));
}

// In a console of exactly 80 x 50 the last screen stays and the shell's next output comes on row
// 31, below the menu's frame, the lowest row drawn; no cell holds a glyph drawn in its own
// background, which a selection or a copy would find there.
TEST_F(E2eWine, ExactSizeEndPutsTheNextOutputBelowTheLowestRowDrawn) {
  const auto original = e2e::patterned();
  wine_.maketarget(original);
  wine_.start(Launch().size(80, 50).run(winline() + "; echo after-ammotune").keep());
  ASSERT_TRUE(slowly([&] { return wine_.screen().find("DISCARD CHANGES") != std::string::npos; }))
      << wine_.screen();
  wine_.settle();
  std::string hidden;  // cells whose glyph is drawn in its own background
  const auto cells = wine_.cells();
  for (std::size_t y = 0; y < cells.size(); ++y) {
    for (std::size_t x = 0; x < cells[y].size(); ++x) {
      const e2e::Cell& c = cells[y][x];
      const int fg = c.fg == -1 ? 7 : c.fg;  // wine writes 7 on 0 as the terminal's defaults
      const int bg = c.bg == -1 ? 0 : c.bg;
      if (c.glyph != " " && fg == bg && hidden.size() < 200) {
        hidden += c.glyph + " at column " + std::to_string(x + 1) + ", row " +
                  std::to_string(y + 1) + "\n";
      }
    }
  }
  EXPECT_EQ(hidden, "");
  wine_.keys({"Escape"});
  ASSERT_TRUE(slowly([&] { return wine_.screen().find("after-ammotune") != std::string::npos; }))
      << wine_.screen();
  const auto rows = text(wine_);
  ASSERT_GE(rows.size(), 31U);
  EXPECT_EQ(rows[30], "after-ammotune") << wine_.screen();
  const auto first = e2e::firstscreen({7, 11, 13, 17, 19, 23, 29, 31, 37, 41});
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 30),
            std::vector<std::string>(first.begin(), first.begin() + 30))
      << wine_.screen();
  EXPECT_EQ(wine_.bytes(), original);
}

// Ctrl+C in the line editor: "*Break*", the key prompt, status 0, and the file as it was.
TEST_F(E2eWine, CtrlCInTheLineEditorEndsAsOnLinux) {
  const auto original = e2e::patterned();
  ASSERT_NO_FATAL_FAILURE(startboth(original, "DISCARD CHANGES"));
  ASSERT_NO_FATAL_FAILURE(keys({"Enter"}, kHealthPrompt));
  ASSERT_NO_FATAL_FAILURE(type("12", "▌12"));
  ASSERT_NO_FATAL_FAILURE(keys({"C-c"}, kPrompt));
  EXPECT_NE(wine_.screen().find("12*Break*"), std::string::npos) << wine_.screen();
  ASSERT_TRUE(linux_.answerprompt()) << linux_.screen();
  ASSERT_TRUE(wine_.answerprompt()) << wine_.screen();
  ASSERT_TRUE(slowly([&] { return wine_.status() != -1; })) << wine_.screen();
  EXPECT_EQ(wine_.status(), 0);
  EXPECT_EQ(wine_.bytes(), original);
}

struct Ending {
  const char* name;  // test name
  int cols;          // the pane's size
  int rows;
  bool target;                    // DOOM.EXE is there
  std::string input;              // standard input's bytes, or "" for the console
  std::string shows;              // what the screen comes to show, or "" for nothing to wait for
  std::vector<std::string> keys;  // then typed (tmux names)
  bool prompt;                    // then the key prompt is answered
  int status;                     // the exit status
  std::string output = "-";       // how standard output, redirected to a file, starts ("" for
                                  // empty); "-": not redirected
  std::string said = "";          // what the line on standard error starts with, when there is one
};

class E2eWineEnding : public E2eWine, public ::testing::WithParamInterface<Ending> {};

// How each end comes out of wine: the report and the prompt where there is one, the status.
TEST_P(E2eWineEnding, ExitStatus) {
  const Ending& e = GetParam();
  if (e.target) wine_.maketarget(e2e::patterned());
  std::string line = winline();
  if (!e.input.empty()) {
    std::ofstream(wine_.file("keys"), std::ios::binary) << e.input;
    line += " <keys";
  }
  if (e.output != "-") line += " >out.txt";
  wine_.start(Launch().size(e.cols, e.rows).run(line).keep());
  if (!e.shows.empty()) {
    ASSERT_TRUE(slowly([&] { return wine_.screen().find(e.shows) != std::string::npos; }))
        << wine_.screen();
  }
  if (!e.keys.empty()) wine_.keys(e.keys);
  if (e.prompt) {
    ASSERT_TRUE(wine_.answerprompt()) << wine_.screen();
  }
  ASSERT_TRUE(slowly([&] { return wine_.status() != -1; })) << wine_.screen();
  EXPECT_EQ(wine_.status(), e.status) << wine_.screen();
  if (!e.said.empty()) {
    std::string rows;  // the rows one after another: a wrapped line reads on
    for (const auto& row : wine_.lines()) rows += row;
    std::string said = e.said;
    // The folder as wine names it.
    if (const auto at = said.find("DIR"); at != std::string::npos) {
      std::string dir = "Z:" + wine_.dir().string();
      std::replace(dir.begin(), dir.end(), '/', '\\');
      said.replace(at, 3, dir);
    }
    EXPECT_NE(rows.find(said), std::string::npos) << wine_.screen();
  }
  const std::string out = wine_.text("out.txt");
  if (e.output.empty()) {
    EXPECT_EQ(out, "");
  } else if (e.output != "-") {
    EXPECT_TRUE(out.starts_with(e.output) && out.ends_with("\r\n")) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, E2eWineEnding,
    ::testing::Values(
        Ending{"EscapeInTheMenu", 80, 50, true, "", "DISCARD CHANGES", {"Escape"}, false, 0},
        Ending{"NoTargetFile",
               80,
               50,
               false,
               "",
               "File not found",
               {},
               true,
               255,
               "-",
               "ammotune: File not found: no DOOM.EXE in DIR"},
        // A terminal's window that wine cannot grow: the remedy is a smaller font.
        Ending{"TooSmallForFiftyRows",
               80,
               25,
               true,
               "",
               "Illegal function call",
               {},
               true,
               255,
               "-",
               "ammotune: Illegal function call: the console window is 80 x 25 and can grow to no "
               "more than 80 x 25; ammotune needs 80 x 50: choose a smaller font for the console"},
        Ending{"RedirectedKeysRunOutInTheMenu", 80, 50, true, "z", "", {}, false, 0},
        Ending{"RedirectedKeysRunOutInTheEditor", 80, 50, true, "\r", "", {}, false, 255},
        Ending{"RedirectedEscape", 80, 50, true, "\x1b", "", {}, false, 0},
        // With standard output redirected the screen is the console's all the same; the report
        // goes to the file, and there is no key prompt.
        Ending{"OutputRedirected", 80, 50, true, "", "DISCARD CHANGES", {"Escape"}, false, 0, ""},
        Ending{"OutputRedirectedNoTargetFile",
               80,
               50,
               false,
               "",
               "",
               {},
               false,
               255,
               "\r\nFile not found in line 0 of module AMMOTUNE at address "}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

using namespace std::chrono_literals;

// ammotune.exe in wineconsole, wine's own console window, on a private Xvfb display, started
// from cmd at wine's default 80 x 25 and typed into with real key events. It has a wine prefix
// of its own: wine shows every window of a prefix on the display of the prefix's first window,
// and the tests in tmux, at the same time, have none.
class E2eWineconsole : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (const auto setup = winsetup()) makeprefix(*setup, xprefix(*setup), {});
  }
  // Makes the prefix and sets the consoles' defaults (name, value) in its registry; then waits
  // until no wine server is left in it (the runner alone does that): a server started without a
  // display would take in the console, which would then show nowhere.
  static void makeprefix(const WinSetup& setup, const std::filesystem::path& prefix,
                         const std::vector<std::pair<std::string, uint32_t>>& defaults) {
    for (const auto& [name, value] : defaults) {
      e2e::runcommand({setup.runner, prefix.string(), "reg", "add", "HKCU\\Console", "/v", name,
                       "/t", "REG_DWORD", "/d", std::to_string(value), "/f"},
                      nullptr, nullptr, nullptr);
    }
    e2e::runcommand({setup.runner, prefix.string()}, nullptr, nullptr, nullptr);
  }
  static std::filesystem::path xprefix(const WinSetup& setup) {
    return setup.prefix.string() + "-x11";
  }
  // The prefix the console runs in.
  virtual std::filesystem::path consoleprefix() const { return xprefix(*setup_); }
  void SetUp() override {
    setup_ = winsetup();
    if (!setup_) GTEST_SKIP() << "no AMMOTUNE_EXE (make windows) or no wine";
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
      if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0) {
        GTEST_SKIP() << tool << " is not installed";
      }
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "ammotune-wc-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ / "DOOM.EXE", std::ios::binary)
        .write(reinterpret_cast<const char*>(original_.data()),
               static_cast<std::streamsize>(original_.size()));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    xvfb_ = e2e::startondisplay(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, "",
        ready[1]);
    ::close(ready[1]);
    std::string number;
    char c = 0;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ready[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_ = ":" + number;
    // cmd waits at "pause" until the window is measured, then runs the program.
    const std::string line = "cd " + e2e::quoted(dir_.string()) + " && exec " +
                             e2e::quoted(setup_->runner) + " " +
                             e2e::quoted(consoleprefix().string()) + " wineconsole cmd /k " +
                             e2e::quoted("pause & " + setup_->exe.string());
    console_ = e2e::startondisplay({"/bin/sh", "-c", line}, display_);
    ASSERT_TRUE(slowly([&] {
      window_ = x({"xdotool", "search", "--name", "cmd.exe"});
      if (window_.find('\n') != std::string::npos) window_.resize(window_.find('\n'));
      return !window_.empty();
    })) << "no wineconsole window";
  }
  void TearDown() override {
    for (const pid_t pid : {console_, xvfb_}) {
      if (pid > 0) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  std::string x(const std::vector<std::string>& argv) const {
    std::vector<std::string> env = {"DISPLAY=" + display_,
                                    "PATH=" + std::string(std::getenv("PATH"))};
    std::string out;
    e2e::runcommand(argv, &env, &out, nullptr);
    return out;
  }
  void key(const std::string& name) const { x({"xdotool", "key", "--window", window_, name}); }
  // The window's height and width in pixels.
  int height() const { return geometry("HEIGHT="); }
  int width() const { return geometry("WIDTH="); }
  int geometry(const std::string& field) const {
    const std::string g = x({"xdotool", "getwindowgeometry", "--shell", window_});
    const auto at = g.find(field);
    return at == std::string::npos ? 0 : std::atoi(g.c_str() + at + field.size());
  }
  e2e::Shot shot(const std::string& label) const {
    e2e::Shot s = e2e::windowshot(display_, window_);
    if (const char* keep = std::getenv("AMMOTUNE_E2E_SHOTS"); keep != nullptr && !s.empty()) {
      x({"import", "-window", window_, std::string(keep) + "/wineconsole-" + label + ".png"});
    }
    return s;
  }
  // Pixels of cell (x, y) of a window of cols x rows (80 x 50 unless said), counted from 1, whose
  // colour is rgb.
  static int pixels(const e2e::Shot& s, int x, int y, e2e::Rgb rgb, int cols = 80, int rows = 50) {
    const int cw = s.width / cols;
    const int ch = s.height / rows;
    int n = 0;
    for (int py = (y - 1) * ch; py < y * ch; ++py) {
      for (int px = (x - 1) * cw; px < x * cw; ++px) n += s.pixel(px, py) == rgb ? 1 : 0;
    }
    return n;
  }
  // The pixel rows of cell (x, y) that are not all black, the most over a second of screenshots
  // (the cursor blinks).
  int litrows(int x, int y) const {
    int most = 0;
    for (int k = 0; k < 8; ++k) {
      const e2e::Shot s = e2e::windowshot(display_, window_);
      if (s.empty()) continue;
      const int cw = s.width / 80;
      const int ch = s.height / 50;
      int rows = 0;
      for (int py = (y - 1) * ch; py < y * ch; ++py) {
        bool lit = false;
        for (int px = (x - 1) * cw; px < x * cw; ++px)
          lit = lit || !(s.pixel(px, py) == e2e::Rgb{});
        rows += lit ? 1 : 0;
      }
      most = std::max(most, rows);
      std::this_thread::sleep_for(150ms);
    }
    return most;
  }

  const std::vector<uint8_t> original_ = e2e::patterned();
  std::optional<WinSetup> setup_;
  std::filesystem::path dir_;
  std::string display_;
  std::string window_;
  pid_t xvfb_ = -1;
  pid_t console_ = -1;
};

// The window grows from 80 x 25 to 80 x 50 and shows the panel and the menu whole; the line
// editor's two cursor shapes; Ctrl+Break ends the program after the key prompt without saving,
// and the window comes back to 80 x 25.
TEST_F(E2eWineconsole, GrowsToFiftyRowsShowsBothCursorsAndBreaks) {
  constexpr e2e::Rgb kBlue{0, 0, 128};       // wine's console palette: PC colour 1
  constexpr e2e::Rgb kRed{128, 0, 0};        // 4
  constexpr e2e::Rgb kWhite{255, 255, 255};  // 15
  int before = 0;
  ASSERT_TRUE(slowly([&] { return (before = height()) > 0; }));
  key("Return");  // past "pause": the program starts
  ASSERT_TRUE(slowly([&] { return height() == 2 * before; }))
      << "the window stayed " << height() << " pixels high, from " << before;
  e2e::Shot s;
  // The panel's frame at the top left, the chosen menu item in bright white on row 15, the
  // next in red, and the bottom row blank.
  ASSERT_TRUE(slowly([&] {
    s = shot("first");
    return !s.empty() && pixels(s, 1, 1, kBlue) > 0 && pixels(s, 42, 12, kBlue) > 0 &&
           pixels(s, 3, 15, kWhite) > 0 && pixels(s, 3, 16, kRed) > 0 &&
           pixels(s, 15, 29, kRed) > 0 && pixels(s, 17, 30, kBlue) > 0;
  })) << "the first screen is not whole";
  const int cellpixels = (s.width / 80) * (s.height / 50);
  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(pixels(s, col, 50, e2e::Rgb{}), cellpixels) << "column " << col << " of row 50";
  }
  key("Return");  // the health dialog; its entry starts at column 19 of row 15
  std::this_thread::sleep_for(500ms);
  key("1");
  key("2");
  std::this_thread::sleep_for(500ms);
  const int underline = litrows(21, 15);
  key("Insert");
  std::this_thread::sleep_for(300ms);
  const int halfblock = litrows(21, 15);
  shot("insert");
  const int cellrows = s.height / 50;
  EXPECT_GE(underline, 1) << "no cursor in overwrite mode";
  EXPECT_LE(underline, cellrows / 4) << "overwrite mode's cursor is an underline";
  EXPECT_GE(halfblock, cellrows / 2 - 1) << "insert mode's cursor is the lower half";
  EXPECT_LE(halfblock, cellrows / 2 + 1) << "insert mode's cursor is the lower half";
  key("ctrl+Break");
  std::this_thread::sleep_for(500ms);
  shot("break");
  // The key prompt discards keys typed during its pause: asked until the program ends.
  ASSERT_TRUE(slowly([&] {
    key("x");
    std::this_thread::sleep_for(300ms);
    return height() == before;
  })) << "the window did not come back to 80 x 25";
  // The user's own buffer is back as it was: nothing of the program's screen shows.
  ASSERT_TRUE(slowly([&] {
    const e2e::Shot end = shot("end");
    if (end.empty()) return false;
    for (int y = 0; y < end.height; ++y) {
      for (int x = 0; x < end.width; ++x) {
        if (end.pixel(x, y) == kBlue) return false;
      }
    }
    return true;
  })) << "the program's screen stays in the window";
  std::ifstream in(dir_ / "DOOM.EXE", std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), original_)
      << "the break saved nothing";
}

// A console whose window is 120 x 60, the prefix's default for new consoles, in a prefix of its
// own.
class E2eWineconsoleLarge : public E2eWineconsole {
 protected:
  static constexpr uint32_t kSize = (60U << 16U) | 120U;  // rows in the high word
  static void SetUpTestSuite() {
    if (const auto setup = winsetup()) {
      makeprefix(*setup, largeprefix(*setup), {{"WindowSize", kSize}, {"ScreenBufferSize", kSize}});
    }
  }
  static std::filesystem::path largeprefix(const WinSetup& setup) {
    return setup.prefix.string() + "-x11-large";
  }
  std::filesystem::path consoleprefix() const override { return largeprefix(*setup_); }
};

// The window larger than the screen keeps its size, and the screen shows in its top-left corner
// with the rest of the window blank, as on a larger terminal; Esc ends it with status 0.
TEST_F(E2eWineconsoleLarge, KeepsTheWindowAndDrawsInItsTopLeftCorner) {
  constexpr e2e::Rgb kBlue{0, 0, 128};
  constexpr e2e::Rgb kRed{128, 0, 0};
  constexpr e2e::Rgb kWhite{255, 255, 255};
  int high = 0;
  ASSERT_TRUE(slowly([&] { return (high = height()) > 0; }));
  const int wide = width();
  key("Return");  // past "pause": the program starts
  e2e::Shot s;
  ASSERT_TRUE(slowly([&] {
    s = shot("large");
    return !s.empty() && pixels(s, 1, 1, kBlue, 120, 60) > 0 &&
           pixels(s, 42, 12, kBlue, 120, 60) > 0 && pixels(s, 3, 15, kWhite, 120, 60) > 0 &&
           pixels(s, 3, 16, kRed, 120, 60) > 0 && pixels(s, 17, 30, kBlue, 120, 60) > 0;
  })) << "the first screen is not in the top-left corner of a 120 x 60 window";
  EXPECT_EQ(height(), high) << "the window's height changed";
  EXPECT_EQ(width(), wide) << "the window's width changed";
  // Right of column 80 and below row 50 nothing shows.
  const int cellpixels = (s.width / 120) * (s.height / 60);
  for (int y = 1; y <= 60; ++y) {
    for (int col = y <= 50 ? 81 : 1; col <= 120; ++col) {
      ASSERT_EQ(pixels(s, col, y, e2e::Rgb{}, 120, 60), cellpixels)
          << "column " << col << ", row " << y;
    }
  }
  key("Escape");
  ASSERT_TRUE(slowly([&] {
    const e2e::Shot end = shot("large-end");
    return !end.empty() && pixels(end, 1, 1, kBlue, 120, 60) == 0;
  })) << "the program's screen stays in the window";
  std::ifstream in(dir_ / "DOOM.EXE", std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), original_);
}

}  // namespace
