// A case of a parameterised test named by its name member: GoogleTest prints the parameter this
// way, so the test's name is the case's, the same in every build. A test file takes it into its
// own namespace (`using testing_support::PrintTo;`), where GoogleTest looks for a PrintTo.
#pragma once

#include <ostream>

namespace testing_support {

template <typename Case>
requires requires(const Case& c, std::ostream& os) {
  os << c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

}  // namespace testing_support
