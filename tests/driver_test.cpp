// The driver: the file is checked and opened before the console is switched, and the main loop
// redraws the panel each pass until a menu action ends the run with the file closed.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/driver.h"
#include "editor/menuactions.h"
#include "editor/targetfile.h"
#include "editor/values.h"
#include "support/doomfile.h"
#include "support/golden.h"
#include "support/raised.h"
#include "support/targetdir.h"
#include "tui/console.h"
#include "tui/keys.h"

namespace {

using testing_support::raised;
using testing_support::screentext;

class DriverTest : public testing_support::TargetDirTest {
 protected:
  static int openfds() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  }
  // Picks main-menu item k (the menu starts on item 1).
  void choose(int k) {
    for (int i = 1; i < k; ++i) backend.extended(tui::scan::DOWN);
    backend.type("\r");
  }
  // Runs the driver to its normal end; false when it ended any other way.
  static bool runtoend() {
    try {
      editor::DRIVER();
    } catch (const tui::ProgramEnd& e) {
      return !e.afterbreak;
    }
    return false;
  }
  // The number shown beside INITIAL HEALTH in a presented frame.
  static std::string healthshown(const tui::Grid& g) { return screentext(g, 19, 2, 26, 2); }
};

// Failures of the first two steps are reported on the console as the program found it.
TEST_F(DriverTest, StartUpFailuresLeaveTheScreenUntouched) {
  struct Case {
    const char* what;  // what stands under the name
    bool directory;    // a directory rather than nothing at all
    int number;        // the error raised
  };
  for (const Case& c : {Case{"no file", false, 53}, Case{"directory", true, 75}}) {
    std::filesystem::remove_all("DOOM.EXE");
    if (c.directory) {
      ASSERT_EQ(::mkdir("DOOM.EXE", 0755), 0);
    }
    EXPECT_EQ(raised(editor::DRIVER), c.number) << c.what;
    EXPECT_FALSE(tui::CONSOLE.used) << c.what;
    EXPECT_TRUE(backend.frames.empty()) << c.what;
    EXPECT_EQ(editor::TARGETFD, -1) << c.what;
  }
  EXPECT_FALSE(std::filesystem::is_regular_file("DOOM.EXE")) << "nothing is created";
}

TEST_F(DriverTest, EscWithoutChangesEndsAfterOnePassWithTheFileClosed) {
  std::vector<uint8_t> bytes(testing_support::kHealth.offset + 2, 0);
  bytes[testing_support::kHealth.offset] = 7;
  writetarget(bytes);
  const int before = openfds();
  backend.type("\x1b");
  EXPECT_TRUE(runtoend());
  EXPECT_EQ(editor::QUITFLAG, 1);
  EXPECT_EQ(editor::INITHEALTH, 7);
  EXPECT_EQ(editor::TARGETFD, -1);
  EXPECT_EQ(openfds(), before);
  EXPECT_TRUE(tui::CONSOLE.used);
  ASSERT_FALSE(backend.frames.empty());
  EXPECT_EQ(healthshown(backend.frames.back()), " 7      \n");
  EXPECT_EQ(readtarget(), bytes);
}

// A preset shows at the next pass's panel and reaches the file only with the save.
TEST_F(DriverTest, PresetThenSaveWritesTheFile) {
  writetarget({});
  choose(11);  // DEFAULT VALUES
  choose(14);  // SAVE CHANGES
  EXPECT_TRUE(runtoend());
  ASSERT_FALSE(backend.frames.empty());
  EXPECT_EQ(healthshown(backend.frames.front()), " 0      \n");
  EXPECT_EQ(healthshown(backend.frames.back()), " 100    \n");
  EXPECT_EQ(editor::CHANGED, 0);
  EXPECT_EQ(editor::TARGETFD, -1);
  const auto file = readtarget();
  ASSERT_EQ(file.size(), testing_support::kRunEnd);
  EXPECT_EQ(file, testing_support::withvalues(std::vector<uint8_t>(file.size(), 0),
                                              testing_support::kDefault));
}

}  // namespace
