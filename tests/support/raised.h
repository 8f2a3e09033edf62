// The error number a call raises, for the tests of fatal errors.
#pragma once

#include "tui/errors.h"

namespace testing_support {

// The number of the error that f raises, or 0 when it returns normally.
template <class F>
int raised(F&& f) {
  try {
    f();
  } catch (const tui::FatalError& e) {
    return e.number;
  }
  return 0;
}

}  // namespace testing_support
