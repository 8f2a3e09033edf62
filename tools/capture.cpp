#include "tools/capture.h"

#include <cstddef>
#include <vector>

namespace capture {
namespace {

// The attributes a capture keeps: the SGR parameter that sets each and the one that clears it.
struct Attribute {
  int on;
  int off;
  bool Cell::*flag;
};
constexpr Attribute kAttributes[] = {
    {1, 22, &Cell::bold}, {5, 25, &Cell::blink}, {7, 27, &Cell::reverse}};

// Applies one SGR sequence's parameters to the pen.
void applysgr(const std::vector<int>& params, Cell& pen) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    for (const Attribute& a : kAttributes) {
      if (p == a.on || p == a.off) pen.*a.flag = p == a.on;
    }
    if (p == 0) {
      const bool dec = pen.dec;  // the character set is no attribute: it stays
      pen = Cell{};
      pen.dec = dec;
    } else if (p >= 30 && p <= 37) {
      pen.fg = p - 30;
    } else if (p == 39) {
      pen.fg = -1;
    } else if (p >= 40 && p <= 47) {
      pen.bg = p - 40;
    } else if (p == 49) {
      pen.bg = -1;
    } else if (p >= 90 && p <= 97) {
      pen.fg = p - 90 + 8;
    } else if (p >= 100 && p <= 107) {
      pen.bg = p - 100 + 8;
    } else if (p == 38 || p == 48) {
      int colour = kDirect;
      if (i + 2 < params.size() && params[i + 1] == 5) {
        colour = params[i + 2];
        i += 2;
      } else if (i + 4 < params.size() && params[i + 1] == 2) {
        i += 4;
      }
      (p == 38 ? pen.fg : pen.bg) = colour;
    }
  }
}

bool continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

}  // namespace

std::size_t utf8length(unsigned char lead) {
  if (lead >= 0xF8) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

std::vector<Row> parse(std::string_view text) {
  std::vector<Row> rows;
  Row row;
  Cell pen;
  bool open = false;  // bytes of a row not yet ended by a line end
  std::size_t i = 0;
  while (i < text.size()) {
    const char b = text[i];
    if (b == '\n') {
      rows.push_back(std::move(row));
      row.clear();
      open = false;
      ++i;
      continue;
    }
    open = true;
    if (b == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      // A control sequence: parameters, intermediates, a final byte; only SGR ('m') counts.
      std::vector<int> params{0};
      i += 2;
      while (i < text.size() && text[i] >= 0x30 && text[i] <= 0x3F) {
        if (text[i] == ';' || text[i] == ':') {
          params.push_back(0);
        } else if (text[i] >= '0' && text[i] <= '9') {
          params.back() = params.back() * 10 + (text[i] - '0');
        }
        ++i;
      }
      while (i < text.size() && text[i] >= 0x20 && text[i] <= 0x2F) ++i;
      if (i < text.size() && text[i] == 'm') applysgr(params, pen);
      ++i;
    } else if (b == '\x0e' || b == '\x0f') {
      pen.dec = b == '\x0e';  // SO shifts to the DEC set, SI back
      ++i;
    } else if (static_cast<unsigned char>(b) < 0x20) {
      ++i;  // other control characters take no cell
    } else {
      // One character: its lead byte and the continuation bytes that follow, as many as the
      // lead byte says.
      const std::size_t len = utf8length(static_cast<unsigned char>(b));
      std::size_t end = i + 1;
      while (end < text.size() && end - i < len && continuation(text[end])) ++end;
      Cell c = pen;
      c.glyph = std::string(text.substr(i, end - i));
      row.push_back(std::move(c));
      i = end;
    }
  }
  if (open) rows.push_back(std::move(row));
  return rows;
}

}  // namespace capture
