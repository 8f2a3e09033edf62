#include "editor/values.h"

#include <unistd.h>

#include <cerrno>

#include "editor/targetfile.h"
#include "tui/errors.h"
#include "tui/progend.h"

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

const std::array<ValueField, VALUECOUNT> VALUETABLE{{
    {"INITHEALTH", "INITIAL HEALTH :          ", "INITIAL HEALTH", 319492, 2, 0, 200},
    {"INITBULLETS", "INITIAL BULLETS:          ", "INITIAL BULLETS", 319523, 4, 0, 1000000},
    {"MAXBULLETS", "MAX BULLETS    :          ", "MAXIMUM BULLETS", 547708, 4, 0, 1000000},
    {"ITEMBULLETS", "ITEM BULLETS   :          ", "ITEM BULLETS", 547724, 4, 0, 1000000},
    {"MAXSHELLS", "MAX SHELLS     :          ", "MAXIMUM SHELLS", 547712, 4, 0, 1000000},
    {"ITEMSHELLS", "ITEM SHELLS    :          ", "ITEM SHELLS", 547728, 4, 0, 1000000},
    {"MAXROCKETS", "MAX ROCKETS    :          ", "MAXIMUM ROCKETS", 547720, 4, 0, 1000000},
    {"ITEMROCKETS", "ITEM ROCKETS   :          ", "ITEM ROCKETS", 547736, 4, 0, 1000000},
    {"MAXCELLS", "MAX CELLS      :          ", "MAXIMUM CELLS", 547716, 4, 0, 1000000},
    {"ITEMCELLS", "ITEM CELLS     :          ", "ITEM CELLS", 547732, 4, 0, 1000000},
}};

namespace {

// Items in ascending file offset: the order in which the fields are read and written.
constexpr std::array<int, VALUECOUNT> FILEORDER{1, 2, 3, 5, 9, 7, 4, 6, 10, 8};

// The 32-bit variable of items 2..10.
int32_t& wide(int item) {
  switch (item) {
    case 2:
      return INITBULLETS;
    case 3:
      return MAXBULLETS;
    case 4:
      return ITEMBULLETS;
    case 5:
      return MAXSHELLS;
    case 6:
      return ITEMSHELLS;
    case 7:
      return MAXROCKETS;
    case 8:
      return ITEMROCKETS;
    case 9:
      return MAXCELLS;
    default:
      return ITEMCELLS;
  }
}

// Ends the program for a failed transfer; disk full closes the target file before the report.
[[noreturn]] void fail(int number) {
  if (number == tui::ERR_DISK_FULL) {
    tui::CLOSEFILE(TARGETFD);
    TARGETFD = -1;
  }
  tui::RAISE(number);
}

// Reads up to width bytes at offset; the bytes past the end of the file stay zero.
void readfield(std::array<unsigned char, 4>& bytes, int width, int64_t offset) {
  int got = 0;
  while (got < width) {
    const ssize_t n = ::pread(TARGETFD, bytes.data() + got, static_cast<size_t>(width - got),
                              static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(FILEERROR(FileStep::Read, errno));
    }
    if (n == 0) return;  // the end of the file
    got += static_cast<int>(n);
  }
}

// Writes width bytes at offset, growing the file when it is shorter.
void writefield(const std::array<unsigned char, 4>& bytes, int width, int64_t offset) {
  int put = 0;
  while (put < width) {
    const ssize_t n = ::pwrite(TARGETFD, bytes.data() + put, static_cast<size_t>(width - put),
                               static_cast<off_t>(offset + put));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(FILEERROR(FileStep::Write, errno));
    }
    if (n == 0) fail(tui::ERR_DISK_FULL);  // a write that stores nothing more
    put += static_cast<int>(n);
  }
}

// Hands the written fields to the disk. A special file that cannot be synchronised (EINVAL,
// EROFS) has already taken the data, so that is no failure.
void commit() {
  while (::fsync(TARGETFD) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == EROFS) return;
    fail(FILEERROR(FileStep::Write, errno));
  }
}

}  // namespace

int32_t GETVALUE(int item) {
  return item == 1 ? INITHEALTH : wide(item);
}

void SETVALUE(int item, int32_t value) {
  if (item == 1) {
    INITHEALTH = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
  } else {
    wide(item) = value;
  }
}

void READVALUES() {
  for (const int item : FILEORDER) {
    const ValueField& field = VALUETABLE[static_cast<size_t>(item - 1)];
    std::array<unsigned char, 4> bytes{};
    readfield(bytes, field.width, field.offset);
    uint32_t image = 0;
    for (int b = field.width - 1; b >= 0; --b) image = (image << 8) | bytes[static_cast<size_t>(b)];
    if (field.width == 2) {
      INITHEALTH = static_cast<int16_t>(static_cast<uint16_t>(image));
    } else {
      wide(item) = static_cast<int32_t>(image);
    }
  }
}

void WRITEVALUES() {
  for (const int item : FILEORDER) {
    const ValueField& field = VALUETABLE[static_cast<size_t>(item - 1)];
    const auto image = static_cast<uint32_t>(GETVALUE(item));
    std::array<unsigned char, 4> bytes{};
    for (int b = 0; b < field.width; ++b) {
      bytes[static_cast<size_t>(b)] = static_cast<unsigned char>((image >> (8 * b)) & 0xFFU);
    }
    writefield(bytes, field.width, field.offset);
  }
  commit();
  CHANGED = 0;
}

}  // namespace editor
