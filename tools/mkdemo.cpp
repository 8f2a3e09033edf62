// Writes a demo DOOM.EXE: 709,905 zero bytes with the "DEFAULT VALUES" preset in its ten fields.
// It takes one PATH; a word starting with '-' is an option, never a file name, so that
// `mkdemo --help` can't leave a file of that name.
#include <cstdio>
#include <fstream>
#include <string_view>
#include <vector>

#include "editor/menuactions.h"
#include "editor/values.h"

namespace {

constexpr const char* kUsage =
    "usage: mkdemo PATH\n"
    "Writes PATH (a new file or one replaced): a demo DOOM.EXE for ammotune, 709905 bytes with\n"
    "the stock values in the ten fields the program edits. To name a file that starts with '-',\n"
    "write it ./-NAME.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    if (argc == 2) std::fprintf(stderr, "mkdemo: unknown option %s\n", argv[1]);
    std::fputs(kUsage, stderr);
    return 2;
  }
  constexpr std::size_t kDemoSize = 709905;
  std::vector<char> bytes(kDemoSize, 0);
  const auto& defaults = editor::PRESETS[0].values;
  for (int k = 0; k < editor::VALUECOUNT; ++k) {
    const auto& field = editor::VALUETABLE[static_cast<std::size_t>(k)];
    const auto value = static_cast<uint32_t>(defaults[static_cast<std::size_t>(k)]);
    for (int b = 0; b < field.width; ++b) {
      bytes[static_cast<std::size_t>(field.offset + b)] =
          static_cast<char>((value >> (8 * b)) & 0xFF);
    }
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
