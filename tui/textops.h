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
// The first n characters; n < 0 is error 5.
std::string LEFT(std::string_view text, int n);
// The text stored into a fixed field of width w: its first w characters, filled with blanks.
std::string FIELD(std::string_view text, int w);

}  // namespace tui
