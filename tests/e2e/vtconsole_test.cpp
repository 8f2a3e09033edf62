// The program on the Linux console (vgacon and fbcon) in QEMU: the switch to 50 rows by an 8-row
// font and the user's font, map and size back at every end, the colours and half blocks seen
// in the screendump, look-alikes for a font without half blocks, the modified keys the console
// sends as plain ones, and the earlier screen back on a console that needed no switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>

#include "e2e/doom.h"
#include "e2e/qemu.h"
#include "tui/colours.h"

namespace {

using e2e::Guest;
using e2e::GuestSetup;
using e2e::Image;

// A PC colour as the screendump shows it, 0xRRGGBB: the PC palette, which near() lets differ by
// VGA's 6-bit DAC values widened (0x2A as 0xA8) on vgacon.
constexpr uint32_t rgbof(int pc) {
  const tui::Rgb c = tui::PCPALETTE[static_cast<std::size_t>(pc)];
  return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
}
constexpr uint32_t kBlue = rgbof(tui::colour::BLUE);
constexpr uint32_t kRed = rgbof(tui::colour::RED);
constexpr uint32_t kBrightWhite = rgbof(tui::colour::BRIGHTWHITE);
constexpr uint32_t kBlack = rgbof(tui::colour::BLACK);

bool near(uint32_t got, uint32_t want) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int g = static_cast<int>((got >> shift) & 0xFF);
    const int w = static_cast<int>((want >> shift) & 0xFF);
    if (std::abs(g - w) > 3) return false;
  }
  return true;
}

// A character cell's pixels: cw x ch from the top left, the first 8 columns of it (VGA's ninth
// column repeats the eighth for line-drawing glyphs and is blank for the rest).
struct Cells {
  int cw;  // a cell's width in pixels
  int ch;  // and height
  uint32_t at(const Image& img, int row, int col, int x, int y) const {
    return img.at((col - 1) * cw + x, (row - 1) * ch + y);
  }
  // The colour of the cell's lit pixels when they have one, else kBlack; lit: any pixel shown.
  uint32_t ink(const Image& img, int row, int col, bool* mixed = nullptr) const {
    uint32_t colour = kBlack;
    bool many = false;
    for (int y = 0; y < ch; ++y) {
      for (int x = 0; x < 8; ++x) {
        const uint32_t p = at(img, row, col, x, y);
        if (p == kBlack) continue;
        if (colour != kBlack && p != colour) many = true;
        colour = p;
      }
    }
    if (mixed != nullptr) *mixed = many;
    return colour;
  }
  // The lit pixels as rows of '#' and '.', for the shape of a glyph.
  std::string shape(const Image& img, int row, int col) const {
    std::string out;
    for (int y = 0; y < ch; ++y) {
      for (int x = 0; x < 8; ++x) out += at(img, row, col, x, y) == kBlack ? '.' : '#';
      out += '\n';
    }
    return out;
  }
};

// The shape is a half block: ▄ lower ('l'), ▀ upper ('u'), ▌ left ('L'), ▐ right ('R'). Fonts
// split a cell of an odd or even height a row either way of the middle.
bool ishalf(const std::string& shape, const Cells& c, char which) {
  const bool across = which == 'l' || which == 'u';  // the split is between rows
  const int lines = across ? c.ch : 8;
  const int length = across ? 8 : c.ch;
  std::string line;  // per row (or column): '#' all lit, '.' all dark
  for (int i = 0; i < lines; ++i) {
    int lit = 0;
    for (int j = 0; j < length; ++j) {
      const int y = across ? i : j;
      const int x = across ? j : i;
      lit += shape[static_cast<std::size_t>(y * 9 + x)] == '#' ? 1 : 0;
    }
    if (lit != 0 && lit != length) return false;
    line += lit != 0 ? '#' : '.';
  }
  const auto n = std::count(line.begin(), line.end(), '#');
  const std::string lit(static_cast<std::size_t>(n), '#');
  const std::string dark(static_cast<std::size_t>(lines - n), '.');
  const bool far = which == 'l' || which == 'R';  // lit at the bottom or the right
  return line == (far ? dark + lit : lit + dark) && std::abs(2 * static_cast<int>(n) - lines) <= 2;
}

// The first screen is up: the highlighted item and the first value are drawn.
auto firstscreen(const Cells& c) {
  return [c](const Image& img) {
    return c.ink(img, 15, 2) != kBlack && c.ink(img, 2, 20) != kBlack &&
           c.ink(img, 16, 2) != kBlack;
  };
}

// The first screen's colours at known cells, and the half blocks of its frames.
void expectfirstscreen(const Image& img, const Cells& c) {
  EXPECT_TRUE(ishalf(c.shape(img, 1, 1), c, 'l')) << "panel frame, top: ▄\n" << c.shape(img, 1, 1);
  EXPECT_TRUE(ishalf(c.shape(img, 2, 1), c, 'L')) << "panel frame, left: ▌\n" << c.shape(img, 2, 1);
  EXPECT_TRUE(ishalf(c.shape(img, 12, 1), c, 'u')) << "panel frame, bottom: ▀\n"
                                                   << c.shape(img, 12, 1);
  EXPECT_TRUE(ishalf(c.shape(img, 15, 17), c, 'R')) << "menu frame, right: ▐\n"
                                                    << c.shape(img, 15, 17);
  const struct {
    int row, col;
    uint32_t colour;
    const char* what;
  } kCells[] = {
      {1, 1, kBlue, "frame"},
      {2, 2, kBlue, "label I"},
      {2, 20, kRed, "value 1"},
      {16, 2, kRed, "item I"},
      {15, 2, kBrightWhite, "highlight I"},
      {12, 1, kBlue, "frame"},
  };
  for (const auto& k : kCells) {
    bool mixed = false;
    const uint32_t ink = c.ink(img, k.row, k.col, &mixed);
    EXPECT_TRUE(near(ink, k.colour)) << k.what << " at row " << k.row << ", column " << k.col
                                     << ": #" << std::hex << ink << ", not #" << k.colour;
    EXPECT_FALSE(mixed) << k.what;
  }
}

// A field of the guest's DOOM.EXE, read back through the serial shell.
int32_t guestfield(Guest& g, const testing_support::Field& f) {
  const std::string out = g.sh("od -An -tu1 -j" + std::to_string(f.offset) + " -N" +
                               std::to_string(f.width) + " /w/DOOM.EXE");
  std::istringstream in(out);
  uint32_t v = 0;
  int shift = 0;
  for (unsigned b = 0; in >> b; shift += 8) v |= b << shift;
  return static_cast<int32_t>(v);
}

constexpr const char* kTty1 = "/dev/tty1";

// What /dev/vcs1 gives, a screen's characters without line ends, as its rows.
std::string rows(const std::string& screen, std::size_t cols) {
  std::string out;
  for (std::size_t at = 0; at < screen.size(); at += cols) {
    std::string row = screen.substr(at, cols);
    row.erase(row.find_last_not_of(' ') + 1);
    out += "\n" + row;
  }
  return out;
}

void setfont(Guest& g, const std::string& font) {
  g.sh(std::string("setfont -C ") + kTty1 + " /usr/share/consolefonts/" + font + ".psf");
}

// vgacon at 80 x 25 with its 16-row font: the program loads its own 8-row font for 50 rows,
// draws in any locale (LANG=C), takes Ctrl+End and Ctrl+Right as themselves, saves, and puts
// back the font, map, size and the screen that was there before.
TEST(E2eVtConsole, VgaconSwitchesTo50RowsAndGivesEverythingBack) {
  Guest g(GuestSetup{});
  const std::pair<int, int> before = g.size();
  ASSERT_EQ(before, std::make_pair(25, 80));
  const std::string font = g.font();
  g.sh(std::string("echo EARLIER-SCREEN-LINE > ") + kTty1);
  g.start("LANG=C ammotune");
  const Cells cells{9, 8};
  const Image first = g.waitscreen(firstscreen(cells));
  EXPECT_EQ(g.size(), std::make_pair(50, 80));
  EXPECT_NE(g.font(), font) << "the program's own font for the run";
  expectfirstscreen(first, cells);

  // MAXIMUM SHELLS: 456, Home, Right, Ctrl+End leaves 4; 7; Home, Ctrl+Right to the end; 8.
  g.keys({"down", "down", "down", "down", "ret"});
  g.keys({"4", "5", "6", "home", "right", "ctrl-end", "7", "home", "ctrl-right", "8", "ret"});
  g.keys({"up", "up", "ret"});  // SAVE CHANGES
  EXPECT_EQ(g.status(), 0);
  EXPECT_EQ(guestfield(g, e2e::kFields[4]), 478) << "Ctrl+End, Ctrl+Right as themselves";
  EXPECT_EQ(g.size(), before);
  EXPECT_EQ(g.font(), font) << "the font and its Unicode map as they were";
  EXPECT_NE(g.sh("cat /dev/vcs1").find("EARLIER-SCREEN-LINE"), std::string::npos)
      << "the screen from before the run";
}

// vga=ext: 80 x 50 already; used as it is, the font untouched.
TEST(E2eVtConsole, VgaExtIsUsedAsItIs) {
  Guest g(GuestSetup{.append = {"vga=ext"}});
  ASSERT_EQ(g.size(), std::make_pair(50, 80));
  const std::string font = g.font();
  g.start("ammotune");
  const Cells cells{9, 8};
  const Image first = g.waitscreen(firstscreen(cells));
  expectfirstscreen(first, cells);
  EXPECT_EQ(g.font(), font);
  g.key("esc");
  EXPECT_EQ(g.status(), 0);
  EXPECT_EQ(g.size(), std::make_pair(50, 80));
  EXPECT_EQ(g.font(), font);
}

// A Lat15 font of 16 rows: replaced by the program's for the run, lent back for a stop, and
// back after a crash.
TEST(E2eVtConsole, Lat15FontComesBackForAStopAndAfterACrash) {
  Guest g(GuestSetup{});
  setfont(g, "Lat15-Fixed16");
  const std::string font = g.font();
  // A shell with job control, as at a login: the program in a process group of its own, which
  // can stop; once it has, the shell waits for the test to say when it is to go on.
  g.start(
      "set -m; ammotune; touch /tmp/stopped; while [ ! -e /tmp/go-on ]; do usleep 100000; done; "
      "fg");
  const Cells cells{9, 8};
  const Image first = g.waitscreen(firstscreen(cells));
  EXPECT_EQ(g.size(), std::make_pair(50, 80));
  EXPECT_TRUE(ishalf(cells.shape(first, 1, 1), cells, 'l')) << "the program's own ▄";
  // Stopped, the shell has the user's font; continued, the program has its own again.
  g.sh("kill -TSTP $(pidof ammotune); while [ ! -e /tmp/stopped ]; do usleep 100000; done");
  EXPECT_EQ(g.size(), std::make_pair(25, 80));
  EXPECT_EQ(g.font(), font);
  g.sh("touch /tmp/go-on; sleep 1");
  EXPECT_EQ(g.size(), std::make_pair(50, 80));
  const Image again = g.waitscreen(firstscreen(cells));
  EXPECT_TRUE(ishalf(cells.shape(again, 1, 1), cells, 'l')) << "the program's own ▄ again";
  g.sh("kill -SEGV $(pidof ammotune)");
  EXPECT_EQ(g.status(), 128 + 11);
  EXPECT_EQ(g.size(), std::make_pair(25, 80));
  EXPECT_EQ(g.font(), font);
}

// A Lat15 font of 8 rows on vga=ext: 50 rows, so it stays; it has no half blocks, and the
// frames are drawn with its lines instead of its missing-glyph mark.
TEST(E2eVtConsole, Lat15WithoutHalfBlocksGetsLookAlikes) {
  Guest g(GuestSetup{.append = {"vga=ext"}});
  setfont(g, "Lat15-VGA8");
  const std::string font = g.font();
  g.start("ammotune");
  const Cells cells{9, 8};
  const Image first = g.waitscreen(firstscreen(cells));
  // ─ for ▄ and ▀: lit rows are whole rows; │ for ▌ and ▐: lit columns are whole columns.
  const std::string top = cells.shape(first, 1, 1);
  const std::string side = cells.shape(first, 2, 1);
  int fullrows = 0;
  for (int y = 0; y < cells.ch; ++y) {
    const std::string row = top.substr(static_cast<std::size_t>(y) * 9, 8);
    EXPECT_TRUE(row == "########" || row == "........") << top;
    fullrows += row == "########" ? 1 : 0;
  }
  EXPECT_GE(fullrows, 1) << top;
  EXPECT_LE(fullrows, 2) << top;
  for (int x = 0; x < 8; ++x) {
    int lit = 0;
    for (int y = 0; y < cells.ch; ++y) lit += side[static_cast<std::size_t>(y) * 9 + x] == '#';
    EXPECT_TRUE(lit == 0 || lit == cells.ch) << side;
  }
  EXPECT_NE(side.find('#'), std::string::npos) << side;
  g.key("esc");
  EXPECT_EQ(g.status(), 0);
  EXPECT_EQ(g.font(), font);
}

// fbcon at 1024 x 768 with an 8 x 16 font, 128 x 48: the kernel's 8 x 8 font makes it 128 x 96;
// a SIGTERM ends the run, and the font and size come back.
TEST(E2eVtConsole, FbconSwitchesAndASignalGivesItBack) {
  Guest g(GuestSetup{.append = {"video=1024x768"}, .framebuffer = true});
  const std::pair<int, int> before = g.size();
  ASSERT_EQ(before, std::make_pair(48, 128));
  const std::string font = g.font();
  g.start("ammotune");
  const Cells cells{8, 8};
  const Image first = g.waitscreen(firstscreen(cells));
  const std::pair<int, int> during = g.size();
  EXPECT_GE(during.first, 50);
  EXPECT_EQ(during.second, 128);
  expectfirstscreen(first, cells);
  g.sh("kill -TERM $(pidof ammotune)");
  EXPECT_EQ(g.status(), 128 + 15);
  EXPECT_EQ(g.size(), before);
  EXPECT_EQ(g.font(), font);
}

// fbcon at 1280 x 800, 160 x 50: big enough as it is; it has no alternate screen, and the
// screen from before comes back at the end.
TEST(E2eVtConsole, LargerFbconGetsItsEarlierScreenBack) {
  Guest g(GuestSetup{.append = {"video=1280x800"}, .framebuffer = true});
  ASSERT_EQ(g.size(), std::make_pair(50, 160));
  const std::string font = g.font();
  g.sh(std::string("echo EARLIER-SCREEN-LINE > ") + kTty1);
  g.start("ammotune");
  const Cells cells{8, 16};
  const Image first = g.waitscreen(firstscreen(cells));
  expectfirstscreen(first, cells);
  g.key("esc");
  EXPECT_EQ(g.status(), 0);
  EXPECT_EQ(g.size(), std::make_pair(50, 160));
  EXPECT_EQ(g.font(), font);
  EXPECT_NE(g.sh("cat /dev/vcs1").find("EARLIER-SCREEN-LINE"), std::string::npos);
}

// vgacon at 40 x 25: even an 8-row font leaves it too narrow. Error 5, with what would help on a
// console, and the font as it was.
TEST(E2eVtConsole, TooNarrowGetsTheConsoleHint) {
  Guest g(GuestSetup{.append = {"vga=0x100"}});
  ASSERT_EQ(g.size(), std::make_pair(25, 40));
  const std::string font = g.font();
  g.start("ammotune");
  std::string shown;
  for (int i = 0; i < 100 && shown.find("Hit any key") == std::string::npos; ++i) {
    shown = g.sh("usleep 100000; cat /dev/vcs1");
  }
  EXPECT_NE(shown.find("Illegal function call"), std::string::npos) << rows(shown, 40);
  g.sh("sleep 1");  // the prompt throws away keys typed before its short pause has passed
  g.key("ret");
  EXPECT_NE(g.status(), 0);
  shown = g.sh("cat /dev/vcs1");
  EXPECT_NE(shown.find("the console is 40"), std::string::npos) << rows(shown, 40);
  EXPECT_NE(shown.find("setfont with an 8-row font, or boot with vga=ext"), std::string::npos)
      << rows(shown, 40);
  EXPECT_EQ(shown.find("enlarge the window"), std::string::npos) << rows(shown, 40);
  EXPECT_EQ(g.size(), std::make_pair(25, 40));
  EXPECT_EQ(g.font(), font);
}

// vgacon at 80 x 28 with a 14-row font has 392 lines, 49 rows of 8: a 7-row font gives 56.
TEST(E2eVtConsole, Vgacon28RowsSwitchesToSevenRowGlyphs) {
  Guest g(GuestSetup{.append = {"vga=0x0F03"}});
  ASSERT_EQ(g.size(), std::make_pair(28, 80));
  const std::string font = g.font();
  g.start("ammotune");
  const Cells cells{9, 7};
  const Image first = g.waitscreen(firstscreen(cells));
  EXPECT_EQ(g.size(), std::make_pair(56, 80));
  EXPECT_TRUE(ishalf(cells.shape(first, 1, 1), cells, 'l')) << cells.shape(first, 1, 1);
  g.key("esc");
  EXPECT_EQ(g.status(), 0);
  EXPECT_EQ(g.size(), std::make_pair(28, 80));
  EXPECT_EQ(g.font(), font);
}

}  // namespace
