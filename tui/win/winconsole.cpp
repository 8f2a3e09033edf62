#include "tui/win/winconsole.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "tui/cp437.h"
#include "tui/errors.h"
#include "tui/keys.h"
#include "tui/win/winkeys.h"

namespace tui::win {

namespace {

constexpr DWORD PAUSEMS = 200;        // the pause before the key prompt waits
constexpr DWORD CLOSEGRACEMS = 4000;  // how long a close is held for the program to end itself
constexpr DWORD KEYBATCH = 64;        // input records read at once
// A closed window ends as a hang-up does on POSIX: nothing saved, status 128 + 1.
constexpr int HANGUP = 1;

// The cursor's height in percent of a cell: an underline and the lower half.
constexpr DWORD UNDERLINEPERCENT = 13;
constexpr DWORD HALFBLOCKPERCENT = 50;

// What the control handler's thread and the crash restore share with the program's thread.
struct Shared {
  HANDLE wake = nullptr;              // set when a Ctrl+Break or a close comes
  std::atomic<int> breaks{0};         // Ctrl+Breaks not yet read
  std::atomic<bool> closed{false};    // the window was closed, or the session ends
  std::atomic<HANDLE> user{nullptr};  // the buffer a crash makes active again; null: none
  CONSOLE_CURSOR_INFO cursor{};       // and the cursor it gets back
  HANDLE input = nullptr;             // the console input whose mode a crash puts back
  DWORD inputmode = 0;                // that mode
  std::atomic<bool> havemode{false};  // input and inputmode are set
};
Shared shared;

BOOL WINAPI onctrl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:  // only while input is not the console's own: it is a Ctrl+Break then
    case CTRL_BREAK_EVENT:
      shared.breaks.fetch_add(1);
      SetEvent(shared.wake);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      shared.closed = true;
      SetEvent(shared.wake);
      Sleep(CLOSEGRACEMS);  // the program's thread gives the console back and exits meanwhile
      return FALSE;
    default:
      return FALSE;
  }
}

// The console as found, for a crash: the user's buffer active, its cursor, the input mode.
void emergencyrestore() {
  if (HANDLE user = shared.user.exchange(nullptr); user != nullptr) {
    SetConsoleActiveScreenBuffer(user);
    SetConsoleCursorInfo(user, &shared.cursor);
  }
  if (shared.havemode.exchange(false)) SetConsoleMode(shared.input, shared.inputmode);
}

LONG WINAPI oncrash(EXCEPTION_POINTERS* /*exception*/) {
  emergencyrestore();
  return EXCEPTION_CONTINUE_SEARCH;
}

void onabort(int /*signo*/) {
  emergencyrestore();
}

// The cursor as the console sets it for a shape.
CONSOLE_CURSOR_INFO cursorinfo(CursorShape shape) {
  switch (shape) {
    case CursorShape::Underline:
      return {UNDERLINEPERCENT, TRUE};
    case CursorShape::HalfBlock:
      return {HALFBLOCKPERCENT, TRUE};
    case CursorShape::Hidden:
      break;
  }
  return {UNDERLINEPERCENT, FALSE};
}

// A cell that shows only its background: a blank, or a glyph in its own background colour (the
// console shows no blink).
bool looksblank(Cell cell) {
  return cell.ch == 0 || cell.ch == ' ' || cell.ch == 255 ||
         FOREGROUNDOF(cell.attr) == BACKGROUNDOF(cell.attr);
}

// The console's character and attribute for a cell: the glyph of its code, or a blank where only
// the background shows, so that a selection, a copy or a screen reader finds no hidden glyphs;
// the blink bit masked.
CHAR_INFO charinfo(Cell cell) {
  CHAR_INFO c{};
  c.Char.UnicodeChar = looksblank(cell) ? L' ' : static_cast<WCHAR>(CP437UNICODE(cell.ch));
  c.Attributes = static_cast<WORD>(cell.attr & 0x7FU);
  return c;
}

int width(const SMALL_RECT& r) {
  return r.Right - r.Left + 1;
}
int height(const SMALL_RECT& r) {
  return r.Bottom - r.Top + 1;
}

// The buffer is columns x rows and its window shows all of it.
bool showswhole(HANDLE buffer, int columns, int rows) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(buffer, &info) == 0) return false;
  return info.dwSize.X == columns && info.dwSize.Y == rows && info.srWindow.Left == 0 &&
         info.srWindow.Top == 0 && width(info.srWindow) == columns && height(info.srWindow) == rows;
}

// Makes the buffer columns x rows with a window as large, where the console's largest window
// allows it; the window can never exceed the buffer, so it is first shrunk to fit.
bool sizebuffer(HANDLE buffer, int columns, int rows) {
  const COORD largest = GetLargestConsoleWindowSize(buffer);
  if (largest.X < columns || largest.Y < rows) return false;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(buffer, &info) == 0) return false;
  const SMALL_RECT fits{0, 0, static_cast<SHORT>(std::min(width(info.srWindow), columns) - 1),
                        static_cast<SHORT>(std::min(height(info.srWindow), rows) - 1)};
  SetConsoleWindowInfo(buffer, TRUE, &fits);
  const COORD size{static_cast<SHORT>(columns), static_cast<SHORT>(rows)};
  if (SetConsoleScreenBufferSize(buffer, size) == 0) return false;
  const SMALL_RECT whole{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
  return SetConsoleWindowInfo(buffer, TRUE, &whole) != 0 && showswhole(buffer, columns, rows);
}

class WinConsole final : public Backend {
 public:
  WinConsole();
  ~WinConsole() override;
  WinConsole(const WinConsole&) = delete;
  WinConsole& operator=(const WinConsole&) = delete;

  SwitchResult setscreen(int columns, int rows) override;
  void present(const Grid& grid, Position cursor, CursorShape shape) override;
  void bell() override;
  KeyRead readkey(bool wait) override;
  void discardkeys() override;
  void plainoutput(std::string_view text, std::optional<Position> at) override;
  bool stdioisconsole() override { return inconsole_ && outconsole_; }
  void pause() override;
  int pendingsignal() override { return shared.closed ? HANGUP : 0; }
  void restore() override;
  std::string whycannotshow(int columns, int rows) override;
  void errorline(std::string_view line) override;
  void dieofsignal(int signo) override { ExitProcess(static_cast<UINT>(128 + signo)); }

 private:
  bool drawing() const { return screen_ != nullptr && !restored_; }
  static void checkclosed() {
    if (shared.closed) throw SignalEnd{HANGUP};
  }
  bool takeinput();
  void repaint();
  int lowestdrawn();
  void writerun(int row, int first, int last);
  COORD place(Position p) const {
    return {static_cast<SHORT>(left_ + std::clamp(p.col, 1, SCREENCOLS) - 1),
            static_cast<SHORT>(top_ + std::clamp(p.row, 1, SCREENROWS) - 1)};
  }
  Cell& shown(int row, int col) {
    return shown_[static_cast<std::size_t>(row - 1) * SCREENCOLS +
                  static_cast<std::size_t>(col - 1)];
  }

  HANDLE input_;                              // the keyboard: standard input
  HANDLE output_;                             // plain output: standard output
  bool inconsole_ = false;                    // standard input is the console's
  bool outconsole_ = false;                   // standard output is a console buffer
  DWORD inputmode_ = 0;                       // the console input's mode at start
  HANDLE user_ = INVALID_HANDLE_VALUE;        // the buffer found active at start
  bool ownsuser_ = false;                     // user_ was opened here (CONOUT$) and is closed here
  bool haveconsole_ = false;                  // user_ is a console buffer and its state is recorded
  CONSOLE_SCREEN_BUFFER_INFOEX startinfo_{};  // its size, window and colours at start
  CONSOLE_CURSOR_INFO startcursor_{};         // and its cursor
  LPTOP_LEVEL_EXCEPTION_FILTER previousfilter_ = nullptr;  // the crash filter before ours
  void (*previousabort_)(int) = nullptr;                   // and the abort handler

  HANDLE screen_ = nullptr;  // the buffer drawn on: the program's own or the user's; null: none
  bool ownscreen_ = false;   // screen_ is the program's own
  SHORT left_ = 0;           // where the grid's column 1 is in screen_
  SHORT top_ = 0;            // and its row 1
  std::array<Cell, std::size_t{SCREENCOLS} * SCREENROWS> shown_{};  // what screen_ shows
  ShownRows rows_;                               // the grid's row versions shown_ holds
  bool shownvalid_ = false;                      // shown_ and rows_ are what screen_ shows
  bool presented_ = false;                       // a frame was presented
  Position lastcursor_{1, 1};                    // its cursor
  CursorShape lastshape_ = CursorShape::Hidden;  // and the shape last set
  bool plainmoved_ = false;                      // plain output moved the console's cursor
  std::deque<std::string> keys_;                 // keys read from the console, not yet taken
  bool restored_ = false;                        // the console is given back
};

WinConsole::WinConsole()
    : input_(GetStdHandle(STD_INPUT_HANDLE)), output_(GetStdHandle(STD_OUTPUT_HANDLE)) {
  inconsole_ = GetConsoleMode(input_, &inputmode_) != 0;
  DWORD outmode = 0;
  outconsole_ = GetConsoleMode(output_, &outmode) != 0;
  // The buffer active now, by a handle of its own: standard output may be redirected, and may
  // follow whichever buffer is active rather than this one.
  user_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
  ownsuser_ = user_ != INVALID_HANDLE_VALUE;
  startinfo_.cbSize = sizeof startinfo_;
  haveconsole_ = user_ != INVALID_HANDLE_VALUE &&
                 GetConsoleScreenBufferInfoEx(user_, &startinfo_) != 0 &&
                 GetConsoleCursorInfo(user_, &startcursor_) != 0;
  shared.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  SetConsoleCtrlHandler(onctrl, TRUE);
  previousfilter_ = SetUnhandledExceptionFilter(oncrash);
  previousabort_ = std::signal(SIGABRT, onabort);
  if (inconsole_) {
    // Keys one at a time, unechoed, Ctrl+C among them; size changes reported. Quick edit and
    // insert mode are left as the user set them.
    shared.input = input_;
    shared.inputmode = inputmode_;
    shared.havemode = true;
    SetConsoleMode(input_, ENABLE_WINDOW_INPUT);
  }
}

WinConsole::~WinConsole() {
  restore();
  SetConsoleCtrlHandler(onctrl, FALSE);
  SetUnhandledExceptionFilter(previousfilter_);
  std::signal(SIGABRT, previousabort_);
  if (shared.wake != nullptr) CloseHandle(shared.wake);
  shared.wake = nullptr;
  if (ownsuser_) CloseHandle(user_);
}

SwitchResult WinConsole::setscreen(int columns, int rows) {
  if (!haveconsole_ || restored_) return SwitchResult::CannotShow;
  shared.cursor = startcursor_;
  const SMALL_RECT& window = startinfo_.srWindow;
  if (width(window) == columns && height(window) == rows) {
    // The window already shows the program's size: drawn there, in the user's own buffer.
    screen_ = user_;
    left_ = window.Left;
    top_ = window.Top;
    shared.user = user_;
    return SwitchResult::Unchanged;
  }
  // A window larger either way keeps that size, and the grid is drawn in its top-left corner, as
  // on a larger terminal; only a dimension that falls short grows.
  const int wide = std::max(columns, width(window));
  const int high = std::max(rows, height(window));
  HANDLE own =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (own == INVALID_HANDLE_VALUE) return SwitchResult::CannotShow;
  // A window that can never show the size is refused before anything shows. The buffer is sized
  // before it shows; a console that sizes only the active buffer's window is asked again after.
  const COORD largest = GetLargestConsoleWindowSize(own);
  if (largest.X < wide || largest.Y < high) {
    CloseHandle(own);
    return SwitchResult::CannotShow;
  }
  const bool sized = sizebuffer(own, wide, high);
  shared.user = user_;
  if (SetConsoleActiveScreenBuffer(own) == 0 ||
      !((sized && showswhole(own, wide, high)) || sizebuffer(own, wide, high))) {
    shared.user = nullptr;
    SetConsoleActiveScreenBuffer(user_);
    CloseHandle(own);
    return SwitchResult::CannotShow;
  }
  screen_ = own;
  ownscreen_ = true;
  left_ = 0;
  top_ = 0;
  SetConsoleTextAttribute(own, startinfo_.wAttributes);
  const CONSOLE_CURSOR_INFO hidden = cursorinfo(CursorShape::Hidden);
  SetConsoleCursorInfo(own, &hidden);
  // Beside the grid, blank in the console's own colours; the grid blank in 7 on 0, as it
  // starts. From here on only what changes is written.
  const auto cells = static_cast<DWORD>(wide) * static_cast<DWORD>(high);
  DWORD filled = 0;
  FillConsoleOutputCharacterW(own, L' ', cells, COORD{0, 0}, &filled);
  FillConsoleOutputAttribute(own, startinfo_.wAttributes, cells, COORD{0, 0}, &filled);
  shown_.fill(Cell{});
  rows_.forget();
  shownvalid_ = false;
  for (int row = 1; row <= SCREENROWS; ++row) writerun(row, 1, SCREENCOLS);
  shownvalid_ = true;
  return SwitchResult::Switched;
}

// Writes the shown cells first..last of a row to the console.
void WinConsole::writerun(int row, int first, int last) {
  std::array<CHAR_INFO, SCREENCOLS> run{};
  for (int col = first; col <= last; ++col) {
    run[static_cast<std::size_t>(col - first)] = charinfo(shown(row, col));
  }
  const COORD origin = place({row, first});
  SMALL_RECT rect{origin.X, origin.Y, static_cast<SHORT>(origin.X + last - first), origin.Y};
  WriteConsoleOutputW(screen_, run.data(), COORD{static_cast<SHORT>(last - first + 1), 1},
                      COORD{0, 0}, &rect);
}

void WinConsole::present(const Grid& grid, Position cursor, CursorShape shape) {
  if (!drawing()) return;
  if (!shownvalid_) rows_.forget();
  rows_.diff(grid, [&](int row, ColumnSpan columns) {
    int first = 0;
    int last = 0;
    for (int col = columns.first; col <= columns.last; ++col) {
      if (shownvalid_ && shown(row, col) == grid.at(row, col)) continue;
      shown(row, col) = grid.at(row, col);
      if (first == 0) first = col;
      last = col;
    }
    if (first != 0) writerun(row, first, last);
  });
  shownvalid_ = true;
  if (!presented_ || shape != lastshape_) {
    const CONSOLE_CURSOR_INFO info = cursorinfo(shape);
    SetConsoleCursorInfo(screen_, &info);
  }
  if (!presented_ || cursor.row != lastcursor_.row || cursor.col != lastcursor_.col) {
    SetConsoleCursorPosition(screen_, place(cursor));
  }
  presented_ = true;
  lastcursor_ = cursor;
  lastshape_ = shape;
}

// The lowest row that shows something other than the black the console starts with, or 0.
int WinConsole::lowestdrawn() {
  for (int row = SCREENROWS; row >= 1; --row) {
    for (int col = 1; col <= SCREENCOLS; ++col) {
      const Cell c = shown(row, col);
      if (!looksblank(c) || BACKGROUNDOF(c.attr) != 0) return row;
    }
  }
  return 0;
}

// Writes every cell again, as last presented: after the window's size changed.
void WinConsole::repaint() {
  if (!drawing() || !shownvalid_) return;
  for (int row = 1; row <= SCREENROWS; ++row) writerun(row, 1, SCREENCOLS);
}

void WinConsole::bell() {
  HANDLE h = drawing() ? screen_ : user_;
  if (!haveconsole_) return;
  DWORD written = 0;
  WriteConsoleW(h, L"\a", 1, &written, nullptr);
}

// Moves the records waiting in the console input into keys_; false when none was waiting.
bool WinConsole::takeinput() {
  DWORD waiting = 0;
  if (GetNumberOfConsoleInputEvents(input_, &waiting) == 0 || waiting == 0) return false;
  std::array<INPUT_RECORD, KEYBATCH> records{};
  DWORD got = 0;
  if (ReadConsoleInputW(input_, records.data(), std::min<DWORD>(waiting, KEYBATCH), &got) == 0) {
    return false;
  }
  for (DWORD k = 0; k < got; ++k) {
    const INPUT_RECORD& r = records[k];
    if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) repaint();
    if (r.EventType != KEY_EVENT) continue;
    const std::string key = WINKEY(r.Event.KeyEvent);
    if (key.empty()) continue;
    for (WORD n = std::max<WORD>(r.Event.KeyEvent.wRepeatCount, 1); n > 0; --n) {
      keys_.push_back(key);
    }
  }
  return true;
}

KeyRead WinConsole::readkey(bool wait) {
  if (!inconsole_) {
    // Redirected: one byte a key, waiting for it.
    checkclosed();
    char byte = 0;
    DWORD got = 0;
    if (ReadFile(input_, &byte, 1, &got, nullptr) == 0 || got == 0) {
      return {KeyRead::Kind::EndOfInput, {}};
    }
    return {KeyRead::Kind::Key, std::string(1, byte)};
  }
  for (;;) {
    checkclosed();
    // A Ctrl+Break comes before the keys typed ahead of it.
    if (int n = shared.breaks.load(); n > 0 && shared.breaks.compare_exchange_strong(n, n - 1)) {
      return {KeyRead::Kind::Key, std::string(BREAKKEY)};
    }
    if (!keys_.empty()) {
      KeyRead read{KeyRead::Kind::Key, std::move(keys_.front())};
      keys_.pop_front();
      return read;
    }
    if (takeinput()) continue;
    if (!wait) return {};
    const std::array<HANDLE, 2> handles{input_, shared.wake};
    WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
  }
}

void WinConsole::discardkeys() {
  checkclosed();
  if (inconsole_) FlushConsoleInputBuffer(input_);
  keys_.clear();
  shared.breaks = 0;
}

void WinConsole::plainoutput(std::string_view text, std::optional<Position> at) {
  if (!outconsole_) {
    // A file or a pipe takes the text as the terminal backend writes it: UTF-8, CR LF.
    std::string out;
    for (const char ch : text) {
      if (ch == '\n') {
        out += "\r\n";
      } else {
        APPENDUTF8(out, CP437UNICODE(static_cast<uint8_t>(ch)));
      }
    }
    DWORD written = 0;
    WriteFile(output_, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    return;
  }
  // Standard output is the console: the text goes to the buffer it shows, in its own colours.
  HANDLE h = drawing() ? screen_ : output_;
  if (at && drawing()) SetConsoleCursorPosition(h, place(*at));
  SetConsoleTextAttribute(h, startinfo_.wAttributes);
  std::wstring out;
  for (const char ch : text) {
    if (ch == '\n') {
      out += L"\r\n";
    } else {
      out += static_cast<wchar_t>(CP437UNICODE(static_cast<uint8_t>(ch)));
    }
  }
  DWORD written = 0;
  WriteConsoleW(h, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
  // What the text covers is left as it is: plain output has taken over the screen, and frames
  // after it change only cells that the grid itself changes.
  if (drawing()) plainmoved_ = true;
}

std::string WinConsole::whycannotshow(int columns, int rows) {
  if (!haveconsole_) return "no console to show the screen on";
  const SMALL_RECT& window = startinfo_.srWindow;
  const auto size = [](int c, int r) { return std::to_string(c) + " x " + std::to_string(r); };
  std::string why = "the console window is " + size(width(window), height(window));
  // The largest window the screen has room for at the console's font.
  const COORD largest = GetLargestConsoleWindowSize(user_);
  const bool cangrow = largest.X >= columns && largest.Y >= rows;
  if (!cangrow) why += " and can grow to no more than " + size(largest.X, largest.Y);
  why += "; ammotune needs " + size(columns, rows) + ": ";
  if (!cangrow) return why + "choose a smaller font for the console";
  why += "enlarge the window to ";
  if (width(window) < columns) why += std::to_string(columns) + " columns";
  if (width(window) < columns && height(window) < rows) why += " and ";
  if (height(window) < rows) why += std::to_string(rows) + " rows";
  return why;
}

// Standard error as the process has it, a console or a file; nothing when it has none. The line
// is UTF-8: a console is given it as characters, a file or a pipe as those bytes.
void WinConsole::errorline(std::string_view line) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
  const std::string out = std::string(line) + "\r\n";
  DWORD written = 0;
  DWORD mode = 0;
  if (GetConsoleMode(err, &mode) != 0) {
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, out.data(), static_cast<int>(out.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, out.data(), static_cast<int>(out.size()), wide.data(), n);
    WriteConsoleW(err, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  WriteFile(err, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
}

void WinConsole::pause() {
  const ULONGLONG until = GetTickCount64() + PAUSEMS;
  for (;;) {
    checkclosed();
    const ULONGLONG now = GetTickCount64();
    if (now >= until) return;
    WaitForSingleObject(shared.wake, static_cast<DWORD>(until - now));
  }
}

void WinConsole::restore() {
  if (restored_) return;
  restored_ = true;
  shared.user = nullptr;
  if (screen_ != nullptr) {
    if (ownscreen_) {
      SetConsoleActiveScreenBuffer(user_);
      SetConsoleWindowInfo(user_, TRUE, &startinfo_.srWindow);
      CloseHandle(screen_);
    } else if (presented_ && !plainmoved_) {
      // The last screen stays: the prompt goes below the lowest row drawn on, unless plain
      // output has moved the cursor on since. Below the bottom row, one line scrolls.
      const int below = lowestdrawn() + 1;
      SetConsoleCursorPosition(user_, place({std::min(below, SCREENROWS), 1}));
      if (below > SCREENROWS) {
        DWORD written = 0;
        WriteConsoleW(user_, L"\n", 1, &written, nullptr);
      }
    }
    SetConsoleCursorInfo(user_, &startcursor_);
    screen_ = nullptr;
  }
  if (inconsole_ && shared.havemode.exchange(false)) SetConsoleMode(input_, inputmode_);
}

}  // namespace

std::unique_ptr<Backend> MAKEWINCONSOLE() {
  return std::make_unique<WinConsole>();
}

}  // namespace tui::win
