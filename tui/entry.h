// The value entry dialog: asks for one whole number within an inclusive range.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tui {

// The number the last dialog accepted.
extern int32_t ENTRYVALUE;

// The dialog for the initial health (a box 31 columns wide).
void ENTERHEALTH(int minimum, int maximum, int x, int y, int framefg, int framebg, int entryfg,
                 int entrybg, int style);
// The dialog for the ammunition amounts (a box 33 columns wide).
void ENTERAMOUNT(int minimum, int maximum, int x, int y, int framefg, int framebg, int entryfg,
                 int entrybg, int style);
// The characters of text that occur in allowed, in their order.
std::string KEEPCHARS(std::string_view text, std::string_view allowed);

}  // namespace tui
