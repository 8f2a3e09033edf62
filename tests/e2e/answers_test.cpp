// The terminal's answers coming late, over a slow link, at any moment of the program; and one
// bell for keys refused together. The program runs behind slowlink (tests/e2e/slowlink), which
// delays what the terminal sends, answers the question for the cursor style late and in two
// pieces, sends one answer of every kind on SIGUSR1, and keeps what the program wrote.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "e2e/doom.h"
#include "e2e/moves.h"
#include "e2e/tmux.h"

namespace {

using namespace std::chrono_literals;

using e2e::choose;
using e2e::kAmountPrompt;
using e2e::kMenuShown;
using e2e::Launch;
using e2e::panelline;
using e2e::Tmux;

// The program behind a link that delays the terminal's bytes by ms, in a pane of 100 x 55 whose
// terminal type has no reset for the cursor's shape (so the program asks for it).
Launch slowly(int ms) {
  return Launch().size(100, 55).terminal("screen").run(e2e::quoted(SLOWLINK_BIN) + " " +
                                                       std::to_string(ms) + " \"$AMMOTUNE\"");
}

// The link's process, once it has said which it is.
pid_t linkof(const Tmux& t) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(t.file("slowlink.pid"));
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(50ms);
  }
  return -1;
}

// One answer of every kind, sent now by the terminal: they reach the program ms later; then a
// while for the program to have read them.
void answers(const Tmux& t, int ms) {
  const pid_t pid = linkof(t);
  ASSERT_GT(pid, 0) << "no slowlink.pid";
  ASSERT_EQ(::kill(pid, SIGUSR1), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms) + 600ms);
}

// The cursor style the program's output set last (DECSCUSR), or -1.
int laststyle(const std::string& out) {
  static const std::regex style("\x1b\\[([0-6]) q");
  int last = -1;
  for (std::sregex_iterator it(out.begin(), out.end(), style), end; it != end; ++it) {
    last = std::stoi((*it)[1]);
  }
  return last;
}

class E2eLateAnswers : public ::testing::TestWithParam<int> {};

// Late answers in the menu, the dialog and the save question are no keys: the program keeps
// running, the keys around them count, Esc Esc ends with 0 and nothing written; and the end
// puts back the cursor style the terminal reported, late as it was.
TEST_P(E2eLateAnswers, AreNoKeysAndTheStyleCounts) {
  const int ms = GetParam();
  Tmux t;
  t.makedemo();
  const auto original = t.bytes();
  t.start(slowly(ms));
  ASSERT_TRUE(t.waitfor(kMenuShown)) << t.screen();
  const auto first = t.visible();
  // The style's answer comes ms after the question, its second piece 100 ms later.
  std::this_thread::sleep_for(std::chrono::milliseconds(ms) + 600ms);
  ASSERT_EQ(t.status(), -1) << "ended by itself\n" << t.screen();
  EXPECT_EQ(t.visible(), first);
  ASSERT_NO_FATAL_FAILURE(answers(t, ms));
  ASSERT_EQ(t.status(), -1) << "ended in the menu\n" << t.screen();
  EXPECT_EQ(t.visible(), first) << "the highlight moved or an item was chosen";

  choose(t, 5);
  ASSERT_TRUE(t.waitfor(kAmountPrompt)) << t.screen();
  t.type("12");
  ASSERT_TRUE(t.waitfor("▌12")) << t.screen();
  ASSERT_NO_FATAL_FAILURE(answers(t, ms));
  t.type("3");
  ASSERT_TRUE(t.waitfor("▌123")) << t.screen();
  EXPECT_EQ(Tmux::at(t.visible(), 18, 19, 5), "▌123 ") << t.screen();
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitfor(panelline(4, 123))) << t.screen();

  t.keys({"Escape"});
  ASSERT_TRUE(t.waitfor("▐▌SAVE CHANGES   ▐")) << t.screen();
  ASSERT_NO_FATAL_FAILURE(answers(t, ms));
  ASSERT_EQ(t.status(), -1) << "ended at the question\n" << t.screen();
  EXPECT_NE(t.screen().find("▐▌SAVE CHANGES   ▐"), std::string::npos) << t.screen();
  t.keys({"Escape"});
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 0);
  EXPECT_EQ(t.bytes(), original);
  EXPECT_EQ(laststyle(t.text("slowlink.out")), 1) << "the blinking block the terminal reported";
}

INSTANTIATE_TEST_SUITE_P(Delays, E2eLateAnswers, ::testing::Values(300, 1000),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });

// The bells in what the program wrote: BEL bytes that end no OSC.
int bells(const std::string& out) {
  int n = 0;
  bool osc = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out.compare(i, 2, "\x1b]") == 0) osc = true;
    if (out[i] != '\a') continue;
    if (!osc) ++n;
    osc = false;
  }
  return n;
}

// 200,000 digits pasted without brackets into a dialog, which takes 255 characters: the keys
// refused together ring a bell or a few, not one a batch of the editor's.
TEST(E2eBell, OneForAPasteRefused) {
  Tmux t;
  t.makedemo();
  const auto original = t.bytes();
  t.start(Launch().size(100, 55).run(e2e::quoted(SLOWLINK_BIN) + " 0 \"$AMMOTUNE\""));
  ASSERT_TRUE(t.waitfor(kMenuShown)) << t.screen();
  choose(t, 5);
  ASSERT_TRUE(t.waitfor(kAmountPrompt)) << t.screen();
  const std::string digits(10000, '7');  // as much as tmux takes in one command
  for (int i = 0; i < 20; ++i) t.type(digits);
  // Esc and a digit after the paste: once the digit shows, every digit before it has been read.
  t.keys({"Escape"});
  t.type("5");
  ASSERT_TRUE(t.waitfor("▌5 ")) << t.screen();
  const int rung = bells(t.text("slowlink.out"));
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitfor(panelline(4, 5))) << t.screen();
  t.keys({"Escape"});
  ASSERT_TRUE(t.waitfor("▐▌SAVE CHANGES   ▐")) << t.screen();
  t.keys({"Escape"});
  ASSERT_TRUE(t.waitend()) << t.screen();
  EXPECT_EQ(t.status(), 0);
  EXPECT_EQ(t.bytes(), original);
  EXPECT_GE(rung, 1);
  EXPECT_LE(rung, 5) << "bells for one paste";
}

}  // namespace
