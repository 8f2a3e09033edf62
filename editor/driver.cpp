// PLACEHOLDER: replaced by the real module
#include "editor/driver.h"
namespace editor {
void DRIVER() {}
}  // namespace editor
