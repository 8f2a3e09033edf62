// The value entry dialog: asks for one whole number within an inclusive range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tui {

// The number the last dialog accepted.
extern int32_t ENTRYVALUE;
// ENTRYVALUE as at the program's start (for a test that runs the program again).
void RESETENTRY();

// The dialog for the initial health (a box 31 columns wide).
void ENTERHEALTH(int minimum, int maximum, int x, int y, int framefg, int framebg, int entryfg,
                 int entrybg, int style);
// The dialog for the ammunition amounts (a box 33 columns wide).
void ENTERAMOUNT(int minimum, int maximum, int x, int y, int framefg, int framebg, int entryfg,
                 int entrybg, int style);
// The characters of text that occur in allowed, in their order.
std::string KEEPCHARS(std::string_view text, std::string_view allowed);

// The steps between the edited line and the accepted number, without any output.

// The one item of an edited line: after leading blanks, tabs and line feeds, either the text
// between double quotes (commas included; the closing quote may be missing) or the text up to
// the first comma without its trailing blanks. Nothing when anything but the end follows the
// item (a comma outside quotes, a character after the closing quote): "Redo from start".
std::optional<std::string> TAKEITEM(std::string_view line);
// The number a kept text gives, in double precision: an optional minus sign, then digits with
// at most one point, up to the first other character; 0 when no digit was read.
double READNUMBER(std::string_view kept);
// The item's number, rounded down toward minus infinity, when it lies in minimum..maximum
// (compared before narrowing, so a number beyond 32 bits is simply out of range).
std::optional<int32_t> ACCEPTNUMBER(std::string_view item, int minimum, int maximum);

}  // namespace tui
