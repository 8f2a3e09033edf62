// Console key records as READKEY's codes.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "tui/win/winkeys.h"

namespace {

// Checks how WINKEY turns one console key record into text: a typed character gives one code page
// 437 byte, other keys that count give a zero byte and a code, and the rest give an empty string.
// Each Case row becomes a record through press, and ext builds the two-byte answers. The release
// test starts from the same records and clears the key-down flag afterwards.
struct Case {
  const char* what;
  WORD vk;          // virtual key
  WORD scan;        // its scan code
  wchar_t ch;       // the character it types, 0 for none
  DWORD state;      // modifiers
  std::string key;  // READKEY's text
};

// Makes a single key going down. The expected text in key plays no part in the record.
KEY_EVENT_RECORD press(const Case& c) {
  KEY_EVENT_RECORD r{};
  r.bKeyDown = TRUE;
  r.wRepeatCount = 1;
  r.wVirtualKeyCode = c.vk;
  r.wVirtualScanCode = c.scan;
  r.uChar.UnicodeChar = c.ch;
  r.dwControlKeyState = c.state;
  return r;
}

// The braces give a string of exactly two chars, where a literal starting with a zero would come
// out empty. Codes above 127 keep their byte: ext(152) ends in 0x98 even where char is signed.
std::string ext(int scancode) {
  return std::string{'\0', static_cast<char>(scancode)};
}

TEST(WinKey, KeyRecordsGiveThePcCodes) {
  constexpr DWORD kShift = SHIFT_PRESSED;
  constexpr DWORD kCtrl = LEFT_CTRL_PRESSED;
  constexpr DWORD kAlt = LEFT_ALT_PRESSED;
  constexpr DWORD kExt = ENHANCED_KEY;
  // Modifiers can change the code and not just the character: F1 is 59 alone, 84 with Shift and 94
  // with Ctrl. AltGr arrives as Ctrl with right Alt, yet must still type its character.
  const Case cases[] = {
      {"H", 'H', 35, L'H', kShift, "H"},
      {"h", 'H', 35, L'h', 0, "h"},
      {"Enter", VK_RETURN, 28, L'\r', 0, "\r"},
      {"Esc", VK_ESCAPE, 1, 27, 0, "\x1b"},
      {"Esc without its character, as wine sends it", VK_ESCAPE, 1, 0, 0, "\x1b"},
      {"Backspace", VK_BACK, 14, 8, 0, "\b"},
      {"Tab", VK_TAB, 15, L'\t', 0, "\t"},
      {"Shift+Tab", VK_TAB, 15, L'\t', kShift, ext(15)},
      {"Ctrl+C", 'C', 46, 3, kCtrl, "\x03"},
      {"Ctrl+J", 'J', 36, 10, kCtrl, "\n"},
      {"Up, cursor block", VK_UP, 72, 0, kExt, ext(72)},
      {"Up, keypad", VK_UP, 72, 0, 0, ext(72)},
      {"Shift+Up", VK_UP, 72, 0, kExt | kShift, ext(72)},
      {"Down", VK_DOWN, 80, 0, kExt, ext(80)},
      {"Left", VK_LEFT, 75, 0, kExt, ext(75)},
      {"Right", VK_RIGHT, 77, 0, kExt, ext(77)},
      {"Home", VK_HOME, 71, 0, kExt, ext(71)},
      {"End", VK_END, 79, 0, kExt, ext(79)},
      {"Ins", VK_INSERT, 82, 0, kExt, ext(82)},
      {"Del", VK_DELETE, 83, 0, kExt, ext(83)},
      {"Ctrl+Left", VK_LEFT, 75, 0, kExt | kCtrl, ext(115)},
      {"Ctrl+Right", VK_RIGHT, 77, 0, kExt | kCtrl, ext(116)},
      {"Ctrl+End", VK_END, 79, 0, kExt | kCtrl, ext(117)},
      {"Ctrl+PgDn", VK_NEXT, 81, 0, kExt | kCtrl, ext(118)},
      {"Ctrl+Home", VK_HOME, 71, 0, kExt | kCtrl, ext(119)},
      {"Alt+Up", VK_UP, 72, 0, kExt | kAlt, ext(152)},
      {"F1", VK_F1, 59, 0, 0, ext(59)},
      {"F10", VK_F10, 68, 0, 0, ext(68)},
      {"Shift+F1", VK_F1, 59, 0, kShift, ext(84)},
      {"Ctrl+F1", VK_F1, 59, 0, kCtrl, ext(94)},
      {"Alt+F10", VK_F10, 68, 0, kAlt, ext(113)},
      {"F11", VK_F11, 87, 0, 0, ext(133)},
      {"F12", VK_F12, 88, 0, 0, ext(134)},
      {"Ctrl+F12", VK_F12, 88, 0, kCtrl, ext(138)},
      {"Ctrl+Break", VK_CANCEL, 70, 0, kCtrl | kExt, std::string("\0\0", 2)},
      {"Ctrl+2 (Ctrl+@)", '2', 3, 0, kCtrl, ext(3)},
      {"Alt+A", 'A', 30, L'a', kAlt, ext(30)},
      {"AltGr+Q types @", 'Q', 16, L'@', kCtrl | RIGHT_ALT_PRESSED, "@"},
      {"keypad 5 without Num Lock", VK_CLEAR, 76, 0, 0, ext(76)},
      {"keypad 5 with Num Lock", VK_NUMPAD5, 76, L'5', NUMLOCK_ON, "5"},
      {"e acute", 0xDE, 40, L'\u00E9', 0, "\x82"},
      {"a full block", 0, 0, L'\u2588', 0, "\xDB"},
      {"a character code page 437 lacks", 'E', 18, L'\u20AC', kCtrl | kAlt, ""},
      {"Shift alone", VK_SHIFT, 42, 0, kShift, ""},
      {"Ctrl alone", VK_CONTROL, 29, 0, kCtrl, ""},
      {"Caps Lock", VK_CAPITAL, 58, 0, CAPSLOCK_ON, ""},
      {"Windows key", VK_LWIN, 91, 0, kExt, ""},
  };
  // The comparison covers the length, so a lone zero byte, an empty text and the two zeros of
  // Ctrl+Break all stay distinct.
  for (const Case& c : cases) EXPECT_EQ(tui::win::WINKEY(press(c)), c.key) << c.what;
}

TEST(WinKey, ReleasesGiveNothing) {
  KEY_EVENT_RECORD r = press({"H", 'H', 35, L'H', 0, "H"});
  r.bKeyDown = FALSE;
  EXPECT_EQ(tui::win::WINKEY(r), "");
  // A key without a character is tried as well, since its text is built from a code and not from
  // the character.
  r = press({"Up", VK_UP, 72, 0, ENHANCED_KEY, ""});
  r.bKeyDown = FALSE;
  EXPECT_EQ(tui::win::WINKEY(r), "");
}

}  // namespace
