#include "tui/entry.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "tui/colours.h"
#include "tui/console.h"
#include "tui/drawing.h"
#include "tui/numfmt.h"
#include "tui/readline.h"

namespace tui {

int32_t ENTRYVALUE = 0;

void RESETENTRY() {
  ENTRYVALUE = 0;
}

namespace {

constexpr std::string_view kAllowed = "0123456789.-";  // what an entry is reduced to
constexpr std::string_view kRefusal = "INVALID ENTRY, PRESS A KEY...";
constexpr int kRefusalFg =
    colour::RED;  // the refusal is red on black whatever the dialog's colours
constexpr int kRefusalBg = colour::BLACK;

bool leadingblank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// Reads lines at the cursor until one gives an item, with "Redo from start" between them.
std::string readitem() {
  for (;;) {
    if (std::optional<std::string> item = TAKEITEM(READLINE())) return *item;
    LINEEND();
    PRINTTEXT("Redo from start", true);
  }
}

// The dialog loop of both variants; the health prompt writes its maximum as a plain number, the
// amount prompt through a nine-column pattern.
void askvalue(bool health, int minimum, int maximum, int x, int y, int framefg, int framebg,
              int entryfg, int entrybg, int style) {
  const int right = x + (health ? 30 : 32);
  for (;;) {
    DRAWBOX(x, y, right, y + 2, style, framefg, framebg);
    PLACECURSOR(x + 2, y, framefg, framebg);
    PRINTTEXT("ENTER VALUE (", false);
    PRINTNUMBER(static_cast<float>(minimum), false);
    if (health) {
      PRINTTEXT("TO", false);
      PRINTNUMBER(static_cast<float>(maximum), false);
    } else {
      PRINTTEXT("TO ", false);
      PRINTFORMATTED("#########", static_cast<float>(maximum));
    }
    PRINTTEXT(")", true);
    PLACECURSOR(x + 1, y + 1, entryfg, entrybg);
    if (const std::optional<int32_t> v = ACCEPTNUMBER(readitem(), minimum, maximum)) {
      ENTRYVALUE = *v;
      return;
    }
    DRAWBOX(x, y, right, y + 2, style, framefg, framebg);
    PRINTAT(kRefusal, x + 1, y + 1, kRefusalFg, kRefusalBg);
    WAITKEY();  // any key, extended keys and Ctrl+Break included; thrown away
  }
}

}  // namespace

void ENTERHEALTH(int minimum, int maximum, int x, int y, int framefg, int framebg, int entryfg,
                 int entrybg, int style) {
  askvalue(true, minimum, maximum, x, y, framefg, framebg, entryfg, entrybg, style);
}

void ENTERAMOUNT(int minimum, int maximum, int x, int y, int framefg, int framebg, int entryfg,
                 int entrybg, int style) {
  askvalue(false, minimum, maximum, x, y, framefg, framebg, entryfg, entrybg, style);
}

std::string KEEPCHARS(std::string_view text, std::string_view allowed) {
  std::string kept;
  for (const char c : text) {
    if (allowed.find(c) != std::string_view::npos) kept += c;
  }
  return kept;
}

std::optional<std::string> TAKEITEM(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && leadingblank(line[i])) ++i;
  std::string item;
  if (i < line.size() && line[i] == '"') {
    const std::size_t close = line.find('"', i + 1);
    item = line.substr(i + 1,
                       close == std::string_view::npos ? std::string_view::npos : close - i - 1);
    if (close == std::string_view::npos) return item;
    i = close + 1;
    while (i < line.size() && leadingblank(line[i])) ++i;
  } else {
    const std::size_t comma = std::min(line.find(',', i), line.size());
    item = line.substr(i, comma - i);
    while (!item.empty() && item.back() == ' ') item.pop_back();
    i = comma;
  }
  if (i != line.size()) return std::nullopt;
  return item;
}

double READNUMBER(std::string_view kept) {
  std::size_t end = 0;
  if (end < kept.size() && kept[end] == '-') ++end;
  bool point = false;
  bool digit = false;
  bool wholedigit = false;  // a non-zero digit before the point
  for (; end < kept.size(); ++end) {
    const char c = kept[end];
    if (c >= '0' && c <= '9') {
      digit = true;
      if (!point && c != '0') wholedigit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digit) return 0;
  // from_chars rounds to the nearest double, so a fraction too close to the next whole number
  // to be held becomes that whole number; it doesn't depend on the locale.
  double value = 0;
  const auto [ptr, ec] = std::from_chars(kept.data(), kept.data() + end, value);
  if (ec == std::errc::result_out_of_range) {
    // Only a text far longer than a line gets here: too large, or too small to be held.
    value = wholedigit ? std::numeric_limits<double>::infinity() : 0.0;
    if (kept[0] == '-') value = -value;
  }
  return value;
}

std::optional<int32_t> ACCEPTNUMBER(std::string_view item, int minimum, int maximum) {
  const double v = std::floor(READNUMBER(KEEPCHARS(item, kAllowed)));
  if (v < minimum || v > maximum) return std::nullopt;
  return static_cast<int32_t>(v);
}

}  // namespace tui
