#include "e2e/pane.h"

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <ios>
#include <iterator>
#include <sstream>
#include <thread>

namespace e2e::pane {
namespace {

using namespace std::chrono_literals;

// Runs argv and collects its standard output; standard input and error are /dev/null.
std::string run(const std::vector<std::string>& argv) {
  std::string out;
  runcommand(argv, nullptr, &out, nullptr);
  return out;
}

std::string chomp(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// The job-control wrapper: the child gets a process group of its own and the terminal's
// foreground; the parent waits through stops (no WUNTRACED) and takes the terminal back after.
constexpr const char* kJobScript = R"(use POSIX qw(setpgid tcsetpgrp getpgrp);
$SIG{TTOU} = 'IGNORE';
my $pid = fork();
if ($pid == 0) {
  setpgid(0, 0);
  tcsetpgrp(0, $$);
  $SIG{TTOU} = 'DEFAULT';
  exec @ARGV or exit 127;
}
setpgid($pid, $pid);
tcsetpgrp(0, $pid);
open(my $f, '>', 'ammotune.pid') or die;
print $f "$pid\n";
close($f);
my $r;
do { $r = waitpid($pid, 0); } until $r == $pid || ($r == -1 && !$!{EINTR});
my $st = $?;
tcsetpgrp(0, getpgrp());
exit(($st & 127) ? 128 + ($st & 127) : $st >> 8);
)";

}  // namespace

std::string pidline(const std::string& prefix) {
  // The group's stderr is /dev/null so that the shell says nothing ("Terminated") when a signal
  // kills the program; the program itself keeps the pane's stderr through fd 3.
  std::string line = "ulimit -c 0; { sh -c 'echo $$ >" + std::string(kPidFile) +
                     "; exec \"$@\" 2>&3 3>&-' ammotune ";
  if (!prefix.empty()) line += prefix + " ";
  return line + "\"$AMMOTUNE\"; } 3>&2 2>/dev/null";
}

std::string jobline() {
  std::string quoted;
  for (const char c : std::string(kJobScript)) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return "ulimit -c 0; perl -e '" + quoted + "' \"$AMMOTUNE\"";
}

pid_t programpid(const Tmux& t) {
  long pid = -1;
  waituntil([&] {
    std::ifstream in(t.file(kPidFile));
    return in >> pid && pid > 0;
  });
  return pid > 0 ? static_cast<pid_t>(pid) : -1;
}

bool signalprogram(const Tmux& t, int signo) {
  const pid_t pid = programpid(t);
  return pid > 0 && ::kill(pid, signo) == 0;
}

char processstate(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  try {
    stat.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return '?';  // gone while it was read
  }
  // pid (comm) state ...: the state follows the last ')'.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return '?';
  return stat[close + 2];
}

std::string syscallof(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  in >> number;
  return number;
}

bool waitsyscall(pid_t pid, const std::string& number) {
  return waituntil([&] { return syscallof(pid) == number; });
}

pid_t childof(pid_t pid) {
  pid_t child = -1;
  waituntil([&] {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    return in >> child && child > 0;
  });
  return child;
}

std::string command(Tmux& t, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"tmux", "-S", t.format("#{socket_path}")};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv);
}

std::string outsidestty(Tmux& t) {
  return chomp(run({"stty", "-g", "-F", t.format("#{pane_tty}")}));
}

bool waituntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  do {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

bool waitformat(Tmux& t, const std::string& fmt, const std::string& value) {
  return waituntil([&] { return t.format(fmt) == value; });
}

int foreground(Tmux& t, std::size_t x, std::size_t y) {
  const auto cells = t.cells();
  if (y < 1 || y > cells.size() || x < 1 || x > cells[y - 1].size()) return -2;
  return cells[y - 1][x - 1].fg;
}

std::string celldiff(const std::vector<std::vector<Cell>>& got,
                     const std::vector<std::vector<Cell>>& want) {
  // A blank shows only its background, so its foreground is not compared.
  auto show = [](const std::vector<Cell>& row, std::size_t x) {
    if (x >= row.size()) return std::string("(none)");
    const Cell& c = row[x];
    const std::string fg = c.glyph == " " ? "_" : std::to_string(c.fg);
    return c.glyph + "{" + fg + "," + std::to_string(c.bg) + (c.bold ? ",bold" : "") +
           (c.blink ? ",blink" : "") + "}";
  };
  std::string out;
  int shown = 0;
  const std::vector<Cell> none;
  for (std::size_t y = 0; y < std::max(got.size(), want.size()) && shown < 8; ++y) {
    const auto& g = y < got.size() ? got[y] : none;
    const auto& w = y < want.size() ? want[y] : none;
    for (std::size_t x = 0; x < std::max(g.size(), w.size()) && shown < 8; ++x) {
      const std::string a = show(g, x);
      const std::string b = show(w, x);
      if (a == b) continue;
      out += "column " + std::to_string(x + 1);
      out += ", row " + std::to_string(y + 1);
      out.append(": ").append(a).append(" against ").append(b).append("\n");
      ++shown;
    }
  }
  return out;
}

void pipeoutput(Tmux& t, const std::string& name) {
  command(t, {"pipe-pane", "-t", "e2e", "-o", "cat >>'" + t.file(name).string() + "'"});
}

std::vector<std::vector<Glyph>> glyphs(Tmux& t) {
  // capture-pane -e marks the DEC set with SO (shift out) and SI, which the reader follows.
  std::vector<std::vector<Glyph>> out;
  for (const auto& row : t.cells()) {
    std::vector<Glyph>& glyphs = out.emplace_back();
    for (const Cell& c : row) glyphs.push_back(Glyph{c.glyph, c.dec});
  }
  return out;
}

}  // namespace e2e::pane
