/*
 * Puts the program-wide state back to its start before each test and detaches the fixture's
 * backend afterwards, since those globals outlive a single test.
 */
#include "support/consoletest.h"

#include "editor/menuactions.h"
#include "editor/targetfile.h"
#include "editor/values.h"
#include "tui/console.h"
#include "tui/entry.h"
#include "tui/menu.h"
#include "tui/progend.h"

namespace testing_support {

void ConsoleTest::SetUp() {
  // Replaces the whole console, so the backend can only be attached after this.
  tui::CONSOLE = tui::Console{};
  tui::CONSOLE.backend = &backend;
  tui::RESETMENU();
  tui::RESETENTRY();
  editor::RESETVALUES();
  editor::RESETMENUACTIONS();
  editor::RESETTARGET();
}

void ConsoleTest::TearDown() {
  tui::CLOSEALLFILES();
  editor::RESETTARGET();
  // The backend dies with the fixture, and the global console would otherwise keep pointing at it.
  tui::CONSOLE.backend = nullptr;
}

void ConsoleTest::startscreen() {
  tui::SETSCREEN(80, 50);
  tui::CLEARSCREEN();
}

void ConsoleTest::store(const Values& values) {
  for (int item = 1; item <= editor::VALUECOUNT; ++item) {
    editor::SETVALUE(item, values[static_cast<std::size_t>(item - 1)]);
  }
}

Values ConsoleTest::loaded() {
  Values v{};
  for (int item = 1; item <= editor::VALUECOUNT; ++item) {
    v[static_cast<std::size_t>(item - 1)] = editor::GETVALUE(item);
  }
  return v;
}

}  // namespace testing_support
