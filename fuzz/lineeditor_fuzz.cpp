// Fuzzes the line editor with any stream of keys and idle moments, in two passes over the same
// keys. The rules pass drives the editing state machine against a model written straight from
// the editing rules: the text never holds more than 255 characters, the editing position stays
// within it, a batch never holds more than 16 characters, and text, position, mode, batch, bells
// and outcome are the model's after every key. The screen pass runs READLINE itself on an
// in-memory console over a patterned screen, an idle moment being a moment with no key waiting,
// so that the keys between two of them arrive together; at every wait for a key the cells must
// be exactly what the model's text, the starting position and the console's wrap rules imply:
// the text, blanks in the cells the echo covered before and no longer needs, and every other
// cell as drawn before the line. The cursor, its shape and the bells are checked there too.
//
// Input: byte 0 picks the starting row (1 + b % 50), byte 1 the starting column (1 + b % 81;
// 81 is the pending wrap after column 80). Then the keys, byte by byte: a byte other than 0 is
// a one-character key; 0 and x is the extended key with scan code x, except 0 0xFF (an idle
// moment: no further key is waiting) and 0 0xFE (a lone code 0). A 0 at the end is an idle
// moment. Enter starts a new line where the last one left the cursor, as "Redo from start" does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/memory_backend.h"
#include "tui/backend.h"
#include "tui/console.h"
#include "tui/errors.h"
#include "tui/grid.h"
#include "tui/keys.h"
#include "tui/lineeditor.h"
#include "tui/readline.h"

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
Act extkey(int code) {
  namespace scan = tui::scan;
  switch (code) {
    case scan::BREAK:
      return Act::Break;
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
      return Act::Ignore;
    default:
      return code >= scan::F1 && code <= scan::F10 ? Act::Ignore : Act::Refuse;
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
  std::string text;       // the line
  std::size_t pos = 0;    // editing position
  bool insert = false;    // insert mode
  std::string batch;      // typed characters not applied yet
  int bells = 0;          // bells of the last step
  bool either = false;    // the last key may ring or not
  std::size_t reach = 0;  // characters the echo has covered: the longest the text has been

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
    reach = std::max(reach, text.size());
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
  return {false, tui::EXTENDEDKEY(x)};
}

Act actof(const std::string& key) {
  return tui::ISEXTENDED(key) ? extkey(tui::SCANOF(key))
                              : charkey(static_cast<unsigned char>(key[0]));
}

// The editing state machine against the model, key by key.
void rulespass(const uint8_t* data, std::size_t size) {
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
}

using tui::CONSOLE;
using tui::KeyRead;
using tui::Position;

// The line's colours, yellow on blue; the pattern around it has a black background.
constexpr int kEntryFg = 14;
constexpr int kEntryBg = 1;
constexpr uint8_t kEntryAttr = tui::ATTRIBUTE(kEntryFg, kEntryBg);

// Every cell a letter in a colour of its own position, so that any cell written shows.
void drawpattern() {
  for (int r = 1; r <= tui::SCREENROWS; ++r) {
    tui::MOVECURSOR(r, 1);
    for (int c = 1; c <= tui::SCREENCOLS; ++c) {
      tui::SETCOLOR(2 + (r + c) % 7, 0);
      tui::PUTCHAR(static_cast<uint8_t>('A' + (r * 7 + c) % 26));
    }
  }
}

// What the screen must show for a text and the number of characters the echo has covered: the
// cells drawn before the line with those characters written over them from the start as the
// console writes (wrapping after column 80, scrolling rows 1..49 from row 49 or 50), the text's
// characters and then blanks. With the screen cell of each character and the starting position,
// both moved up with the screen when it scrolled.
struct Expected {
  tui::Grid grid;
  Position start;
  std::vector<Position> cells;
};

Expected expect(const tui::Grid& before, Position start, const std::string& text,
                std::size_t reach) {
  Expected e{before, start, {}};
  e.grid.move(start.row, start.col);
  for (std::size_t i = 0; i < reach; ++i) {
    if (e.grid.pendingwrap() && e.grid.row() >= tui::SCROLLROWS) {  // this character scrolls
      if (e.start.row <= tui::SCROLLROWS) --e.start.row;
      for (Position& p : e.cells) {
        if (p.row <= tui::SCROLLROWS) --p.row;
      }
    }
    e.grid.put(i < text.size() ? static_cast<uint8_t>(text[i]) : uint8_t{' '}, kEntryAttr);
    e.cells.push_back({e.grid.row(), e.grid.col() - 1});
  }
  return e;
}

// The cursor at editing position pos: on the character there, or behind the text where output
// of it would leave the cursor (after column 80 that is the pending wrap of the row).
Position cursorat(const Expected& e, std::size_t pos, std::size_t size) {
  if (pos < size) return e.cells[pos];
  if (pos == 0) return e.start;
  return {e.cells[pos - 1].row, e.cells[pos - 1].col + 1};
}

// The grid holds the expected cells; the first difference is told.
void comparecells(const tui::Grid& want, const std::string& text, std::size_t reach) {
  for (int r = 1; r <= tui::SCREENROWS; ++r) {
    for (int c = 1; c <= tui::SCREENCOLS; ++c) {
      const tui::Cell got = CONSOLE.grid.at(r, c);
      const tui::Cell cell = want.at(r, c);
      if (got == cell) continue;
      std::fprintf(stderr,
                   "row %d column %d shows %d/%02X, should be %d/%02X (text of %zu, echo "
                   "covered %zu)\n",
                   r, c, got.ch, got.attr, cell.ch, cell.attr, text.size(), reach);
      check(false, "the screen is what the text, the start and the wrap rules imply");
    }
  }
}

// READLINE's keyboard and display: the in-memory terminal, handing out the input's keys (an
// idle moment is a moment with no key waiting). The model steps with each key as READLINE takes
// it, and the screen is checked each time the line editor waits.
class Session {
 public:
  testing_support::MemoryBackend terminal;
  Model model;
  Outcome outcome = Outcome::Editing;  // the model's outcome of the last key

  Session() {
    terminal.onwait = [this] {
      terminal.frames.clear();  // the checks read the console's grid; the frames would only pile up
      checkscreen();
      checkbells();
      check(CONSOLE.cursor ==
                (model.insert ? tui::CursorShape::HalfBlock : tui::CursorShape::Underline),
            "the cursor waits in the shape of the mode");
    };
    terminal.onkey = [this](const KeyRead& k) {
      outcome = model.key(actof(k.key), k.key[0]);
      tally();
    };
    terminal.ongap = [this] {
      model.idle();
      tally();
    };
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // A new line from the cursor, over the screen as it is.
  void begin() {
    before_ = CONSOLE.grid;
    start_ = {CONSOLE.grid.row(), CONSOLE.grid.col()};
    model = Model{};
    outcome = Outcome::Editing;
  }

  // Enter: the text returned and the line end after the echo.
  void checkline(const std::string& line) {
    check(outcome == Outcome::Enter, "READLINE returns on Enter");
    check(line == model.text, "READLINE returns the rules' text");
    Expected e = expect(before_, start_, model.text, model.reach);
    const Position at = cursorat(e, model.pos, model.text.size());
    e.grid.move(at.row, at.col);
    e.grid.lineend(kEntryAttr);
    comparecells(e.grid, model.text, model.reach);
    check(CONSOLE.grid.row() == e.grid.row() && CONSOLE.grid.col() == e.grid.col(),
          "after Enter the cursor is below the editing position");
    checkbells();
  }

  // Ctrl+C or Ctrl+Break: the program ends, the echo as it was, the cursor at the position.
  void checkbreak() {
    check(outcome == Outcome::Break, "the program ends on Ctrl+C or Ctrl+Break");
    checkscreen();
    checkbells();
  }

 private:
  void tally() {
    rung_ += model.bells;
    if (model.either) ++eithers_;
  }
  void checkbells() const {
    check(terminal.bells >= rung_ && terminal.bells <= rung_ + eithers_,
          "the bells are the rules' bells");
  }
  void checkscreen() const {
    const Expected e = expect(before_, start_, model.text, model.reach);
    comparecells(e.grid, model.text, model.reach);
    const Position at = cursorat(e, model.pos, model.text.size());
    check(CONSOLE.grid.row() == at.row && CONSOLE.grid.col() == at.col,
          "the cursor is at the editing position");
  }

  tui::Grid before_;  // the screen as it was when the line began
  Position start_{};  // the line's starting position
  int rung_ = 0;      // bells the model rang
  int eithers_ = 0;   // keys that may ring or not
};

// READLINE on the patterned screen, line after line, until the keys run out or a break ends it.
void screenpass(Position start, const uint8_t* data, std::size_t size) {
  Session session;
  for (std::size_t i = 0; i < size;) {
    const Event ev = nextevent(data, size, i);
    session.terminal.keys.push_back(ev.idle ? KeyRead{} : KeyRead{KeyRead::Kind::Key, ev.key});
  }
  CONSOLE = tui::Console{};
  CONSOLE.backend = &session.terminal;
  tui::SETSCREEN(tui::SCREENCOLS, tui::SCREENROWS);
  drawpattern();
  if (start.col == tui::WRAPCOL) {  // the pending wrap: a character written in column 80
    tui::MOVECURSOR(start.row, tui::SCREENCOLS);
    tui::PUTCHAR('>');
  } else {
    tui::MOVECURSOR(start.row, start.col);
  }
  tui::SETCOLOR(kEntryFg, kEntryBg);
  try {
    for (;;) {
      session.begin();
      session.checkline(tui::READLINE());
    }
  } catch (const testing_support::ScriptEnd&) {
  } catch (const tui::ProgramEnd&) {
    session.checkbreak();
  }
  CONSOLE = tui::Console{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const Position start{1 + data[0] % tui::SCREENROWS, 1 + data[1] % tui::WRAPCOL};
  rulespass(data + 2, size - 2);
  screenpass(start, data + 2, size - 2);
  return 0;
}
