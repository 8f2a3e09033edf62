// The unit tests' fixture: a fresh console on a memory backend, and the program-wide variables
// as at the program's start.
#pragma once

#include <gtest/gtest.h>

#include "support/doomfile.h"
#include "support/memory_backend.h"

namespace testing_support {

// Gives each test a fresh console on a memory backend, and the program-wide variables at zero.
class ConsoleTest : public ::testing::Test {
 public:
  // The ten values in memory, in item order: set, and read back.
  static void store(const Values& values);
  static Values loaded();

 protected:
  void SetUp() override;
  void TearDown() override;
  // SETSCREEN(80, 50) and CLEARSCREEN, as the driver starts.
  void startscreen();

  MemoryBackend backend;
};

}  // namespace testing_support
