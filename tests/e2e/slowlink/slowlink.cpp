// slowlink MS PROGRAM [ARGS...]: runs PROGRAM on a pseudo-terminal of its own between it and the
// terminal this runs in, as a slow link would: what the terminal sends (keys, answers) reaches
// the program MS milliseconds late; what the program writes goes through at once, and is also
// kept in slowlink.out. It answers the program's question for the cursor style as a terminal
// would, MS late and in two pieces 100 ms apart (a blinking block, style 1). On SIGUSR1 it sends
// the program, MS late, one answer of every kind a terminal gives. It writes its process id to
// slowlink.pid and ends with the program's exit status.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kStyleQuery = "\x1bP$q q\x1b\\";
constexpr std::string_view kStyleAnswer[] = {"\x1bP1$r", "1 q\x1b\\"};
// One of each: DECRQSS answers, OSC answers ended by ST and by BEL, a title report in UTF-8,
// APC, device attributes, a position report (for row 1: xterm's Ctrl+F3 has its bytes), mode
// reports, window reports.
constexpr std::string_view kAnswers[] = {
    "\x1bP1$r0;1m\x1b\\",
    "\x1bP0$r\x1b\\",
    "\x1b]11;rgb:0000/0000/0000\x1b\\",
    "\x1b]0;x\a",
    "\x1b]lcaf\xc3\xa9\x1b\\",
    "\x1b_Gi=1;OK\x1b\\",
    "\x1b[?62;22c",
    "\x1b[>1;10;0c",
    "\x1b[1;5R",
    "\x1b[24;80R",
    "\x1b[?2004;2$y",
    "\x1b[4;2$y",
    "\x1b[8;50;80t",
    "\x1b[1t",
};

volatile std::sig_atomic_t burst = 0;    // SIGUSR1 came
volatile std::sig_atomic_t resized = 0;  // SIGWINCH came

struct Pending {
  Clock::time_point due;  // when it reaches the program
  std::string bytes;      // what
};

void writeall(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: slowlink MS PROGRAM [ARGS...]\n");
    return 2;
  }
  const auto delay = std::chrono::milliseconds(std::atoi(argv[1]));
  winsize ws{};
  ::ioctl(STDIN_FILENO, TIOCGWINSZ, &ws);
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, &ws);
  if (child < 0) return 2;
  if (child == 0) {
    ::execvp(argv[2], argv + 2);
    _exit(127);
  }
  std::ofstream("slowlink.pid") << ::getpid() << '\n';
  std::ofstream out("slowlink.out", std::ios::binary);
  termios found{};
  const bool tty = ::tcgetattr(STDIN_FILENO, &found) == 0;
  if (tty) {
    termios raw = found;
    ::cfmakeraw(&raw);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  struct sigaction sa {};
  sa.sa_handler = [](int signo) { (signo == SIGUSR1 ? burst : resized) = 1; };
  ::sigaction(SIGUSR1, &sa, nullptr);
  ::sigaction(SIGWINCH, &sa, nullptr);

  std::deque<Pending> queue;  // to the program, in order of due
  std::string seen;           // the program's last bytes, for a question split across reads
  bool input = true;          // the terminal's side is open
  for (;;) {
    if (burst != 0) {
      burst = 0;
      std::string all;
      for (const std::string_view a : kAnswers) all += a;
      queue.push_back({Clock::now() + delay, all});
    }
    if (resized != 0) {
      resized = 0;
      if (::ioctl(STDIN_FILENO, TIOCGWINSZ, &ws) == 0) ::ioctl(master, TIOCSWINSZ, &ws);
    }
    const auto now = Clock::now();
    while (!queue.empty() && queue.front().due <= now) {
      writeall(master, queue.front().bytes);
      queue.pop_front();
    }
    int timeout = -1;
    if (!queue.empty()) {
      timeout = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(queue.front().due - now).count() +
          1);
    }
    pollfd fds[2] = {{master, POLLIN, 0},
                     {STDIN_FILENO, static_cast<short>(input ? POLLIN : 0), 0}};
    if (::poll(fds, 2, timeout) < 0) continue;  // a signal: look again
    char buf[4096];
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;  // the program's side has closed: it has ended
      const std::string_view got(buf, static_cast<std::size_t>(n));
      writeall(STDOUT_FILENO, got);
      out.write(got.data(), static_cast<std::streamsize>(got.size()));
      out.flush();
      seen += got;
      for (std::size_t at = seen.find(kStyleQuery); at != std::string::npos;
           at = seen.find(kStyleQuery)) {
        seen.erase(0, at + kStyleQuery.size());
        queue.push_back({Clock::now() + delay, std::string(kStyleAnswer[0])});
        queue.push_back(
            {Clock::now() + delay + std::chrono::milliseconds(100), std::string(kStyleAnswer[1])});
      }
      if (seen.size() > kStyleQuery.size()) seen.erase(0, seen.size() - kStyleQuery.size());
    }
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n > 0) {
        queue.push_back({Clock::now() + delay, std::string(buf, static_cast<std::size_t>(n))});
      } else if (n == 0 || errno != EINTR) {
        input = false;
      }
    }
  }
  if (tty) ::tcsetattr(STDIN_FILENO, TCSANOW, &found);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
