// Fuzzes the steps from an edited line to the accepted number (the item, the kept characters,
// the number read, rounded down and checked against a range) against a slow reading written in
// the plainest way: the item scanned character by character, the number's text built by hand
// and converted with strtod, which rounds to the nearest double (so a fraction too close to the
// next whole number becomes that number), then floor and the range, compared before narrowing.
//
// Input: the whole input is the line. Its first byte, as a length, also picks an allowed set for
// KEEPCHARS from the bytes after it.
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "tui/entry.h"

namespace {

constexpr std::string_view kAllowed = "0123456789.-";

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

std::string slowkeep(std::string_view text, std::string_view allowed) {
  std::string kept;
  for (const char c : text) {
    for (const char a : allowed) {
      if (c == a) {
        kept += c;
        break;
      }
    }
  }
  return kept;
}

// The one item of a line, or nothing when anything but the end follows it.
std::optional<std::string> slowitem(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && blank(line[i])) ++i;
  std::string item;
  if (i < line.size() && line[i] == '"') {
    for (++i; i < line.size() && line[i] != '"'; ++i) item += line[i];
    if (i == line.size()) return item;  // no closing quote: the item runs to the end
    for (++i; i < line.size() && blank(line[i]); ++i) {
    }
  } else {
    for (; i < line.size() && line[i] != ','; ++i) item += line[i];
    while (!item.empty() && item.back() == ' ') item.pop_back();
  }
  if (i != line.size()) return std::nullopt;
  return item;
}

// An optional minus, digits with at most one point, up to the first other character; 0 without
// a digit. The text is handed to strtod as it was read.
double slownumber(std::string_view kept) {
  std::string number;
  std::size_t i = 0;
  if (i < kept.size() && kept[i] == '-') number += kept[i++];
  bool point = false;
  bool digit = false;
  for (; i < kept.size(); ++i) {
    const char c = kept[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    number += c;
  }
  if (!digit) return 0;
  return std::strtod(number.c_str(), nullptr);
}

// What the dialog does with a number v rounded down, in minimum..maximum.
void checkrange(std::string_view item, double v, int minimum, int maximum) {
  const std::optional<int32_t> got = tui::ACCEPTNUMBER(item, minimum, maximum);
  const bool in = v >= minimum && v <= maximum;
  check(got.has_value() == in, "accepted exactly when the number lies in the range");
  if (got) check(static_cast<double>(*got) == v, "the accepted number is the number read");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);

  if (size > 0) {
    const std::string_view allowed = line.substr(1, data[0] % 16);
    check(tui::KEEPCHARS(line, allowed) == slowkeep(line, allowed), "KEEPCHARS of any set");
  }
  check(tui::KEEPCHARS(line, kAllowed) == slowkeep(line, kAllowed), "KEEPCHARS of the entry's set");

  const std::optional<std::string> item = tui::TAKEITEM(line);
  const std::optional<std::string> want = slowitem(line);
  check(item == want, "the item is the rules' item, or Redo from start for both");
  if (!item) return 0;

  const std::string kept = slowkeep(*item, kAllowed);
  const double number = slownumber(kept);
  const double got = tui::READNUMBER(kept);
  check(got == number, "the number read is the nearest double to the text's number");

  const double v = std::floor(number);
  checkrange(*item, v, 0, 200);
  checkrange(*item, v, 0, 1000000);
  checkrange(*item, v, INT_MIN, INT_MAX);
  checkrange(*item, v, -5, 5);
  if (v >= INT_MIN && v <= INT_MAX) {
    const int n = static_cast<int>(v);
    checkrange(*item, v, n, n);
    if (n < INT_MAX) checkrange(*item, v, n + 1, INT_MAX);
    if (n > INT_MIN) checkrange(*item, v, INT_MIN, n - 1);
  }
  return 0;
}
