// PLACEHOLDER: replaced by the real module
#include "editor/values.h"
namespace editor {
int16_t INITHEALTH;
int32_t INITBULLETS, MAXBULLETS, ITEMBULLETS, MAXSHELLS, ITEMSHELLS, MAXROCKETS, ITEMROCKETS,
    MAXCELLS, ITEMCELLS;
int CHANGED = 0;
const std::array<ValueField, VALUECOUNT> VALUETABLE{};
int32_t GETVALUE(int) {
  return 0;
}
void SETVALUE(int, int32_t) {}
void READVALUES() {}
void WRITEVALUES() {}
}  // namespace editor
