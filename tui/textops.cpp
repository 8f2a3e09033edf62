/*
 * Builds, cuts, searches and compares byte strings, with no state kept between calls. Negative
 * counts are refused before the conversion to an unsigned size, where they would turn huge. SPACES
 * and FIELD leave that check to STRINGOF and LEFT.
 */
#include "tui/textops.h"

#include <algorithm>

#include "tui/errors.h"

namespace tui {

namespace {
constexpr std::size_t kLongestText = 32767;
}

std::string STRINGOF(int n, int code) {
  if (n < 0) RAISE(ERR_ILLEGAL_FUNCTION_CALL);
  // Code 321 gives 65, "A".
  return std::string(static_cast<std::size_t>(n), static_cast<char>(code & 0xFF));
}

std::string SPACES(int n) {
  return STRINGOF(n, ' ');
}

std::string CHR(int code) {
  if (code < 0 || code > 255) RAISE(ERR_ILLEGAL_FUNCTION_CALL);
  return std::string(1, static_cast<char>(code));
}

int ASC(std::string_view text) {
  if (text.empty()) RAISE(ERR_ILLEGAL_FUNCTION_CALL);
  // Through unsigned char, codes from 128 up don't come back negative.
  return static_cast<unsigned char>(text.front());
}

std::string JOIN(std::string_view a, std::string_view b) {
  if (a.size() + b.size() > kLongestText) RAISE(ERR_ILLEGAL_FUNCTION_CALL);
  std::string joined(a);
  joined += b;
  return joined;
}

std::string MID(std::string_view text, int start, int length) {
  if (start < 1 || length < 0) RAISE(ERR_ILLEGAL_FUNCTION_CALL);
  const auto from = static_cast<std::size_t>(start - 1);
  // substr throws when from is beyond the end; a length running past it is merely cut, so
  // MID("abc", 3, 5) is "c".
  if (from >= text.size()) return {};
  return std::string(text.substr(from, static_cast<std::size_t>(length)));
}

std::string LEFT(std::string_view text, int n) {
  if (n < 0) RAISE(ERR_ILLEGAL_FUNCTION_CALL);
  return std::string(text.substr(0, static_cast<std::size_t>(n)));
}

std::string RIGHT(std::string_view text, int n) {
  if (n < 0) RAISE(ERR_ILLEGAL_FUNCTION_CALL);
  // Capped so the subtraction below can't wrap: RIGHT("abc", 5) keeps 3, from offset 0.
  const auto keep = std::min(text.size(), static_cast<std::size_t>(n));
  return std::string(text.substr(text.size() - keep));
}

int FIND(std::string_view text, std::string_view sought) {
  // Needed because find puts "" at 0 even in an empty text, which would return 1.
  if (text.empty()) return 0;
  const auto at = text.find(sought);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

int COMPARE(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string FIELD(std::string_view text, int w) {
  // LEFT must come first: it refuses a negative w before resize sees it.
  std::string field = LEFT(text, w);
  field.resize(static_cast<std::size_t>(w), ' ');
  return field;
}

}  // namespace tui
