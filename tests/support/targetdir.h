// A console test run in its own empty temporary directory, where DOOM.EXE is made and looked at.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/consoletest.h"

namespace testing_support {

class TargetDirTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    home = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "ammotune-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    ConsoleTest::TearDown();
    std::filesystem::current_path(home);
    std::filesystem::remove_all(dir);
  }

  // Makes DOOM.EXE with these bytes.
  static void writetarget(const std::vector<uint8_t>& bytes) {
    std::ofstream out("DOOM.EXE", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<uint8_t> readtarget() {
    std::ifstream in("DOOM.EXE", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path home;  // where the test started
  std::filesystem::path dir;   // the test's own directory, removed afterwards
};

}  // namespace testing_support
