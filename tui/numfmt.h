// Number texts: the plain form with a sign position and a trailing blank, and the form
// right-justified through a pattern of "#" characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tui {

// Sign position (blank or "-"), the decimal digits, one trailing blank.
std::string NUMBERTEXT(int32_t value);
// The same for a single-precision value: 7 significant digits, plain or exponent notation.
std::string NUMBERTEXT(float value);
// The value through a pattern of w "#" characters; an empty pattern or one longer than 24
// characters is error 5.
std::string FORMATTEDTEXT(std::string_view pattern, float value);

// Writes the number text at the cursor as one text (the fit check applies), then a line end if
// wanted.
void PRINTNUMBER(int16_t value, bool lineend);
void PRINTNUMBER(int32_t value, bool lineend);
void PRINTNUMBER(float value, bool lineend);
// Writes the value through the pattern at the cursor, with no fit check and no line end.
void PRINTFORMATTED(std::string_view pattern, float value);

}  // namespace tui
