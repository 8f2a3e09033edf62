#include "tui/lineeditor.h"

#include <algorithm>
#include <array>

#include "tui/keys.h"

namespace tui {

namespace {

// What a key does, after its insert-mode rule.
enum class Act : uint8_t {
  Type,       // a character written at the cursor
  Enter,      // ends the editing
  Break,      // ends the program
  Backspace,  // deletes left of the cursor (under it at the first position)
  Delete,     // deletes under the cursor
  Left,
  Right,  // at the end it appends a space
  Home,
  End,
  WordLeft,
  WordRight,
  DeleteEnd,  // deletes from the cursor to the end
  Clear,      // deletes the whole text
  Toggle,     // overwrite <-> insert
  Tab,        // spaces up to the next multiple of 8
  Ignore,     // nothing at all
  Refuse,     // the bell, nothing else
};

// The control codes 0..31 (Ctrl+@ .. Ctrl+_). Ctrl+T (20) is not assigned: it is refused like
// the other unassigned codes. A lone code 0 only comes from redirected input; it is refused too.
constexpr std::array<Act, 32> kControl{
    Act::Refuse,    Act::Type,      Act::WordLeft,  Act::Break,   // 0 ^A ^B ^C
    Act::Type,      Act::DeleteEnd, Act::WordRight, Act::Refuse,  // ^D ^E ^F ^G
    Act::Backspace, Act::Tab,       Act::Ignore,    Act::Home,    // ^H ^I ^J ^K
    Act::Refuse,    Act::Enter,     Act::End,       Act::Type,    // ^L ^M ^N ^O
    Act::Type,      Act::Type,      Act::Toggle,    Act::Type,    // ^P ^Q ^R ^S
    Act::Refuse,    Act::Clear,     Act::Type,      Act::Type,    // ^T ^U ^V ^W
    Act::Type,      Act::Type,      Act::Type,      Act::Clear,   // ^X ^Y ^Z Esc
    Act::Right,     Act::Left,      Act::Refuse,    Act::Refuse,  // ^\ ^] ^^ ^_
};

// Keys with one character code: 32..255 are typed.
Act charact(unsigned char c) {
  return c >= 32 ? Act::Type : kControl[c];
}

// Keys given as code 0 and a PC scan code.
Act extendedact(int code) {
  switch (code) {
    case scan::BREAK:
      return Act::Break;  // Ctrl+Break
    case scan::HOME:
      return Act::Home;
    case scan::LEFT:
      return Act::Left;
    case scan::RIGHT:
      return Act::Right;
    case scan::END:
      return Act::End;
    case scan::INS:
      return Act::Toggle;
    case scan::DEL:
      return Act::Delete;
    case scan::CTRLLEFT:
      return Act::WordLeft;
    case scan::CTRLRIGHT:
      return Act::WordRight;
    case scan::CTRLEND:
      return Act::DeleteEnd;
    case scan::F11:
    case scan::F12:
      return Act::Ignore;  // F11, F12
    default:
      return code >= scan::F1 && code <= scan::F10 ? Act::Ignore
                                                   : Act::Refuse;  // F1..F10, or any other
  }
}

// The keys that switch insert mode off before they act.
bool endsinsert(Act act, std::string_view key) {
  switch (act) {
    case Act::Enter:
    case Act::Break:
    case Act::Home:
    case Act::End:
    case Act::WordLeft:
    case Act::WordRight:
    case Act::DeleteEnd:
    case Act::Clear:
    case Act::Left:
    case Act::Right:
      return true;
    case Act::Ignore:
      return key == "\n";  // Ctrl+J does, the function keys don't
    default:
      return false;
  }
}

bool wordchar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

LineEditor::Outcome LineEditor::key(std::string_view key) {
  Act act = Act::Ignore;
  if (key.size() == 1) {
    act = charact(static_cast<unsigned char>(key[0]));
  } else if (ISEXTENDED(key)) {
    act = extendedact(SCANOF(key));
  } else {
    return Outcome::Editing;  // not a key
  }

  if (act == Act::Type) {
    batch_ += key[0];
    if (batch_.size() == BATCH) flush();
    return Outcome::Editing;
  }

  flush();  // a step of its own, told before this key acts
  if (endsinsert(act, key)) insert_ = false;
  Outcome outcome = Outcome::Editing;
  switch (act) {
    case Act::Enter:
      outcome = Outcome::Enter;
      break;
    case Act::Break:
      outcome = Outcome::Break;
      break;
    case Act::Backspace:
      if (text_.empty()) break;
      if (pos_ > 0) --pos_;
      text_.erase(pos_, 1);
      break;
    case Act::Delete:
      if (pos_ < text_.size()) text_.erase(pos_, 1);
      break;
    case Act::Left:
      if (pos_ > 0) --pos_;
      break;
    case Act::Right:
      if (pos_ < text_.size()) {
        ++pos_;
      } else {
        write(" ");
      }
      break;
    case Act::Home:
      pos_ = 0;
      break;
    case Act::End:
      pos_ = text_.size();
      break;
    case Act::WordLeft:
      wordleft();
      break;
    case Act::WordRight:
      wordright();
      break;
    case Act::DeleteEnd:
      text_.erase(pos_);
      break;
    case Act::Clear:
      text_.clear();
      pos_ = 0;
      break;
    case Act::Toggle:
      insert_ = !insert_;
      break;
    case Act::Tab:
      write(std::string(8 - pos_ % 8, ' '));
      break;
    case Act::Refuse:
      ++bells_;
      break;
    case Act::Type:
    case Act::Ignore:
      break;
  }
  tell();
  return outcome;
}

void LineEditor::idle() {
  flush();
}

int LineEditor::takebells() {
  const int n = bells_;
  bells_ = 0;
  return n;
}

void LineEditor::flush() {
  if (batch_.empty()) return;
  const std::string chars = std::move(batch_);
  batch_.clear();
  write(chars);
  tell();
}

void LineEditor::tell() {
  if (stepped_) stepped_(*this);
}

void LineEditor::write(std::string_view chars) {
  const std::size_t grown =
      insert_ ? text_.size() + chars.size() : std::max(text_.size(), pos_ + chars.size());
  if (grown > LONGEST) {
    ++bells_;
    return;
  }
  if (insert_) {
    text_.insert(pos_, chars);
  } else {
    text_.replace(pos_, std::min(chars.size(), text_.size() - pos_), chars);
  }
  pos_ += chars.size();
}

void LineEditor::wordleft() {
  while (pos_ > 0 && !wordchar(text_[pos_ - 1])) --pos_;
  while (pos_ > 0 && wordchar(text_[pos_ - 1])) --pos_;
}

void LineEditor::wordright() {
  while (pos_ < text_.size() && wordchar(text_[pos_])) ++pos_;
  while (pos_ < text_.size() && !wordchar(text_[pos_])) ++pos_;
}

}  // namespace tui
