// Start-up faults on the real terminal: the report on the screen as found, the prompt, the status.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "e2e/moves.h"
#include "e2e/tmux.h"
#include "support/named.h"

namespace {

using testing_support::PrintTo;

using e2e::kKeyPrompt;
using e2e::Launch;
using e2e::reportline;
using e2e::Tmux;

const std::string kMarker = "before-ammotune";

struct Fault {
  const char* name;  // test name
  int cols;          // terminal size
  int rows;
  bool doomdir;         // DOOM.EXE is a directory (else it is missing or the demo file)
  bool doomfile;        // DOOM.EXE is the demo file
  const char* message;  // the report's message
};

class E2eStartupFault : public ::testing::TestWithParam<Fault> {};

// The report lands on the screen as the program found it, after the text already there: a line
// end, the message line, a line end, then the prompt after one more line end. Nothing is switched
// and the terminal modes come back as they were.
TEST_P(E2eStartupFault, ReportOnTheUnchangedScreenThenPromptThenStatus255) {
  const Fault& f = GetParam();
  Tmux t;
  if (f.doomdir) std::filesystem::create_directory(t.file("DOOM.EXE"));
  if (f.doomfile) t.makedemo();
  t.start(Launch().size(f.cols, f.rows).print(kMarker).modes().keep());

  ASSERT_TRUE(t.waitfor(kKeyPrompt)) << t.screen();
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
  auto screen = t.lines();
  ASSERT_GE(screen.size(), 4u);
  EXPECT_EQ(screen[0].substr(0, kMarker.size()), kMarker) << t.screen();
  EXPECT_TRUE(std::regex_match(screen[1], reportline(f.message))) << t.screen();
  EXPECT_EQ(screen[2].find_first_not_of(' '), std::string::npos) << t.screen();
  EXPECT_EQ(screen[3].substr(0, kKeyPrompt.size()), kKeyPrompt) << t.screen();
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
  EXPECT_EQ(t.status(), -1) << "ended without waiting for a key";

  ASSERT_TRUE(t.answerprompt()) << t.screen();
  EXPECT_EQ(t.status(), 255);
  // Still the same screen afterwards, and the key was not echoed.
  const auto after = t.lines();
  ASSERT_GE(after.size(), 4u);
  EXPECT_EQ(after[0].substr(0, kMarker.size()), kMarker) << t.screen();
  EXPECT_TRUE(std::regex_match(after[1], reportline(f.message))) << t.screen();
  EXPECT_EQ(after[3].substr(0, kKeyPrompt.size()), kKeyPrompt) << t.screen();
  EXPECT_EQ(after[3].find_first_not_of(' ', kKeyPrompt.size()), std::string::npos) << t.screen();
  EXPECT_EQ(t.format("#{alternate_on} #{cursor_flag}"), "0 1");
  EXPECT_EQ(t.text("stty.after"), t.text("stty.before"));
  EXPECT_FALSE(t.text("stty.before").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, E2eStartupFault,
    ::testing::Values(Fault{"MissingFile", 80, 25, false, false, "File not found"},
                      Fault{"DirectoryAsFile", 80, 25, true, false, "Path/File access error"},
                      Fault{"TerminalTooSmall", 80, 40, false, true, "Illegal function call"}),
    [](const auto& info) { return std::string(info.param.name); });

// With standard output redirected the report goes there, and there is no prompt to wait for;
// the terminal gets the line on standard error.
TEST(E2eStartup, RedirectedOutputGetsTheReportAndEndsAtOnce) {
  Tmux t;
  t.start(Launch().run("\"$AMMOTUNE\" >out.txt").print(kMarker).keep());
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 255);
  const std::string out = t.text("out.txt");
  EXPECT_TRUE(std::regex_search(
      out, std::regex("\r\nFile not found in line 0 of module AMMOTUNE at address "
                      "[0-9A-F]{4}:[0-9A-F]{4}\r\n")))
      << out;
  EXPECT_EQ(out.find(kKeyPrompt), std::string::npos) << out;
  // The terminal still learns what ended the program, from standard error; a long folder name
  // wraps the line over the pane's rows.
  const std::string screen = t.screen();
  std::string joined = screen;
  std::erase(joined, '\n');
  EXPECT_NE(joined.find("ammotune: File not found: no DOOM.EXE in " + t.dir().string()),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("in line 0 of module"), std::string::npos) << screen;
  EXPECT_EQ(screen.find(kKeyPrompt), std::string::npos) << screen;
  EXPECT_EQ(screen.rfind(kMarker, 0), 0u) << screen;
}

}  // namespace
