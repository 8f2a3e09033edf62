// The least a key can cost on this machine: raw mode, block in poll, read the key, write one
// frame the size of a menu move. bench/run.sh measures it beside the program, so the program's
// own share of the processor time per key can be told from the kernel's terminal path.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <string_view>

int main() {
  termios saved{};
  if (::tcgetattr(0, &saved) != 0) return 1;
  termios raw = saved;
  ::cfmakeraw(&raw);
  ::tcsetattr(0, TCSANOW, &raw);
  // The bytes of one menu move: two rows of 15 characters change colour.
  constexpr std::string_view kFrame =
      "\x1b[2G\x1b[31mMAXIMUM SHELLS \x1b[20;2H\x1b[97mITEM SHELLS    ";
  (void)!::write(1, "\x1b[H\x1b[2J", 7);
  std::array<char, 256> buf{};
  for (;;) {
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, -1) < 0) continue;
    const ssize_t n = ::read(0, buf.data(), buf.size());
    if (n <= 0 || buf[0] == 'q') break;
    (void)!::write(1, kFrame.data(), kFrame.size());
  }
  ::tcsetattr(0, TCSANOW, &saved);
  return 0;
}
