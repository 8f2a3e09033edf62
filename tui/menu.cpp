#include "tui/menu.h"

#include <algorithm>
#include <string_view>

#include "tui/colours.h"
#include "tui/console.h"
#include "tui/drawing.h"
#include "tui/errors.h"
#include "tui/keys.h"
#include "tui/textops.h"

namespace tui {

std::array<std::string, MENUITEMS + 1> MENUTEXT;
int MENUCHOICE = 0;

void RESETMENU() {
  for (std::string& item : MENUTEXT) item.clear();
  MENUCHOICE = 0;
}

namespace {

// The menu acts on a key's last code alone, the scan code of an extended key and the character
// of any other, so the letters whose codes are the scan codes of Up and Down, H (72) and P (80),
// move the highlight too. Any extended key added to the switch binds its letter as well: Home
// would bind G, PgUp I, Left K, Right M, End O, PgDn Q, Ins R and Del S.
int menucode(std::string_view key) {
  return static_cast<unsigned char>(key.back());
}
constexpr int kUp = scan::UP;
constexpr int kDown = scan::DOWN;
constexpr int kEnter = 13;  // Enter
constexpr int kEsc = 27;    // Esc

// The first width characters of item i, read as its fixed field so that an item never filled
// still covers its whole row.
std::string shown(int i, int width) {
  return LEFT(FIELD(MENUTEXT[static_cast<std::size_t>(i)], MENUTEXTWIDTH), width);
}

}  // namespace

void SETMENUTEXT(int i, std::string_view text) {
  if (i < 1 || i > MENUITEMS) RAISE(ERR_ILLEGAL_FUNCTION_CALL);
  MENUTEXT[static_cast<std::size_t>(i)] = FIELD(text, MENUTEXTWIDTH);
}

void SELECTMENU(int x, int y, int count, int width, int framefg, int framebg, int style, int itemfg,
                int itembg, int highlightfg) {
  // MENUTEXT has fifteen items; more would read past it.
  if (count > MENUITEMS) RAISE(ERR_ILLEGAL_FUNCTION_CALL);
  DRAWBOX(x, y, x + width + 1, y + count + 1, style, framefg, framebg);
  // The texts stay as they are while the menu runs: each is cut to its row once, not per cycle.
  // Up from the only row of an empty menu highlights item 0, MENUTEXT's unused blank.
  std::array<std::string, MENUITEMS + 1> items;
  for (int i = 0; i <= std::max(count, 1); ++i)
    items[static_cast<std::size_t>(i)] = shown(i, width);
  const auto item = [&items](int i) -> const std::string& {
    return items[static_cast<std::size_t>(i)];
  };
  int highlighted = 1;
  bool finished = false;
  while (!finished) {
    for (int i = 1; i <= count; ++i) PRINTAT(item(i), x + 1, y + i, itemfg, itembg);
    PRINTAT(item(highlighted), x + 1, y + highlighted, highlightfg, itembg);
    // Wait for a key that ends the cycle; any other key only rings the bell.
    for (bool cycledone = false; !cycledone;) {
      const std::string key = WAITKEY();
      cycledone = true;
      switch (menucode(key)) {
        case kUp:
          if (--highlighted <= 0) highlighted = count;
          break;
        case kDown:
          if (++highlighted > count) highlighted = 1;
          break;
        case kEnter:
          MENUCHOICE = highlighted;
          finished = true;
          break;
        case kEsc:
          MENUCHOICE = 0;
          finished = true;
          break;
        default:
          BEEP();
          cycledone = false;
          break;
      }
    }
  }
  // The chosen look: the highlight colour on the item colour.
  PRINTAT(item(highlighted), x + 1, y + highlighted, highlightfg, itemfg);
  PLACECURSOR(1, 1, colour::BLUE, colour::BLACK);
}

}  // namespace tui
