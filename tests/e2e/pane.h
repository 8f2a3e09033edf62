// More of the pane than e2e::Tmux offers: the program's process (to signal it or see it
// stopped), the pane's terminal read from outside, tmux commands such as resize-window and
// pipe-pane, and a capture that keeps DEC line drawing apart from ASCII.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/tmux.h"

namespace e2e::pane {

// The file, in the pane's directory, where the launch lines below leave the program's pid.
inline constexpr const char* kPidFile = "ammotune.pid";

// Shell text that runs the program, after prefix (e.g. a setpriv command that execs it), as the
// shell's child with its pid in kPidFile and no core dump (SIGQUIT would leave one).
std::string pidline(const std::string& prefix = "");

// Shell text that runs the program as a job of its own, the way a shell with job control does:
// its own process group, made the terminal's foreground, so that SIGTSTP can really stop it.
// The pid goes to kPidFile; the status is the program's, 128 + n when a signal killed it.
std::string jobline();

// The program's pid from kPidFile, waiting for the file; -1 if it never came.
pid_t programpid(const Tmux& t);

// Sends the program signo.
bool signalprogram(const Tmux& t, int signo);

// The state letter of the process in /proc (R, S, T, ...), or '?' when it is gone.
char processstate(pid_t pid);

// The system call a process is in, as /proc tells it ("257" for openat, "1" for write, "7" for
// poll), or "" when it runs or is gone.
std::string syscallof(pid_t pid);
// Waits until pid sits in system call number.
bool waitsyscall(pid_t pid, const std::string& number);
// The one child of a process (the program under strace, a shell's job), or -1.
pid_t childof(pid_t pid);

// Runs a tmux command on t's private server; its standard output.
std::string command(Tmux& t, const std::vector<std::string>& args);

// `stty -g` of the pane's terminal, read from outside the pane.
std::string outsidestty(Tmux& t);

// Waits until the tmux format fmt of the pane shows value.
bool waitformat(Tmux& t, const std::string& fmt, const std::string& value);

// Waits until done() holds; whether it came to hold.
bool waituntil(const std::function<bool()>& done);

// The foreground of column x, row y (both from 1) as the pane shows it now; -2 off the screen.
int foreground(Tmux& t, std::size_t x, std::size_t y);

// Where two captures differ, as they show: the first few cells that do, as "column x, row y:
// glyph{fg,bg} against glyph{fg,bg}" (a blank's foreground is not compared); empty when none.
std::string celldiff(const std::vector<std::vector<Cell>>& got,
                     const std::vector<std::vector<Cell>>& want);

// Starts copying everything the pane's program writes into the pane's file name.
void pipeoutput(Tmux& t, const std::string& name);

// A captured cell: its glyph, and whether it came in the DEC line-drawing set, in which case
// glyph is the set's character as sent ('q' for a horizontal line).
struct Glyph {
  std::string glyph;  // UTF-8
  bool dec = false;   // shown from the DEC special graphics set
};

// The screen as glyphs, every cell of every row.
std::vector<std::vector<Glyph>> glyphs(Tmux& t);

// The DEC special graphics characters that VT100 terminals draw as lines and symbols.
inline constexpr std::string_view kDecGraphics = "`abcdefghijklmnopqrstuvwxyz{|}~";

}  // namespace e2e::pane
