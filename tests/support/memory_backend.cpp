/*
 * Keeps one queue, keys, that the queueing methods fill at the back and readkey empties from the
 * front. A KeyRead of kind None in it stands for a pause, and discardkeys cuts the queue there.
 * Calls to present append to three vectors in step, so one index gives a frame with its cursor and
 * shape.
 */
#include "support/memory_backend.h"

#include <algorithm>
#include <utility>

#include "support/keyscript.h"
#include "tui/keys.h"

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

void MemoryBackend::paste(std::string_view text) {
  keys.push_back(KeyRead{KeyRead::Kind::Paste, std::string(text)});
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
  // Runs before the queue is looked at, so the hook can still queue the key this wait returns.
  if (wait && onwait) onwait();
  while (!keys.empty()) {
    KeyRead k = std::move(keys.front());
    keys.pop_front();
    if (k.kind != KeyRead::Kind::None) {
      if (onkey) onkey(k);
      return k;
    }
    if (ongap) ongap();
    // With None then 'a' queued, a poll returns None and leaves 'a' for the next call, while a
    // wait goes round again and returns 'a'.
    if (!wait) return k;  // a moment with no key waiting
  }
  if (wait) throw ScriptEnd{};
  // An empty queue counts as a pause too; keys the hook queues here are seen by the next call.
  if (ongap) ongap();
  return KeyRead{};
}

void MemoryBackend::discardkeys() {
  ++discards;
  const auto gapat = std::find_if(keys.begin(), keys.end(),
                                  [](const KeyRead& k) { return k.kind == KeyRead::Kind::None; });
  // The pause goes with the keys before it: 'a', 'b', None, 'c' leaves 'c'. With no pause
  // everything goes, and end() must not be stepped past.
  keys.erase(keys.begin(), gapat == keys.end() ? gapat : gapat + 1);
}

void MemoryBackend::plainoutput(std::string_view text, std::optional<tui::Position> at) {
  if (at) plainat.push_back(*at);
  plain += text;
}

}  // namespace testing_support
