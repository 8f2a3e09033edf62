// PLACEHOLDER: replaced by the real module
#include "tui/status.h"
namespace tui {
void SHOWSTATUS() {}
}  // namespace tui
