#include "tui/readline.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tui/console.h"
#include "tui/errors.h"
#include "tui/lineeditor.h"
#include "tui/progend.h"

namespace tui {

namespace {

// The echo of the line: written from the starting position in the current colours and wrapping
// at the right screen edge like any output. The screen rows of the line's parts are remembered
// as the echo first reaches them, and move up with the screen when the echo scrolls it.
class Echo {
 public:
  Echo() : startcol_(CONSOLE.grid.col()), rows_{CONSOLE.grid.row()} {}

  // Rewrites the line from its first changed character and blanks the cells no longer used.
  void show(const std::string& text) {
    const auto diff = std::mismatch(text.begin(), text.end(), shown_.begin(), shown_.end());
    const auto from = static_cast<std::size_t>(diff.first - text.begin());
    const std::size_t end = std::max(text.size(), shown_.size());
    for (std::size_t i = from; i < end; ++i) {
      put(i, i < text.size() ? static_cast<uint8_t>(text[i]) : uint8_t{' '});
    }
    shown_ = text;
  }

  // The grid cursor to editing position pos of the line shown. Behind a last character in
  // column 80 that is the pending wrap of its row, as output would leave it.
  void place(std::size_t pos) {
    const std::size_t part = partof(pos);
    if (pos == shown_.size() && part > 0 && columnof(pos) == 1) {
      MOVETOWRAP(rows_[part - 1]);
    } else {
      MOVECURSOR(rows_[part], columnof(pos));
    }
  }

 private:
  // The characters that fit on the starting row: none when the line starts in the pending wrap.
  std::size_t firstroom() const { return static_cast<std::size_t>(WRAPCOL - startcol_); }
  // The part (screen row of the line) of character i: 0 for the starting row.
  std::size_t partof(std::size_t i) const {
    return i < firstroom() ? 0 : 1 + (i - firstroom()) / SCREENCOLS;
  }
  int columnof(std::size_t i) const {
    if (i < firstroom()) return startcol_ + static_cast<int>(i);
    return 1 + static_cast<int>((i - firstroom()) % SCREENCOLS);
  }

  void put(std::size_t i, uint8_t ch) {
    const std::size_t part = partof(i);
    if (part < rows_.size()) {
      MOVECURSOR(rows_[part], columnof(i));
      PUTCHAR(ch);
      return;
    }
    // A row the line has not reached yet: advance from the pending wrap as output does; on row
    // 49 or 50 that scrolls rows 1..49 up, and the line's rows with them.
    const int last = rows_.back();
    MOVETOWRAP(last);
    if (last >= SCROLLROWS) {
      for (int& r : rows_) {
        if (r <= SCROLLROWS) --r;
      }
    }
    PUTCHAR(ch);
    rows_.push_back(CONSOLE.grid.row());
  }

  int startcol_;           // column of the starting position, 1..81
  std::vector<int> rows_;  // screen row of each part of the line reached so far
  std::string shown_;      // the text as the screen shows it
};

// Shows the cursor in the shape of the mode at the editing position and waits for a key.
KeyRead waitforkey(const LineEditor& editor, Echo& echo) {
  echo.place(editor.position());
  SHOWCURSOR(editor.insert() ? CursorShape::HalfBlock : CursorShape::Underline);
  KeyRead k;
  do {
    k = GETKEY(true);
  } while (k.kind == KeyRead::Kind::None);
  SHOWCURSOR(CursorShape::Hidden);
  return k;
}

LineEditor::Outcome typepaste(LineEditor& editor, std::string_view text) {
  LineEditor::Outcome outcome = LineEditor::Outcome::Editing;
  for (const char c : text) outcome = editor.key(std::string_view(&c, 1));
  return outcome;
}

void ringbells(LineEditor& editor) {
  for (int n = editor.takebells(); n > 0; --n) BEEP();
}

}  // namespace

std::string READLINE() {
  Echo echo;
  // Each step is echoed as it is made: a batch shows before the editing key that follows it,
  // and that key rewrites and blanks from a display that matches the text.
  LineEditor editor([&echo](LineEditor& stepped) {
    echo.show(stepped.text());
    ringbells(stepped);
  });
  KeyRead k = waitforkey(editor, echo);
  for (;;) {
    if (k.kind == KeyRead::Kind::EndOfInput) {
      editor.idle();
      echo.place(editor.position());
      RAISE(ERR_INPUT_PAST_END);
    }
    // Pasted text is typed, a character at a time; its line ends and controls never came.
    const LineEditor::Outcome outcome =
        k.kind == KeyRead::Kind::Paste ? typepaste(editor, k.key) : editor.key(k.key);
    if (outcome == LineEditor::Outcome::Enter) {
      echo.place(editor.position());
      LINEEND();
      return editor.text();
    }
    if (outcome == LineEditor::Outcome::Break) {
      echo.place(editor.position());
      DISCARDKEYS();
      PLAINTEXT("*Break*");
      ENDPROGRAM(true);
    }
    k = GETKEY(false);
    if (k.kind == KeyRead::Kind::None) {  // nothing further waiting: apply the batch
      editor.idle();
      k = waitforkey(editor, echo);
    }
  }
}

}  // namespace tui
