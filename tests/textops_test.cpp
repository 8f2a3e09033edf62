/*
 * Checks the string functions of tui/textops.h through tables of cases, each reported by its name
 * or its operands. One test expects error 5 from bad arguments, caught by raised; the others
 * compare returned values, mostly at the edges of the allowed ranges.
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
  // The calls sit in lambdas so that each one raises inside raised, not while the table is built.
  // JOIN fails here at 32767 + 1 = 32768 characters.
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"STRINGOF -1", [] { STRINGOF(-1, 'a'); }},
      {"SPACES -1", [] { SPACES(-1); }},
      {"CHR -1", [] { CHR(-1); }},
      {"CHR 256", [] { CHR(256); }},
      {"ASC of empty", [] { ASC(""); }},
      {"JOIN past 32767", [] { JOIN(std::string(32767, 'a'), "b"); }},
      {"MID start 0", [] { MID("abc", 0, 1); }},
      {"MID length -1", [] { MID("abc", 1, -1); }},
      {"LEFT -1", [] { LEFT("abc", -1); }},
      {"RIGHT -1", [] { RIGHT("abc", -1); }},
      {"FIELD width -1", [] { FIELD("abc", -1); }},
  };
  for (const auto& [name, call] : cases) EXPECT_EQ(raised(call), 5) << name;
}

TEST(TextOps, Results) {
  struct Case {
    const char* name;
    std::string got, want;
  };
  // The calls run as the table is built, so an error raised by one ends the test before any
  // comparison. STRINGOF keeps the low 8 bits of a code: 0x141 becomes 0x41, 'A'. A MID start just
  // past the end gives an empty string, not error 5.
  const std::vector<Case> cases = {
      {"STRINGOF 0", STRINGOF(0, 'x'), ""},
      {"STRINGOF low 8 bits", STRINGOF(3, 0x141), "AAA"},
      {"SPACES 0", SPACES(0), ""},
      {"SPACES 3", SPACES(3), "   "},
      {"CHR 0", CHR(0), std::string(1, '\0')},
      {"CHR 255", CHR(255), "\xff"},
      {"JOIN to 32767", JOIN(std::string(32766, 'a'), "b"), std::string(32766, 'a') + "b"},
      {"MID start past the end", MID("abc", 4, 2), ""},
      {"MID length cut", MID("abcdef", 5, 10), "ef"},
      {"MID inside", MID("abcdef", 2, 3), "bcd"},
      {"MID length 0", MID("abc", 1, 0), ""},
      {"LEFT more than the length", LEFT("abc", 10), "abc"},
      {"RIGHT 0", RIGHT("abc", 0), ""},
      {"RIGHT 2", RIGHT("abcdef", 2), "ef"},
      {"RIGHT at least the length", RIGHT("abc", 3), "abc"},
      {"RIGHT more than the length", RIGHT("abc", 9), "abc"},
      {"FIELD pads", FIELD("ab", 5), "ab   "},
      {"FIELD cuts", FIELD("abcdef", 4), "abcd"},
      {"FIELD width 0", FIELD("abc", 0), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  // Read as a signed char, 0xE9 would come out as -23.
  EXPECT_EQ(ASC("\xe9x"), 0xE9) << "codes are unsigned";
}

TEST(TextOps, FindAndCompare) {
  struct Find {
    std::string text, sought;
    int at;
  };
  // Positions count from 1 and 0 means not found, so "ca" in "abcabc" is at 3. An empty sought
  // string is found at 1, except in an empty text, where the answer is 0.
  for (const Find& f :
       {Find{"abcabc", "ca", 3}, Find{"abc", "a", 1}, Find{"abc", "abcd", 0}, Find{"abc", "x", 0},
        Find{"", "", 0}, Find{"", "a", 0}, Find{"abc", "", 1}}) {
    EXPECT_EQ(FIND(f.text, f.sought), f.at) << '"' << f.text << "\" \"" << f.sought << '"';
  }
  struct Compare {
    std::string a, b;
    int order;
  };
  // The first differing byte decides before length does, so "b" is above "abc"; a string that is a
  // prefix of the other is the lower. Bytes compare unsigned, which puts "\xff" above "a".
  for (const Compare& c : {Compare{"abc", "abc", 0}, Compare{"", "", 0}, Compare{"ab", "abc", -1},
                           Compare{"abc", "ab", 1}, Compare{"abd", "abc", 1},
                           Compare{"\xff", "a", 1}, Compare{"b", "abc", 1}, Compare{"", "a", -1}}) {
    EXPECT_EQ(COMPARE(c.a, c.b), c.order) << '"' << c.a << "\" \"" << c.b << '"';
  }
}

}  // namespace
