/*
 * Turns an error number and the place it was raised into a thrown FatalError, with the file name
 * reduced to a 16-bit hash.
 */
#include "tui/errors.h"

#include <array>
#include <utility>

namespace tui {

std::string_view ERRORMESSAGE(int number) {
  static constexpr std::array<std::pair<int, std::string_view>, 8> kMessages{{
      {ERR_ILLEGAL_FUNCTION_CALL, "Illegal function call"},
      {ERR_FILE_NOT_FOUND, "File not found"},
      {ERR_DISK_FULL, "Disk full"},
      {ERR_INPUT_PAST_END, "Input past end of file"},
      {ERR_TOO_MANY_FILES, "Too many files"},
      {ERR_PERMISSION_DENIED, "Permission denied"},
      {ERR_PATH_FILE_ACCESS, "Path/File access error"},
      {ERR_PATH_NOT_FOUND, "Path not found"},
  }};
  for (const auto& [n, message] : kMessages) {
    if (n == number) return message;
  }
  return "Unprintable error";
}

uint16_t LOCATIONHASH(std::string_view filename) {
  const auto slash = filename.find_last_of('/');
  if (slash != std::string_view::npos) filename.remove_prefix(slash + 1);
  // FNV-1a folded to 16 bits: fixed for a file, different enough between files.
  uint32_t h = 2166136261U;
  for (const char c : filename) {
    // Where char is signed, the cast keeps a byte above 127 from being sign-extended into the
    // upper bits of h.
    h ^= static_cast<unsigned char>(c);
    h *= 16777619U;
  }
  // XORs the upper half into the lower: an empty name gives 0x811C ^ 0x9DC5 = 0x1CD9.
  return static_cast<uint16_t>((h >> 16) ^ (h & 0xFFFFU));
}

void RAISE(int number, SourceLocation where) {
  // Passes where on explicitly, since its default would record this line instead of the original
  // caller's.
  RAISE(number, std::string(), where);
}

void RAISE(int number, std::string hint, SourceLocation where) {
  throw FatalError{number, LOCATIONHASH(where.file_name()), static_cast<uint16_t>(where.line()),
                   std::move(hint)};
}

}  // namespace tui
