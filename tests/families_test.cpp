// The families the backend tells apart, and the README's table of terminals agreeing with them.
#include "tui/term/families.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tui::term::FINDFAMILY;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The README's text, its lines joined.
std::string readme() {
  std::ifstream in(std::string(AMMOTUNE_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  // Its words, whatever the lines: each run of white space one space.
  std::string flat;
  for (const char c : text.str()) {
    const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
    if (!space) {
      flat += c;
    } else if (!flat.empty() && flat.back() != ' ') {
      flat += ' ';
    }
  }
  return flat;
}
using tui::term::Resize;

TEST(FamiliesTest, KnownByTermAndEnvironment) {
  struct Case {
    const char* term;
    const char* variable;  // set for the case, or nullptr
    const char* family;
  };
  for (const Case& c : {
           Case{"linux", nullptr, "linux"},
           Case{"linux-16color", nullptr, "linux"},
           Case{"xterm-256color", "KONSOLE_VERSION", "konsole"},
           Case{"xterm-256color", nullptr, "other"},
           // Inside tmux or screen under konsole its variable is still set; the window isn't its.
           Case{"tmux-256color", "KONSOLE_VERSION", "other"},
           Case{"mlterm", nullptr, "mlterm"},
           Case{"rxvt-unicode-256color", nullptr, "rxvt"},
           Case{"screen", nullptr, "screen"},
           Case{"screen-256color", nullptr, "screen"},
           Case{"xterm-256color", "VTE_VERSION", "vte"},
           Case{"tmux-256color", "VTE_VERSION", "other"},
           Case{"xterm-kitty", nullptr, "kitty"},
           Case{"xterm-kitty", "KONSOLE_VERSION", "kitty"},
           Case{"foot", nullptr, "foot"},
           Case{"foot-extra", nullptr, "foot"},
           Case{"", nullptr, "other"},
       }) {
    SCOPED_TRACE(std::string(c.term) + (c.variable != nullptr ? " with " : "") +
                 (c.variable != nullptr ? c.variable : ""));
    ::unsetenv("KONSOLE_VERSION");
    ::unsetenv("VTE_VERSION");
    if (c.variable != nullptr) ::setenv(c.variable, "1", 1);
    EXPECT_EQ(FINDFAMILY(c.term).name, c.family);
    if (c.variable != nullptr) ::unsetenv(c.variable);
  }
}

// The README's table of terminals names what a smaller window does; a family the program doesn't
// ask to grow is "isn't asked" there, one it asks grows or doesn't by its own choice.
TEST(FamiliesTest, TheReadmeSaysWhichWindowsAreAsked) {
  std::ifstream in(std::string(AMMOTUNE_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(in) << "README.md";
  std::vector<std::pair<std::string, std::string>> rows;  // a terminal, its smaller window
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("| ")) continue;
    std::istringstream cells(line.substr(2));
    std::string terminal;
    std::string window;
    if (std::getline(cells, terminal, '|') && std::getline(cells, window, '|')) {
      rows.emplace_back(terminal, window);
    }
  }
  for (const auto& family : tui::term::FAMILIES) {
    if (family.resize == Resize::NoWindow || family.name == "other") continue;
    SCOPED_TRACE(family.name);
    bool found = false;
    for (const auto& [terminal, window] : rows) {
      if (lower(terminal).find(family.name) == std::string::npos) continue;
      found = true;
      EXPECT_EQ(window.find("isn't asked") != std::string::npos, family.resize == Resize::Faked)
          << window;
    }
    EXPECT_TRUE(found) << "no row of the README's table of terminals";
  }
}

// The README's paragraph on the cursor's shape at the end names the terminals whose own default
// CSI 0 SP q puts back, and no others.
TEST(FamiliesTest, TheReadmeNamesTheTerminalsWhoseDefaultIsPutBack) {
  const std::string text = readme();
  const std::size_t at = text.find("- At the end the cursor has its shape from before");
  ASSERT_NE(at, std::string::npos) << "the README's paragraph on the cursor's shape";
  const std::string lead = "terminals that take it so:";
  const std::size_t from = text.find(lead, at);
  ASSERT_NE(from, std::string::npos) << lead;
  const std::string named = lower(text.substr(from, text.find(';', from) - from));
  for (const auto& family : tui::term::FAMILIES) {
    if (family.name == "other" || family.console) continue;
    EXPECT_EQ(named.find(family.name) != std::string::npos, family.defaultshape)
        << family.name << " in: " << named;
  }
}

}  // namespace
