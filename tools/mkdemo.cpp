// Writes a demo DOOM.EXE: 709,905 zero bytes with the "DEFAULT VALUES" preset in its ten fields.
#include <cstdio>
#include <fstream>
#include <vector>

#include "editor/menuactions.h"
#include "editor/values.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkdemo PATH\n");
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
