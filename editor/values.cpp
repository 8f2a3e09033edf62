#include "editor/values.h"

namespace editor {

int16_t INITHEALTH = 0;
int32_t INITBULLETS = 0;
int32_t MAXBULLETS = 0;
int32_t ITEMBULLETS = 0;
int32_t MAXSHELLS = 0;
int32_t ITEMSHELLS = 0;
int32_t MAXROCKETS = 0;
int32_t ITEMROCKETS = 0;
int32_t MAXCELLS = 0;
int32_t ITEMCELLS = 0;

int CHANGED = 0;

void RESETVALUES() {
  for (int item = 1; item <= VALUECOUNT; ++item) SETVALUE(item, 0);
  CHANGED = 0;
}

int32_t GETVALUE(int item) {
  const ValueField& field = FIELDOF(item);
  return field.narrow != nullptr ? *field.narrow : *field.wide;
}

void SETVALUE(int item, int32_t value) {
  const ValueField& field = FIELDOF(item);
  if (field.narrow != nullptr) {
    *field.narrow = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
  } else {
    *field.wide = value;
  }
}

}  // namespace editor
