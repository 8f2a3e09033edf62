#include "tui/term/keydecoder.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

#include "tui/cp437.h"
#include "tui/keyrows.h"
#include "tui/term/sequences.h"

namespace tui::term {

namespace {

constexpr char ESC = seq::ESCBYTE;

// Keys sent as ESC [ letter or ESC O letter, with xterm's modifiers as ESC [ 1 ; m letter.
struct LetterKey {
  char final;     // the final byte
  KeyCodes keys;  // the scan codes
};
// The PC keyboard's codes for the cursor and editing keys, and for F1..F12.
constexpr const KeyCodes& kUp = KEYROW(ModKey::Up);
constexpr const KeyCodes& kDown = KEYROW(ModKey::Down);
constexpr const KeyCodes& kRight = KEYROW(ModKey::Right);
constexpr const KeyCodes& kLeft = KEYROW(ModKey::Left);
constexpr const KeyCodes& kHome = KEYROW(ModKey::Home);
constexpr const KeyCodes& kEnd = KEYROW(ModKey::End);
constexpr const KeyCodes& kIns = KEYROW(ModKey::Ins);
constexpr const KeyCodes& kDel = KEYROW(ModKey::Del);
constexpr const KeyCodes& kPgUp = KEYROW(ModKey::PgUp);
constexpr const KeyCodes& kPgDn = KEYROW(ModKey::PgDn);
constexpr const KeyCodes& kF11 = FKEYROW(11);
constexpr const KeyCodes& kF12 = FKEYROW(12);
constexpr const KeyCodes& fkey(int n) {
  return FKEYROW(n);
}

constexpr std::array<LetterKey, 10> kLetterKeys{{
    {'A', kUp},
    {'B', kDown},
    {'C', kRight},
    {'D', kLeft},
    {'H', kHome},
    {'F', kEnd},
    {'P', fkey(1)},
    {'Q', fkey(2)},
    {'R', fkey(3)},
    {'S', fkey(4)},
}};

// Keys sent as ESC [ number ~ (vt220, rxvt, the Linux console), with ESC [ number ; m ~.
struct TildeKey {
  int number;     // the parameter before '~'
  KeyCodes keys;  // the scan codes
};
constexpr std::array<TildeKey, 20> kTildeKeys{{
    {1, kHome},     // Home (Linux console, vt220 Find)
    {2, kIns},      // Insert
    {3, kDel},      // Delete
    {4, kEnd},      // End (Linux console, vt220 Select)
    {5, kPgUp},     // PgUp
    {6, kPgDn},     // PgDn
    {7, kHome},     // Home (rxvt)
    {8, kEnd},      // End (rxvt)
    {11, fkey(1)},  // F1 (rxvt, vt220)
    {12, fkey(2)}, {13, fkey(3)}, {14, fkey(4)},  {15, fkey(5)}, {17, fkey(6)}, {18, fkey(7)},
    {19, fkey(8)}, {20, fkey(9)}, {21, fkey(10)}, {23, kF11},    {24, kF12},
}};

// The scan code of a key with xterm's modifier parameter m (1 + Shift 1, Alt 2, Ctrl 4).
int modified(const KeyCodes& k, int m) {
  const int bits = m - 1;
  return MODIFIEDCODE(k, (bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0);
}

// The parts joined into one sequence.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (const std::string_view p : parts) s += p;
  return s;
}

KeyDecoder::Sequences builtinsequences() {
  KeyDecoder::Sequences t;
  const auto add = [&t](const std::string& seq, int scancode) { t[seq] = EXTENDEDKEY(scancode); };
  const std::string csi(seq::CSI);
  const std::string ss3(seq::SS3);
  for (const LetterKey& k : kLetterKeys) {
    const std::string_view final(&k.final, 1);
    add(cat({csi, final}), k.keys.plain);
    add(cat({ss3, final}), k.keys.plain);
    for (int m = 2; m <= 8; ++m) {
      const std::string mod = std::to_string(m);
      add(cat({csi, "1;", mod, final}), modified(k.keys, m));
      add(cat({ss3, mod, final}), modified(k.keys, m));  // older xterm
    }
  }
  for (const TildeKey& k : kTildeKeys) {
    const std::string number = csi + std::to_string(k.number);
    add(number + "~", k.keys.plain);
    for (int m = 2; m <= 8; ++m)
      add(cat({number, ";", std::to_string(m), "~"}), modified(k.keys, m));
    add(number + "$", k.keys.shift);  // rxvt's Shift, Ctrl and Ctrl+Shift
    add(number + "^", k.keys.ctrl);
    add(number + "@", k.keys.ctrl);
  }
  // rxvt's Ctrl+arrows; its ESC [ a..d (Shift+arrows) are read the same way.
  const std::array<std::pair<char, int>, 4> rxvtarrows{{
      {'a', scan::CTRLUP},
      {'b', scan::CTRLDOWN},
      {'c', scan::CTRLRIGHT},
      {'d', scan::CTRLLEFT},
  }};
  for (const auto& [final, code] : rxvtarrows) {
    add(ss3 + final, code);
    add(csi + final, code);
  }
  // The Linux console's F1..F5.
  for (int i = 0; i < 5; ++i) add(csi + "[" + static_cast<char>('A' + i), scan::F1 + i);
  // st's Insert, Delete and Ctrl+End outside keypad-transmit mode (its CSI P is no F1).
  add(std::string(seq::STINSERT), scan::INS);
  add(std::string(seq::STDELETE), scan::DEL);
  add(std::string(seq::STCTRLEND), scan::CTRLEND);
  add(csi + "Z", scan::SHIFTTAB);
  add(csi + "1;2Z", scan::SHIFTTAB);
  // The numeric keypad in application mode gives its characters.
  t[ss3 + "M"] = "\r";
  t[ss3 + "X"] = "=";
  for (char c = 'j'; c <= 'y'; ++c) t[ss3 + c] = std::string(1, static_cast<char>(c - 'j' + '*'));
  return t;
}

bool isparameter(unsigned char b) {
  return b >= 0x30 && b <= 0x3F;
}
bool isintermediate(unsigned char b) {
  return b >= 0x20 && b <= 0x2F;
}
bool isfinal(unsigned char b) {
  return b >= 0x40 && b <= 0x7E;
}
bool iscontinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}
// The private parameter bytes < = > ?, with which no key's sequence begins: only answers do.
bool isprivate(unsigned char b) {
  return b >= 0x3C && b <= 0x3F;
}
bool isdigit(unsigned char b) {
  return b >= '0' && b <= '9';
}

}  // namespace

KeyDecoder::KeyDecoder(Options options) : options_(options), sequences_(builtinsequences()) {
  for (const auto& entry : sequences_) longest_ = std::max(longest_, entry.first.size());
}

void KeyDecoder::addsequence(std::string_view bytes, std::string_view key) {
  if (bytes.size() < 2 || bytes[0] != ESC || key.empty()) return;
  sequences_.insert_or_assign(std::string(bytes), std::string(key));
  recent_ = {};  // the key a sequence gives, or that none extends it, may have changed
  oldest_ = 0;
  longest_ = std::max(longest_, bytes.size());
}

// Takes the place of the one remembered longest ago.
void KeyDecoder::remember(const Sequences::value_type& sequence) const {
  Recent& r = recent_[oldest_];
  r.bytes = sequence.first;
  r.key = sequence.second;
  oldest_ = (oldest_ + 1) % recent_.size();
}

void KeyDecoder::feed(std::string_view bytes) {
  if (bytes.empty()) return;
  if (start_ > 0) {  // the decoded bytes go before more come
    pending_.erase(0, start_);
    start_ = 0;
  }
  if (pending_.empty()) age_ = 0;  // nothing waited before these bytes
  pending_ += bytes;
  silent_ = 0;
}

void KeyDecoder::elapse(int ms) {
  if (ms <= 0) return;
  silent_ = std::min(silent_ + ms, ESCWAITMS);
  age_ = std::min(age_ + ms, ANSWERWAITMS);
}

void KeyDecoder::interrupt() {
  ++breaks_;
}

void KeyDecoder::clear() {
  pasting_ = false;
  paste_.clear();
  pending_.clear();
  start_ = 0;
  breaks_ = 0;
  silent_ = 0;
  age_ = 0;
}

std::optional<std::string> KeyDecoder::next() {
  pasted_ = false;
  if (breaks_ > 0) {
    --breaks_;
    return std::string(BREAKKEY);
  }
  while (start_ < pending_.size()) {
    Step decided = step();
    if (decided.wait) return std::nullopt;
    // Decoded bytes are passed over, not erased one key at a time: a burst costs its length.
    // What is left begins to wait from now on.
    start_ += decided.consume;
    age_ = 0;
    if (decided.style >= 0) style_ = decided.style;
    if (start_ == pending_.size()) {
      pending_.clear();
      start_ = 0;
    }
    if (decided.paste) {
      pasting_ = !pasting_;
      if (pasting_) continue;
      pasted_ = true;
      return std::exchange(paste_, {});
    }
    if (pasting_) {
      // Only characters are pasted; keys, controls and sequences in the paste are dropped.
      const bool character = decided.key && decided.key->size() == 1 &&
                             static_cast<unsigned char>(decided.key->front()) >= ' ';
      if (character && paste_.size() < PASTELONGEST) paste_ += *decided.key;
      continue;
    }
    if (decided.key) return std::move(decided.key);  // else the bytes were swallowed: go on
  }
  return std::nullopt;
}

int KeyDecoder::waitms() const {
  if (breaks_ > 0 || start_ == pending_.size()) return -1;
  const Step decided = step();
  if (!decided.wait) return 0;  // a key is ready
  if (pasting_) return -1;      // a paste waits for its end, however long it takes
  const uint8_t waits = decided.waits;
  return std::max((waits & kSilence) != 0 ? ESCWAITMS - silent_ : 0,
                  (waits & kAnswer) != 0 ? ANSWERWAITMS - age_ : 0);
}

// Inside a paste: its end, or what decode() makes of the bytes, which next() keeps only when
// it is a character. The end is waited for without a time limit: a paste may come in pieces.
KeyDecoder::Step KeyDecoder::pastestep() const {
  const std::string_view bytes = pending();
  if (bytes.starts_with(seq::PASTEEND)) return Step{false, seq::PASTEEND.size(), {}, true};
  if (seq::PASTEEND.starts_with(bytes)) return waiting();
  if (bytes[0] == ESC) {
    const Step s = escape();
    return s.paste ? dropped(s.consume) : s;  // a start inside a paste starts nothing
  }
  return decode();
}

KeyDecoder::Step KeyDecoder::decode() const {
  const std::string_view bytes = pending();
  const auto b = static_cast<unsigned char>(bytes[0]);
  if (b == 0xFF && options_.parmrk) return breakmark();
  if (b == ESC) return escape();
  if (b >= 0x80) {
    if (options_.utf8) return utf8char();
    return character(b, 1);  // Latin-1: the byte is the character
  }
  switch (b) {
    case 0x7F:
    case 0x08:
      return gives(1, "\b");  // Backspace
    case 0x00:
      return gives(1, EXTENDEDKEY(scan::CTRL2));  // Ctrl+@
    default:
      return gives(1, std::string(1, static_cast<char>(b)));  // CR, LF, Tab, Ctrl+letters
  }
}

KeyDecoder::Step KeyDecoder::escape() const {
  const std::string_view bytes = pending();
  const std::size_t n = bytes.size();
  if (bytes.starts_with(seq::PASTESTART)) return Step{false, seq::PASTESTART.size(), {}, true};
  // A position report for row 1 has the bytes of xterm's F3 with a modifier; it is the report.
  if (n >= 6 && isdigit(static_cast<unsigned char>(bytes[2])) && bytes[1] == seq::CSI[1]) {
    if (const std::size_t report = positionreport(); report != 0) return dropped(report);
  }
  // A key typed again or held down is found among the last few matched, without a walk
  // through the table's nodes, which the wait for the key leaves out of the processor's caches.
  // They are sequences that no other extends: the longest match wherever they start the bytes.
  for (const Recent& r : recent_) {
    if (!r.bytes.empty() && bytes.starts_with(r.bytes)) return gives(r.bytes.size(), r.key);
  }
  // Longest match first: a longer sequence may still be coming while the line is not silent.
  // None is longer than longest_, so the bytes beyond that take part in no match.
  if (n < longest_ && !timedout()) {
    const auto after = sequences_.upper_bound(bytes);
    if (after != sequences_.end() && after->first.starts_with(bytes)) return waiting();
  }
  for (std::size_t len = std::min(n, longest_); len >= 2; --len) {
    const auto it = sequences_.find(bytes.substr(0, len));
    if (it == sequences_.end()) continue;
    const auto after = std::next(it);
    if (after == sequences_.end() || !after->first.starts_with(it->first)) remember(*it);
    return gives(len, it->second);
  }
  if (n == 1) return timedout() ? gives(1, std::string(seq::ESC)) : waiting();
  const auto b1 = static_cast<unsigned char>(bytes[1]);
  if (b1 == seq::DCS[1] || b1 == seq::OSC[1] || b1 == seq::APC[1]) return controlstring();
  if (b1 == seq::ST[1]) return dropped(2);  // the end of a string whose start was dropped
  if (b1 == seq::CSI[1]) {
    // The Linux console's ESC [ [ letter has a second '[' where a final byte would stand.
    if (n >= 3 && bytes[2] == '[') {
      if (n < 4) return unfinished(n);
      return dropped(isfinal(static_cast<unsigned char>(bytes[3])) ? 4 : 3);
    }
    return controlsequence(2, n >= 3 && isprivate(static_cast<unsigned char>(bytes[2])));
  }
  if (b1 == seq::SS3[1]) {
    if (n < 3) return unfinished(n);
    const auto b2 = static_cast<unsigned char>(bytes[2]);
    if (isparameter(b2)) return controlsequence(2, false);
    return dropped(b2 > ' ' && b2 < 0x7F ? 3 : 2);  // SS3 and one byte, unless that starts a key
  }
  return gives(1, std::string(seq::ESC));  // Esc; the next byte is a key of its own
}

// An unknown control sequence: parameters, intermediates and a final byte, swallowed whole. A
// byte that can't be part of it ends it without being swallowed. An answer (a private parameter
// first: device attributes, mode reports) is given the time of an answer to come whole.
KeyDecoder::Step KeyDecoder::controlsequence(std::size_t from, bool answer) const {
  const std::string_view bytes = pending();
  const std::size_t n = bytes.size();
  std::size_t i = from;
  while (i < n && isparameter(static_cast<unsigned char>(bytes[i]))) ++i;
  while (i < n && isintermediate(static_cast<unsigned char>(bytes[i]))) ++i;
  if (i == n) {
    if (!answer || n >= ANSWERLONGEST) return unfinished(n);
    return answertimedout() ? dropped(n) : waitinganswer(kAnswer);
  }
  return dropped(isfinal(static_cast<unsigned char>(bytes[i])) ? i + 1 : i);
}

// The length of the cursor position report, CSI row ; column R, that the bytes pending begin
// with (CSI and a digit, at least six bytes); 0 when they don't (yet).
std::size_t KeyDecoder::positionreport() const {
  const std::string_view bytes = pending();
  const std::size_t n = bytes.size();
  std::size_t i = 3;  // past CSI and a digit
  while (i < n && isdigit(static_cast<unsigned char>(bytes[i]))) ++i;
  if (i + 2 >= n || bytes[i] != seq::PARAMSEP ||
      !isdigit(static_cast<unsigned char>(bytes[i + 1]))) {
    return 0;
  }
  i += 2;
  while (i < n && isdigit(static_cast<unsigned char>(bytes[i]))) ++i;
  return i < n && bytes[i] == seq::POSITIONREPORTEND ? i + 1 : 0;
}

// A control string (DCS, OSC, APC: answers) up to its end, ST or BEL, dropped whole. A control
// code cuts it short and is a key of its own, ESC starting what follows; the bytes before it, text
// in any encoding (a title in UTF-8), are dropped with it.
KeyDecoder::Step KeyDecoder::controlstring() const {
  const std::string_view bytes = pending();
  const std::size_t n = std::min(bytes.size(), ANSWERLONGEST);
  for (std::size_t i = 2; i < n; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == static_cast<unsigned char>(seq::BEL[0])) return answerstring(i + 1);
    if (b == static_cast<unsigned char>(ESC)) {
      if (i + 1 == bytes.size()) {  // perhaps the start of ST
        if (!answertimedout()) return waitinganswer(kAnswer | kSilence);
        return timedout() ? dropped(i) : waitinganswer(kSilence);  // else a key's ESC
      }
      return bytes[i + 1] == seq::ST[1] ? answerstring(i + 2) : dropped(i);
    }
    if (b < 0x20 || b == 0x7F) return dropped(i);
  }
  if (bytes.size() >= ANSWERLONGEST) return dropped(ANSWERLONGEST);
  return answertimedout() ? dropped(bytes.size()) : waitinganswer(kAnswer);
}

// The first n bytes pending, a whole control string: dropped, and what it reports noted.
KeyDecoder::Step KeyDecoder::answerstring(std::size_t n) const {
  Step s = dropped(n);
  const std::string_view bytes = pending().substr(0, n);
  if (!bytes.starts_with(seq::CURSORSTYLEANSWER)) return s;
  const std::size_t at = seq::CURSORSTYLEANSWER.size();
  if (at + seq::CURSORSTYLEEND.size() >= n) return s;
  const auto style = static_cast<unsigned char>(bytes[at]);
  if (style < '0' || style > '6') return s;
  if (bytes.substr(at + 1, seq::CURSORSTYLEEND.size()) != seq::CURSORSTYLEEND) return s;
  const std::size_t end = at + 1 + seq::CURSORSTYLEEND.size();
  if (bytes.substr(end) == seq::ST || bytes.substr(end) == seq::BEL) s.style = style - '0';
  return s;
}

KeyDecoder::Step KeyDecoder::utf8char() const {
  const std::string_view bytes = pending();
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  std::size_t len = 0;
  char32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1FU;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0FU;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07U;
  } else {
    return dropped(1);  // not a lead byte: dropped
  }
  const std::size_t have = std::min(len, bytes.size());
  for (std::size_t i = 1; i < have; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (!iscontinuation(b)) return dropped(i);  // broken: drop what came
    cp = (cp << 6U) | (b & 0x3FU);
  }
  if (have < len) return unfinished(have);
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return dropped(len);
  }
  return character(cp, len);
}

// With PARMRK: 255 255 is a real 255, 255 0 0 a break, 255 0 c a character with a framing or
// parity error (dropped).
KeyDecoder::Step KeyDecoder::breakmark() const {
  const std::string_view bytes = pending();
  const std::size_t n = bytes.size();
  if (n < 2) return unfinished(1);
  const auto b1 = static_cast<unsigned char>(bytes[1]);
  if (b1 == 0xFF) {
    if (options_.utf8) return dropped(2);  // never part of UTF-8
    return character(0xFF, 2);
  }
  if (b1 != 0) return dropped(1);
  if (n < 3) return unfinished(2);
  if (bytes[2] == 0) return gives(3, std::string(BREAKKEY));
  return dropped(3);
}

// A character typed: its code page 437 code, or nothing when the code page doesn't have it.
KeyDecoder::Step KeyDecoder::character(char32_t ch, std::size_t consume) const {
  const int code = UNICODECP437(ch);
  if (code < 0) return dropped(consume);
  return gives(consume, std::string(1, static_cast<char>(code)));
}

}  // namespace tui::term
