// The value table: the ten numbers inside DOOM.EXE, held in memory, and where each lies in the
// file. Pure data; copying the values between the file and memory is the target file's part.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace editor {

// The ten values as held in memory; zero until READVALUES.
extern int16_t INITHEALTH;
extern int32_t INITBULLETS;
extern int32_t MAXBULLETS;
extern int32_t ITEMBULLETS;
extern int32_t MAXSHELLS;
extern int32_t ITEMSHELLS;
extern int32_t MAXROCKETS;
extern int32_t ITEMROCKETS;
extern int32_t MAXCELLS;
extern int32_t ITEMCELLS;

// 1 while the values in memory may differ from the file.
extern int CHANGED;

// The ten values and CHANGED as at the program's start (for a test that runs the program again).
void RESETVALUES();

inline constexpr int VALUECOUNT = 10;

struct ValueField {
  std::string_view label;     // the status panel's 26-character label
  std::string_view menutext;  // the main menu's entry
  int64_t offset;             // byte offset in DOOM.EXE, counted from 0
  int width;                  // bytes: 2 for INITHEALTH, 4 for the others
  int32_t minimum;            // smallest number the entry dialog accepts
  int32_t maximum;            // largest
  int16_t* narrow;            // the variable when it is 16 bits wide (INITHEALTH), else null
  int32_t* wide;              // the variable when it is 32 bits wide, else null
};

// The table in item order (menu and panel order), item k at index k - 1.
inline constexpr std::array<ValueField, VALUECOUNT> VALUETABLE{{
    {"INITIAL HEALTH :          ", "INITIAL HEALTH", 319492, 2, 0, 200, &INITHEALTH, nullptr},
    {"INITIAL BULLETS:          ", "INITIAL BULLETS", 319523, 4, 0, 1000000, nullptr, &INITBULLETS},
    {"MAX BULLETS    :          ", "MAXIMUM BULLETS", 547708, 4, 0, 1000000, nullptr, &MAXBULLETS},
    {"ITEM BULLETS   :          ", "ITEM BULLETS", 547724, 4, 0, 1000000, nullptr, &ITEMBULLETS},
    {"MAX SHELLS     :          ", "MAXIMUM SHELLS", 547712, 4, 0, 1000000, nullptr, &MAXSHELLS},
    {"ITEM SHELLS    :          ", "ITEM SHELLS", 547728, 4, 0, 1000000, nullptr, &ITEMSHELLS},
    {"MAX ROCKETS    :          ", "MAXIMUM ROCKETS", 547720, 4, 0, 1000000, nullptr, &MAXROCKETS},
    {"ITEM ROCKETS   :          ", "ITEM ROCKETS", 547736, 4, 0, 1000000, nullptr, &ITEMROCKETS},
    {"MAX CELLS      :          ", "MAXIMUM CELLS", 547716, 4, 0, 1000000, nullptr, &MAXCELLS},
    {"ITEM CELLS     :          ", "ITEM CELLS", 547732, 4, 0, 1000000, nullptr, &ITEMCELLS},
}};

// The field of item 1..10.
constexpr const ValueField& FIELDOF(int item) {
  return VALUETABLE.at(static_cast<std::size_t>(item - 1));
}

// Items in ascending file offset: the order in which the fields are read and written.
inline constexpr std::array<int, VALUECOUNT> FILEORDER = [] {
  std::array<int, VALUECOUNT> order{};
  for (int k = 0; k < VALUECOUNT; ++k) order.at(static_cast<std::size_t>(k)) = k + 1;
  std::sort(order.begin(), order.end(),
            [](int a, int b) { return FIELDOF(a).offset < FIELDOF(b).offset; });
  return order;
}();

// No two fields overlap in the file. That each has one variable, of its width, the unit tests
// check: under the sanitizers' null checks GCC can't compare an address with null here.
static_assert([] {
  for (std::size_t k = 0; k + 1 < FILEORDER.size(); ++k) {
    const ValueField& field = FIELDOF(FILEORDER.at(k));
    if (field.offset + field.width > FIELDOF(FILEORDER.at(k + 1)).offset) return false;
  }
  return true;
}());

// Value of item 1..10, widened to 32 bits.
int32_t GETVALUE(int item);
// Stores a number into item 1..10 (INITHEALTH takes its low 16 bits).
void SETVALUE(int item, int32_t value);

// Fields that lie side by side in the file, as one run of bytes: a save writes each run at once
// (three for the ten fields).
struct FieldRun {
  int64_t offset;                    // where the run starts
  std::vector<unsigned char> bytes;  // its fields' little-endian images, in file order
};
// The runs of the file's fields, holding the values in memory.
std::vector<FieldRun> FIELDRUNS();
// Takes the values from runs laid out as FIELDRUNS lays them (a run read from the file).
void SETFROMRUNS(const std::vector<FieldRun>& runs);

}  // namespace editor
