#include "tui/numfmt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "tui/console.h"
#include "tui/errors.h"

namespace tui {

namespace {

constexpr std::size_t kLongestPattern = 24;

// The significant digits of a finite magnitude, rounded half away from zero to `keep` digits,
// and the power of ten of the first digit. The digits come from the exact value held.
struct Decimal {
  std::string digits;  // exactly `keep` digits, the first non-zero unless the value is 0
  int exponent;        // power of ten of the first digit
};

Decimal roundeddigits(double magnitude, int keep) {
  if (magnitude == 0) return Decimal{std::string(static_cast<std::size_t>(keep), '0'), 0};
  char buf[512];
  // glibc prints the exact binary value, so 400 digits hold every double's expansion we meet.
  std::snprintf(buf, sizeof buf, "%.400e", magnitude);
  std::string all;
  const char* p = buf;
  for (; *p != 'e'; ++p) {
    if (*p != '.') all += *p;
  }
  int exponent = std::atoi(p + 1);
  std::string digits = all.substr(0, static_cast<std::size_t>(keep));
  if (all[static_cast<std::size_t>(keep)] >= '5') {
    int i = keep - 1;
    for (; i >= 0 && digits[static_cast<std::size_t>(i)] == '9'; --i) {
      digits[static_cast<std::size_t>(i)] = '0';
    }
    if (i >= 0) {
      ++digits[static_cast<std::size_t>(i)];
    } else {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent;
    }
  }
  return Decimal{digits, exponent};
}

std::string exponentpart(int exponent) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return buf;
}

// Single precision has no text for infinities and NaN: they are shown as the nearest finite value
// (NaN as 0), so every float has a number text.
float finite(float value) {
  if (std::isnan(value)) return 0;
  if (std::isinf(value)) return std::copysign(std::numeric_limits<float>::max(), value);
  return value;
}

// The digits of a single-precision magnitude in the plain or the exponent notation.
std::string singledigits(float value) {
  const double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude == 0) return "0";
  Decimal d = roundeddigits(magnitude, 7);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  const int n = static_cast<int>(d.digits.size());
  const int e = d.exponent + 1 - n;  // power of ten of the last digit
  if (std::abs(e) <= 7 && n + e <= 7) {
    const int k = n + e;  // digits before the point
    if (k <= 0) return "." + std::string(static_cast<std::size_t>(-k), '0') + d.digits;
    if (k >= n) return d.digits + std::string(static_cast<std::size_t>(k - n), '0');
    return d.digits.substr(0, static_cast<std::size_t>(k)) + "." +
           d.digits.substr(static_cast<std::size_t>(k));
  }
  std::string text = d.digits.substr(0, 1);
  if (n > 1) text += "." + d.digits.substr(1);
  return text + exponentpart(d.exponent);
}

// The decimal digits of a whole magnitude: exact up to 16 significant digits, then zeros.
std::string wholedigits(double whole) {
  if (whole == 0) return "0";
  const Decimal d = roundeddigits(whole, 16);
  const int length = d.exponent + 1;
  std::string digits = d.digits.substr(0, static_cast<std::size_t>(std::min(length, 16)));
  digits.resize(static_cast<std::size_t>(length), '0');
  return digits;
}

}  // namespace

std::string NUMBERTEXT(int32_t value) {
  const int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  return (value < 0 ? "-" : " ") + std::to_string(magnitude) + " ";
}

std::string NUMBERTEXT(float value) {
  value = finite(value);
  return (value < 0 ? "-" : " ") + singledigits(value) + " ";
}

std::string FORMATTEDTEXT(std::string_view pattern, float value) {
  if (pattern.empty() || pattern.size() > kLongestPattern) RAISE(ERR_ILLEGAL_FUNCTION_CALL);
  const auto w = static_cast<int>(pattern.size());
  value = finite(value);
  const bool negative = value < 0;
  const double whole = std::round(std::fabs(static_cast<double>(value)));  // halves away from 0
  const std::string t = (negative ? "-" : "") + wholedigits(whole);
  const auto length = static_cast<int>(t.size());
  if (length <= w) return std::string(static_cast<std::size_t>(w - length), ' ') + t;
  if (length - w <= 4) return "%" + t;
  const int keep = std::max(w - 1, 1);
  const Decimal d = roundeddigits(std::fabs(static_cast<double>(value)), keep);
  return std::string("%") + (negative ? "-" : " ") + d.digits +
         exponentpart(d.exponent - (keep - 1));
}

void PRINTNUMBER(int16_t value, bool lineend) {
  PRINTTEXT(NUMBERTEXT(static_cast<int32_t>(value)), lineend);
}

void PRINTNUMBER(int32_t value, bool lineend) {
  PRINTTEXT(NUMBERTEXT(value), lineend);
}

void PRINTNUMBER(float value, bool lineend) {
  PRINTTEXT(NUMBERTEXT(value), lineend);
}

void PRINTFORMATTED(std::string_view pattern, float value) {
  for (const char c : FORMATTEDTEXT(pattern, value)) PUTCHAR(static_cast<uint8_t>(c));
}

}  // namespace tui
