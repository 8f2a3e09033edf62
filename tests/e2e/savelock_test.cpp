// Two instances on one DOOM.EXE, one of them slowed in its save by strace: their saves follow one
// another, so the file holds one instance's ten values whole, and a save that waits for the other
// still ends at once on SIGTERM. A save that fails part-way says which fields it wrote.
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/doom.h"
#include "e2e/moves.h"
#include "e2e/needs.h"
#include "e2e/pane.h"
#include "e2e/tmux.h"
#include "support/named.h"

namespace {

using e2e::Launch;
using e2e::panelline;
using e2e::Tmux;
using testing_support::PrintTo;

// "TOUGH VALUES", item 13, is three up from item 1.
void tough(Tmux& t) {
  t.keys({"Up", "Up", "Up", "Enter"});
}

// The first instance: SUPER VALUES chosen, under strace, every write of its save after the first
// held up 400 ms, and its writes logged in trace.txt.
void startslowed(Tmux& t) {
  t.makedemo();
  ASSERT_TRUE(e2e::startmenu(
      t, Launch().size(100, 55).run(e2e::kStrace +
                                    "-o trace.txt -e trace=pwrite64 -e "
                                    "inject=pwrite64:delay_enter=400000:when=2+ \"$AMMOTUNE\"")))
      << t.screen();
  e2e::super(t);
  ASSERT_TRUE(t.waitfor(panelline(0, e2e::kSuper[0]))) << t.screen();
}

// The second instance, on the first one's DOOM.EXE, TOUGH VALUES chosen, its pid in its own folder.
void startsecond(Tmux& t, const Tmux& first) {
  ASSERT_TRUE(e2e::startmenu(t, Launch().size(100, 55).run(e2e::pane::pidline(
                                    "env -C " + e2e::quoted(first.dir().string())))))
      << t.screen();
  tough(t);
  ASSERT_TRUE(t.waitfor(panelline(0, e2e::kTough[0]))) << t.screen();
}

// The slowed save has begun: its first write (INITIAL HEALTH's) is done, the second held up.
bool firstwritedone(const Tmux& t) {
  return e2e::pane::waituntil([&t] {
    return t.text("trace.txt").find(", " + std::to_string(e2e::kHealth.offset) + ")") !=
           std::string::npos;
  });
}

// The slowed save's last write, that of the run of eight, is done.
bool lastwritedone(const Tmux& t) {
  return t.text("trace.txt").find(", " + std::to_string(e2e::kRunStart) + ")") != std::string::npos;
}

// The system call a process is in, as /proc tells it, or "" when it runs or is gone.
std::string syscallof(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  in >> number;
  return number;
}

// Which preset's ten values the file holds whole, or "mixed".
std::string holds(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& original) {
  if (bytes == e2e::withvalues(original, e2e::kSuper)) return "SUPER";
  if (bytes == e2e::withvalues(original, e2e::kTough)) return "TOUGH";
  return "mixed";
}

TEST(E2eSaveLock, OverlappingSavesLeaveOneInstancesTenValues) {
  if (!e2e::maytrace()) GTEST_SKIP() << "strace may not trace here (ptrace forbidden)";
  Tmux slowed;
  Tmux second;
  ASSERT_NO_FATAL_FAILURE(startslowed(slowed));
  const auto original = slowed.bytes();
  ASSERT_NO_FATAL_FAILURE(startsecond(second, slowed));
  e2e::save(slowed);
  ASSERT_TRUE(firstwritedone(slowed)) << "the slowed save never wrote";
  ASSERT_FALSE(lastwritedone(slowed)) << "the saves did not overlap";
  e2e::save(second);  // while the slowed one waits before its second write
  ASSERT_TRUE(second.waitend()) << second.screen();
  EXPECT_TRUE(lastwritedone(slowed)) << "the second save ended before the first was done";
  ASSERT_TRUE(slowed.waitend()) << slowed.screen();
  EXPECT_EQ(slowed.status(), 0);
  EXPECT_EQ(second.status(), 0);
  // The second save came after the first, whole: the file holds its values.
  EXPECT_EQ(holds(slowed.bytes(), original), "TOUGH");
}

// SIGTERM to an instance whose save waits for another's: it ends with the signal's status while
// the other's save is still held up, having written nothing, and the other's save is whole.
TEST(E2eSaveLock, TermWhileWaitingForAnotherSaveEndsAtOnce) {
  if (!e2e::maytrace()) GTEST_SKIP() << "strace may not trace here (ptrace forbidden)";
  Tmux slowed;
  Tmux second;
  ASSERT_NO_FATAL_FAILURE(startslowed(slowed));
  const auto original = slowed.bytes();
  ASSERT_NO_FATAL_FAILURE(startsecond(second, slowed));
  const pid_t waiter = e2e::pane::programpid(second);
  ASSERT_GT(waiter, 0);
  e2e::save(slowed);
  ASSERT_TRUE(firstwritedone(slowed)) << "the slowed save never wrote";
  e2e::save(second);
  ASSERT_TRUE(e2e::pane::waituntil([&] { return syscallof(waiter) == std::to_string(SYS_fcntl); }))
      << "the second save did not wait for the first; in system call " << syscallof(waiter);
  ASSERT_EQ(::kill(waiter, SIGTERM), 0);
  ASSERT_TRUE(second.waitend()) << second.screen();
  EXPECT_EQ(second.status(), 128 + SIGTERM);
  // Of the slowed save's 800 ms of held-up writes, the last has not been made yet.
  EXPECT_EQ(slowed.status(), -1) << "the end waited for the other save";
  EXPECT_FALSE(lastwritedone(slowed)) << slowed.text("trace.txt");
  ASSERT_TRUE(slowed.waitend()) << slowed.screen();
  EXPECT_EQ(slowed.status(), 0);
  EXPECT_EQ(holds(slowed.bytes(), original), "SUPER");
}

struct FailedSave {
  const char* name;    // test name
  std::string inject;  // strace's fault
  std::string line;    // the line on standard error
  int written;         // how many fields, in file order, hold the new values afterwards
};

class E2eFailedSave : public ::testing::TestWithParam<FailedSave> {};

// A save that fails part-way: the report, and the line on standard error naming each field as
// written or as keeping its old value; the file holds exactly those.
TEST_P(E2eFailedSave, NamesTheFieldsWrittenAndThoseKept) {
  if (!e2e::maytrace()) GTEST_SKIP() << "strace may not trace here (ptrace forbidden)";
  const FailedSave& c = GetParam();
  Tmux t;
  t.makedemo();
  const auto original = t.bytes();
  ASSERT_TRUE(e2e::startmenu(
      t, Launch()
             .size(100, 55)
             .run(e2e::kStrace + "-o trace.txt -e inject=" + c.inject + " \"$AMMOTUNE\"")
             .keep()))
      << t.screen();
  e2e::super(t);
  ASSERT_TRUE(t.waitfor(panelline(0, e2e::kSuper[0]))) << t.screen();
  e2e::save(t);
  ASSERT_TRUE(t.answerprompt()) << t.screen();
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 255);
  std::string rows;  // a wrapped line reads on from row to row
  for (const auto& row : t.lines()) rows += row;
  EXPECT_NE(rows.find(c.line), std::string::npos) << t.screen();
  // The fields in file order: health, initial bullets, then the run of eight.
  auto expected = original;
  const auto super = e2e::withvalues(original, e2e::kSuper);
  const std::vector<std::size_t> order = {0, 1, 2, 4, 8, 6, 3, 5, 9, 7};
  for (int k = 0; k < c.written; ++k) {
    const auto& field = e2e::kFields[order[static_cast<std::size_t>(k)]];
    for (int b = 0; b < field.width; ++b) expected[field.offset + b] = super[field.offset + b];
  }
  EXPECT_EQ(t.bytes(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, E2eFailedSave,
    ::testing::Values(
        FailedSave{"IoErrorOnTheSecondWrite", "pwrite64:error=EIO:when=2",
                   "ammotune: Path/File access error: written: INITIAL HEALTH; old values kept: "
                   "INITIAL BULLETS, MAXIMUM BULLETS, ITEM BULLETS, MAXIMUM SHELLS, ITEM SHELLS, "
                   "MAXIMUM ROCKETS, ITEM ROCKETS, MAXIMUM CELLS, ITEM CELLS",
                   1},
        FailedSave{"DiskFullOnTheThirdWrite", "pwrite64:error=ENOSPC:when=3",
                   "ammotune: Disk full: written: INITIAL HEALTH, INITIAL BULLETS; old values "
                   "kept: MAXIMUM BULLETS, ITEM BULLETS, MAXIMUM SHELLS, ITEM SHELLS, MAXIMUM "
                   "ROCKETS, ITEM ROCKETS, MAXIMUM CELLS, ITEM CELLS",
                   2},
        FailedSave{"IoErrorOnTheCommit", "fsync:error=EIO",
                   "ammotune: Path/File access error: written, not confirmed on disk: INITIAL "
                   "HEALTH, INITIAL BULLETS, MAXIMUM BULLETS, ITEM BULLETS, MAXIMUM SHELLS, ITEM "
                   "SHELLS, MAXIMUM ROCKETS, ITEM ROCKETS, MAXIMUM CELLS, ITEM CELLS",
                   10}),
    [](const ::testing::TestParamInfo<FailedSave>& info) { return std::string(info.param.name); });

}  // namespace
