// The text operations the screens are built from: byte strings, positions counted from 1, and
// error 5 on a bad count, code or position.
#pragma once

#include <string>
#include <string_view>

namespace tui {

// n copies of a character code (its low 8 bits); n < 0 is error 5.
std::string STRINGOF(int n, int code);
// n blanks; n < 0 is error 5.
std::string SPACES(int n);
// The one-character text of a code 0..255; anything else is error 5.
std::string CHR(int code);
// The code of the first character; the empty text is error 5.
int ASC(std::string_view text);
// a followed by b; a result longer than 32767 characters is error 5.
std::string JOIN(std::string_view a, std::string_view b);
// length characters from position start; start < 1 or length < 0 is error 5.
std::string MID(std::string_view text, int start, int length);
// The first n characters; n < 0 is error 5.
std::string LEFT(std::string_view text, int n);
// The last n characters; n < 0 is error 5.
std::string RIGHT(std::string_view text, int n);
// Position of the first occurrence of sought, or 0; "" in a non-empty text is at 1.
int FIND(std::string_view text, std::string_view sought);
// Byte by byte as unsigned codes, the shorter text smaller on a tie: -1, 0 or 1.
int COMPARE(std::string_view a, std::string_view b);
// The text stored into a fixed field of width w: its first w characters, filled with blanks.
std::string FIELD(std::string_view text, int w);

}  // namespace tui
