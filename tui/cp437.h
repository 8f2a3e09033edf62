// Code page 437, the character set of the program's cells, and its Unicode equivalents.
#pragma once

#include <cstdint>
#include <string>

namespace tui {

// The Unicode character shown for a cell's code (0 shows as a blank).
char32_t CP437UNICODE(uint8_t code);
// The code page 437 code of a Unicode character, or -1 when the code page doesn't have it.
int UNICODECP437(char32_t ch);
// Appends the UTF-8 encoding of a Unicode character.
void APPENDUTF8(std::string& out, char32_t ch);

}  // namespace tui
