// A save reaches the disk before the program says it is done: under strace, the writes to DOOM.EXE
// store the ten fields, and a successful fsync of the same descriptor follows the last of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/doom.h"
#include "e2e/moves.h"
#include "e2e/needs.h"
#include "e2e/tmux.h"

namespace {

using e2e::Launch;
using e2e::Tmux;

// The text as strace -xx prints it, every byte as \xHH (as a regular expression).
std::string hexed(const std::string& text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : text) {
    out += "\\\\x";
    out += kDigits[c >> 4U];
    out += kDigits[c & 15U];
  }
  return out;
}

TEST(E2eSave, SyncsTheFileAfterItsLastWrite) {
  if (!e2e::maytrace()) GTEST_SKIP() << "strace may not trace here (ptrace forbidden)";
  Tmux t;
  ASSERT_TRUE(e2e::startdemo(
      t, Launch().size(80, 50).run(e2e::kStrace +
                                   "-f -q -xx -s 256 -e "
                                   "trace=openat,pwrite64,write,pwritev,pwritev2,writev,fsync,"
                                   "fdatasync -o trace.log \"$AMMOTUNE\"")))
      << t.screen();
  const auto original = t.bytes();
  // SUPER VALUES (item 12), then SAVE CHANGES (item 14) in the next pass.
  e2e::choose(t, 12);
  ASSERT_TRUE(t.waitfor(e2e::panelline(1, 1000000))) << t.screen();
  e2e::save(t);
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 0);
  EXPECT_EQ(t.bytes(), e2e::withvalues(original, e2e::kSuper));

  // The descriptor DOOM.EXE was opened as, the bytes its positioned writes stored, and whether a
  // sync succeeded after the last write of any kind.
  const std::regex open(R"re(openat\(.*")re" + hexed("DOOM.EXE") + R"re(", [^)]*\) = (\d+))re");
  const std::regex pwrite(
      R"re(pwrite64\((\d+), "((?:\\x[0-9a-f]{2})*)"(?:\.\.\.)?, \d+, (\d+)\) = (\d+))re");
  const std::regex write(R"re((?:pwrite64|write|pwritev2?|writev)\((\d+),)re");
  const std::regex sync(R"re((?:fsync|fdatasync)\((\d+)\) += 0)re");
  std::istringstream trace(t.text("trace.log"));
  std::string fd;
  std::map<std::size_t, uint8_t> stored;  // offset -> the byte last written there
  bool wrote = false;
  bool synced = false;
  for (std::string line; std::getline(trace, line);) {
    std::smatch m;
    if (std::regex_search(line, m, open)) {
      fd = m[1];
    } else if (!fd.empty() && std::regex_search(line, m, write) && m[1] == fd) {
      wrote = true;
      synced = false;
      if (std::regex_search(line, m, pwrite)) {
        const std::string hexes = m[2];
        const std::size_t at = std::stoul(m[3]);
        const std::size_t count = std::min<std::size_t>(std::stoul(m[4]), hexes.size() / 4);
        for (std::size_t i = 0; i < count; ++i) {
          stored[at + i] =
              static_cast<uint8_t>(std::stoul(hexes.substr(4 * i + 2, 2), nullptr, 16));
        }
      }
    } else if (!fd.empty() && std::regex_search(line, m, sync) && m[1] == fd) {
      synced = true;
    }
  }
  ASSERT_FALSE(fd.empty()) << "DOOM.EXE was never opened:\n" << t.text("trace.log");
  EXPECT_TRUE(wrote) << "no write to DOOM.EXE:\n" << t.text("trace.log");
  // Each field's bytes went out with the save, however the writes were grouped.
  const auto expected = e2e::withvalues(original, e2e::kSuper);
  std::string missing;
  for (const auto& field : e2e::kFields) {
    for (int b = 0; b < field.width; ++b) {
      const std::size_t at = field.offset + static_cast<std::size_t>(b);
      const auto found = stored.find(at);
      if (found == stored.end() || found->second != expected[at]) {
        missing += std::string(field.label) + " byte " + std::to_string(b) + "\n";
      }
    }
  }
  EXPECT_EQ(missing, "") << "not written as saved:\n" << t.text("trace.log");
  EXPECT_TRUE(synced) << "no successful fsync after the last write:\n" << t.text("trace.log");
}

}  // namespace
