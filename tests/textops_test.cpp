/*
 * Checks the text functions with two tables: out-of-range arguments must raise error 5, and
 * arguments at the edges of the accepted range must give exact strings.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/raised.h"
#include "tui/textops.h"

namespace {

using testing_support::raised;
using namespace tui;

TEST(TextOps, BadCountsCodesAndPositionsAreError5) {
  // The calls are wrapped in lambdas so that they run inside raised, not while the table is built.
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"STRINGOF -1", [] { STRINGOF(-1, 'a'); }},
      {"SPACES -1", [] { SPACES(-1); }},
      {"CHR -1", [] { CHR(-1); }},
      {"CHR 256", [] { CHR(256); }},
      {"LEFT -1", [] { LEFT("abc", -1); }},
      {"FIELD width -1", [] { FIELD("abc", -1); }},
  };
  for (const auto& [name, call] : cases) EXPECT_EQ(raised(call), 5) << name;
}

TEST(TextOps, Results) {
  struct Case {
    const char* name;
    std::string got, want;
  };
  // STRINGOF keeps the low byte of its code, so 0x141 gives 0x41, 'A', while CHR refuses 256. CHR
  // 0 needs the counted constructor: a "\0" literal would convert to an empty string.
  const std::vector<Case> cases = {
      {"STRINGOF 0", STRINGOF(0, 'x'), ""},
      {"STRINGOF low 8 bits", STRINGOF(3, 0x141), "AAA"},
      {"SPACES 0", SPACES(0), ""},
      {"SPACES 3", SPACES(3), "   "},
      {"CHR 0", CHR(0), std::string(1, '\0')},
      {"CHR 255", CHR(255), "\xff"},
      {"LEFT more than the length", LEFT("abc", 10), "abc"},
      {"FIELD pads", FIELD("ab", 5), "ab   "},
      {"FIELD cuts", FIELD("abcdef", 4), "abcd"},
      {"FIELD width 0", FIELD("abc", 0), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

}  // namespace
