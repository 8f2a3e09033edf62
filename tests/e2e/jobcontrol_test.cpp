// The program among a shell's jobs and under faults that never clear: run by timeout, started in
// the background and killed there, stopped on a screen of exactly 80 x 50, its report and break
// repainted after a resize, the end's colours below the last screen, and reads, writes and
// terminal modes refused every time. Each ends as the user would want, at once where a signal
// says so, and never draws on a terminal that is not its own.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/doom.h"
#include "e2e/moves.h"
#include "e2e/needs.h"
#include "e2e/pane.h"
#include "e2e/tmux.h"
#include "support/named.h"

namespace {

using testing_support::PrintTo;

using e2e::kKeyPrompt;
using e2e::Launch;
using e2e::Tmux;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Nothing of the program's screen shows: none of its frame glyphs or menu items.
void expectnothingdrawn(Tmux& t) {
  const std::string screen = t.screen();
  EXPECT_EQ(screen.find("▄"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("INITIAL HEALTH"), std::string::npos) << screen;
}

// The row (from 1) that first holds text, or 0.
int rowof(Tmux& t, const std::string& text) {
  const auto lines = t.lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return static_cast<int>(i) + 1;
  }
  return 0;
}

// The process has ended (reaped, or a zombie that its parent has yet to reap).
bool gone(pid_t pid) {
  const char state = e2e::pane::processstate(pid);
  return state == '?' || state == 'Z';
}

// A job-control shell in the pane: bash, interactive, without the user's start-up files.
const char* const kInteractiveShell = "env PS1='$ ' bash --norc --noprofile -i";

// timeout(1) runs the program in a process group of its own, in the background: the program
// draws nothing there, and timeout's SIGTERM (sent with a SIGCONT) ends it; timeout says 124.
TEST(E2eJobControl, TimeoutEndsIt) {
  Tmux t;
  t.makedemo();
  const auto original = t.bytes();
  t.start(Launch().size(100, 55).print("before-ammotune").run("timeout 1 \"$AMMOTUNE\"").keep());
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 124);
  expectnothingdrawn(t);
  EXPECT_EQ(t.lines().at(0).substr(0, 15), "before-ammotune") << t.screen();
  EXPECT_EQ(t.bytes(), original);
}

// Started with & from a job-control shell, the program stops before drawing (it would need the
// terminal); the shell's kill %1 (SIGTERM, then SIGCONT) ends it with 143, the shell's screen
// as it was and its modes as found.
TEST(E2eJobControl, KillOfABackgroundJob) {
  Tmux t;
  t.makedemo();
  const auto original = t.bytes();
  t.start(Launch().size(100, 55).run(kInteractiveShell).keep());
  ASSERT_TRUE(t.waitfor("$")) << t.screen();
  t.type(std::string(AMMOTUNE_BIN) + " & p=$!");
  t.keys({"Enter"});
  t.type("sleep 1; jobs");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitfor("Stopped")) << t.screen();
  // wait on a job that is still stopped would give its stop; on the pid, once it is gone, it
  // gives the status.
  t.type(
      "stty -g >stty.before; kill %1; while kill -0 $p; do sleep 0.1; done 2>/dev/null; wait $p; "
      "echo \"status=$?\"; stty -g >stty.after");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitfor("status=")) << t.screen();
  EXPECT_NE(t.screen().find("status=143"), std::string::npos) << t.screen();
  expectnothingdrawn(t);
  EXPECT_EQ(t.format("#{alternate_on} #{cursor_flag}"), "0 1");
  EXPECT_EQ(t.text("stty.after"), t.text("stty.before"));
  EXPECT_EQ(t.bytes(), original);
  t.type("exit");
  t.keys({"Enter"});
}

// A stop (SIGTSTP from outside) on a terminal of exactly 80 x 50, where the program draws on the
// normal screen, while the dialog's cursor stands in its field: the shell's "Stopped" line comes
// below the last row drawn, the screen above it kept; fg brings the dialog back.
TEST(E2eJobControl, StopOnTheExactSizeLeavesTheShellBelow) {
  Tmux t;
  t.makedemo();
  const auto original = t.bytes();
  t.start(Launch().size(80, 50).run(kInteractiveShell).keep());
  ASSERT_TRUE(t.waitfor("$")) << t.screen();
  t.type("clear; " + std::string(AMMOTUNE_BIN));
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitfor(e2e::kMenuShown)) << t.screen();
  e2e::choose(t, 2);
  ASSERT_TRUE(t.waitfor(e2e::kAmountPrompt)) << t.screen();
  t.type("12");
  ASSERT_TRUE(t.waitfor("▌12")) << t.screen();
  const pid_t shell = e2e::pane::childof(t.number("#{pane_pid}"));
  ASSERT_GT(shell, 0);
  const pid_t program = e2e::pane::childof(shell);
  ASSERT_GT(program, 0);
  ASSERT_EQ(::kill(program, SIGTSTP), 0);
  ASSERT_TRUE(t.waitfor("Stopped")) << t.screen();
  t.settle();
  EXPECT_GE(rowof(t, "Stopped"), 31) << t.screen();
  EXPECT_EQ(rowof(t, "INITIAL HEALTH"), 2) << t.screen();
  EXPECT_EQ(rowof(t, e2e::kAmountPrompt), rowof(t, "▌12") - 1) << t.screen();
  t.type("fg");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitgone("Stopped")) << t.screen();
  ASSERT_TRUE(t.waitfor("▌12")) << t.screen();
  ASSERT_EQ(::kill(program, SIGTERM), 0);
  ASSERT_TRUE(e2e::pane::waituntil([program] { return gone(program); }));
  t.type("echo \"status=$?\"");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitfor("status=")) << t.screen();
  EXPECT_NE(t.screen().find("status=143"), std::string::npos) << t.screen();
  EXPECT_EQ(t.bytes(), original);
  t.type("exit");
  t.keys({"Enter"});
}

struct Repainted {
  const char* name;   // test name
  bool brk;           // Ctrl+C (SIGINT) in the dialog; else a save that fails
  const char* shown;  // text on the screen before the prompt
  int status;         // the status after the prompt's key
};

class E2eRepaint : public ::testing::TestWithParam<Repainted> {};

// A resize while the key prompt waits, after a failed save's report or the dialog's break:
// the repaint shows the report (or "*Break*") and the prompt as they were, not the screen under
// them, and the key still ends the program with the status it would have had.
TEST_P(E2eRepaint, ResizeKeepsThePlainOutput) {
  const Repainted& r = GetParam();
  Tmux t;
  t.makedemo();
  const auto original = t.bytes();
  ASSERT_TRUE(e2e::startmenu(t, Launch().size(100, 55).run(e2e::pane::pidline()).keep()))
      << t.screen();
  if (r.brk) {
    e2e::choose(t, 2);
    ASSERT_TRUE(t.waitfor(e2e::kAmountPrompt)) << t.screen();
    t.type("12");
    ASSERT_TRUE(t.waitfor("▌12")) << t.screen();
    ASSERT_TRUE(e2e::pane::signalprogram(t, SIGINT));
  } else {
    e2e::edit(t, 5, 77);
    fs::rename(t.file("DOOM.EXE"), t.file("DOOM.OLD"));
    e2e::save(t);
  }
  ASSERT_TRUE(t.waitfor(kKeyPrompt)) << t.screen();
  t.settle();
  const auto before = t.visible();
  for (const auto& [cols, rows] : {std::pair{90, 52}, std::pair{100, 55}}) {
    e2e::pane::command(
        t, {"resize-window", "-t", "e2e", "-x", std::to_string(cols), "-y", std::to_string(rows)});
    ASSERT_TRUE(e2e::pane::waitformat(t, "#{pane_width}x#{pane_height}",
                                      std::to_string(cols) + "x" + std::to_string(rows)));
    t.settle();
    EXPECT_NE(t.screen().find(r.shown), std::string::npos) << t.screen();
    EXPECT_NE(t.screen().find(kKeyPrompt), std::string::npos) << t.screen();
  }
  EXPECT_EQ(t.visible(), before) << t.screen();
  EXPECT_EQ(t.status(), -1) << "ended without waiting for a key";
  ASSERT_TRUE(t.answerprompt()) << t.screen();
  EXPECT_EQ(t.status(), r.status);
  EXPECT_EQ(t.bytes(r.brk ? "DOOM.EXE" : "DOOM.OLD"), original);
}

INSTANTIATE_TEST_SUITE_P(Screens, E2eRepaint,
                         ::testing::Values(Repainted{"Report", false,
                                                     "File not found in line 0 of module AMMOTUNE",
                                                     255},
                                           Repainted{"Break", true, "▌12*Break*", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The end on exactly 80 x 50 keeps the last screen, and from the row below it down the rows are
// in the terminal's own colours: the text the shell writes next, and the rest of its row.
TEST(E2eEndColours, BelowTheLastScreenTheTerminalsOwn) {
  Tmux t;
  t.makedemo();
  ASSERT_TRUE(e2e::startmenu(
      t, Launch().size(80, 50).run("\"$AMMOTUNE\"; s=$?; printf 'after'; (exit $s)").keep()))
      << t.screen();
  t.keys({"Escape"});
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 0);
  const auto cells = t.cells();
  ASSERT_EQ(cells.size(), 50u);
  EXPECT_EQ(e2e::Tmux::at(t.lines(), 1, 31, 5), "after") << t.screen();
  // The capture leaves out a row's cells from where they are blank in the default colours on.
  for (std::size_t y = 31; y <= 50; ++y) {
    for (std::size_t x = 0; x < cells[y - 1].size(); ++x) {
      const e2e::Cell& c = cells[y - 1][x];
      EXPECT_EQ(c.bg, -1) << "column " << x + 1 << ", row " << y << ": " << c.glyph;
      if (c.glyph != " ") {
        EXPECT_EQ(c.fg, -1) << "column " << x + 1 << ", row " << y;
      }
    }
  }
  EXPECT_EQ(e2e::Tmux::at(t.lines(), 2, 2, 14), "INITIAL HEALTH") << t.screen();
}

// A shell command that runs the program under strace with these options, its pid (strace's) in
// the pid file.
std::string traced(const std::string& options) {
  return e2e::pane::pidline(e2e::kStrace + "-o trace.txt " + options);
}

// The program that strace runs, once it runs (strace forks short-lived children of its own first,
// to try what the kernel offers); -1 if it never came.
pid_t tracedprogram(const Tmux& t) {
  const pid_t strace = e2e::pane::programpid(t);
  pid_t program = -1;
  if (strace <= 0) return -1;
  e2e::pane::waituntil([&] {
    program = e2e::pane::childof(strace);
    std::error_code ec;
    return program > 0 &&
           fs::read_symlink("/proc/" + std::to_string(program) + "/exe", ec) == AMMOTUNE_BIN;
  });
  return program;
}

// How many reads the program makes before it first waits for a key: its start-up, counted in a
// run of its own under strace.
int readsbeforethewait() {
  Tmux t;
  t.makedemo();
  if (!e2e::startmenu(t, Launch().size(100, 55).run(traced("-e trace=read,poll")).keep())) {
    return -1;
  }
  const pid_t program = tracedprogram(t);
  if (program <= 0 || !e2e::pane::waitsyscall(program, "7")) return -1;
  std::ifstream in(t.file("trace.txt"));
  int reads = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("poll(")) return reads;
    if (line.starts_with("read(")) ++reads;
  }
  return -1;
}

struct Refusal {
  const char* name;     // test name
  const char* options;  // strace's; %N stands for the first call to refuse
  const char* key;      // typed before the signal, or nullptr
  bool everywrite;      // every write of the process refused, the program's runtime's too
};

// AddressSanitizer's runtime checks memory by writing it to a pipe of its own, and gives up when
// such a write is refused: a build with it cannot run with every write refused.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

class E2eRefused : public ::testing::TestWithParam<Refusal> {};

// Every read from some moment on interrupted (EINTR), or every write refused as though the
// terminal were full (EAGAIN), the self-pipe's too: SIGTERM still ends the program at once
// (well within a second) with its own status, writing nothing to DOOM.EXE.
TEST_P(E2eRefused, TermEndsItAtOnce) {
  const Refusal& r = GetParam();
  if (!e2e::maytrace()) GTEST_SKIP() << "strace may not trace here (ptrace forbidden)";
  if (r.everywrite && kSanitized) {
    GTEST_SKIP() << "AddressSanitizer's runtime stops when its own writes are refused";
  }
  std::string options = r.options;
  if (const auto at = options.find("%N"); at != std::string::npos) {
    const int reads = readsbeforethewait();
    ASSERT_GT(reads, 0) << "no count of the start-up's reads";
    options.replace(at, 2, std::to_string(reads + 1));
  }
  Tmux t;
  t.makedemo();
  const auto original = t.bytes();
  t.start(Launch().size(100, 55).run(traced(options)).keep());
  const pid_t program = tracedprogram(t);
  ASSERT_GT(program, 0);
  if (r.key != nullptr) {
    ASSERT_TRUE(t.waitfor(e2e::kMenuShown)) << t.screen();
    t.type(r.key);
  }
  std::this_thread::sleep_for(500ms);  // the refusals repeat meanwhile
  ASSERT_EQ(t.status(), -1) << t.screen();
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(program, SIGTERM), 0) << std::strerror(errno) << "\n" << t.screen();
  ASSERT_TRUE(e2e::pane::waituntil([program] { return gone(program); }))
      << "still running: " << e2e::pane::syscallof(program);
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 1s);
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 128 + SIGTERM);
  EXPECT_EQ(t.bytes(), original);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, E2eRefused,
    ::testing::Values(Refusal{"ReadsInterrupted",
                              "-e trace=read -e inject=read:error=EINTR:when=%N+", "P", false},
                      Refusal{"WritesWouldBlock",
                              "-e trace=write -e inject=write:error=EAGAIN:when=2+", nullptr,
                              true}),
    [](const auto& info) { return std::string(info.param.name); });

// A terminal that refuses every mode change (each ioctl fails with EIO; LINES and COLUMNS give
// the size it cannot tell): never a run in cooked mode, but the report at once, status 255
// without a key, and the line on standard error saying why.
TEST(E2eRefused, RawModeRefusedIsTheReport) {
  if (!e2e::maytrace()) GTEST_SKIP() << "strace may not trace here (ptrace forbidden)";
  Tmux t;
  t.makedemo();
  const auto original = t.bytes();
  t.start(Launch()
              .size(80, 50)
              .run("LINES=50 COLUMNS=80 " + e2e::kStrace +
                   "-o /dev/null -e trace=ioctl -e inject=ioctl:error=EIO \"$AMMOTUNE\"")
              .keep());
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 255);
  const std::string screen = t.screen();
  EXPECT_NE(screen.find(e2e::report("Path/File access error")), std::string::npos) << screen;
  std::string rows;  // the rows one after another: a wrapped line reads on
  for (const auto& row : t.lines()) rows += row;
  EXPECT_TRUE(std::regex_search(rows, std::regex("ammotune: Path/File access error: .*raw mode")))
      << screen;
  expectnothingdrawn(t);
  EXPECT_EQ(t.bytes(), original);
}

}  // namespace
