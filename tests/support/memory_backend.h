// An in-memory terminal for the unit tests and the fuzzers: scripted keys in, presented frames,
// bells and plain output kept for the caller to look at. It needs nothing but the program's
// console layer (no test framework).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/backend.h"

namespace testing_support {

// Thrown when the program waits for a key and the script has none left.
struct ScriptEnd {};

class MemoryBackend : public tui::Backend {
 public:
  // Scripted keyboard. A None entry is a moment with no key waiting: it separates the keys typed
  // ahead from those that come later (a wait skips it, a discard drops the keys before it).
  std::deque<tui::KeyRead> keys;
  std::vector<tui::Grid> frames;         // every grid presented, in order
  std::vector<tui::Position> cursors;    // the cursor of each frame
  std::vector<tui::CursorShape> shapes;  // the cursor shape of each frame
  int bells = 0;                         // bells rung
  std::string plain;                     // plain output, '\n' for line ends
  std::string errors;                    // lines to standard error, each with its '\n'
  int restoresaterror = -1;              // restore() calls before the last error line
  int startupnumber = 0;                 // startuperror() answer
  std::vector<tui::Position> plainat;    // where each positioned plain output began
  bool console = true;                   // stdioisconsole() answer
  tui::SwitchResult switchresult = tui::SwitchResult::Switched;  // what setscreen does
  int pendingsigno = 0;                                          // pendingsignal() answer
  int restores = 0;                                              // restore() calls
  int discards = 0;                                              // discardkeys() calls
  std::function<void(const tui::KeyRead&)> onkey;                // run as each key is handed out
  std::function<void()> onwait;  // run as the program starts to wait for a key
  std::function<void()> ongap;   // run as a moment with no key waiting passes

  // Queues keys: each byte of `text` as one key.
  void type(std::string_view text);
  // Queues an extended key: code 0 and a scan code.
  void extended(int scancode);
  // Queues Ctrl+Break.
  void ctrlbreak();
  // Queues a moment with no key waiting.
  void gap();
  // Queues keys in order, an empty one as a moment with no key waiting.
  void press(const std::vector<std::string>& keys);
  // Queues a key script (support/keyscript.h).
  void script(std::string_view script);
  // Queues the end of redirected input.
  void endofinput();
  // Queues a bracketed paste of these characters.
  void paste(std::string_view text);

  tui::SwitchResult setscreen(int columns, int rows) override;
  void present(const tui::Grid& grid, tui::Position cursor, tui::CursorShape shape) override;
  void bell() override;
  tui::KeyRead readkey(bool wait) override;
  void discardkeys() override;
  void plainoutput(std::string_view text, std::optional<tui::Position> at) override;
  bool stdioisconsole() override { return console; }
  void pause() override {}
  int pendingsignal() override { return pendingsigno; }
  void restore() override { ++restores; }
  void errorline(std::string_view line) override {
    errors += line;
    errors += '\n';
    restoresaterror = restores;
  }
  int startuperror() override { return startupnumber; }
};

}  // namespace testing_support
