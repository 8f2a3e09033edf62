#include "tui/term/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "tui/term/vtconsole.h"

namespace tui::term {

namespace {

// Noted through the self-pipe and handled where the program waits for a key.
constexpr std::array<int, 7> kNoted{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
// Crashes: the terminal is put back before the signal kills.
constexpr std::array<int, 5> kFatal{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::array<int, 2> selfpipe{-1, -1};          // read end, write end
std::array<struct sigaction, 32> previous{};  // handlers before ours, by signal number
int installs = 0;                             // INSTALLSIGNALS calls not yet undone
std::string stash;  // signals read from the self-pipe by ENDINGSIGNAL, not yet taken
// The first terminating signal, noted by the handler beside the self-pipe: a pipe that cannot
// be written or read (full, or refused by a fault) loses nothing that must end the program.
volatile sig_atomic_t endsignal = 0;
// Reads of the self-pipe retried after an interruption before it is left for the next look.
constexpr int kPipeRetries = 8;
bool refused = false;  // a read of the self-pipe was interrupted every time it was tried

bool terminating(int signo) {
  return signo == SIGTERM || signo == SIGHUP || signo == SIGQUIT;
}

// The emergency restore, read by the crash handler: its length is 0 while it is rewritten.
std::array<char, 512> emergency{};
volatile sig_atomic_t emergencylength = 0;
volatile sig_atomic_t emergencyfd = -1;
termios emergencymodes{};
volatile sig_atomic_t emergencymodesfd = -1;
volatile sig_atomic_t haveemergencymodes = 0;

void noted(int signo) {
  const int saved = errno;
  if (terminating(signo) && endsignal == 0) endsignal = signo;
  const auto b = static_cast<unsigned char>(signo);
  [[maybe_unused]] const ssize_t n = ::write(selfpipe[1], &b, 1);
  errno = saved;
}

void fatal(int signo) {
  const int fd = emergencyfd;
  const auto length = static_cast<std::size_t>(emergencylength);
  // Pairs with the release in SETEMERGENCY: the bytes and modes read below are those stored
  // before the length was.
  std::atomic_signal_fence(std::memory_order_acquire);
  if (fd >= 0 && length > 0) {
    [[maybe_unused]] const ssize_t n = ::write(fd, emergency.data(), length);
  }
  if (haveemergencymodes != 0) ::tcsetattr(emergencymodesfd, TCSANOW, &emergencymodes);
  VTEMERGENCYGIVEBACK();  // the console's font and contents, after the clear above
  DIEOFSIGNAL(signo);
}

// A pipe whose ends close on exec and never block.
bool makeselfpipe() {
  if (::pipe(selfpipe.data()) != 0) return false;
  for (const int fd : selfpipe) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  return true;
}

void sethandler(int signo, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  ::sigaction(signo, &sa, &previous[static_cast<std::size_t>(signo)]);
}

}  // namespace

int INSTALLSIGNALS() {
  if (installs++ > 0) return selfpipe[0] >= 0 ? 0 : EMFILE;
  int err = 0;
  if (!makeselfpipe()) {
    err = errno;
    selfpipe = {-1, -1};
  }
  for (const int s : kNoted) sethandler(s, noted, 0);
  for (const int s : kFatal) sethandler(s, fatal, 0);
  sethandler(SIGPIPE, SIG_IGN, 0);
  return err;
}

void REMOVESIGNALS() {
  if (installs == 0 || --installs > 0) return;
  for (const int s : kNoted) ::sigaction(s, &previous[static_cast<std::size_t>(s)], nullptr);
  for (const int s : kFatal) ::sigaction(s, &previous[static_cast<std::size_t>(s)], nullptr);
  ::sigaction(SIGPIPE, &previous[SIGPIPE], nullptr);
  stash.clear();
  endsignal = 0;
  SETEMERGENCY(-1, {}, -1, nullptr);
  for (int& fd : selfpipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

int SIGNALFD() {
  return selfpipe[0];
}

int TAKESIGNAL() {
  if (!stash.empty()) {
    const auto signo = static_cast<unsigned char>(stash.front());
    stash.erase(0, 1);
    return signo;
  }
  if (selfpipe[0] < 0) return 0;
  unsigned char b = 0;
  for (int tries = 0; tries < kPipeRetries; ++tries) {
    const ssize_t n = ::read(selfpipe[0], &b, 1);
    if (n == 1) return b;
    if (n >= 0 || errno != EINTR) return 0;
  }
  refused = true;
  return 0;
}

bool SIGNALSREAD() {
  return !stash.empty() || endsignal != 0;
}

namespace {

// Reads what the self-pipe holds into the stash, without waiting.
void readpipe() {
  if (selfpipe[0] < 0) return;
  std::array<char, 64> buf;  // read fills what it returns
  for (int tries = 0; tries < kPipeRetries;) {
    const ssize_t n = ::read(selfpipe[0], buf.data(), buf.size());
    if (n > 0) {
      stash.append(buf.data(), static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      refused = ++tries == kPipeRetries;
    } else {
      break;
    }
  }
}

}  // namespace

int ENDINGSIGNAL() {
  readpipe();
  for (const char c : stash) {
    if (terminating(static_cast<unsigned char>(c))) return static_cast<unsigned char>(c);
  }
  return endsignal;
}

bool PIPEREFUSED() {
  const bool was = refused;
  refused = false;
  return was;
}

bool SIGNALNOTED(int signo) {
  readpipe();
  return stash.find(static_cast<char>(signo)) != std::string::npos;
}

void SETEMERGENCY(int displayfd, std::string_view restore, int modesfd, const termios* modes) {
  emergencylength = 0;
  haveemergencymodes = 0;
  // The handler sees the length 0 before any byte below changes.
  std::atomic_signal_fence(std::memory_order_release);
  const std::size_t length = std::min(restore.size(), emergency.size());
  if (length > 0) std::memcpy(emergency.data(), restore.data(), length);
  if (modes != nullptr && modesfd >= 0) {
    emergencymodes = *modes;
    emergencymodesfd = modesfd;
    haveemergencymodes = 1;
  }
  emergencyfd = displayfd;
  // Everything above is stored before the length that lets the handler use it.
  std::atomic_signal_fence(std::memory_order_release);
  emergencylength = static_cast<sig_atomic_t>(length);
}

void DIEOFSIGNAL(int signo) {
  // The default action, delivered as soon as the signal is unblocked (at once outside a
  // handler, as the handler returns inside one).
  ::signal(signo, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signo);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signo);
}

void STOPPROCESS(int signo) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction ours {};
  ::sigaction(signo, &dfl, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signo);
  sigset_t old;
  ::sigprocmask(SIG_UNBLOCK, &only, &old);
  ::raise(signo);  // stops here until SIGCONT
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  ::sigaction(signo, &ours, nullptr);
}

}  // namespace tui::term
