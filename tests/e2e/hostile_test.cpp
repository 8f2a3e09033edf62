// A hostile world around the real program: an open held up by a lease, a terminal that takes no
// output, too few descriptors, a closed pipe for standard output, hang-ups nobody signals, a
// DOOM.EXE moved away or swapped for a symlink, saves interrupted, and pastes. Each ends as the
// user would want: at once, with the report or the signal's status, and DOOM.EXE as it should be.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/doom.h"
#include "e2e/moves.h"
#include "e2e/needs.h"
#include "e2e/pane.h"
#include "e2e/tmux.h"
#include "support/named.h"

namespace {

using testing_support::PrintTo;

using e2e::edit;
using e2e::kAmountPrompt;
using e2e::kKeyPrompt;
using e2e::Launch;
using e2e::panelline;
using e2e::Tmux;
using e2e::pane::childof;
using e2e::pane::syscallof;
using e2e::pane::waitsyscall;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The sanitizers check memory through descriptors of their own, which a test of running out of
// descriptors takes away from them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The terminal shows the line a fatal end writes to standard error, wrapped or not.
void expecterrorline(Tmux& t, const std::string& line) {
  std::string rows;  // the rows one after another: a wrapped line reads on
  for (const auto& row : t.lines()) rows += row;
  EXPECT_NE(rows.find(line), std::string::npos) << t.screen();
}

// A process that holds a read lease on a file, as a file server does for its clients: an open
// for writing waits the lease-break time (45 s by default) for it to give the lease up, which
// it never does.
class LeaseHolder {
 public:
  explicit LeaseHolder(const fs::path& file) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::signal(SIGIO, SIG_IGN);  // the break's notice, which would end it
      const int fd = ::open(file.c_str(), O_RDONLY);
      const int err = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0 ? 0 : errno;
      [[maybe_unused]] const ssize_t n = ::write(ready[1], &err, sizeof err);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    if (pid_ < 0 || ::read(ready[0], &error_, sizeof error_) != sizeof error_) error_ = EIO;
    ::close(ready[0]);
  }
  ~LeaseHolder() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;
  // 0 when it holds the lease, else why not (a file system without leases: EINVAL).
  int error() const { return error_; }

 private:
  pid_t pid_ = -1;  // the holder
  int error_ = 0;   // the errno of taking the lease
};

struct LeaseEnd {
  const char* name;  // test name
  int signo;         // what ends the wait
};

class E2eLease : public ::testing::TestWithParam<LeaseEnd> {};

// The open of start-up step 2 waits on a lease: a terminating signal, and Ctrl+C typed (the
// terminal is not raw yet), end the program long before the lease-break time, the terminal as
// found, nothing drawn and nothing written.
TEST_P(E2eLease, StartupOpenGivesWayToTheSignal) {
  const LeaseEnd& e = GetParam();
  Tmux t;
  t.makedemo();
  const auto original = t.bytes();
  const LeaseHolder lease(t.file("DOOM.EXE"));
  if (lease.error() != 0) {
    GTEST_SKIP() << "no lease on " << t.dir() << ": " << std::strerror(lease.error());
  }
  t.start(Launch().size(100, 55).run(e2e::pane::jobline()).modes().keep());
  const pid_t pid = e2e::pane::programpid(t);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(waitsyscall(pid, "257")) << "not held in the open";
  const auto sent = std::chrono::steady_clock::now();
  if (e.signo == SIGINT) {
    t.keys({"C-c"});
  } else {
    ASSERT_EQ(::kill(pid, e.signo), 0);
  }
  ASSERT_TRUE(t.waitend()) << t.screen();
  const auto took = std::chrono::steady_clock::now() - sent;
  EXPECT_LT(took, 10s) << "waited for the lease break";
  EXPECT_EQ(t.status(), 128 + e.signo);
  EXPECT_EQ(t.format("#{alternate_on} #{cursor_flag}"), "0 1");
  EXPECT_EQ(t.text("stty.after"), t.text("stty.before"));
  EXPECT_EQ(t.bytes(), original);
}

INSTANTIATE_TEST_SUITE_P(Signals, E2eLease,
                         ::testing::Values(LeaseEnd{"Term", SIGTERM}, LeaseEnd{"Hup", SIGHUP},
                                           LeaseEnd{"Quit", SIGQUIT}, LeaseEnd{"CtrlC", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

// The program on a pseudo-terminal of the test's own, whose output nobody reads until the test
// says so: a frozen terminal.
class FrozenTerminal {
 public:
  FrozenTerminal(const fs::path& dir, int cols, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(127);
      ::setenv("TERM", "tmux-256color", 1);
      ::setenv("LC_ALL", "C.UTF-8", 1);
      ::execl(AMMOTUNE_BIN, AMMOTUNE_BIN, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~FrozenTerminal() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  FrozenTerminal(const FrozenTerminal&) = delete;
  FrozenTerminal& operator=(const FrozenTerminal&) = delete;

  pid_t pid() const { return pid_; }
  // Reads what the program wrote until it has been quiet for a while; the bytes read.
  std::size_t drain() {
    std::size_t total = 0;
    std::array<char, 65536> buf{};
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 500) <= 0) return total;
      const ssize_t n = ::read(master_, buf.data(), buf.size());
      if (n <= 0) return total;
      total += static_cast<std::size_t>(n);
    }
  }
  void type(std::string_view keys) const {
    [[maybe_unused]] const ssize_t n = ::write(master_, keys.data(), keys.size());
  }
  // The wait status once the program has ended within the time given, else -1.
  int waitend(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    do {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return status;
      }
      std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
  }

 private:
  int master_ = -1;     // the terminal's other side
  pid_t pid_ = -1;      // the program
  bool ended_ = false;  // reaped
};

// Window-size signals by the thousand while the terminal takes no output: the program is held
// up in a write, and then a SIGTERM ends it at once, dropping what the terminal never took.
TEST(E2eHostile, FrozenTerminalGivesWayToTerm) {
  Tmux t;  // for its directory
  t.makedemo();
  const auto original = t.bytes();
  FrozenTerminal f(t.dir(), 100, 55);
  ASSERT_GT(f.pid(), 0);
  ASSERT_TRUE(waitsyscall(f.pid(), "7")) << "never waited for a key";  // poll
  for (int i = 0; i < 3000 && syscallof(f.pid()) != "1"; ++i) ::kill(f.pid(), SIGWINCH);
  ASSERT_TRUE(waitsyscall(f.pid(), "1")) << "not held in a write";
  ASSERT_EQ(::kill(f.pid(), SIGTERM), 0);
  const int status = f.waitend(5s);
  ASSERT_NE(status, -1) << "still held up by the terminal";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(t.bytes(), original);
}

// 3000 window-size signals while the terminal is frozen come to one repaint once it drains,
// not to thousands; the program goes on and ends normally.
TEST(E2eHostile, WindowSignalsComeToOneRepaint) {
  Tmux t;
  t.makedemo();
  FrozenTerminal f(t.dir(), 100, 55);
  ASSERT_GT(f.pid(), 0);
  ASSERT_TRUE(waitsyscall(f.pid(), "7")) << "never waited for a key";
  const std::size_t first = f.drain();
  ASSERT_GT(first, 0u);
  for (int i = 0; i < 3000; ++i) ::kill(f.pid(), SIGWINCH);
  const std::size_t after = f.drain();
  // A repaint is about one first frame; the signals that came while one was being written are
  // one more at most, and the few taken before the terminal filled a handful.
  EXPECT_LT(after, 20 * first) << "bytes after 3000 signals; the first frame " << first;
  f.type("\x1b");
  f.drain();
  const int status = f.waitend(5s);
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Without the descriptors for its signal self-pipe the program does not run deaf to signals:
// the report for "Too many files", status 255, and the line on standard error.
TEST(E2eHostile, TooFewDescriptorsForTheSignalsIsTheReport) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  Tmux t;
  t.makedemo();
  const auto original = t.bytes();
  t.start(Launch().size(100, 55).run("(ulimit -n 5; exec \"$AMMOTUNE\")").modes().keep());
  ASSERT_TRUE(t.waitfor(kKeyPrompt)) << t.screen();
  EXPECT_TRUE(std::regex_search(t.screen(), e2e::reportline("Too many files"))) << t.screen();
  ASSERT_TRUE(t.answerprompt()) << t.screen();
  EXPECT_EQ(t.status(), 255);
  expecterrorline(t, "ammotune: Too many files");
  EXPECT_EQ(t.text("stty.after"), t.text("stty.before"));
  EXPECT_EQ(t.bytes(), original);
}

// Standard output a pipe nobody reads any more: the report cannot be written, and the status is
// still the error's 255, not a death by SIGPIPE; the terminal gets the line on standard error.
TEST(E2eHostile, ClosedPipeForStandardOutputStillEnds255) {
  Tmux t;
  t.start(Launch().run("{ sleep 0.3; \"$AMMOTUNE\"; echo $? >status.txt; } | true").keep());
  ASSERT_TRUE(t.waitend()) << t.screen();
  ASSERT_TRUE(e2e::pane::waituntil([&t] { return !t.text("status.txt").empty(); }));
  EXPECT_EQ(t.text("status.txt"), "255\n");
  expecterrorline(t, "ammotune: File not found: no DOOM.EXE in " + t.dir().string());
}

struct HangUp {
  const char* name;  // test name
  const char* line;  // shell text that runs the program, its status to status.txt
};

class E2eHangUp : public ::testing::TestWithParam<HangUp> {};

// The terminal goes away (tmux's server killed, as closing a window does) while the dialog has
// an edit pending. Whether the SIGHUP comes (an ordinary shell, which passes it on only as it
// exits) or never does (a shell that ignores it), the program ends as a hang-up: status 129,
// nothing written. Every time: the race between the SIGHUP and the read's end of file is gone.
TEST_P(E2eHangUp, EndsAsSIGHUPEveryTime) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    Tmux t;
    t.makedemo();
    const auto original = t.bytes();
    ASSERT_TRUE(e2e::startmenu(t, Launch().size(100, 55).run(GetParam().line))) << t.screen();
    edit(t, 5, 77);
    e2e::pane::command(t, {"kill-server"});
    ASSERT_TRUE(e2e::pane::waituntil([&t] { return !t.text("status.txt").empty(); }))
        << "no status";
    EXPECT_EQ(t.text("status.txt"), "129\n");
    EXPECT_EQ(t.bytes(), original);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shells, E2eHangUp,
    ::testing::Values(HangUp{"HupIgnored", "trap '' HUP; \"$AMMOTUNE\"; echo $? >status.txt"},
                      HangUp{"OrdinaryShell",
                             "sh -c 'trap \"\" HUP; \"$0\"; echo $? >status.txt' \"$AMMOTUNE\""}),
    [](const auto& info) { return std::string(info.param.name); });

struct Swap {
  const char* name;     // test name
  const char* message;  // the report
  bool replace;         // another file takes the name (else the name is gone)
};

class E2eSaveTarget : public ::testing::TestWithParam<Swap> {};

// DOOM.EXE moved away while the program runs (and, in one case, another file put in its
// place): SAVE CHANGES writes into neither but reports, status 255.
TEST_P(E2eSaveTarget, SaveIntoAFileNoLongerNamedIsTheReport) {
  const Swap& s = GetParam();
  Tmux t;
  t.makedemo();
  const auto original = t.bytes();
  ASSERT_TRUE(e2e::startmenu(t, Launch().size(100, 55).modes().keep())) << t.screen();
  edit(t, 5, 77);
  fs::rename(t.file("DOOM.EXE"), t.file("DOOM.OLD"));
  if (s.replace) fs::copy_file(t.file("DOOM.OLD"), t.file("DOOM.EXE"));
  e2e::save(t);
  ASSERT_TRUE(t.waitfor(kKeyPrompt)) << t.screen();
  EXPECT_NE(t.screen().find(e2e::report(s.message)), std::string::npos) << t.screen();
  ASSERT_TRUE(t.answerprompt()) << t.screen();
  EXPECT_EQ(t.status(), 255);
  expecterrorline(t, std::string("ammotune: ") + s.message);
  EXPECT_EQ(t.bytes("DOOM.OLD"), original);
  if (s.replace) {
    EXPECT_EQ(t.bytes("DOOM.EXE"), original);
  }
}

INSTANTIATE_TEST_SUITE_P(Swaps, E2eSaveTarget,
                         ::testing::Values(Swap{"RenamedAway", "File not found", false},
                                           Swap{"Replaced", "Path/File access error", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A DOOM.EXE that is a device holds no values: refused at start like a FIFO.
TEST(E2eHostile, DeviceAsTargetIsAnAccessError) {
  for (const char* device : {"/dev/zero", "/dev/null"}) {
    SCOPED_TRACE(device);
    Tmux t;
    fs::create_symlink(device, t.file("DOOM.EXE"));
    t.start(Launch().run("\"$AMMOTUNE\" </dev/null").keep());
    ASSERT_TRUE(t.waitend()) << t.screen();
    EXPECT_EQ(t.status(), 255);
    EXPECT_NE(t.screen().find(e2e::report("Path/File access error")), std::string::npos)
        << t.screen();
  }
}

// The save in three writes, in file order: the two start-up fields apart, the 32 bytes of the
// eight ammunition fields in one.
TEST(E2eHostile, SaveIsThreeWritesInFileOrder) {
  if (!e2e::maytrace()) GTEST_SKIP() << "strace may not trace here (ptrace forbidden)";
  Tmux t;
  t.makedemo();
  const auto original = t.bytes();
  ASSERT_TRUE(
      e2e::startmenu(t, Launch()
                            .size(100, 55)
                            .run(e2e::kStrace + "-o trace.txt -e trace=pwrite64 \"$AMMOTUNE\"")
                            .keep()))
      << t.screen();
  e2e::super(t);
  ASSERT_TRUE(t.waitfor(panelline(0, e2e::kSuper[0]))) << t.screen();
  e2e::save(t);
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 0);
  std::ifstream in(t.file("trace.txt"));
  std::vector<std::string> writes;
  const std::regex pwrite(R"(pwrite64\(\d+, .*, (\d+), (\d+)\) += \d+)");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, pwrite)) writes.push_back(m[2].str() + "+" + m[1].str());
  }
  const auto at = [](std::size_t offset, std::size_t count) {
    return std::to_string(offset) + "+" + std::to_string(count);
  };
  EXPECT_EQ(writes, (std::vector<std::string>{at(e2e::kHealth.offset, 2),
                                              at(e2e::kInitialBullets.offset, 4),
                                              at(e2e::kRunStart, e2e::kRunEnd - e2e::kRunStart)}));
  EXPECT_EQ(t.bytes(), e2e::withvalues(original, e2e::kSuper));
}

// SIGTERM while a save is under way (its last write held up): the save completes, all ten
// values new, and only then the program dies of the signal.
TEST(E2eHostile, TermDuringTheSaveCompletesItFirst) {
  if (!e2e::maytrace()) GTEST_SKIP() << "strace may not trace here (ptrace forbidden)";
  Tmux t;
  t.makedemo();
  const auto original = t.bytes();
  ASSERT_TRUE(e2e::startmenu(
      t, Launch()
             .size(100, 55)
             .run(e2e::pane::pidline(e2e::kStrace + "-o trace.txt -e trace=pwrite64,fsync -e "
                                                    "inject=pwrite64:delay_enter=800000:when=3"))
             .keep()))
      << t.screen();
  const pid_t program = childof(e2e::pane::programpid(t));
  ASSERT_GT(program, 0);
  e2e::super(t);
  ASSERT_TRUE(t.waitfor(panelline(0, e2e::kSuper[0]))) << t.screen();
  e2e::save(t);
  ASSERT_TRUE(e2e::pane::waituntil([&t] {
    return t.text("trace.txt").find(", " + std::to_string(e2e::kInitialBullets.offset) + ")") !=
           std::string::npos;
  })) << "the second write never came";
  ASSERT_EQ(::kill(program, SIGTERM), 0);
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 128 + SIGTERM);
  EXPECT_EQ(t.bytes(), e2e::withvalues(original, e2e::kSuper));
  EXPECT_NE(t.text("trace.txt").find("fsync("), std::string::npos) << t.text("trace.txt");
}

// A fatal end on a terminal larger than the grid, with piped input: the report on the alternate
// screen is wiped as the program leaves it, and the line on standard error is what stays.
TEST(E2eHostile, FailedSaveOnALargeTerminalWithPipedInputIsOnStandardError) {
  Tmux t;
  std::filesystem::permissions(t.dir(), std::filesystem::perms(0755));
  t.makedemo();
  std::filesystem::permissions(t.file("DOOM.EXE"), std::filesystem::perms(0444));
  const auto original = t.bytes();
  const std::string asuser =
      ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  // H twice: from the first entry up to SAVE CHANGES; then Enter.
  t.start(Launch().size(100, 60).run("printf 'HH\\r' | " + asuser + "\"$AMMOTUNE\"").keep());
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 255);
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
  expecterrorline(t, "ammotune: Path/File access error");
  EXPECT_EQ(t.bytes(), original);
}

// Too small a terminal: the line on standard error says what was found and what is needed.
TEST(E2eHostile, TooSmallATerminalSaysTheSizes) {
  Tmux t;
  t.makedemo();
  t.start(Launch().size(80, 40).run("\"$AMMOTUNE\" </dev/null").keep());
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 255);
  expecterrorline(t,
                  "ammotune: Illegal function call: the terminal is 80 × 40; ammotune needs 80 × "
                  "50: enlarge the window or start the terminal with 50 rows");
}

// DOOM.EXE swapped for a dangling symlink between the existence test and the open (the first
// open held up by strace meanwhile): nothing is created at the link's target; the report.
TEST(E2eHostile, DanglingSymlinkCreatesNothing) {
  if (!e2e::maytrace()) GTEST_SKIP() << "strace may not trace here (ptrace forbidden)";
  Tmux t;
  t.makedemo();
  t.start(Launch()
              .size(100, 55)
              .run(e2e::kStrace + "-o trace.txt -P DOOM.EXE -e trace=openat -e "
                                  "inject=openat:delay_exit=1000000:when=1 \"$AMMOTUNE\"")
              .modes()
              .keep());
  ASSERT_TRUE(e2e::pane::waituntil([&t] {
    return t.text("trace.txt").find("O_RDONLY") != std::string::npos;
  })) << "the existence test never came";
  fs::remove(t.file("DOOM.EXE"));
  fs::create_symlink("elsewhere.txt", t.file("DOOM.EXE"));
  ASSERT_TRUE(t.waitfor(kKeyPrompt)) << t.screen();
  EXPECT_NE(t.screen().find(e2e::report("Path/File access error")), std::string::npos)
      << t.screen();
  ASSERT_TRUE(t.answerprompt()) << t.screen();
  EXPECT_EQ(t.status(), 255);
  EXPECT_FALSE(fs::exists(t.file("elsewhere.txt")));
}

// Pastes through tmux's paste-buffer -p, bracketed because the program asks for it. In the
// menu the paste chooses nothing, whatever keys it holds: one bell, the file unchanged.
TEST(E2eHostile, PasteInTheMenuIsRefusedWhole) {
  Tmux t;
  t.makedemo();
  const auto original = t.bytes();
  ASSERT_TRUE(e2e::startmenu(t, Launch().size(100, 55).modes().keep())) << t.screen();
  const auto before = t.cells();
  e2e::pane::pipeoutput(t, "output.bin");
  e2e::pane::command(t, {"set-buffer", "PPPPPPPPPPP\nHH\n"});
  e2e::pane::command(t, {"paste-buffer", "-p", "-t", "e2e"});
  e2e::pane::waituntil([&t] { return !t.text("output.bin").empty(); });
  t.settle();
  EXPECT_EQ(t.text("output.bin"), "\a");
  EXPECT_EQ(e2e::pane::celldiff(t.cells(), before), "") << t.screen();
  t.keys({"Escape"});
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 0);
  EXPECT_EQ(t.bytes(), original);
}

// In the entry dialog a paste is typed text, its line end dropped: 150 shows and the dialog
// waits for Enter; keys typed afterwards work as ever.
TEST(E2eHostile, PasteInTheDialogIsTypedText) {
  Tmux t;
  ASSERT_TRUE(e2e::startdemo(t, Launch().size(100, 55).modes().keep())) << t.screen();
  e2e::choose(t, 2);
  ASSERT_TRUE(t.waitfor(kAmountPrompt)) << t.screen();
  e2e::pane::command(t, {"set-buffer", "150\n"});
  e2e::pane::command(t, {"paste-buffer", "-p", "-t", "e2e"});
  ASSERT_TRUE(t.waitfor("▌150")) << t.screen();
  t.settle();
  EXPECT_NE(t.screen().find(kAmountPrompt), std::string::npos) << "the dialog went on";
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitfor(panelline(1, 150))) << t.screen();
  t.keys({"Escape"});
  ASSERT_TRUE(t.waitfor("SAVE CHANGES")) << t.screen();
  t.keys({"Escape"});
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 0);
}

}  // namespace
