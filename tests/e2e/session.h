// What every end-to-end run of the program stands on, in tmux or in an X terminal emulator: a
// fresh working folder of its own holding DOOM.EXE and the run's other files, the environment
// the programs it starts are given, and the running of a command to its end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// The base of Tmux and XSession: the folder is made with the session and removed, with all in
// it, after the derived session has ended what it started.
class Session {
 public:
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The working folder and a file in it.
  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path file(const std::string& name) const { return dir_ / name; }

  // DOOM.EXE as written by mkdemo, its bytes returned (what a test compares the file with at
  // the end); DOOM.EXE with these bytes.
  std::vector<uint8_t> makedemo() const;
  void maketarget(const std::vector<uint8_t>& bytes) const;
  // A file of the folder as bytes, and as text.
  std::vector<uint8_t> bytes(const std::string& name = "DOOM.EXE") const;
  std::string text(const std::string& name) const;

 protected:
  // The folder is prefix-XXXXXX in the temporary directory.
  explicit Session(const std::string& prefix);
  ~Session();

 private:
  std::filesystem::path dir_;
};

// This process's environment without the entries that start with one of dropped, in the
// C.UTF-8 locale (LANG and LC_ALL added).
std::vector<std::string> environment(const std::vector<std::string_view>& dropped);

// The strings as the null-ended array of pointers that exec takes.
std::vector<char*> pointers(std::vector<std::string>& strings);

// A pipe whose two ends close on exec (pipe2 is not everywhere); false when it failed.
bool cloexecpipe(int fds[2]);

// The text quoted for sh.
std::string quoted(const std::string& s);

// Runs argv to its end, standard input /dev/null, in environment env (null: this process's),
// collecting its standard output in out and its standard error in err (a null sink drops it);
// its exit status, 128 + n when signal n ended it, -1 when it did not run.
int runcommand(std::vector<std::string> argv, const std::vector<std::string>* env, std::string* out,
               std::string* err);

}  // namespace e2e
