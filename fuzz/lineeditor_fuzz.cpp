// Fuzzes the line editor with any stream of keys and idle moments, against a model written
// straight from the editing rules: the text never holds more than 255 characters, the editing
// position stays within it, a batch never holds more than 16 characters, and text, position,
// mode, batch, bells and outcome are the model's after every key.
//
// Input, byte by byte: a byte other than 0 is a one-character key; 0 and x is the extended key
// with scan code x, except 0 0xFF (an idle moment: no further key is waiting) and 0 0xFE (a lone
// code 0). A 0 at the end is an idle moment.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tui/lineeditor.h"

namespace {

using tui::LineEditor;
using Outcome = LineEditor::Outcome;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

enum class Act : uint8_t {
  Type,
  Enter,
  Break,
  Backspace,
  Delete,
  Left,
  Right,
  Home,
  End,
  WordLeft,
  WordRight,
  DeleteEnd,
  Clear,
  Toggle,
  Tab,
  LineFeed,  // ignored, but switches insert mode off
  Ignore,
  Refuse,
  Either,  // left to the implementer: ignored or refused
};

// The key table, one-character keys.
Act charkey(unsigned char c) {
  if (c >= 32) return Act::Type;
  switch (c) {
    case 1:
    case 4:
    case 15:
    case 16:
    case 17:
    case 19:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
      return Act::Type;
    case 13:
      return Act::Enter;
    case 3:
      return Act::Break;
    case 8:
      return Act::Backspace;
    case 29:
      return Act::Left;
    case 28:
      return Act::Right;
    case 11:
      return Act::Home;
    case 14:
      return Act::End;
    case 2:
      return Act::WordLeft;
    case 6:
      return Act::WordRight;
    case 5:
      return Act::DeleteEnd;
    case 27:
    case 21:
      return Act::Clear;
    case 18:
      return Act::Toggle;
    case 9:
      return Act::Tab;
    case 10:
      return Act::LineFeed;
    case 7:
    case 12:
    case 30:
    case 31:
      return Act::Refuse;
    default:
      return Act::Either;  // Ctrl+T, and a lone code 0 (only redirected input gives one)
  }
}

// The key table, code 0 and a scan code.
Act extkey(unsigned char scan) {
  switch (scan) {
    case 0:
      return Act::Break;
    case 71:
      return Act::Home;
    case 75:
      return Act::Left;
    case 77:
      return Act::Right;
    case 79:
      return Act::End;
    case 82:
      return Act::Toggle;
    case 83:
      return Act::Delete;
    case 115:
      return Act::WordLeft;
    case 116:
      return Act::WordRight;
    case 117:
      return Act::DeleteEnd;
    case 133:
    case 134:
      return Act::Ignore;
    default:
      return scan >= 59 && scan <= 68 ? Act::Ignore : Act::Refuse;
  }
}

bool leavesinsert(Act a) {
  switch (a) {
    case Act::Enter:
    case Act::Break:
    case Act::LineFeed:
    case Act::Home:
    case Act::End:
    case Act::WordLeft:
    case Act::WordRight:
    case Act::DeleteEnd:
    case Act::Clear:
    case Act::Left:
    case Act::Right:
      return true;
    default:
      return false;
  }
}

bool wordchar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The editing rules, kept as plain as they read.
struct Model {
  std::string text;     // the line
  std::size_t pos = 0;  // editing position
  bool insert = false;  // insert mode
  std::string batch;    // typed characters not applied yet
  int bells = 0;        // bells of the last step
  bool either = false;  // the last key may ring or not

  // Characters written at the cursor as one unit, refused whole past 255.
  void write(const std::string& chars) {
    const std::size_t length =
        insert ? text.size() + chars.size() : std::max(text.size(), pos + chars.size());
    if (length > 255) {
      ++bells;
      return;
    }
    if (insert) {
      text.insert(pos, chars);
    } else {
      text.replace(pos, std::min(chars.size(), text.size() - pos), chars);
    }
    pos += chars.size();
  }
  void apply() {
    if (batch.empty()) return;
    const std::string chars = batch;
    batch.clear();
    write(chars);
  }

  Outcome key(Act a, char c) {
    bells = 0;
    either = false;
    if (a == Act::Type) {
      batch += c;
      if (batch.size() == 16) apply();
      return Outcome::Editing;
    }
    apply();
    if (leavesinsert(a)) insert = false;
    switch (a) {
      case Act::Enter:
        return Outcome::Enter;
      case Act::Break:
        return Outcome::Break;
      case Act::Backspace:
        if (pos > 0) {
          text.erase(pos - 1, 1);
          --pos;
        } else if (!text.empty()) {
          text.erase(0, 1);
        }
        break;
      case Act::Delete:
        if (pos < text.size()) text.erase(pos, 1);
        break;
      case Act::Left:
        if (pos > 0) --pos;
        break;
      case Act::Right:
        if (pos < text.size()) {
          ++pos;
        } else {
          write(" ");
        }
        break;
      case Act::Home:
        pos = 0;
        break;
      case Act::End:
        pos = text.size();
        break;
      case Act::WordLeft:
        while (pos > 0 && !wordchar(text[pos - 1])) --pos;
        while (pos > 0 && wordchar(text[pos - 1])) --pos;
        break;
      case Act::WordRight:
        while (pos < text.size() && wordchar(text[pos])) ++pos;
        while (pos < text.size() && !wordchar(text[pos])) ++pos;
        break;
      case Act::DeleteEnd:
        text.erase(pos);
        break;
      case Act::Clear:
        text.clear();
        pos = 0;
        break;
      case Act::Toggle:
        insert = !insert;
        break;
      case Act::Tab:
        write(std::string(8 - pos % 8, ' '));
        break;
      case Act::Refuse:
        ++bells;
        break;
      case Act::Either:
        either = true;
        break;
      default:
        break;
    }
    return Outcome::Editing;
  }
  void idle() {
    bells = 0;
    either = false;
    apply();
  }
};

void compare(LineEditor& e, const Model& m) {
  check(e.text().size() <= LineEditor::LONGEST, "the text holds at most 255 characters");
  check(e.position() <= e.text().size(), "the position stays within the text");
  check(e.pending() <= LineEditor::BATCH, "a batch holds at most 16 characters");
  check(e.text() == m.text, "the text is the rules' text");
  check(e.position() == m.pos, "the position is the rules' position");
  check(e.insert() == m.insert, "the mode is the rules' mode");
  check(e.pending() == m.batch.size(), "the batch is the rules' batch");
  const int bells = e.takebells();
  check(bells == m.bells || (m.either && bells == m.bells + 1), "the bells are the rules' bells");
}

// The next key or idle moment of the input at i; i moves past it.
struct Event {
  bool idle = false;  // no further key is waiting
  std::string key;    // otherwise the key, one or two characters
};
Event nextevent(const uint8_t* data, std::size_t size, std::size_t& i) {
  const uint8_t b = data[i++];
  if (b != 0) return {false, std::string(1, static_cast<char>(b))};
  if (i == size) return {true, {}};
  const uint8_t x = data[i++];
  if (x == 0xFF) return {true, {}};
  if (x == 0xFE) return {false, std::string(1, '\0')};
  return {false, std::string{'\0', static_cast<char>(x)}};
}

Act actof(const std::string& key) {
  const auto last = static_cast<unsigned char>(key.back());
  return key.size() == 1 ? charkey(last) : extkey(last);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  LineEditor editor;
  Model model;
  for (std::size_t i = 0; i < size;) {
    const Event ev = nextevent(data, size, i);
    if (ev.idle) {
      editor.idle();
      model.idle();
      compare(editor, model);
      continue;
    }
    const Outcome got = editor.key(ev.key);
    check(got == model.key(actof(ev.key), ev.key[0]), "the outcome is the rules' outcome");
    compare(editor, model);
    if (got != Outcome::Editing) {  // READLINE returns, or the program ends: a new line
      editor = LineEditor{};
      model = Model{};
    }
  }
  editor.idle();
  model.idle();
  compare(editor, model);
  return 0;
}
