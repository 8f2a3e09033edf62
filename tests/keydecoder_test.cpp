#include "tui/term/keydecoder.h"

#include <gtest/gtest.h>

#include <memory>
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

// The answers terminals send, to this program's questions or to those of a program before it,
// each dropped whole wherever it comes: alone, between keys, in a paste, in pieces.
TEST(KeyDecoder, AnswersDroppedWholeWithTheKeysAroundThem) {
  struct Answer {
    const char* bytes;  // what the terminal sends
    std::size_t known;  // bytes after which it is known to be an answer, and given its time; or 0
  };
  const Answer answers[] = {
      {"\x1bP1$r2 q\x1b\\", 2},                      // DECRQSS: the cursor style
      {"\x1bP0$r\x1b\\", 2},                         // DECRQSS: not understood
      {"\x1bP>|xterm(379)\x1b\\", 2},                // XTVERSION
      {"\x1b]11;rgb:ffff/ffff/dddd\a", 2},           // OSC, BEL-ended
      {"\x1b]10;rgb:0000/0000/0000\x1b\\", 2},       // OSC, ST-ended
      {"\x1b]l caf\xc3\xa9 \xe2\x96\x84\x1b\\", 2},  // a window title, in UTF-8
      {"\x1b_Gi=31;OK\x1b\\", 2},                    // APC (kitty's graphics)
      {"\x1b[?62;22c", 3},                           // primary device attributes
      {"\x1b[>1;10;0c", 3},                          // secondary device attributes
      {"\x1b[?2004;1$y", 3},                         // DECRPM, private mode
      {"\x1b[4;2$y", 0},                             // DECRPM, ANSI mode
      {"\x1b[12;40R", 0},                            // cursor position report
      {"\x1b[1;5R", 0},                              // one for row 1: not Ctrl+F3
      {"\x1b[8;50;80t", 0},                          // window size report
      {"\x1b[4;800;640t", 0},                        //   in pixels
      {"\x1b[1t", 0},                                // window state
  };
  for (const Answer& a : answers) {
    const std::string answer = a.bytes;
    SCOPED_TRACE(answer.substr(1));
    EXPECT_EQ(decoded(*std::make_unique<KeyDecoder>(), answer), Keys{});
    KeyDecoder around;
    EXPECT_EQ(decoded(around, "1" + answer + "2\x1b[B" + answer + answer + "\r"),
              (Keys{"1", "2", EXTENDEDKEY(scan::DOWN), "\r"}));
    KeyDecoder paste;
    EXPECT_EQ(decoded(paste, "\x1b[200~4" + answer + "5\x1b[201~" + answer + "H"),
              (Keys{"paste:45", "H"}));
    // In pieces, the decoder waking between them: still one answer, no Esc and no keys. Once it
    // is known to be an answer, the pauses may be far longer than a lone Esc's silence.
    for (std::size_t cut = 1; cut < answer.size(); ++cut) {
      KeyDecoder d;
      EXPECT_EQ(decoded(d, "7" + answer.substr(0, cut)), Keys{"7"}) << cut;
      d.elapse(a.known != 0 && cut >= a.known ? KeyDecoder::ANSWERWAITMS - 1
                                              : KeyDecoder::ESCWAITMS - 1);
      EXPECT_EQ(d.next(), std::nullopt) << cut;
      EXPECT_EQ(decoded(d, answer.substr(cut) + "8"), Keys{"8"}) << cut;
      EXPECT_EQ(d.waitms(), -1) << cut;
    }
  }
}

// A control string cut short: a control code ends it and is a key, ESC starting a new sequence.
// One never finished is dropped once its time is up or its bytes are too many, not turned into
// keys; the keys after it count again. A lone ST is the end of an answer already dropped.
TEST(KeyDecoder, AnswersCutShortOrNeverFinished) {
  EXPECT_EQ(keysof("\x1bPabc\rx"), (Keys{"\r", "x"}));
  EXPECT_EQ(keysof("\x1b]0;x\x1b[A"), Keys{EXTENDEDKEY(scan::UP)});
  EXPECT_EQ(keysof("\x1bP1$\x7f"), Keys{"\b"});
  EXPECT_EQ(keysof("\x1b\\z"), Keys{"z"});
  KeyDecoder d;
  EXPECT_EQ(keysof(d, "\x1bP1$r"), Keys{});
  EXPECT_EQ(d.waitms(), KeyDecoder::ANSWERWAITMS);
  d.elapse(KeyDecoder::ANSWERWAITMS - 100);
  EXPECT_EQ(keysof(d, "2 q"), Keys{});
  EXPECT_EQ(d.waitms(), 100);
  d.elapse(100);
  EXPECT_EQ(keysof(d, ""), Keys{});  // dropped
  EXPECT_EQ(d.waitms(), -1);
  EXPECT_EQ(keysof(d, "xy"), (Keys{"x", "y"}));
  // Its ESC at the end of what has come may begin ST; once the time is up it is the Esc key.
  EXPECT_EQ(keysof(d, "\x1b]0;x\x1b"), Keys{});
  d.elapse(KeyDecoder::ANSWERWAITMS);
  EXPECT_EQ(d.next(), "\x1b");
  // A CSI ? answer waits as long; an unfinished key sequence only for a lone Esc's silence.
  EXPECT_EQ(keysof(d, "\x1b[?62;"), Keys{});
  d.elapse(KeyDecoder::ESCWAITMS * 3);
  EXPECT_EQ(keysof(d, "1c5"), Keys{"5"});
  // At most ANSWERLONGEST bytes: the rest are keys.
  const std::string stray = "\x1b]" + std::string(KeyDecoder::ANSWERLONGEST, '1');
  EXPECT_EQ(keysof(d, stray), (Keys{"1", "1"}));
}

TEST(KeyDecoder, TheCursorStyleReported) {
  struct Row {
    const char* bytes;  // what the terminal sends
    int style;          // the style the decoder has then, or -1
  };
  const Row rows[] = {
      {"\x1bP1$r2 q\x1b\\", 2}, {"\x1bP1$r6 q\a", 6},      {"\x1bP1$r q\x1b\\", -1},
      {"\x1bP0$r\x1b\\", -1},   {"\x1bP1$r7 q\x1b\\", -1}, {"\x1bP1$r2 qx\x1b\\", -1},
      {"\x1bP1$r1 q\x1b", -1},  // the end not yet come
  };
  for (const Row& r : rows) {
    KeyDecoder d;
    EXPECT_EQ(d.cursorstyle(), -1);
    keysof(d, r.bytes);
    EXPECT_EQ(d.cursorstyle(), r.style) << std::string(r.bytes).substr(1);
  }
  // The last one reported counts, and clear() keeps it.
  KeyDecoder d;
  EXPECT_EQ(keysof(d, "\x1bP1$r4 q\x1b\\a\x1b[?1;2c\x1bP1$r0 q\x1b\\"), Keys{"a"});
  d.clear();
  EXPECT_EQ(d.cursorstyle(), 0);
}
