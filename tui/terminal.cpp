// PLACEHOLDER: replaced by the real module
#include "tui/terminal.h"
namespace tui {
std::unique_ptr<Backend> MAKETERMINAL() {
  return nullptr;
}
}  // namespace tui
