// PLACEHOLDER: replaced by the real module
#include "editor/targetfile.h"
namespace editor {
int TARGETFD = -1;
int FILEERROR(FileStep, int) {
  return 0;
}
void TESTTARGET() {}
void OPENTARGET() {}
}  // namespace editor
