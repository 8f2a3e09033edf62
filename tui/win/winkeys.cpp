#include "tui/win/winkeys.h"

#include <array>

#include "tui/keys.h"
#include "tui/term/cp437.h"
#include "tui/term/keydecoder.h"

namespace tui::win {

namespace {

// A key's scan codes alone, with Shift, with Ctrl and with Alt; Shift leaves the cursor keys as
// they are, as on the PC keyboard.
struct KeyCodes {
  WORD vk;    // the virtual key
  int plain;  // no modifier
  int shift;  // with Shift
  int ctrl;   // with Ctrl
  int alt;    // with Alt
};

constexpr std::array<KeyCodes, 12> kEditing{{
    {VK_UP, scan::UP, scan::UP, scan::CTRLUP, scan::ALTUP},
    {VK_DOWN, scan::DOWN, scan::DOWN, scan::CTRLDOWN, scan::ALTDOWN},
    {VK_LEFT, scan::LEFT, scan::LEFT, scan::CTRLLEFT, scan::ALTLEFT},
    {VK_RIGHT, scan::RIGHT, scan::RIGHT, scan::CTRLRIGHT, scan::ALTRIGHT},
    {VK_HOME, scan::HOME, scan::HOME, scan::CTRLHOME, scan::ALTHOME},
    {VK_END, scan::END, scan::END, scan::CTRLEND, scan::ALTEND},
    {VK_PRIOR, scan::PGUP, scan::PGUP, scan::CTRLPGUP, scan::ALTPGUP},
    {VK_NEXT, scan::PGDN, scan::PGDN, scan::CTRLPGDN, scan::ALTPGDN},
    {VK_INSERT, scan::INS, scan::INS, scan::CTRLINS, scan::ALTINS},
    {VK_DELETE, scan::DEL, scan::DEL, scan::CTRLDEL, scan::ALTDEL},
    {VK_F11, scan::F11, scan::SHIFTF11, scan::CTRLF11, scan::ALTF11},
    {VK_F12, scan::F12, scan::SHIFTF12, scan::CTRLF12, scan::ALTF12},
}};

constexpr DWORD kCtrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
constexpr DWORD kAlt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;

// Ctrl wins over Alt, and Alt over Shift, as the terminal decoder takes them.
int modified(const KeyCodes& k, DWORD state) {
  if ((state & kCtrl) != 0) return k.ctrl;
  if ((state & kAlt) != 0) return k.alt;
  if ((state & SHIFT_PRESSED) != 0) return k.shift;
  return k.plain;
}

// Keys that only change what other keys give, or belong to the system.
bool modifieronly(WORD vk) {
  switch (vk) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
      return true;
    default:
      return false;
  }
}

// The code page 437 code of a typed character, or -1; control codes stand for themselves.
int charcode(wchar_t ch) {
  const auto c = static_cast<char32_t>(ch);
  if (c < 32 || c == 127) return static_cast<int>(c);
  return term::UNICODECP437(c);
}

}  // namespace

std::string WINKEY(const KEY_EVENT_RECORD& record) {
  if (record.bKeyDown == 0 || modifieronly(record.wVirtualKeyCode)) return {};
  const WORD vk = record.wVirtualKeyCode;
  const DWORD state = record.dwControlKeyState;
  if (vk == VK_CANCEL) return std::string(BREAKKEY);
  for (const KeyCodes& k : kEditing) {
    if (k.vk == vk) return EXTENDEDKEY(modified(k, state));
  }
  if (vk >= VK_F1 && vk <= VK_F10) {
    const int n = vk - VK_F1;
    return EXTENDEDKEY(
        modified({vk, scan::F1 + n, scan::SHIFTF1 + n, scan::CTRLF1 + n, scan::ALTF1 + n}, state));
  }
  if (vk == VK_TAB && (state & SHIFT_PRESSED) != 0) return EXTENDEDKEY(scan::SHIFTTAB);
  // Wine's console sends Esc without its character.
  const wchar_t ch =
      vk == VK_ESCAPE && record.uChar.UnicodeChar == 0 ? wchar_t{27} : record.uChar.UnicodeChar;
  // Alt with a key gives its scan code; AltGr (Ctrl and Alt together) types a character.
  const bool alt = (state & kAlt) != 0 && (state & kCtrl) == 0;
  if (ch != 0 && !alt) {
    const int code = charcode(ch);
    return code < 0 ? std::string() : std::string(1, static_cast<char>(code));
  }
  // Ctrl+2 is Ctrl+@, which has the code 0 and so comes as its scan code.
  if (record.wVirtualScanCode == 0 || record.wVirtualScanCode > 255) return {};
  return EXTENDEDKEY(record.wVirtualScanCode);
}

}  // namespace tui::win
