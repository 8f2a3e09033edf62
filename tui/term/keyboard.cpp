#include "tui/term/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "tui/term/signals.h"

namespace tui::term {

namespace {

constexpr int kBackoffMs = 10;  // the pause after a refused read

// What a wait found ready.
struct Ready {
  bool failed = false;    // interrupted or refused: look at everything again
  bool input = false;     // the input has something to say: bytes, or a hang-up
  bool readable = false;  // ... and it is bytes
  bool signal = false;    // the self-pipe has a signal
};

// Blocks until the input or the self-pipe is ready, or timeoutms pass (-1: no limit); not at
// all while signals already read from the pipe wait to be taken.
Ready waitready(int input, int timeoutms) {
  if (SIGNALSREAD()) return Ready{false, false, false, true};
  const int signalfd = SIGNALFD();
  std::array<pollfd, 2> fds{{{input, POLLIN, 0}, {signalfd, POLLIN, 0}}};
  const int n = ::poll(fds.data(), signalfd >= 0 ? 2 : 1, timeoutms);
  if (n < 0) return Ready{true, true, false, true};
  // A hang-up counts as input: the read that follows finds it.
  return Ready{false, fds[0].revents != 0, (fds[0].revents & POLLIN) != 0, fds[1].revents != 0};
}

}  // namespace

int64_t NOWMS() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

Keyboard::Keyboard(int input, bool utf8, SignalTaker signals)
    : input_(input), tty_(false), signals_(std::move(signals)) {
  // A descriptor that is no terminal says so (ENOTTY, or EBADF when closed); one that fails
  // otherwise is a terminal that refuses its modes, which the program cannot run on.
  if (::tcgetattr(input_, &saved_) == 0) {
    tty_ = true;
    havesaved_ = true;
  } else if (errno != ENOTTY && errno != EBADF && errno != EINVAL) {
    tty_ = true;
    modeserror_ = errno;
  }
  decoder_ = KeyDecoder(KeyDecoder::Options{.utf8 = utf8, .parmrk = tty_});
  clock_ = NOWMS();
}

Keyboard::~Keyboard() {
  leaveraw();
}

void Keyboard::addsequences(const std::vector<std::pair<std::string, std::string>>& keys) {
  for (const auto& [bytes, key] : keys) decoder_.addsequence(bytes, key);
}

// No echo, no line editing, no signals or flow control from keys, no CR to NL, no output
// processing, 8 bits, one byte at a time. A break reads as 255 0 0 (so a real 255 as 255 255).
int Keyboard::take() {
  taken_ = true;
  return enterraw();
}

int Keyboard::enterraw() {
  if (!taken_ || !tty_) return 0;
  if (!havesaved_) return modeserror_;
  termios t = saved_;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF);
  t.c_iflag |= PARMRK;
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // line ends are sent as CR LF
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(input_, TCSANOW, &t) != 0) return errno;
  raw_ = true;
  return 0;
}

void Keyboard::leaveraw() {
  if (!raw_) return;
  ::tcsetattr(input_, TCSANOW, &saved_);
  raw_ = false;
}

Keyboard::Read Keyboard::read(bool wait) {
  if (!tty_) return readredirected();
  // Keys that came in one read (a paste, a burst) are one batch, until all of them are taken.
  const bool fresh = dry_ && decoder_.empty();
  Read r = readterminal(wait);
  r.fresh = fresh;
  return r;
}

Keyboard::Read Keyboard::readterminal(bool wait) {
  // With nothing pending, the wait finds signals and bytes as well as looking for them first
  // would; after a wait, only what it found ready is looked at.
  const bool pending = !decoder_.empty() || inputgone_;
  bool signals = pending;  // the self-pipe is to be read
  bool input = pending;    // the keyboard is to be read, when it has bytes
  bool readable = false;   // ... and the wait said it has
  for (bool waited = false;; waited = true) {
    if (signals) {
      if (const int signo = signals_(); signo != 0) return Read{{}, signo};
    }
    // The clock is read only for bytes that wait on the silence: reading it right after a wait
    // costs more than deciding a key.
    if (!decoder_.empty()) tick();
    const bool fed = input && fill(readable);
    std::optional<std::string> key = decoder_.next();
    if (fed && !decoder_.empty()) clock_ = NOWMS();  // what is left waits from now on
    if (key) {
      const auto kind = decoder_.pasted() ? KeyRead::Kind::Paste : KeyRead::Kind::Key;
      if (adjust_ && kind == KeyRead::Kind::Key) *key = adjust_(std::move(*key));
      return Read{KeyRead{kind, std::move(*key)}};
    }
    if (inputgone_) return Read{{}, SIGHUP};
    if (!wait && (pending || waited)) return Read{};
    backoff();
    // Block (when waiting) until a byte, a signal, or the silence that decides a lone ESC.
    const Ready ready = waitready(input_, wait ? decoder_.waitms() : 0);
    signals = ready.signal;
    input = ready.input;
    readable = ready.readable;
  }
}

// Redirected input: each byte is a key, as it comes; the end of it ends the input.
Keyboard::Read Keyboard::readredirected() {
  for (;;) {
    if (const int signo = signals_(); signo != 0) return Read{{}, signo};
    if (breaks_ > 0) {
      --breaks_;
      return Read{KeyRead{KeyRead::Kind::Key, std::string(BREAKKEY)}};
    }
    if (ended_) return Read{KeyRead{KeyRead::Kind::EndOfInput, {}}};
    backoff();
    const Ready ready = waitready(input_, -1);
    if (ready.failed ? errno == EINTR : ready.signal) continue;  // signals first
    unsigned char c = 0;
    const ssize_t n = ::read(input_, &c, 1);
    if (n == 1) return Read{KeyRead{KeyRead::Kind::Key, std::string(1, static_cast<char>(c))}};
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      stalled_ = true;
      continue;
    }
    ended_ = true;
  }
}

// Feeds the decoder what the keyboard has sent, without waiting; readable: a wait has just said
// that it has bytes. A short read took all there was: what comes after it, a later wait sees.
// True when bytes came.
bool Keyboard::fill(bool readable) {
  bool fed = false;
  while (!inputgone_) {
    if (!readable) {
      const Ready ready = waitready(input_, 0);
      if (ready.failed || !ready.input) return fed;
    }
    readable = false;
    std::array<char, 256> buf;  // read fills what it returns
    const ssize_t n = ::read(input_, buf.data(), buf.size());
    if (n > 0) {
      decoder_.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)));
      fed = true;
      dry_ = static_cast<std::size_t>(n) < buf.size();
      if (dry_) return fed;
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      stalled_ = true;
      return fed;
    }
    inputgone_ = true;  // hung up
  }
  return fed;
}

// After a read (of the keyboard or the self-pipe) that was refused although the wait said it had
// bytes: a short pause before the next wait, which would say so again at once, so that a
// refusal that repeats (a fault) is tried a few times a second instead of in a loop that burns
// the processor. A signal ends the pause, and the waits look at the signals first.
void Keyboard::backoff() {
  const bool refused = PIPEREFUSED();
  if (!stalled_ && !refused) return;
  stalled_ = false;
  ::poll(nullptr, 0, kBackoffMs);
}

// Tells the decoder how long the keyboard has been silent.
void Keyboard::tick() {
  const int64_t now = NOWMS();
  if (now > clock_) decoder_.elapse(static_cast<int>(std::min<int64_t>(now - clock_, 1000)));
  clock_ = now;
}

void Keyboard::interrupt() {
  if (tty_) {
    decoder_.interrupt();
  } else {
    ++breaks_;
  }
}

void Keyboard::takeanswers() {
  while (decoder_.next()) {
  }
  decoder_.elapse(KeyDecoder::ANSWERWAITMS);  // an answer cut short is over
  while (decoder_.next()) {
  }
}

void Keyboard::discard() {
  if (tty_) ::tcflush(input_, TCIFLUSH);
  decoder_.clear();
  breaks_ = 0;
}

}  // namespace tui::term
