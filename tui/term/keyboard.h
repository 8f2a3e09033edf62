// The keyboard side of the terminal backend: standard input in raw mode, the waits for a key,
// redirected input a byte at a time, and the decoder that turns terminal bytes into keys.
#pragma once

#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tui/backend.h"
#include "tui/term/keydecoder.h"

namespace tui::term {

class Keyboard {
 public:
  // Takes the signals noted since it last ran and acts on them; gives a terminating signal,
  // which ends the wait, or 0.
  using SignalTaker = std::function<int()>;

  Keyboard(int input, bool utf8, SignalTaker signals);
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // Key strings of the terminal's own (terminfo), with the keys they give.
  void addsequences(const std::vector<std::pair<std::string, std::string>>& keys);
  // What a key decoded from the terminal's bytes is, as it is read: for a terminal that sends the
  // same bytes for a key with and without a modifier, and can be asked which were held.
  using KeyAdjust = std::function<std::string(std::string)>;
  void adjustkeys(KeyAdjust adjust) { adjust_ = std::move(adjust); }

  // The program starts reading keys: raw mode on. Until then the terminal keeps its modes, so
  // that Ctrl+C is still a SIGINT while the program opens its file. Gives 0, or the errno of
  // the terminal that refused raw mode (its modes could not be read or set).
  int take();
  bool taken() const { return taken_; }
  // Raw mode on again (after a stop, once taken; 0 or the errno, as take) and off (the modes
  // as found).
  int enterraw();
  void leaveraw();
  // The input's descriptor and the modes found at start, for the crash restore; -1 and null
  // while raw mode is off.
  int rawfd() const { return raw_ ? input_ : -1; }
  const termios* foundmodes() const { return raw_ ? &saved_ : nullptr; }

  // What a read came to: a key, a paste, none, the end of input, or a terminating signal. A
  // terminal that hangs up (end of file, EIO) reads as SIGHUP: its end is no end of input.
  struct Read {
    KeyRead key;         // Key, Paste, None or EndOfInput
    int signo = 0;       // a terminating signal arrived: key is None
    bool fresh = false;  // the keys read before had all been taken: this read begins a batch
  };
  // The next key. With wait, blocks (without using the processor) until something comes.
  Read read(bool wait);
  // A SIGINT: a Ctrl+Break for the next read, ahead of anything typed.
  void interrupt();
  // Throws away the keys typed ahead.
  void discard();
  // The cursor style (DECSCUSR's 0..6) the terminal reported last, answering DECRQSS; -1 none.
  int cursorstyle() const { return decoder_.cursorstyle(); }
  // At the end: the bytes read and not yet decoded are decoded for the answers among them; the
  // keys among them are dropped, since the program takes no more.
  void takeanswers();

 private:
  Read readterminal(bool wait);
  Read readredirected();
  bool fill(bool readable);
  void tick();
  void backoff();

  int input_;               // the keyboard
  bool tty_;                // it is a terminal
  SignalTaker signals_;     // what the waits call when a signal is noted
  KeyAdjust adjust_;        // makes a decoded key the one pressed, or empty
  termios saved_{};         // its modes as found
  bool havesaved_ = false;  // saved_ holds them
  int modeserror_ = 0;      // the errno of reading them from a terminal that refused, or 0
  bool stalled_ = false;    // a read was refused (interrupted, or would block) since the last wait
  bool raw_ = false;        // raw mode is set
  bool taken_ = false;      // the program reads keys: raw mode belongs on
  KeyDecoder decoder_;      // bytes to keys
  int64_t clock_ = 0;       // ms when the decoder last heard of the time
  bool inputgone_ = false;  // the keyboard terminal hung up
  bool dry_ = true;         // the last read took all the keyboard had sent
  bool ended_ = false;      // redirected input has ended
  int breaks_ = 0;          // Ctrl+Breaks (SIGINT) for redirected input
};

// Milliseconds of a monotonic clock.
int64_t NOWMS();

}  // namespace tui::term
