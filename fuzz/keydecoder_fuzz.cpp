// Fuzzes the key decoder with any bytes, split into any feeds with any silences between them.
//
// Input: byte 0 flags (1 Latin-1 instead of UTF-8, 2 PARMRK, 4 add a key sequence taken from
// the noise), bytes 1..4 the seed of the split and the silences, bytes 5..6 the length of the
// noise (little-endian), then the noise, then one byte per key of the tail (an index into a
// table of keys whose bytes and codes are known).
//
// What must hold:
// - split: the keys of a stream don't depend on how it is split into feeds, nor on whether the
//   keys are taken between the feeds, as long as no silence reaches the Esc wait and the whole
//   stream comes within the time an answer has to come whole;
// - time: with bytes waiting on time (the Esc wait, an answer's time, or both), a shorter
//   silence decides nothing and shortens the wait by exactly its length, and a silence of the
//   whole wait decides everything pending;
// - settle: once the decoder has had its silence, a tail of known keys and of the terminal's
//   answers (which give no key) comes out exactly;
// - no loss: a byte that can't continue an escape sequence (ESC, another control code, a byte
//   of 0x80 and up) starts a new key, so a tail that begins with one comes out whole right
//   after the noise, without any silence in between. Inside a control string the noise left
//   open, bytes of 0x80 and up are its text (a title in UTF-8): before such a tail a BEL ends
//   any string (and is a key of its own where none is open).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/term/keydecoder.h"
#include "tui/term/sequences.h"

namespace {

using tui::term::KeyDecoder;
using Keys = std::vector<std::string>;

constexpr int kWait = 40;         // the silence after which a lone ESC is Esc
constexpr int kAnswerWait = 500;  // the time an answer of the terminal's has to come whole

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

// The split of a stream into feeds and the silences after them, drawn from a seed.
class Schedule {
 public:
  explicit Schedule(uint64_t seed) : state_(seed) {}

  uint64_t draw() {
    state_ += 0x9E3779B97F4A7C15ULL;  // splitmix64
    uint64_t z = state_;
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31U);
  }
  bool oneIn(uint64_t n) { return draw() % n == 0; }
  // Bytes of the next feed: mostly a few, sometimes many.
  std::size_t chunk(std::size_t left) {
    const std::size_t most = oneIn(8) ? left : 8;
    return 1 + draw() % std::min(left, most);
  }
  // A silence shorter than the Esc wait, or (free) any silence up to three waits, or up to two
  // of an answer's.
  int silence(bool free) {
    if (free && oneIn(16)) return static_cast<int>(draw() % (2 * kAnswerWait + 1));
    if (free && oneIn(4)) return static_cast<int>(draw() % (3 * kWait + 1));
    return static_cast<int>(draw() % kWait);
  }

 private:
  uint64_t state_;  // splitmix64 state
};

// Takes every key the decoder has decided.
void drain(KeyDecoder& d, Keys& out) {
  while (std::optional<std::string> k = d.next()) out.push_back(*k);
}

// Gives the decoder its silence and takes everything; nothing may be left pending.
void settle(KeyDecoder& d, Keys& out) {
  drain(d, out);
  d.elapse(kAnswerWait);  // the longest wait there is
  drain(d, out);
  check(d.waitms() == -1, "nothing pending after the silence");
  check(!d.next(), "no key after the silence has decided everything");
}

// A paste that the noise began waits for its end however long the silence, taking every byte
// into its text: the end is sent, so that what follows is keys again. The bytes pending are
// decoded first, since a paste begins only once its start is.
void endpaste(KeyDecoder& d, Keys& out) {
  drain(d, out);
  if (!d.pasting()) return;
  d.feed(tui::term::seq::PASTEEND);
  drain(d, out);
  check(!d.pasting(), "the paste's end ends it");
}

// Feeds bytes in pieces with silences shorter than the Esc wait, all of them together shorter
// than an answer's time; the keys are taken between the pieces only when asked.
void feedquick(KeyDecoder& d, std::string_view bytes, Schedule& s, bool take, Keys& out) {
  int left = kAnswerWait - 1;  // of the time all silences may take
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = s.chunk(bytes.size() - i);
    d.feed(bytes.substr(i, n));
    i += n;
    if (take) drain(d, out);
    const int t = std::min(s.silence(false), left);
    left -= t;
    d.elapse(t);
    if (take) drain(d, out);
  }
}

// Feeds bytes in pieces with any silences and Ctrl+Breaks between them, checking the time rules.
void feedfree(KeyDecoder& d, std::string_view bytes, Schedule& s, Keys& out) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = s.chunk(bytes.size() - i);
    d.feed(bytes.substr(i, n));
    i += n;
    drain(d, out);
    const int wait = d.waitms();
    check(wait == -1 || (wait > 0 && wait <= kAnswerWait),
          "a dry decoder waits on time or on nothing");
    if (s.oneIn(16)) {
      d.interrupt();
      const std::optional<std::string> k = d.next();
      check(k && *k == tui::BREAKKEY, "a Ctrl+Break comes before the bytes pending");
      check(d.waitms() == wait, "a Ctrl+Break leaves the bytes pending alone");
    }
    const int t = s.silence(true);
    d.elapse(t);
    if (wait <= 0) continue;
    if (t < wait) {
      check(!d.next(), "a silence shorter than the wait decides nothing");
      check(d.waitms() == wait - t, "a silence shortens the wait by its length");
    } else {
      drain(d, out);
      check(d.waitms() == -1, "the whole wait decides everything pending");
    }
  }
}

// A key whose bytes and READKEY code are known, or an answer of the terminal's, which gives none.
struct Token {
  std::string bytes;  // what the terminal sends
  std::string key;    // what READKEY gives; empty for an answer
  bool lone = false;  // a lone ESC: the Esc wait must pass before the next key
};

std::vector<Token> tokens(bool utf8) {
  std::vector<Token> t;
  for (int c = 0x20; c <= 0x7E; ++c) {
    t.push_back({std::string(1, static_cast<char>(c)), std::string(1, static_cast<char>(c))});
  }
  const std::vector<Token> fixed{
      {"\r", "\r"},
      {"\n", "\n"},
      {"\t", "\t"},
      {"\x7f", "\b"},
      {"\b", "\b"},
      {"\x01", "\x01"},
      {"\x03", "\x03"},
      {"\x15", "\x15"},
      {"\x1b", "\x1b", true},
      {"\x1b[A", tui::EXTENDEDKEY(tui::scan::UP)},
      {"\x1bOA", tui::EXTENDEDKEY(tui::scan::UP)},
      {"\x1b[B", tui::EXTENDEDKEY(tui::scan::DOWN)},
      {"\x1bOB", tui::EXTENDEDKEY(tui::scan::DOWN)},
      {"\x1b[C", tui::EXTENDEDKEY(tui::scan::RIGHT)},
      {"\x1b[D", tui::EXTENDEDKEY(tui::scan::LEFT)},
      {"\x1b[H", tui::EXTENDEDKEY(tui::scan::HOME)},
      {"\x1bOH", tui::EXTENDEDKEY(tui::scan::HOME)},
      {"\x1b[1~", tui::EXTENDEDKEY(tui::scan::HOME)},
      {"\x1b[7~", tui::EXTENDEDKEY(tui::scan::HOME)},
      {"\x1b[F", tui::EXTENDEDKEY(tui::scan::END)},
      {"\x1b[4~", tui::EXTENDEDKEY(tui::scan::END)},
      {"\x1b[8~", tui::EXTENDEDKEY(tui::scan::END)},
      {"\x1b[2~", tui::EXTENDEDKEY(tui::scan::INS)},
      {"\x1b[3~", tui::EXTENDEDKEY(tui::scan::DEL)},
      {"\x1b[5~", tui::EXTENDEDKEY(tui::scan::PGUP)},
      {"\x1b[6~", tui::EXTENDEDKEY(tui::scan::PGDN)},
      {"\x1bOP", tui::EXTENDEDKEY(tui::scan::F1)},
      {"\x1b[11~", tui::EXTENDEDKEY(tui::scan::F1)},
      {"\x1b[[A", tui::EXTENDEDKEY(tui::scan::F1)},
      {"\x1b[15~", tui::EXTENDEDKEY(tui::scan::F1 + 4)},
      {"\x1b[21~", tui::EXTENDEDKEY(tui::scan::F10)},
      {"\x1b[23~", tui::EXTENDEDKEY(tui::scan::F11)},
      {"\x1b[24~", tui::EXTENDEDKEY(tui::scan::F12)},
      {"\x1b[1;5D", tui::EXTENDEDKEY(tui::scan::CTRLLEFT)},
      {"\x1bOd", tui::EXTENDEDKEY(tui::scan::CTRLLEFT)},
      {"\x1b[1;5C", tui::EXTENDEDKEY(tui::scan::CTRLRIGHT)},
      {"\x1b[1;5F", tui::EXTENDEDKEY(tui::scan::CTRLEND)},
      {"\x1b[6;5~", tui::EXTENDEDKEY(tui::scan::CTRLPGDN)},
      {"\x1b[1;5H", tui::EXTENDEDKEY(tui::scan::CTRLHOME)},
      {"\x1b[Z", tui::EXTENDEDKEY(tui::scan::SHIFTTAB)},
      // Answers: DECRQSS, OSC ended by ST and by BEL, APC, device attributes, a position
      // report (for row 1, with xterm's Ctrl+F3's bytes), mode reports, a window report.
      {"\x1bP1$r2 q\x1b\\", ""},
      {"\x1bP0$r\x1b\\", ""},
      {"\x1b]11;rgb:ffff/ffff/ffff\x1b\\", ""},
      {"\x1b]0;x\a", ""},
      {"\x1b_Gi=1;OK\x1b\\", ""},
      {"\x1b[?62;22c", ""},
      {"\x1b[>1;10;0c", ""},
      {"\x1b[1;5R", ""},
      {"\x1b[24;80R", ""},
      {"\x1b[?2004;1$y", ""},
      {"\x1b[4;2$y", ""},
      {"\x1b[8;50;80t", ""},
  };
  t.insert(t.end(), fixed.begin(), fixed.end());
  // Characters beyond ASCII that code page 437 has: e acute, u umlaut, pound, light shade, block.
  if (utf8) {
    t.push_back({"\xC3\xA9", "\x82"});
    t.push_back({"\xC3\xBC", "\x81"});
    t.push_back({"\xC2\xA3", "\x9C"});
    t.push_back({"\xE2\x96\x91", "\xB0"});
    t.push_back({"\xE2\x96\x88", "\xDB"});
  } else {
    t.push_back({"\xE9", "\x82"});
    t.push_back({"\xFC", "\x81"});
    t.push_back({"\xA3", "\x9C"});
  }
  return t;
}

// The tail's bytes, with the places where the Esc wait must pass, and its keys.
struct Tail {
  std::vector<std::string> pieces;  // bytes between the waits
  Keys keys;                        // the keys they give
};

Tail maketail(const std::vector<Token>& table, const uint8_t* data, std::size_t size) {
  Tail tail;
  tail.pieces.emplace_back();
  for (std::size_t i = 0; i < size; ++i) {
    const Token& t = table[data[i] % table.size()];
    tail.pieces.back() += t.bytes;
    if (!t.key.empty()) tail.keys.push_back(t.key);
    if (t.lone) tail.pieces.emplace_back();
  }
  return tail;
}

void feedtail(KeyDecoder& d, const Tail& tail, Schedule& s, Keys& out) {
  for (std::size_t p = 0; p < tail.pieces.size(); ++p) {
    feedquick(d, tail.pieces[p], s, s.oneIn(2), out);
    if (p + 1 < tail.pieces.size()) settle(d, out);
  }
  settle(d, out);
}

bool startsakey(unsigned char b) {
  return b < 0x20 || b >= 0x80;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 7) return 0;
  const uint8_t flags = data[0];
  const KeyDecoder::Options options{(flags & 1U) == 0, (flags & 2U) != 0};
  const uint64_t seed = data[1] | (data[2] << 8U) | (data[3] << 16U) | (uint64_t{data[4]} << 24U);
  std::size_t noiselen = data[5] | (data[6] << 8U);
  data += 7;
  size -= 7;
  noiselen = std::min(noiselen, size);
  const std::string_view noise(reinterpret_cast<const char*>(data), noiselen);

  // A sequence of the terminal's own, as terminfo may give: the noise's first ESC and what
  // follows it, up to eight bytes.
  std::string added;
  const bool add = (flags & 4U) != 0;
  if (add) {
    const std::size_t esc = noise.find('\x1b');
    if (esc != std::string_view::npos) added = noise.substr(esc, 8);
  }
  // Building the sequence table takes longer than a run, so one decoder serves every pass of
  // an input, and one per kind of input serves all inputs without an added sequence. clear()
  // forgets everything but the options and the sequences.
  static std::array<KeyDecoder, 4> plain{KeyDecoder({true, false}), KeyDecoder({false, false}),
                                         KeyDecoder({true, true}), KeyDecoder({false, true})};
  std::optional<KeyDecoder> own;
  if (add) {
    own.emplace(options);
    own->addsequence(added, "\x05");
  }
  KeyDecoder& shared = add ? *own : plain[flags & 3U];
  const auto decoder = [&]() -> KeyDecoder& {
    shared.clear();
    return shared;
  };

  // Split: the whole stream at once against pieces, with and without taking keys between them.
  Keys whole;
  {
    KeyDecoder& d = decoder();
    d.feed(noise);
    settle(d, whole);
  }
  for (const bool take : {true, false}) {
    Schedule s(seed + (take ? 1 : 0));
    Keys split;
    KeyDecoder& d = decoder();
    feedquick(d, noise, s, take, split);
    settle(d, split);
    check(split == whole, "the keys don't depend on how the bytes are split");
  }

  // The tail's keys are known only while no added sequence can take part of them.
  if (add) return 0;
  const std::vector<Token> table = tokens(options.utf8);
  const Tail tail = maketail(table, data + noiselen, size - noiselen);

  // Time and settle: the noise with any silences and breaks, then the tail.
  {
    Schedule s(seed);
    KeyDecoder& d = decoder();
    Keys keys;
    feedfree(d, noise, s, keys);
    settle(d, keys);
    endpaste(d, keys);
    Keys after;
    feedtail(d, tail, s, after);
    check(after == tail.keys, "after the silence the tail's keys come out exactly");
  }

  // No loss: the tail right after the noise, when its first byte can't continue a sequence.
  // PARMRK input marks bad characters as 255 0 c, which swallows c by design.
  if (options.parmrk || tail.keys.empty() || !startsakey(tail.pieces[0][0])) return 0;
  {
    Schedule s(seed ^ 0x5A5AU);
    KeyDecoder& d = decoder();
    Keys keys;
    feedquick(d, noise, s, s.oneIn(2), keys);
    endpaste(d, keys);
    if (static_cast<unsigned char>(tail.pieces[0][0]) >= 0x80) {
      d.feed(tui::term::seq::BEL);
      drain(d, keys);
    }
    const std::size_t before = keys.size();
    feedtail(d, tail, s, keys);
    check(keys.size() >= before + tail.keys.size() &&
              Keys(keys.end() - static_cast<std::ptrdiff_t>(tail.keys.size()), keys.end()) ==
                  tail.keys,
          "a byte that can't continue a sequence starts a key, and the tail comes out whole");
  }
  return 0;
}
