// LineEditor, READLINE's editing rules as a pure state machine: keys in, text, editing position,
// mode and bells out. READLINE drives it and does the echo; nothing here touches the console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace tui {

class LineEditor {
 public:
  static constexpr std::size_t LONGEST = 255;  // characters the text may hold
  static constexpr std::size_t BATCH = 16;     // typed characters applied together at most

  // What a key asks of the caller.
  enum class Outcome : uint8_t {
    Editing,  // go on reading keys
    Enter,    // the line is done
    Break,    // Ctrl+C or Ctrl+Break: the program ends
  };

  // Told after every step that may change the text, the position, the mode or the bells: a
  // batch applied, and each key other than a typed character once it has acted. An editing key
  // after typed characters is two steps, so an echo shown from here shows the batch before the
  // key edits it, as if the batch had been typed alone.
  using Stepped = std::function<void(LineEditor&)>;

  LineEditor() = default;
  explicit LineEditor(Stepped stepped) : stepped_(std::move(stepped)) {}

  // One key as READKEY gives it: one character, or code 0 and a scan code (Ctrl+Break is 0, 0).
  // Typed characters gather in the batch; every other key applies the batch first. Anything
  // that is not a key (empty, or longer than two characters) changes nothing.
  Outcome key(std::string_view key);
  // No further key is waiting: the batch is applied.
  void idle();

  const std::string& text() const { return text_; }
  std::size_t position() const { return pos_; }  // 0..text().size()
  bool insert() const { return insert_; }        // insert mode, else overwrite
  std::size_t pending() const { return batch_.size(); }
  // Bells rung since the last call; counting starts again at 0.
  int takebells();

 private:
  void flush();
  void tell();  // tells the step just made
  // Writes chars at the editing position as one batch: refused whole, with one bell, when the
  // text would grow past LONGEST.
  void write(std::string_view chars);
  void wordleft();
  void wordright();

  std::string text_;     // the text being edited
  std::size_t pos_ = 0;  // editing position, 0 = before the first character
  bool insert_ = false;  // insert mode; the editor starts in overwrite mode
  std::string batch_;    // typed characters not yet applied
  int bells_ = 0;        // bells not yet taken
  Stepped stepped_;      // told after each step, if set
};

}  // namespace tui
