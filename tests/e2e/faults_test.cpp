// Every fault on the real terminal: saves that fail (a read-only file for a user who may not
// write it, a full disk), signals that end the program, a stop and continue from outside, a
// terminal that shrinks below the grid and grows back, and SIGINT as Ctrl+Break. Each leaves
// the terminal as found and DOOM.EXE as the fault allows.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>

#include "e2e/doom.h"
#include "e2e/moves.h"
#include "e2e/pane.h"
#include "e2e/tmux.h"
#include "support/named.h"

namespace {

using testing_support::PrintTo;

using e2e::choose;
using e2e::edit;
using e2e::kAmountPrompt;
using e2e::kKeyPrompt;
using e2e::Launch;
using e2e::panelline;
using e2e::Tmux;

std::string chomp(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// The terminal is as the program found it: the normal screen, blank but for the line a fatal
// end leaves on standard error, the cursor visible, and the modes that the shell recorded
// before the program ran.
void expectrestored(Tmux& t, const std::string& errorline = "") {
  EXPECT_EQ(t.format("#{alternate_on} #{cursor_flag}"), "0 1");
  // The rows from the first to the last that show anything, one after another: a line longer
  // than the pane reads on from row to row.
  const auto lines = t.lines();
  std::string shown;
  bool begun = false;
  std::string blanks;  // blank rows, kept until something shows below them
  for (const auto& line : lines) {
    const bool blank = line.find_first_not_of(' ') == std::string::npos;
    if (blank && !begun) continue;
    begun = true;
    if (blank) {
      blanks += line;
      continue;
    }
    shown += blanks + line;
    blanks.clear();
  }
  shown.erase(shown.find_last_not_of(' ') + 1);
  EXPECT_EQ(shown, errorline) << t.screen();
  EXPECT_FALSE(t.text("stty.before").empty());
  EXPECT_EQ(t.text("stty.after"), t.text("stty.before"));
}

// Esc, where no question comes (or the one that came, answered by this Esc), ends the
// program normally: status 0, the terminal as found, DOOM.EXE as it was.
void leaveunchanged(Tmux& t, const std::vector<uint8_t>& original) {
  t.keys({"Escape"});
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 0);
  expectrestored(t);
  EXPECT_EQ(t.bytes(), original);
}

// "SAVE CHANGES" fails: the report at the report point, which the menu left at row 1, column 1
// (so a line end, then the message on row 2), the prompt two rows below, status 255 only after
// a key, and the terminal restored, with the line on standard error naming the fields written
// and those that kept their old values.
void savefails(Tmux& t, const std::string& message, const std::string& fields) {
  e2e::save(t);
  ASSERT_TRUE(t.waitfor(kKeyPrompt)) << t.screen();
  const std::regex report = e2e::reportline(message);
  const auto lines = t.lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_TRUE(std::regex_match(lines[1], report)) << "the report on row 2\n" << t.screen();
  EXPECT_EQ(lines[3].substr(0, kKeyPrompt.size()), kKeyPrompt) << "the prompt on row 4\n"
                                                               << t.screen();
  EXPECT_EQ(t.status(), -1) << "ended without waiting for a key";
  ASSERT_TRUE(t.answerprompt()) << t.screen();
  EXPECT_EQ(t.status(), 255);
  expectrestored(t, "ammotune: " + message + ": " + fields);
}

// A read-only DOOM.EXE for a user who may not write it: the file opens for reading only, so
// the values show and edits and presets work; only the save fails, on its first field, and the
// file keeps every byte. The mode binds any user but root, who runs the program as uid 65534.
TEST(E2eFaults, ReadOnlyFileForAnUnprivilegedUserFailsOnlyTheSave) {
  Tmux t;
  std::filesystem::permissions(t.dir(), std::filesystem::perms(0755));
  t.maketarget(e2e::patterned());
  std::filesystem::permissions(t.file("DOOM.EXE"), std::filesystem::perms(0444));
  const auto original = t.bytes();
  const std::string asuser =
      ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  ASSERT_TRUE(
      e2e::startmenu(t, Launch().size(100, 55).run(asuser + "\"$AMMOTUNE\"").modes().keep()))
      << t.screen();
  auto expected = e2e::firstscreen({7, 11, 13, 17, 19, 23, 29, 31, 37, 41});
  expected.resize(55);
  EXPECT_EQ(t.visible(), expected) << t.screen();
  edit(t, 5, 100);
  choose(t, 13);
  ASSERT_TRUE(t.waitfor(panelline(0, e2e::kTough[0]))) << t.screen();
  savefails(t, "Path/File access error",
            "old values kept: INITIAL HEALTH, INITIAL BULLETS, MAXIMUM BULLETS, ITEM BULLETS, "
            "MAXIMUM SHELLS, ITEM SHELLS, MAXIMUM ROCKETS, ITEM ROCKETS, MAXIMUM CELLS, ITEM "
            "CELLS");
  EXPECT_EQ(t.bytes(), original);
}

// A file system of its own, small enough to fill: a tmpfs mounted in the pane's directory, as
// root only; unmounted at the end.
class SmallDisk {
 public:
  explicit SmallDisk(const std::filesystem::path& where) : where_(where) {
    std::filesystem::create_directory(where_);
    mounted_ = ::geteuid() == 0 &&
               ::mount("tmpfs", where_.c_str(), "tmpfs", 0, "size=640k,mode=0755") == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path where_;  // the mount point
  bool mounted_ = false;         // the tmpfs is there
};

// DOOM.EXE on a full file system, short of its last fields: the save's first writes land in
// the file as it is, the one that would grow it finds the disk full.
TEST(E2eFaults, SaveOnAFullDiskReportsDiskFull) {
  Tmux t;
  const SmallDisk disk(t.file("disk"));
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  std::vector<uint8_t> shortfile(320000, 0x5A);
  {
    std::ofstream out(t.file("disk/DOOM.EXE"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(shortfile.data()),
              static_cast<std::streamsize>(shortfile.size()));
    std::ofstream filler(t.file("disk/filler"), std::ios::binary);
    const std::vector<char> block(4096, 0);
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
           filler.flush()) {
    }
  }
  ASSERT_TRUE(e2e::startmenu(
      t, Launch().size(100, 55).run("(cd disk && exec \"$AMMOTUNE\")").modes().keep()))
      << t.screen();
  edit(t, 1, 100);
  // The two start-up fields lie inside the file and are written; the run of eight would grow it.
  savefails(t, "Disk full",
            "written: INITIAL HEALTH, INITIAL BULLETS; old values kept: MAXIMUM BULLETS, ITEM "
            "BULLETS, MAXIMUM SHELLS, ITEM SHELLS, MAXIMUM ROCKETS, ITEM ROCKETS, MAXIMUM CELLS, "
            "ITEM CELLS");
  auto expected = shortfile;
  expected[e2e::kFields[0].offset] = 100;
  expected[e2e::kFields[0].offset + 1] = 0;
  EXPECT_EQ(t.bytes("disk/DOOM.EXE"), expected) << "the health written, nothing grown";
}

struct Ending {
  const char* name;  // test name
  int signo;         // the signal sent
  bool editing;      // sent while the line editor waits (else the menu, with an edit pending)
};

class E2eSignalEnd : public ::testing::TestWithParam<Ending> {};

// A terminating signal ends the program at once, without a prompt: the terminal restored,
// nothing written to DOOM.EXE, and the signal's own status.
TEST_P(E2eSignalEnd, RestoresWritesNothingAndDiesOfTheSignal) {
  const Ending& e = GetParam();
  Tmux t;
  t.makedemo();
  const auto original = t.bytes();
  ASSERT_TRUE(e2e::startmenu(t, Launch().size(100, 55).run(e2e::pane::pidline()).modes().keep()))
      << t.screen();
  edit(t, 5, 100);
  if (e.editing) {
    choose(t, 2);
    ASSERT_TRUE(t.waitfor(kAmountPrompt)) << t.screen();
    t.type("12");
    ASSERT_TRUE(t.waitfor("▌12")) << t.screen();
  }
  ASSERT_TRUE(e2e::pane::signalprogram(t, e.signo));
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 128 + e.signo);
  expectrestored(t);
  EXPECT_EQ(t.bytes(), original);
}

INSTANTIATE_TEST_SUITE_P(Signals, E2eSignalEnd,
                         ::testing::Values(Ending{"TermInTheMenu", SIGTERM, false},
                                           Ending{"TermInTheEditor", SIGTERM, true},
                                           Ending{"HupInTheMenu", SIGHUP, false},
                                           Ending{"HupInTheEditor", SIGHUP, true},
                                           Ending{"QuitInTheMenu", SIGQUIT, false},
                                           Ending{"QuitInTheEditor", SIGQUIT, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Place {
  const char* name;  // test name
  bool editing;      // the line editor waits (else the menu)
};

class E2eStop : public ::testing::TestWithParam<Place> {};

// SIGTSTP from outside, to a program run as a shell's job: while it is stopped the terminal is
// the shell's again (normal screen, cursor shown, modes as found); SIGCONT brings the screen
// back whole, the cursor as it was, and the program goes on and ends normally.
TEST_P(E2eStop, StopGivesTheTerminalBackAndContinueRepaints) {
  const bool editing = GetParam().editing;
  Tmux t;
  t.makedemo();
  const auto original = t.bytes();
  ASSERT_TRUE(e2e::startmenu(t, Launch().size(100, 55).run(e2e::pane::jobline()).modes().keep()))
      << t.screen();
  if (editing) {
    choose(t, 5);
    ASSERT_TRUE(t.waitfor(kAmountPrompt)) << t.screen();
    t.type("12");
    ASSERT_TRUE(t.waitfor("▌12")) << t.screen();
  }
  const pid_t pid = e2e::pane::programpid(t);
  ASSERT_GT(pid, 0);
  const auto before = t.cells();
  const std::string cursor = t.format("#{cursor_flag} #{cursor_x} #{cursor_y}");
  EXPECT_EQ(cursor.substr(0, 1), editing ? "1" : "0");
  const std::string modes = chomp(t.text("stty.before"));
  ASSERT_FALSE(modes.empty());
  EXPECT_NE(e2e::pane::outsidestty(t), modes) << "the program runs in raw mode";

  ASSERT_EQ(::kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(e2e::pane::waitformat(t, "#{alternate_on}", "0")) << t.screen();
  ASSERT_TRUE(e2e::pane::waituntil([pid] { return e2e::pane::processstate(pid) == 'T'; }))
      << "not stopped";
  EXPECT_EQ(t.format("#{cursor_flag}"), "1");
  EXPECT_EQ(e2e::pane::outsidestty(t), modes);
  for (const auto& line : t.lines()) {
    EXPECT_EQ(line.find_first_not_of(' '), std::string::npos) << t.screen();
  }

  ASSERT_EQ(::kill(pid, SIGCONT), 0);
  ASSERT_TRUE(e2e::pane::waitformat(t, "#{alternate_on}", "1")) << t.screen();
  t.waitfor(e2e::kMenuShown);
  t.settle();
  EXPECT_EQ(e2e::pane::celldiff(t.cells(), before), "") << t.screen();
  EXPECT_EQ(t.format("#{cursor_flag} #{cursor_x} #{cursor_y}"), cursor);
  EXPECT_NE(e2e::pane::outsidestty(t), modes) << "raw mode again";
  if (editing) {
    t.type("3");
    t.keys({"Enter"});
    ASSERT_TRUE(t.waitfor(panelline(4, 123))) << t.screen();
  } else {
    edit(t, 5, 123);
  }
  t.keys({"Escape"});
  ASSERT_TRUE(t.waitfor("▐▌SAVE CHANGES   ▐")) << t.screen();
  ASSERT_NO_FATAL_FAILURE(leaveunchanged(t, original));
}

INSTANTIATE_TEST_SUITE_P(Places, E2eStop,
                         ::testing::Values(Place{"InTheMenu", false}, Place{"InTheEditor", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The terminal shrinks below 80 x 50 while the menu waits, and grows back: nothing crashes, and
// the whole screen comes back as it was, also after the menu has drawn while small.
TEST(E2eFaults, ShrinkBelowTheGridAndGrowBackRepaintsAll) {
  Tmux t;
  t.makedemo();
  const auto original = t.bytes();
  ASSERT_TRUE(e2e::startmenu(t, Launch().size(100, 55).modes().keep())) << t.screen();
  const auto before = t.cells();
  auto resize = [&t](int cols, int rows) {
    e2e::pane::command(
        t, {"resize-window", "-t", "e2e", "-x", std::to_string(cols), "-y", std::to_string(rows)});
    ASSERT_TRUE(e2e::pane::waitformat(t, "#{pane_width}x#{pane_height}",
                                      std::to_string(cols) + "x" + std::to_string(rows)));
  };
  resize(60, 20);
  t.settle();
  EXPECT_EQ(t.status(), -1) << "ended on the resize\n" << t.screen();
  EXPECT_EQ(Tmux::at(t.lines(), 1, 2, 16), "▌INITIAL HEALTH ") << t.screen();
  resize(100, 55);
  t.settle();
  EXPECT_EQ(e2e::pane::celldiff(t.cells(), before), "") << t.screen();

  // Down while small: the menu redraws on the small terminal, and all of it shows after.
  resize(79, 20);
  t.keys({"Down"});
  t.settle();
  resize(100, 55);
  t.settle();
  auto expected = e2e::firstscreen(e2e::kDefault);
  expected.resize(55);
  EXPECT_EQ(t.visible(), expected) << t.screen();
  EXPECT_EQ(e2e::pane::foreground(t, 2, 16), 15) << "the highlight on item 2";
  EXPECT_EQ(e2e::pane::foreground(t, 2, 15), 1) << "item 1 plain again";
  ASSERT_NO_FATAL_FAILURE(leaveunchanged(t, original));
}

// SIGINT while the menu waits is Ctrl+Break, a key the menu answers with the bell: exactly one
// BEL reaches the terminal and nothing else, and the menu goes on.
TEST(E2eFaults, InterruptInTheMenuRingsTheBellOnly) {
  Tmux t;
  t.makedemo();
  const auto original = t.bytes();
  ASSERT_TRUE(e2e::startmenu(t, Launch().size(100, 55).run(e2e::pane::pidline()).modes().keep()))
      << t.screen();
  const auto before = t.cells();
  e2e::pane::pipeoutput(t, "output.bin");
  ASSERT_TRUE(e2e::pane::signalprogram(t, SIGINT));
  e2e::pane::waituntil([&t] { return !t.text("output.bin").empty(); });
  t.settle();
  EXPECT_EQ(t.text("output.bin"), "\a");
  EXPECT_EQ(t.format("#{window_bell_flag} #{alternate_on}"), "1 1");
  EXPECT_EQ(e2e::pane::celldiff(t.cells(), before), "") << t.screen();
  EXPECT_EQ(t.status(), -1) << "the break ended the menu";
  t.keys({"Down"});
  EXPECT_TRUE(e2e::pane::waituntil([&t] { return e2e::pane::foreground(t, 2, 16) == 15; }))
      << "the menu took no key";
  ASSERT_NO_FATAL_FAILURE(leaveunchanged(t, original));
}

// SIGINT while the line editor waits breaks the program: "*Break*" at the cursor after the
// typed text, the key prompt on the next row, status 0 after a key, the file untouched.
TEST(E2eFaults, InterruptInTheEditorBreaks) {
  Tmux t;
  t.makedemo();
  const auto original = t.bytes();
  ASSERT_TRUE(e2e::startmenu(t, Launch().size(100, 55).run(e2e::pane::pidline()).modes().keep()))
      << t.screen();
  choose(t, 2);
  ASSERT_TRUE(t.waitfor(kAmountPrompt)) << t.screen();
  t.type("12");
  ASSERT_TRUE(t.waitfor("▌12")) << t.screen();
  ASSERT_TRUE(e2e::pane::signalprogram(t, SIGINT));
  ASSERT_TRUE(t.waitfor(kKeyPrompt)) << t.screen();
  const auto lines = t.visible();
  EXPECT_EQ(Tmux::at(lines, 18, 16, 10), "▌12*Break*") << t.screen();
  EXPECT_EQ(Tmux::at(lines, 1, 17, static_cast<int>(kKeyPrompt.size())), kKeyPrompt) << t.screen();
  EXPECT_EQ(t.status(), -1) << "ended without waiting for a key";
  ASSERT_TRUE(t.answerprompt()) << t.screen();
  EXPECT_EQ(t.status(), 0);
  expectrestored(t);
  EXPECT_EQ(t.bytes(), original);
}

}  // namespace
