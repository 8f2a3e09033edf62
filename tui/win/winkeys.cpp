#include "tui/win/winkeys.h"

#include <array>

#include "tui/cp437.h"
#include "tui/keyrows.h"
#include "tui/keys.h"

namespace tui::win {

namespace {

// The console's virtual keys of the keys with modifier codes; F1..F12 are found by their range.
struct VirtualKey {
  WORD vk;     // the virtual key
  ModKey key;  // its row
};

constexpr std::array<VirtualKey, 10> kEditing{{
    {VK_UP, ModKey::Up},
    {VK_DOWN, ModKey::Down},
    {VK_LEFT, ModKey::Left},
    {VK_RIGHT, ModKey::Right},
    {VK_HOME, ModKey::Home},
    {VK_END, ModKey::End},
    {VK_PRIOR, ModKey::PgUp},
    {VK_NEXT, ModKey::PgDn},
    {VK_INSERT, ModKey::Ins},
    {VK_DELETE, ModKey::Del},
}};

constexpr DWORD kCtrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
constexpr DWORD kAlt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;

// The key's code with the modifiers the record says are held.
std::string modified(const KeyCodes& k, DWORD state) {
  return EXTENDEDKEY(
      MODIFIEDCODE(k, (state & SHIFT_PRESSED) != 0, (state & kCtrl) != 0, (state & kAlt) != 0));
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
  return UNICODECP437(c);
}

}  // namespace

std::string WINKEY(const KEY_EVENT_RECORD& record) {
  if (record.bKeyDown == 0 || modifieronly(record.wVirtualKeyCode)) return {};
  const WORD vk = record.wVirtualKeyCode;
  const DWORD state = record.dwControlKeyState;
  if (vk == VK_CANCEL) return std::string(BREAKKEY);
  for (const VirtualKey& k : kEditing) {
    if (k.vk == vk) return modified(KEYROW(k.key), state);
  }
  if (vk >= VK_F1 && vk <= VK_F12) return modified(FKEYROW(vk - VK_F1 + 1), state);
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
