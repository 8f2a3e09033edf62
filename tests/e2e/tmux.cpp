#include "e2e/tmux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "e2e/needs.h"

namespace e2e {
namespace {

constexpr auto kPoll = 20ms;
// Longer than any test may run (ctest stops one after 120 s).
constexpr auto kWatchdog = std::chrono::seconds(180);
constexpr std::string_view kEndTitle = "ammotune-e2e-end:";

// The environment for tmux and so for the pane: ours, outside any tmux we may run in, UTF-8.
std::vector<std::string> tmuxenvironment() {
  return environment({"TMUX=", "TMUX_PANE=", "LC_ALL=", "LANG="});
}

// Runs argv in the environment tmux is given, collecting its standard output and error.
int spawn(std::vector<std::string> argv, std::string* out, std::string* err) {
  const std::vector<std::string> env = tmuxenvironment();
  return runcommand(std::move(argv), &env, out, err);
}

// Starts argv in a new process group, its output dropped; its pid, or -1.
pid_t spawnalone(std::vector<std::string> argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  auto env = tmuxenvironment();
  auto envp = pointers(env);
  auto args = pointers(argv);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Splits a UTF-8 text into its characters.
std::vector<std::string> glyphs(const std::string& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = utf8length(static_cast<unsigned char>(s[i]));
    out.push_back(s.substr(i, len));
    i += len;
  }
  return out;
}

std::atomic<int> servers{0};

}  // namespace

Tmux::Tmux() : Session("ammotune-e2e") {
  need({{"tmux", "tmux"}});
  socket_ = "ammotune-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(servers++);
}

Tmux::~Tmux() {
  if (watchdog_ > 0) {
    ::kill(-watchdog_, SIGKILL);
    ::waitpid(watchdog_, nullptr, 0);
  }
  if (started_) {
    tmux({"kill-server"});
    // tmux leaves its socket behind.
    if (!socketpath_.empty()) ::unlink(socketpath_.c_str());
  }
}

Tmux::Result Tmux::tmux(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"tmux", "-L", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  Result r{};
  r.status = spawn(argv, &r.out, &r.err);
  return r;
}

void Tmux::start(const Launch& launch) {
  // The pane runs sh, which runs the program and then tells its status through the pane's
  // title: the title arrives after everything the program wrote, so once tmux shows it, the
  // screen is final. Without keep() the shell then exits with that status, and the pane's death
  // tells the end too; remain-on-exit is set before the pane exists, so it can't miss it.
  std::string script = "export LC_ALL=C.UTF-8\nAMMOTUNE=" + quoted(AMMOTUNE_BIN) + "\n";
  if (!launch.before.empty()) script += "printf '%s' " + quoted(launch.before) + "\n";
  if (launch.stty) script += "stty -g >stty.before\n";
  script += launch.line + "\ns=$?\n";
  if (launch.stty) script += "stty -g >stty.after\n";
  script += "printf '\\033]2;" + std::string(kEndTitle) + "%d\\033\\\\' \"$s\"\n";
  if (launch.hold) script += "exec sleep 86400\n";
  script += "exit $s\n";
  const std::string watchdog = "sleep " + std::to_string(kWatchdog.count()) + "; p=$(tmux -L " +
                               socket_ + " display -p '#{socket_path}'); tmux -L " + socket_ +
                               " kill-server; rm -f \"$p\"";
  const std::string cols = std::to_string(launch.cols);
  const std::string rows = std::to_string(launch.rows);
  started_ = true;
  // clang-format off
  const Result r = tmux({
      "set-option", "-g", "remain-on-exit", "on", ";",
      "set-option", "-g", "status", "off", ";",
      "set-option", "-g", "default-terminal", launch.term, ";",
      "new-session", "-d", "-s", "e2e", "-x", cols, "-y", rows, "-c", dir().string(),
          "/bin/sh", "-c", script});
  // clang-format on
  if (r.status != 0) throw std::runtime_error("tmux new-session failed: " + r.err);
  socketpath_ = format("#{socket_path}");
  // Should this process die before its destructor runs, the server still goes in a while: a
  // shell in a process group of its own that the destructor ends.
  watchdog_ = spawnalone({"/bin/sh", "-c", watchdog});
}

void Tmux::keys(const std::vector<std::string>& names) {
  std::vector<std::string> args = {"send-keys", "-t", "e2e"};
  args.insert(args.end(), names.begin(), names.end());
  tmux(args);
}

void Tmux::type(const std::string& literal) {
  tmux({"send-keys", "-t", "e2e", "-l", literal});
}

std::vector<std::string> Tmux::lines() {
  const Result r = tmux({"capture-pane", "-p", "-N", "-t", "e2e"});
  std::vector<std::string> out;
  std::stringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::string Tmux::screen() {
  std::string s;
  for (const auto& line : lines()) s += line + "\n";
  return s;
}

std::vector<std::vector<Cell>> Tmux::cells() {
  return capture::parse(tmux({"capture-pane", "-p", "-e", "-N", "-t", "e2e"}).out);
}

std::vector<std::string> Tmux::visible() {
  std::vector<std::string> out;
  for (const auto& row : cells()) {
    std::string line;
    std::size_t used = 0;  // length of line up to its last glyph that shows
    for (const Cell& c : row) {
      const bool hidden = c.fg == c.bg && c.fg >= 0 && !c.blink;
      line += hidden ? std::string(" ") : c.glyph;
      if (!hidden && c.glyph != " ") used = line.size();
    }
    line.resize(used);
    out.push_back(std::move(line));
  }
  return out;
}

std::string Tmux::at(const std::vector<std::string>& lines, int x, int y, int count) {
  if (y < 1 || static_cast<std::size_t>(y) > lines.size()) return {};
  const auto g = glyphs(lines[static_cast<std::size_t>(y - 1)]);
  std::string out;
  for (int i = x - 1; i < x - 1 + count && i < static_cast<int>(g.size()); ++i) {
    out += g[static_cast<std::size_t>(i)];
  }
  return out;
}

bool Tmux::waitfor(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  do {
    if (screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(kPoll);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

bool Tmux::waitgone(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  do {
    if (screen().find(text) == std::string::npos) return true;
    std::this_thread::sleep_for(kPoll);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

void Tmux::settle() {
  // Unchanged over eight polls in a row counts as settled.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::string last = screen();
  int same = 0;
  while (same < 8 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPoll);
    std::string now = screen();
    same = now == last ? same + 1 : 0;
    last = std::move(now);
  }
}

// The end shows two ways, and either will do: the title the pane's shell sets after the
// program, or the pane's death with the shell's status. Under load tmux 3.3a at times leaves
// the dead shell unreaped (dead, no status yet) while the title is there; at other times it
// takes the pane's death before the last output and the title never comes.
std::optional<int> Tmux::endstatus() {
  // One query, so that the three are of the same moment: dead, status, then the title.
  const std::string end = format("#{pane_dead}:#{pane_dead_status}:#{pane_title}");
  const std::size_t colon = end.find(':');
  const std::size_t second = end.find(':', colon == std::string::npos ? colon : colon + 1);
  if (second == std::string::npos) return std::nullopt;
  const std::string dead = end.substr(0, colon);
  const std::string status = end.substr(colon + 1, second - colon - 1);
  const std::string title = end.substr(second + 1);
  if (title.starts_with(kEndTitle)) return std::atoi(title.c_str() + kEndTitle.size());
  if (dead == "1" && !status.empty()) return std::atoi(status.c_str());
  return std::nullopt;
}

bool Tmux::ended() {
  return endstatus().has_value();
}

// The prompt discards the keys typed during its short pause, so a key that does not end the
// program is pressed again a while later; a key is only repeated once the last one was surely
// ignored, so none is left over to be echoed after the end.
bool Tmux::answerprompt() {
  std::this_thread::sleep_for(400ms);
  for (int attempt = 0; attempt < 8; ++attempt) {
    type("x");
    const auto deadline = std::chrono::steady_clock::now() + 1500ms;
    do {
      if (ended()) return true;
      std::this_thread::sleep_for(kPoll);
    } while (std::chrono::steady_clock::now() < deadline);
  }
  return false;
}

bool Tmux::waitend() {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  do {
    if (ended()) return true;
    std::this_thread::sleep_for(kPoll);
  } while (std::chrono::steady_clock::now() < deadline);
  // Say what still runs, for the failure message.
  const std::string pane =
      format("#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}:#{pane_pid}:#{pane_title}");
  std::string out;
  std::string err;
  spawn({"ps", "-o", "pid,ppid,stat,wchan:20,args", "-g", format("#{pane_pid}")}, &out, &err);
  std::string server;
  spawn({"sh", "-c",
         "grep -E '^(Sig|Shd)' /proc/$(tmux -L " + socket_ + " display -p '#{pid}')/status"},
        &server, &err);
  std::fprintf(stderr, "no end: pane %s\n%s%s", pane.c_str(), out.c_str(), server.c_str());
  return false;
}

int Tmux::status() {
  return endstatus().value_or(-1);
}

std::string Tmux::format(const std::string& fmt) {
  std::string out = tmux({"display-message", "-p", "-t", "e2e", fmt}).out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

int Tmux::number(const std::string& fmt) {
  const std::string s = format(fmt);
  return s.empty() ? -1 : std::atoi(s.c_str());
}

std::string hex(const std::vector<uint8_t>& bytes, std::size_t offset, std::size_t count) {
  std::string out;
  for (std::size_t i = offset; i < offset + count; ++i) {
    char buffer[4];
    if (i < bytes.size()) {
      std::snprintf(buffer, sizeof buffer, "%02X", bytes[i]);
    } else {
      std::snprintf(buffer, sizeof buffer, "--");
    }
    if (!out.empty()) out += ' ';
    out += buffer;
  }
  return out;
}

}  // namespace e2e

namespace e2e {

void expectcolours(const std::vector<std::vector<Cell>>& cells, int y, int x1, int x2, int fg,
                   int bg) {
  ASSERT_LE(static_cast<std::size_t>(y), cells.size());
  const auto& row = cells[static_cast<std::size_t>(y - 1)];
  ASSERT_LE(static_cast<std::size_t>(x2), row.size()) << "row " << y;
  for (int x = x1; x <= x2; ++x) {
    const Cell& c = row[static_cast<std::size_t>(x - 1)];
    if (c.glyph != " ") {
      EXPECT_EQ(c.fg, fg) << "column " << x << ", row " << y << ": " << c.glyph;
    }
    EXPECT_EQ(c.bg, bg) << "column " << x << ", row " << y << ": " << c.glyph;
    EXPECT_FALSE(c.bold) << "column " << x << ", row " << y;
  }
}

}  // namespace e2e
