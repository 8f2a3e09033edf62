// Code page 437, the character set of the program's cells, and its Unicode equivalents.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tui {

// The Unicode character shown for a cell's code (0 shows as a blank).
char32_t CP437UNICODE(uint8_t code);
// The code page 437 code of a Unicode character, or -1 when the code page doesn't have it.
int UNICODECP437(char32_t ch);
// Appends the UTF-8 encoding of a Unicode character.
void APPENDUTF8(std::string& out, char32_t ch);

// The character to send for a code to a display whose font has only fontglyphs (sorted; empty:
// any): its own, else a look-alike the font has (a thinner line, a single line for a double
// one, the next shade), else its ASCII look-alike.
char32_t CP437SHOWN(uint8_t code, std::u32string_view fontglyphs);

// For terminals that can't show UTF-8: the ASCII look-alike of a code (32..126 are themselves).
char CP437ASCII(uint8_t code);
// The DEC special graphics character (the terminfo acsc name) nearest to a code's glyph, or 0
// when the line-drawing set has nothing like it.
char CP437DEC(uint8_t code);

}  // namespace tui
