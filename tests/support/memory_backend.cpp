#include "support/memory_backend.h"

#include <algorithm>

#include "editor/menuactions.h"
#include "editor/targetfile.h"
#include "editor/values.h"
#include "support/keyscript.h"
#include "tui/console.h"
#include "tui/entry.h"
#include "tui/keys.h"
#include "tui/menu.h"
#include "tui/progend.h"

namespace testing_support {

using tui::KeyRead;

void MemoryBackend::type(std::string_view text) {
  for (const char c : text) keys.push_back(KeyRead{KeyRead::Kind::Key, std::string(1, c)});
}

void MemoryBackend::extended(int scancode) {
  keys.push_back(KeyRead{KeyRead::Kind::Key, tui::EXTENDEDKEY(scancode)});
}

void MemoryBackend::ctrlbreak() {
  keys.push_back(KeyRead{KeyRead::Kind::Key, std::string(tui::BREAKKEY)});
}

void MemoryBackend::gap() {
  keys.push_back(KeyRead{});
}

void MemoryBackend::press(const std::vector<std::string>& keys) {
  for (const std::string& k : keys) {
    if (k.empty()) {
      gap();
    } else {
      this->keys.push_back(KeyRead{KeyRead::Kind::Key, k});
    }
  }
}

void MemoryBackend::script(std::string_view script) {
  press(keyscript(script));
}

void MemoryBackend::endofinput() {
  keys.push_back(KeyRead{KeyRead::Kind::EndOfInput, {}});
}

tui::SwitchResult MemoryBackend::setscreen(int /*columns*/, int /*rows*/) {
  return switchresult;
}

void MemoryBackend::present(const tui::Grid& grid, tui::Position cursor, tui::CursorShape shape) {
  frames.push_back(grid);
  cursors.push_back(cursor);
  shapes.push_back(shape);
}

void MemoryBackend::bell() {
  ++bells;
}

KeyRead MemoryBackend::readkey(bool wait) {
  while (!keys.empty()) {
    KeyRead k = keys.front();
    keys.pop_front();
    if (k.kind != KeyRead::Kind::None) {
      if (onkey) onkey();
      return k;
    }
    if (!wait) return k;  // a moment with no key waiting
  }
  if (wait) throw ScriptEnd{};
  return KeyRead{};
}

void MemoryBackend::discardkeys() {
  ++discards;
  const auto gapat = std::find_if(keys.begin(), keys.end(),
                                  [](const KeyRead& k) { return k.kind == KeyRead::Kind::None; });
  keys.erase(keys.begin(), gapat == keys.end() ? gapat : gapat + 1);
}

void MemoryBackend::plainoutput(std::string_view text, std::optional<tui::Position> at) {
  if (at) plainat.push_back(*at);
  plain += text;
}

void ConsoleTest::SetUp() {
  tui::CONSOLE = tui::Console{};
  tui::CONSOLE.backend = &backend;
  for (auto& item : tui::MENUTEXT) item.clear();
  tui::MENUCHOICE = 0;
  tui::ENTRYVALUE = 0;
  for (int item = 1; item <= editor::VALUECOUNT; ++item) editor::SETVALUE(item, 0);
  editor::CHANGED = 0;
  editor::QUITFLAG = 0;
  editor::TARGETFD = -1;
}

void ConsoleTest::TearDown() {
  tui::CLOSEALLFILES();
  editor::TARGETFD = -1;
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
