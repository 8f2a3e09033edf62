/*
 * Ties a temporary folder to the life of a session object and supplies the process helpers that
 * work beside it. To make the demo file, a session hands its path to runcommand, which builds its
 * output pipes with cloexecpipe and its argument and environment arrays with pointers. The file
 * readers then go back to disk on each call, so they see what a program has written since.
 */
#include "e2e/session.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace e2e {

Session::Session(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the X's in pattern itself, so the folder's real name is known only after this
  // call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
}

Session::~Session() {
  // With an error_code, a failed removal is not thrown out of the destructor, which would
  // terminate the process.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::vector<uint8_t> Session::makedemo() const {
  std::string out;
  std::string err;
  if (runcommand({MKDEMO_BIN, file("DOOM.EXE").string()}, nullptr, &out, &err) != 0) {
    throw std::runtime_error("mkdemo failed: " + err);
  }
  return bytes();
}

void Session::maketarget(const std::vector<uint8_t>& bytes) const {
  std::ofstream out(file("DOOM.EXE"), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Session::bytes(const std::string& name) const {
  // A file that cannot be opened reads as empty, not as an error.
  std::ifstream in(file(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Session::text(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> environment(const std::vector<std::string_view>& dropped) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    bool drop = false;
    // Entries match by prefix: "TERM" would also drop TERMINFO=..., "TERM=" would not.
    for (const auto& d : dropped) drop = drop || entry.starts_with(d);
    if (!drop) env.emplace_back(entry);
  }
  env.emplace_back("LANG=C.UTF-8");
  env.emplace_back("LC_ALL=C.UTF-8");
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  p.reserve(strings.size() + 1);
  // These point into the strings' own buffers, so the vector must outlive the array and stay
  // unchanged meanwhile.
  for (auto& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

bool cloexecpipe(int fds[2]) {
  if (::pipe(fds) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    if (::fcntl(fds[i], F_SETFD, FD_CLOEXEC) != 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      return false;
    }
  }
  return true;
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

int runcommand(std::vector<std::string> argv, const std::vector<std::string>* env, std::string* out,
               std::string* err) {
  int outpipe[2];
  int errpipe[2];
  if (!cloexecpipe(outpipe)) return -1;
  if (!cloexecpipe(errpipe)) {
    ::close(outpipe[0]);
    ::close(outpipe[1]);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copies on 1 and 2 lack the close-on-exec flag, so they alone survive in the child.
  posix_spawn_file_actions_adddup2(&actions, outpipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errpipe[1], 2);
  std::vector<std::string> envcopy = env != nullptr ? *env : std::vector<std::string>{};
  auto envp = pointers(envcopy);
  auto args = pointers(argv);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(),
                              env != nullptr ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(outpipe[1]);
  ::close(errpipe[1]);
  // Both pipes are polled together, since a child blocked on one full pipe would never close the
  // other.
  pollfd fds[2] = {{outpipe[0], POLLIN, 0}, {errpipe[0], POLLIN, 0}};
  std::string dropped;
  std::string* sinks[2] = {out != nullptr ? out : &dropped, err != nullptr ? err : &dropped};
  int open = rc == 0 ? 2 : 0;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll skips negative descriptors; outpipe and errpipe still hold the real ones for
        // closing.
        fds[i].fd = -1;
        --open;
      }
    }
    dropped.clear();
  }
  ::close(outpipe[0]);
  ::close(errpipe[0]);
  if (rc != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // Exit code 3 returns 3; death by SIGKILL (9) returns 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace e2e
