/*
 * Looks up, for a cell's code, the forms a display can be sent: Unicode, plain ASCII or DEC line
 * drawing. Constant tables indexed by the code hold the answers, so no function keeps state and
 * calls may come in any order. CP437SHOWN ties them together, going from a code's own glyph
 * through kLookalikes to CP437ASCII. UNICODECP437 runs the other way by searching the Unicode
 * table, and APPENDUTF8 turns such a character into bytes.
 */
#include "tui/cp437.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tui {

namespace {

// Glyphs of codes 1..31, 127 and 128..255; 32..126 are ASCII and 0 is a blank.
constexpr std::u32string_view kLow =
    U"\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C"
    U"\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194\u25B2"
    U"\u25BC";
// Entry i belongs to code 128 + i, so the order is the data: U+00C7 comes first and is code 128.
constexpr std::u32string_view kHigh =
    U"\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00EF\u00EE\u00EC\u00C4"
    U"\u00C5\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9\u00FF\u00D6\u00DC\u00A2\u00A3\u00A5"
    U"\u20A7\u0192\u00E1\u00ED\u00F3\u00FA\u00F1\u00D1\u00AA\u00BA\u00BF\u2310\u00AC\u00BD\u00BC"
    U"\u00A1\u00AB\u00BB\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557"
    U"\u255D\u255C\u255B\u2510\u2514\u2534\u252C\u251C\u2500\u253C\u255E\u255F\u255A\u2554\u2569"
    U"\u2566\u2560\u2550\u256C\u2567\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256B\u256A\u2518"
    U"\u250C\u2588\u2584\u258C\u2590\u2580\u03B1\u00DF\u0393\u03C0\u03A3\u03C3\u00B5\u03C4\u03A6"
    U"\u0398\u03A9\u03B4\u221E\u03C6\u03B5\u2229\u2261\u00B1\u2265\u2264\u2320\u2321\u00F7\u2248"
    U"\u00B0\u2219\u00B7\u221A\u207F\u00B2\u25A0\u00A0";
// A glyph dropped or doubled would shift every later code; the sizes stop the build instead.
static_assert(kLow.size() == 31 && kHigh.size() == 128);

// Runs at compile time. kLow has no entry for code 0, hence the i - 1: code 1 takes kLow[0],
// U+263A.
constexpr std::array<char32_t, 256> makeTable() {
  std::array<char32_t, 256> t{};
  t[0] = U' ';
  for (int i = 1; i < 32; ++i) t[i] = kLow[i - 1];
  for (int i = 32; i < 127; ++i) t[i] = static_cast<char32_t>(i);
  t[127] = U'\u2302';
  for (int i = 128; i < 256; ++i) t[i] = kHigh[i - 128];
  return t;
}

constexpr std::array<char32_t, 256> kTable = makeTable();

// ASCII look-alikes of codes 0..31 and 128..255: accents dropped, lines as - | + and blocks as #.
constexpr std::string_view kAsciiLow = " oO****.#o#mfdd*><|!PS_|^v><L-^v";
// The three pieces start at codes 128, 176 and 224. Code 0xC9, a double corner, is index 73 and
// gives '+'.
constexpr std::string_view kAsciiHigh =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--%/!<>"
    ":%#|++++++|+++++++++-++++++++=+++++++++++++#_||-"
    "aBGpSsutOOOd8oen=+><||/~o..vn2# ";
// The DEC special graphics of codes 0..31 and 128..255: lines, corners, shades; ' ' for none.
constexpr std::string_view kDecLow = "    `  ~                -.+,    ";
// Split at the same codes as kAsciiHigh; index 73 (code 0xC9) is 'l' here, the upper left corner.
constexpr std::string_view kDecHigh =
    "                            }                   "
    "aaaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl0qxxq"
    "   {             gzy    f~~     ";
static_assert(kAsciiLow.size() == 32 && kAsciiHigh.size() == 128);

// Look-alikes of the glyphs a console font often lacks, best first: a code and its stand-ins.
struct Lookalike {
  uint8_t code;
  // Tried from left to right, so a character further along is reached only when the font lacks
  // those before it.
  std::u32string_view instead;
};
// The half blocks of the frames go to the eighth-blocks at their edge, then to a line there.
constexpr std::array<Lookalike, 38> kLookalikes{{
    {0xB0, U"\u2592"},       {0xB1, U"\u2591\u2593"}, {0xB2, U"\u2592"},
    {0xB5, U"\u2524"},       {0xB6, U"\u2524"},       {0xB7, U"\u2510"},
    {0xB8, U"\u2510"},       {0xB9, U"\u2524"},       {0xBA, U"\u2502"},
    {0xBB, U"\u2510"},       {0xBC, U"\u2518"},       {0xBD, U"\u2518"},
    {0xBE, U"\u2518"},       {0xC6, U"\u251C"},       {0xC7, U"\u251C"},
    {0xC8, U"\u2514"},       {0xC9, U"\u250C"},       {0xCA, U"\u2534"},
    {0xCB, U"\u252C"},       {0xCC, U"\u251C"},       {0xCD, U"\u2500"},
    {0xCE, U"\u253C"},       {0xCF, U"\u2534"},       {0xD0, U"\u2534"},
    {0xD1, U"\u252C"},       {0xD2, U"\u252C"},       {0xD3, U"\u2514"},
    {0xD4, U"\u2514"},       {0xD5, U"\u250C"},       {0xD6, U"\u250C"},
    {0xD7, U"\u253C"},       {0xD8, U"\u253C"},       {0xDB, U"\u2593\u25A0"},
    {0xDC, U"\u2581\u2500"}, {0xDD, U"\u258F\u2502"}, {0xDE, U"\u2595\u2502"},
    {0xDF, U"\u2594\u2500"}, {0xFE, U"\u25AE\u2588"},
}};
static_assert(kDecLow.size() == 32 && kDecHigh.size() == 128);

}  // namespace

char32_t CP437UNICODE(uint8_t code) {
  return kTable[code];
}

// Searches the table from code 1, the lowest match winning. Code 0 is left out because it shows as
// a blank too, and a space has to come back as 32.
int UNICODECP437(char32_t ch) {
  if (ch >= 32 && ch < 127) return static_cast<int>(ch);
  for (int i = 1; i < 256; ++i) {
    if (kTable[i] == ch) return i;
  }
  return -1;
}

// Picks the shortest encoding by range, the top bits first, then six bits per following byte.
// U+2500 takes three bytes: E2 94 80.
void APPENDUTF8(std::string& out, char32_t ch) {
  const auto c = static_cast<uint32_t>(ch);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The binary search is why fontglyphs has to be sorted. With 0xDC and a font lacking U+2584,
// U+2581 is tried, then U+2500, and at last '_' is returned.
char32_t CP437SHOWN(uint8_t code, std::u32string_view fontglyphs) {
  const auto has = [fontglyphs](char32_t ch) {
    return fontglyphs.empty() || std::binary_search(fontglyphs.begin(), fontglyphs.end(), ch);
  };
  const char32_t own = CP437UNICODE(code);
  if (has(own)) return own;
  for (const Lookalike& l : kLookalikes) {
    if (l.code != code) continue;
    for (const char32_t ch : l.instead) {
      if (has(ch)) return ch;
    }
  }
  // Not looked up in fontglyphs: this last resort is returned even if the list doesn't hold it.
  return static_cast<unsigned char>(CP437ASCII(code));
}

char CP437ASCII(uint8_t code) {
  if (code < 32) return kAsciiLow[code];
  if (code == 127) return '^';
  if (code > 127) return kAsciiHigh[code - 128];
  return static_cast<char>(code);
}

// Codes 32..127 have no table entry, so c stays ' ' and they give 0 as well; a caller needs
// another form for them.
char CP437DEC(uint8_t code) {
  char c = ' ';
  if (code < 32) c = kDecLow[code];
  if (code > 127) c = kDecHigh[code - 128];
  return c == ' ' ? '\0' : c;
}

}  // namespace tui
