/*
 * Holds the ten values and turns them into file bytes and back. GETVALUE and SETVALUE reach each
 * variable through its table entry, so the run functions needn't care which type holds it.
 * FIELDRUNS and SETFROMRUNS both walk FILEORDER and must agree on where runs split. SETVALUE
 * leaves CHANGED to its callers.
 */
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

std::vector<FieldRun> FIELDRUNS() {
  std::vector<FieldRun> runs;
  for (const int item : FILEORDER) {
    const ValueField& field = FIELDOF(item);
    // A gap before the field starts a new run: 319492 + 2 is short of 319523, while 547708 + 4
    // meets 547712, so the runs hold 2, 4 and 32 bytes.
    if (runs.empty() ||
        runs.back().offset + static_cast<int64_t>(runs.back().bytes.size()) != field.offset) {
      runs.push_back(FieldRun{field.offset, {}});
    }
    const auto image = static_cast<uint32_t>(GETVALUE(item));
    for (int b = 0; b < field.width; ++b) {
      runs.back().bytes.push_back(static_cast<unsigned char>((image >> (8 * b)) & 0xFFU));
    }
  }
  return runs;
}

void SETFROMRUNS(const std::vector<FieldRun>& runs) {
  std::size_t run = 0;
  std::size_t at = 0;
  for (const int item : FILEORDER) {
    const ValueField& field = FIELDOF(item);
    // This run is used up, so the field opens the next; runs too few or too short make at() throw.
    if (at == runs.at(run).bytes.size()) {
      ++run;
      at = 0;
    }
    uint32_t image = 0;
    for (int b = field.width - 1; b >= 0; --b) {
      image = (image << 8) | runs.at(run).bytes.at(at + static_cast<std::size_t>(b));
    }
    at += static_cast<std::size_t>(field.width);
    // The image is the field's own width: SETVALUE keeps the low 16 bits of a narrow one.
    SETVALUE(item, static_cast<int32_t>(image));
  }
}

}  // namespace editor
