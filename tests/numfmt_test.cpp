/*
 * Checks how numbers turn into text and how that text lands on the screen. The conversion tests
 * compare tables of values with the exact strings from NUMBERTEXT and FORMATTEDTEXT and need no
 * screen. The output tests start a screen, place the cursor, print, then read cells and cursor
 * back from CONSOLE.grid.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/consoletest.h"
#include "support/golden.h"
#include "support/raised.h"
#include "tui/console.h"
#include "tui/numfmt.h"

namespace {

using testing_support::raised;

// A number and the text it gives.
struct FloatText {
  float value;
  // The whole result: leading and trailing blanks are compared too.
  const char* text;
};

TEST(NumberText, Integers) {
  struct Case {
    int32_t value;
    const char* text;
  };
  // The place before the digits holds a blank or the minus, and one blank follows. INT32_MIN has
  // no positive counterpart in 32 bits, so its digits can't come from a plain negation.
  for (const Case c : {Case{200, " 200 "}, Case{0, " 0 "}, Case{-1, "-1 "}, Case{-32768, "-32768 "},
                       Case{1000000, " 1000000 "}, Case{INT32_MAX, " 2147483647 "},
                       Case{INT32_MIN, "-2147483648 "}}) {
    EXPECT_EQ(tui::NUMBERTEXT(c.value), c.text);
  }
}

TEST(NumberText, SinglePrecision) {
  // At most seven significant digits appear: 9999999 stays plain, while 1e7 needs an eighth and
  // takes an exponent. The largest float is really 3.40282347E+38, so it rounds to 3.402823, not
  // up to 3.402824.
  const std::vector<FloatText> cases = {
      {1000000.0F, " 1000000 "},
      {0.5F, " .5 "},
      {-0.25F, "-.25 "},
      {1.0F / 3.0F, " .3333333 "},
      {0.0F, " 0 "},
      {1e7F, " 1E+07 "},
      {1e-8F, " 1E-08 "},
      {10.0F, " 10 "},
      {-15.0F, "-15 "},
      {2.5F, " 2.5 "},
      {123.456F, " 123.456 "},
      {9999999.0F, " 9999999 "},
      {12345678.0F, " 1.234568E+07 "},
      {12345645.0F, " 1.234565E+07 "},  // an exact half rounds away from zero
      {1e-7F, " .0000001 "},            // power of ten -7: still plain
      {1.5e-7F, " 1.5E-07 "},           // last digit at -8: exponent
      {0.0001F, " .0001 "},
      {1e20F, " 1E+20 "},
      {-3.4028235e38F, "-3.402823E+38 "},
      {-std::numeric_limits<float>::infinity(), "-3.402823E+38 "},  // shown as the largest
      {std::numeric_limits<float>::quiet_NaN(), " 0 "},
  };
  for (const auto& c : cases) EXPECT_EQ(tui::NUMBERTEXT(c.value), c.text) << c.value;
}

TEST(FormattedText, NinePlaces) {
  // Halves round away from zero, and a number too long for the pattern gets a leading %. In
  // exponent form the sign place and digits still fill nine places: -10995116 times 10^5.
  const std::vector<FloatText> cases = {
      {1000000.0F, "  1000000"},
      {200.0F, "      200"},
      {0.0F, "        0"},
      {2.5F, "        3"},
      {0.5F, "        1"},
      {-2.5F, "       -3"},
      {-5.0F, "       -5"},
      {123456789.0F, "123456792"},     // the float held, every digit
      {2147483648.0F, "%2147483648"},  // ten digits: nothing cut
      {-2147483648.0F, "%-2147483648"},
      {1099511627776.0F, "%1099511627776"},   // 4 longer than the pattern
      {-1099511627776.0F, "%-10995116E+05"},  // 5 longer: exponent form
      {1e14F, "% 10000000E+07"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tui::FORMATTEDTEXT("#########", c.value), c.text) << c.value;
}

TEST(FormattedText, PatternLengths) {
  EXPECT_EQ(tui::FORMATTEDTEXT("#", 7.0F), "7");
  EXPECT_EQ(tui::FORMATTEDTEXT("#", 12.0F), "%12");
  // 2^70: sixteen exact significant digits, then zeros.
  EXPECT_EQ(tui::FORMATTEDTEXT(std::string(24, '#'), std::ldexp(1.0F, 70)),
            "  1180591620717411000000");
  // The pattern may hold 1 to 24 places; both lengths just outside raise error 5.
  EXPECT_EQ(raised([] { tui::FORMATTEDTEXT("", 1.0F); }), 5);
  EXPECT_EQ(raised([] { tui::FORMATTEDTEXT(std::string(25, '#'), 1.0F); }), 5);
}

class NumberOutputTest : public testing_support::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    startscreen();
  }
  // The text ends in a newline even for a single row, hence the "\n" in each expectation.
  static std::string row(int r, int x1, int x2) {
    return testing_support::screentext(tui::CONSOLE.grid, x1, r, x2, r);
  }
};

TEST_F(NumberOutputTest, PlainNumbersPassTheFitCheckAsOneText) {
  tui::MOVECURSOR(3, 76);
  tui::PRINTNUMBER(int32_t{200}, false);  // ends exactly in column 80
  EXPECT_EQ(row(3, 76, 80), " 200 \n");
  EXPECT_TRUE(tui::CONSOLE.grid.pendingwrap());
  // "-32768 " takes seven columns and only four are left, so all of it moves to row 6. The true
  // argument then ends the line, which puts the cursor on row 7.
  tui::MOVECURSOR(5, 77);
  tui::PRINTNUMBER(int16_t{-32768}, true);
  EXPECT_EQ(row(5, 77, 80), "    \n");
  EXPECT_EQ(row(6, 1, 8), "-32768  \n");
  EXPECT_EQ(tui::CONSOLE.grid.row(), 7);
  EXPECT_EQ(tui::CONSOLE.grid.col(), 1);
  tui::MOVECURSOR(9, 70);
  tui::PRINTNUMBER(0.5F, false);
  EXPECT_EQ(row(9, 70, 74), " .5  \n");
}

TEST_F(NumberOutputTest, FormattedNumbersWrapWithoutAFitCheck) {
  // Six of the nine places fit in columns 75 to 80; the last three digits continue on row 4.
  tui::MOVECURSOR(3, 75);
  tui::PRINTFORMATTED("#########", 1000000.0F);
  EXPECT_EQ(row(3, 75, 80), "  1000\n");
  EXPECT_EQ(row(4, 1, 4), "000 \n");
  EXPECT_EQ(tui::CONSOLE.grid.row(), 4);
  EXPECT_EQ(tui::CONSOLE.grid.col(), 4) << "no line end follows";
}

}  // namespace
