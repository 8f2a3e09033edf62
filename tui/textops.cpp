/*
 * Builds padded and cut byte strings, checking counts for negatives before they become sizes;
 * SPACES relies on STRINGOF for that check and FIELD on LEFT.
 */
#include "tui/textops.h"

#include "tui/errors.h"

namespace tui {

std::string STRINGOF(int n, int code) {
  if (n < 0) RAISE(ERR_ILLEGAL_FUNCTION_CALL);
  // Code 321 gives 65, an A.
  return std::string(static_cast<std::size_t>(n), static_cast<char>(code & 0xFF));
}

std::string SPACES(int n) {
  return STRINGOF(n, ' ');
}

std::string CHR(int code) {
  if (code < 0 || code > 255) RAISE(ERR_ILLEGAL_FUNCTION_CALL);
  return std::string(1, static_cast<char>(code));
}

std::string LEFT(std::string_view text, int n) {
  if (n < 0) RAISE(ERR_ILLEGAL_FUNCTION_CALL);
  // substr stops at the text's end, so a larger n gives it whole.
  return std::string(text.substr(0, static_cast<std::size_t>(n)));
}

std::string FIELD(std::string_view text, int w) {
  std::string field = LEFT(text, w);
  // Only pads, as LEFT has already cut: AB at width 4 gains two blanks.
  field.resize(static_cast<std::size_t>(w), ' ');
  return field;
}

}  // namespace tui
