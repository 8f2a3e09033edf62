// PLACEHOLDER: replaced by the real module
#include "tui/entry.h"
namespace tui {
int32_t ENTRYVALUE = 0;
void ENTERHEALTH(int, int, int, int, int, int, int, int, int) {}
void ENTERAMOUNT(int, int, int, int, int, int, int, int, int) {}
std::string KEEPCHARS(std::string_view, std::string_view) {
  return {};
}
}  // namespace tui
