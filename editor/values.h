// The value table: the ten numbers inside DOOM.EXE, where each lies, and copying them between
// the file and memory.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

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

inline constexpr int VALUECOUNT = 10;

struct ValueField {
  std::string_view name;      // the variable's name
  std::string_view label;     // the status panel's 26-character label
  std::string_view menutext;  // the main menu's entry
  int64_t offset;             // byte offset in DOOM.EXE, counted from 0
  int width;                  // bytes: 2 for INITHEALTH, 4 for the others
  int32_t minimum;            // smallest number the entry dialog accepts
  int32_t maximum;            // largest
};

// The table in item order (menu and panel order), item k at index k - 1.
extern const std::array<ValueField, VALUECOUNT> VALUETABLE;

// Value of item 1..10, widened to 32 bits.
int32_t GETVALUE(int item);
// Stores a number into item 1..10 (INITHEALTH takes its low 16 bits).
void SETVALUE(int item, int32_t value);

// Loads the ten fields from the target file; bytes past its end count as zero.
void READVALUES();
// Writes the ten fields into the target file, commits it, and clears CHANGED.
void WRITEVALUES();

}  // namespace editor
