// A save reaches the disk before the program says it is done: under strace, every write to
// DOOM.EXE is followed by an fsync of the same descriptor that succeeded.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/doom.h"
#include "e2e/tmux.h"

namespace {

using e2e::Launch;
using e2e::Tmux;

// strace runs and may trace a child here (a container can forbid ptrace).
bool canstrace() {
  std::string out;
  return e2e::runcommand({"strace", "-q", "-o", "/dev/null", "true"}, nullptr, &out, &out) == 0;
}

TEST(E2eSave, SyncsTheFileAfterItsLastWrite) {
  if (!canstrace()) GTEST_SKIP() << "strace is missing or may not trace here";
  Tmux t;
  t.makedemo();
  const auto original = t.bytes();
  t.start(Launch().size(80, 50).run(
      "strace -f -q -e trace=openat,pwrite64,write,fsync,fdatasync -o trace.log \"$AMMOTUNE\""));
  ASSERT_TRUE(t.waitfor("DISCARD CHANGES")) << t.screen();
  // SUPER VALUES (item 12), then SAVE CHANGES (item 14) in the next pass.
  t.keys(std::vector<std::string>(11, "Down"));
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitfor(std::string(e2e::kFields[1].label) + "  1000000")) << t.screen();
  t.keys({"Up", "Up", "Enter"});
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 0);
  EXPECT_EQ(t.bytes(), e2e::withvalues(original, e2e::kSuper));

  // The descriptor DOOM.EXE was opened as, its writes, and the syncs after the last of them.
  const std::regex open(R"re(openat\(.*"DOOM\.EXE", [^)]*\) = (\d+))re");
  const std::regex write(R"re((?:pwrite64|write)\((\d+),)re");
  const std::regex sync(R"re((?:fsync|fdatasync)\((\d+)\) += 0)re");
  std::istringstream trace(t.text("trace.log"));
  std::string fd;
  int writes = 0;
  bool synced = false;
  for (std::string line; std::getline(trace, line);) {
    std::smatch m;
    if (std::regex_search(line, m, open)) {
      fd = m[1];
    } else if (!fd.empty() && std::regex_search(line, m, write) && m[1] == fd) {
      ++writes;
      synced = false;
    } else if (!fd.empty() && std::regex_search(line, m, sync) && m[1] == fd) {
      synced = true;
    }
  }
  ASSERT_FALSE(fd.empty()) << "DOOM.EXE was never opened:\n" << t.text("trace.log");
  EXPECT_EQ(writes, 10) << "one write a field:\n" << t.text("trace.log");
  EXPECT_TRUE(synced) << "no successful fsync after the last write:\n" << t.text("trace.log");
}

}  // namespace
