// PLACEHOLDER: replaced by the real module
#include "tui/lineedit.h"
namespace tui {
std::string READLINE() {
  return {};
}
}  // namespace tui
