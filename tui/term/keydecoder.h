// The key decoder: the bytes a terminal sends for keys turned into READKEY's codes. A pure class,
// fed bytes and the time that passed; it does no I/O and has no clock of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tui/keys.h"

namespace tui::term {

class KeyDecoder {
 public:
  static constexpr int ESCWAITMS = 40;  // silence after which a lone ESC is the Esc key
  static constexpr std::size_t PASTELONGEST = 4096;  // characters of a paste kept, the rest dropped
  // The terminal's answers (to this program or to one before it) come at any time and are
  // dropped whole. The bytes of one answer are one write of the terminal's, split only on the
  // way: a control string (DCS, OSC, APC) or a CSI ? answer begun is given this long from its
  // first byte to end, and this many bytes, before what has come of it is dropped and the bytes
  // after it are keys again (a stray Alt+P or Alt+] swallows no more than that).
  static constexpr int ANSWERWAITMS = 500;
  static constexpr std::size_t ANSWERLONGEST = 4096;

  struct Options {
    bool utf8 = true;     // characters arrive as UTF-8; otherwise one byte each, as Latin-1
    bool parmrk = false;  // input marks a break as 255 0 0 and a real 255 as 255 255
  };

  KeyDecoder() : KeyDecoder(Options{}) {}
  explicit KeyDecoder(Options options);

  // Adds a key sequence, such as a terminfo key string, or changes the key it gives. Only
  // sequences that start with ESC and have more bytes after it are taken.
  void addsequence(std::string_view bytes, std::string_view key);
  // Bytes just read from the terminal; the silence after them starts now.
  void feed(std::string_view bytes);
  // ms more of silence have passed since the last bytes came.
  void elapse(int ms);
  // A Ctrl+Break that comes before everything pending (a SIGINT delivered to the program).
  void interrupt();
  // The next key, once the bytes pending decide one; nothing while they don't (yet). A
  // bracketed paste comes whole, as one result, once its end has come: its characters as code
  // page 437 codes, line ends and other controls dropped (pasted() says it is one).
  std::optional<std::string> next();
  // What next() gave last was a paste, not a key.
  bool pasted() const { return pasted_; }
  // Inside a bracketed paste: the bytes wait for its end, however long the silence.
  bool pasting() const { return pasting_; }
  // Milliseconds of silence that would decide the bytes pending, or -1 when nothing waits on time.
  int waitms() const;
  // Nothing is pending: no bytes, no Ctrl+Break.
  bool empty() const { return start_ == pending_.size() && breaks_ == 0; }
  // Forgets the bytes and keys pending (the keys typed ahead are thrown away).
  void clear();
  // The cursor style (DECSCUSR's 0..6) the terminal last reported, answering DECRQSS; -1 none.
  int cursorstyle() const { return style_; }

  // ESC sequences and their keys, found by any view of the bytes.
  using Sequences = std::map<std::string, std::string, std::less<>>;

 private:
  // What bytes not decided wait for: the silence after them, the time an answer has to come
  // whole, or both.
  enum Wait : uint8_t { kSilence = 1, kAnswer = 2 };
  struct Step {
    bool wait = false;               // more bytes (or the silence) are needed
    std::size_t consume = 0;         // bytes decided
    std::optional<std::string> key;  // the key they give, if any
    bool paste = false;              // the bytes start or end a paste
    uint8_t waits = kSilence;        // while wait: what decides them when no more bytes come
    int style = -1;                  // the bytes are an answer reporting this cursor style
  };
  static Step waiting() { return Step{true, 0, std::nullopt}; }
  static Step waitinganswer(uint8_t waits) {
    return Step{.wait = true, .consume = 0, .key = std::nullopt, .paste = false, .waits = waits};
  }
  static Step dropped(std::size_t n) { return Step{false, n, std::nullopt}; }
  static Step gives(std::size_t n, std::string key) { return Step{false, n, std::move(key)}; }
  // Bytes that start something not finished yet: wait for more, or drop them after the silence.
  Step unfinished(std::size_t n) const { return timedout() ? dropped(n) : waiting(); }
  Step decode() const;
  Step pastestep() const;
  Step step() const { return pasting_ ? pastestep() : decode(); }
  Step escape() const;
  Step controlsequence(std::size_t from, bool answer) const;
  Step controlstring() const;
  Step answerstring(std::size_t n) const;
  std::size_t positionreport() const;
  Step utf8char() const;
  Step breakmark() const;
  Step character(char32_t ch, std::size_t consume) const;
  bool timedout() const { return silent_ >= ESCWAITMS; }
  bool answertimedout() const { return age_ >= ANSWERWAITMS; }
  // The bytes read but not decoded yet.
  std::string_view pending() const { return std::string_view(pending_).substr(start_); }
  void remember(const Sequences::value_type& sequence) const;

  // A sequence matched lately that no other extends, with its key.
  struct Recent {
    std::string bytes;  // empty for none
    std::string key;    // the key it gives
  };

  Options options_;                       // how the terminal sends characters
  Sequences sequences_;                   // ESC sequences and their keys
  std::size_t longest_ = 0;               // bytes of the longest of them
  std::string pending_;                   // bytes read, the first start_ of them decoded
  std::size_t start_ = 0;                 // where the bytes not decoded yet begin
  mutable std::array<Recent, 4> recent_;  // the last few matched
  mutable std::size_t oldest_ = 0;        // the one of them to be replaced next
  int silent_ = 0;                        // ms of silence since the last bytes
  int age_ = 0;                           // ms since the bytes pending began to wait
  int style_ = -1;                        // the cursor style last reported
  int breaks_ = 0;                        // Ctrl+Breaks waiting to be read
  bool pasting_ = false;                  // inside a bracketed paste
  std::string paste_;                     // its characters so far
  bool pasted_ = false;                   // next() gave a paste last
};

}  // namespace tui::term
