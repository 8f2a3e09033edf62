#include "tui/term/keydecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tui::EXTENDEDKEY;
using tui::term::KeyDecoder;
namespace scan = tui::scan;

// Every key the bytes give at once, without any silence.
std::vector<std::string> keysof(KeyDecoder& d, std::string_view bytes) {
  d.feed(bytes);
  std::vector<std::string> keys;
  while (auto k = d.next()) keys.push_back(*k);
  return keys;
}

std::vector<std::string> keysof(std::string_view bytes) {
  KeyDecoder d;
  return keysof(d, bytes);
}

using Keys = std::vector<std::string>;

struct Case {
  const char* bytes;  // what the terminal sends
  int scancode;       // the scan code READKEY gives after code 0
};

// The cursor block and F1..F4 come as ESC [ letter or ESC O letter, depending on the terminal's
// cursor key mode; both forms must give the same key.
TEST(KeyDecoder, LetterKeysInBothForms) {
  const Case cases[] = {
      {"A", scan::UP},     {"B", scan::DOWN},   {"D", scan::LEFT}, {"C", scan::RIGHT},
      {"H", scan::HOME},   {"F", scan::END},    {"P", scan::F1},   {"Q", scan::F1 + 1},
      {"R", scan::F1 + 2}, {"S", scan::F1 + 3},
  };
  for (const Case& c : cases) {
    for (const std::string intro : {"\x1b[", "\x1bO"}) {
      const std::string bytes = intro + c.bytes;
      if (bytes == "\x1b[P") continue;  // st's Delete, below
      EXPECT_EQ(keysof(bytes), Keys{EXTENDEDKEY(c.scancode)}) << bytes.substr(1);
    }
  }
}

// st sends Insert, Delete and Ctrl+End as ESC [ 4 h, ESC [ P and ESC [ J outside
// keypad-transmit mode.
TEST(KeyDecoder, StInsertDeleteAndCtrlEnd) {
  EXPECT_EQ(keysof("\x1b[4h"), Keys{EXTENDEDKEY(scan::INS)});
  EXPECT_EQ(keysof("\x1b[P"), Keys{EXTENDEDKEY(scan::DEL)});
  EXPECT_EQ(keysof("\x1b[J"), Keys{EXTENDEDKEY(scan::CTRLEND)});
  EXPECT_EQ(keysof("\x1b[1;2P"), Keys{EXTENDEDKEY(scan::SHIFTF1)});
}

// The rest of the table, in the forms of xterm, vt220, rxvt and the Linux console.
TEST(KeyDecoder, EditingFunctionAndControlKeys) {
  const Case cases[] = {
      {"\x1b[1~", scan::HOME},        {"\x1b[7~", scan::HOME},
      {"\x1b[4~", scan::END},         {"\x1b[8~", scan::END},
      {"\x1b[2~", scan::INS},         {"\x1b[3~", scan::DEL},
      {"\x1b[5~", scan::PGUP},        {"\x1b[6~", scan::PGDN},
      {"\x1b[11~", scan::F1},         {"\x1b[12~", scan::F1 + 1},
      {"\x1b[13~", scan::F1 + 2},     {"\x1b[14~", scan::F1 + 3},
      {"\x1b[15~", scan::F1 + 4},     {"\x1b[17~", scan::F1 + 5},
      {"\x1b[18~", scan::F1 + 6},     {"\x1b[19~", scan::F1 + 7},
      {"\x1b[20~", scan::F1 + 8},     {"\x1b[21~", scan::F10},
      {"\x1b[23~", scan::F11},        {"\x1b[24~", scan::F12},
      {"\x1b[[A", scan::F1},          {"\x1b[[B", scan::F1 + 1},
      {"\x1b[[C", scan::F1 + 2},      {"\x1b[[D", scan::F1 + 3},
      {"\x1b[[E", scan::F1 + 4},      {"\x1b[1;5D", scan::CTRLLEFT},
      {"\x1b[1;5C", scan::CTRLRIGHT}, {"\x1b[1;5F", scan::CTRLEND},
      {"\x1b[1;5H", scan::CTRLHOME},  {"\x1b[6;5~", scan::CTRLPGDN},
      {"\x1b[4;5~", scan::CTRLEND},   {"\x1b[1;5~", scan::CTRLHOME},
      {"\x1bO5D", scan::CTRLLEFT},    {"\x1bOd", scan::CTRLLEFT},
      {"\x1b[d", scan::CTRLLEFT},     {"\x1bOc", scan::CTRLRIGHT},
      {"\x1b[c", scan::CTRLRIGHT},    {"\x1b[8^", scan::CTRLEND},
      {"\x1b[7^", scan::CTRLHOME},    {"\x1b[6^", scan::CTRLPGDN},
      {"\x1b[Z", scan::SHIFTTAB},     {"\x1b[1;2A", scan::UP},
      {"\x1b[1;3A", scan::ALTUP},     {"\x1b[15;2~", scan::SHIFTF1 + 4},
      {"\x1b[24;5~", scan::CTRLF12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keysof(c.bytes), Keys{EXTENDEDKEY(c.scancode)}) << std::string(c.bytes).substr(1);
  }
}

TEST(KeyDecoder, SingleByteKeys) {
  EXPECT_EQ(keysof("\x7f\x08\r\n\t\x03Hh"), (Keys{"\b", "\b", "\r", "\n", "\t", "\x03", "H", "h"}));
  EXPECT_EQ(keysof(std::string_view("\0", 1)), Keys{EXTENDEDKEY(scan::CTRL2)});  // Ctrl+@
  EXPECT_EQ(keysof("\x1bOM\x1bOp\x1bOy"), (Keys{"\r", "0", "9"}));  // application keypad
}

TEST(KeyDecoder, SequenceSplitAcrossReads) {
  KeyDecoder d;
  EXPECT_EQ(keysof(d, "\x1b"), Keys{});
  d.elapse(30);
  EXPECT_EQ(keysof(d, "["), Keys{});
  d.elapse(30);  // each byte restarts the silence: still no lone Esc
  EXPECT_EQ(keysof(d, "1;5"), Keys{});
  EXPECT_EQ(keysof(d, "Dx"), (Keys{EXTENDEDKEY(scan::CTRLLEFT), "x"}));
  EXPECT_EQ(d.waitms(), -1);
}

// A lone ESC is the Esc key after this much silence: long enough for a sequence's bytes split
// over a slow link, short enough not to be felt.
constexpr int kEscWaitMs = 40;

TEST(KeyDecoder, LoneEscAfterSilence) {
  KeyDecoder d;
  EXPECT_EQ(keysof(d, "\x1b"), Keys{});
  EXPECT_EQ(d.waitms(), kEscWaitMs);
  d.elapse(kEscWaitMs - 1);
  EXPECT_EQ(d.next(), std::nullopt);
  EXPECT_EQ(d.waitms(), 1);
  d.elapse(1);
  EXPECT_EQ(d.waitms(), 0);
  EXPECT_EQ(d.next(), "\x1b");
  EXPECT_EQ(d.next(), std::nullopt);
  EXPECT_EQ(d.waitms(), -1);
  // ESC ESC: the first needs no silence, the second does.
  EXPECT_EQ(keysof(d, "\x1b\x1b"), Keys{"\x1b"});
  d.elapse(kEscWaitMs);
  EXPECT_EQ(d.next(), "\x1b");
  // ESC before a byte that starts no sequence is Esc at once, and the byte follows.
  EXPECT_EQ(keysof(d, "\x1bq"), (Keys{"\x1b", "q"}));
}

TEST(KeyDecoder, UnknownSequencesSwallowedWhole) {
  EXPECT_EQ(keysof("\x1b[99;99Xab"), (Keys{"a", "b"}));  // CSI to its final byte
  EXPECT_EQ(keysof("\x1b[?1;2c\x1b[A"), Keys{EXTENDEDKEY(scan::UP)});
  EXPECT_EQ(keysof("\x1bOzq"), Keys{"q"});   // SS3 and one byte
  EXPECT_EQ(keysof("\x1b[[Zx"), Keys{"x"});  // Linux console form
  // Cut short by a byte that starts a key of its own: that key is kept.
  EXPECT_EQ(keysof("\x1b[12\x1b[B"), Keys{EXTENDEDKEY(scan::DOWN)});
  EXPECT_EQ(keysof("\x1bO\x1b[B"), Keys{EXTENDEDKEY(scan::DOWN)});
  EXPECT_EQ(keysof("\x1b[[\r"), Keys{"\r"});
  EXPECT_EQ(keysof("\x1b[1\xc3\xa9"), Keys{"\x82"});
  // An unfinished sequence waits for its final byte, and is dropped after the silence.
  KeyDecoder d;
  EXPECT_EQ(keysof(d, "\x1b[12;"), Keys{});
  d.elapse(kEscWaitMs);
  EXPECT_EQ(d.next(), std::nullopt);
  EXPECT_EQ(keysof(d, "x"), Keys{"x"});
}

TEST(KeyDecoder, Utf8Characters) {
  EXPECT_EQ(keysof("\xc3\xa9\xe2\x96\x84\xc3\x87"), (Keys{"\x82", "\xdc", "\x80"}));  // é ▄ Ç
  EXPECT_EQ(keysof("\xe2\x82\xac"
                   "a"),
            Keys{"a"});  // € is not in the code page
  EXPECT_EQ(keysof("\x80\xc3"
                   "a\xff"
                   "b"),
            (Keys{"a", "b"}));  // broken bytes dropped
  EXPECT_EQ(keysof("\xe0\x80\xaf"
                   "c"),
            Keys{"c"});  // overlong
  KeyDecoder d;
  EXPECT_EQ(keysof(d, "\xe2\x96"), Keys{});
  EXPECT_EQ(keysof(d, "\x80"), Keys{"\xdf"});  // ▀ split across reads
  EXPECT_EQ(keysof(d, "\xe2"), Keys{});
  d.elapse(kEscWaitMs);
  EXPECT_EQ(d.next(), std::nullopt);  // never completed: dropped
  EXPECT_EQ(keysof(d, "z"), Keys{"z"});
}

TEST(KeyDecoder, Latin1WhenNotUtf8) {
  KeyDecoder d(KeyDecoder::Options{.utf8 = false, .parmrk = false});
  EXPECT_EQ(keysof(d, "\xe9\x80\xf1\xa4"), (Keys{"\x82", "\xa4"}));  // é, a C1 code, ñ, ¤
}

TEST(KeyDecoder, BreakMarks) {
  KeyDecoder d(KeyDecoder::Options{.utf8 = false, .parmrk = true});
  EXPECT_EQ(keysof(d, std::string_view("a\xff\0\0b", 5)),
            (Keys{"a", std::string(tui::BREAKKEY), "b"}));
  EXPECT_EQ(keysof(d, "\xff\xff"), Keys{"\x98"});  // a real ÿ
  EXPECT_EQ(keysof(d, std::string_view("\xff\0x"
                                       "c",
                                       4)),
            Keys{"c"});  // a framing error
  KeyDecoder u(KeyDecoder::Options{.utf8 = true, .parmrk = true});
  EXPECT_EQ(keysof(u, std::string_view("\xff", 1)), Keys{});
  EXPECT_EQ(keysof(u, std::string_view("\0", 1)), Keys{});
  EXPECT_EQ(keysof(u, std::string_view("\0", 1)), Keys{std::string(tui::BREAKKEY)});
}

TEST(KeyDecoder, InterruptComesFirstAndClearForgets) {
  KeyDecoder d;
  d.feed("ab\x1b");
  d.interrupt();
  EXPECT_EQ(d.waitms(), -1);
  EXPECT_EQ(d.next(), std::string(tui::BREAKKEY));
  EXPECT_EQ(d.next(), "a");
  d.interrupt();
  d.clear();
  EXPECT_EQ(d.next(), std::nullopt);
  EXPECT_EQ(d.waitms(), -1);
}

// What the decoder gives, a paste marked "paste:" before its characters.
Keys decoded(KeyDecoder& d, std::string_view bytes) {
  d.feed(bytes);
  Keys out;
  while (auto k = d.next()) out.push_back(d.pasted() ? "paste:" + *k : *k);
  return out;
}

// A bracketed paste comes whole, as one result after the keys before it: its characters as code
// page 437 codes, its line ends, controls, keys and sequences dropped.
TEST(KeyDecoder, BracketedPasteIsTextOnly) {
  struct Row {
    const char* bytes;  // what the terminal sends
    Keys want;          // what the decoder gives
  };
  const Row rows[] = {
      {"P\x1b[200~PPP\rHH\n\x1b[201~H", {"P", "paste:PPPHH", "H"}},
      {"\x1b[200~150\r\x1b[201~\r", {"paste:150", "\r"}},
      {"\x1b[200~a\tb\x7f\x03\x1b[Ac\xc3\xa9\xe2\x98\xba\x1b[201~", {"paste:abc\x82"}},
      {"\x1b[200~\x1b[201~", {"paste:"}},
      {"\x1b[200~a\x1b[200~b\x1b\x1b[201~", {"paste:ab"}},
  };
  for (const Row& r : rows) {
    KeyDecoder d;
    EXPECT_EQ(decoded(d, r.bytes), r.want) << r.bytes;
  }
}

// A paste may come in pieces, its end split too, and waits for its end without a time limit;
// clear() forgets one begun.
TEST(KeyDecoder, PasteInPiecesAndCleared) {
  KeyDecoder d;
  EXPECT_EQ(decoded(d, "\x1b[20"), Keys{});
  EXPECT_EQ(decoded(d, "0~12"), Keys{});
  d.elapse(1000);
  EXPECT_EQ(d.waitms(), -1);
  EXPECT_EQ(decoded(d, "3\x1b[2"), Keys{});
  d.elapse(1000);
  EXPECT_EQ(decoded(d, "01~x"), (Keys{"paste:123", "x"}));
  EXPECT_EQ(decoded(d, "\x1b[200~abc"), Keys{});
  d.clear();
  EXPECT_EQ(decoded(d, "y"), Keys{"y"});
  EXPECT_FALSE(d.pasted());
}

TEST(KeyDecoder, TerminfoSequencesAdded) {
  KeyDecoder d;
  d.addsequence("\x1bOw", EXTENDEDKEY(scan::HOME));  // not in the built-in table
  d.addsequence("\x1b[3~", EXTENDEDKEY(scan::INS));  // the terminal knows better
  d.addsequence("\x7f", "x");                        // not a sequence: ignored
  EXPECT_EQ(keysof(d, "\x1bOw\x1b[3~\x7f"),
            (Keys{EXTENDEDKEY(scan::HOME), EXTENDEDKEY(scan::INS), "\b"}));
  // A string that extends a known one: the shorter is taken only after the silence.
  d.addsequence("\x1b[A!", "!");
  EXPECT_EQ(keysof(d, "\x1b[A"), Keys{});
  d.elapse(kEscWaitMs);
  EXPECT_EQ(d.next(), EXTENDEDKEY(scan::UP));
  EXPECT_EQ(keysof(d, "\x1b[A!"), Keys{"!"});
  // Added after a sequence was decoded: the new key, and the longer sequence, take effect.
  EXPECT_EQ(keysof(d, "\x1b[3~\x1b[B"), (Keys{EXTENDEDKEY(scan::INS), EXTENDEDKEY(scan::DOWN)}));
  d.addsequence("\x1b[3~", EXTENDEDKEY(scan::DEL));
  d.addsequence("\x1b[B~", "~");
  EXPECT_EQ(keysof(d, "\x1b[3~\x1b[B~"), (Keys{EXTENDEDKEY(scan::DEL), "~"}));
}

// Many keys read at once, as key repeat or a paste gives them, come out as the same keys one
// at a time would, unknown sequences among them swallowed whole.
TEST(KeyDecoder, LongBurstGivesEachKey) {
  struct Piece {
    const char* bytes;  // what the terminal sends
    Keys keys;          // what it gives
  };
  const Piece pieces[] = {
      {"\x1b[B", {EXTENDEDKEY(scan::DOWN)}},
      {"\x1bOA", {EXTENDEDKEY(scan::UP)}},
      {"\x1b[1;5D", {EXTENDEDKEY(scan::CTRLLEFT)}},
      {"\x1b[24;5~", {EXTENDEDKEY(scan::CTRLF12)}},
      {"\x1b[99;99Xq", {"q"}},
      {"\x1bOz", {}},
      {"\x1b[[A", {EXTENDEDKEY(scan::F1)}},
      {"\xc3\xa9\r", {"\x82", "\r"}},
      {"\x1b[12\x1b[3~", {EXTENDEDKEY(scan::DEL)}},
      {"\x1b[B", {EXTENDEDKEY(scan::DOWN)}},
  };
  std::string burst;
  Keys want;
  for (int round = 0; round < 40; ++round) {
    for (std::size_t i = 0; i < std::size(pieces); ++i) {
      const Piece& p = pieces[(i * (round + 1)) % std::size(pieces)];
      burst += p.bytes;
      want.insert(want.end(), p.keys.begin(), p.keys.end());
    }
  }
  EXPECT_EQ(keysof(burst), want);
}

}  // namespace
