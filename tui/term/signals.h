// The program's signal handling. A handler does one of two things only: it writes the signal's
// number to a self-pipe, which the waits for a key read (a terminating signal is noted in a flag
// as well, should the pipe fail), or (for a crash) it writes a prepared
// restore string to the display, puts the terminal modes back and dies of the signal.
#pragma once

#include <termios.h>

#include <csignal>

#include <string_view>

namespace tui::term {

// Installs the handlers and makes the self-pipe; the previous handlers are kept. Calls nest.
// The noted signals interrupt a blocking call (no restart), so that an open held by a lease or
// a write to a frozen terminal gives way to them. SIGPIPE is ignored: a write to a closed pipe
// fails instead. Gives 0, or the errno when the self-pipe could not be made: then no signal
// would be heard, and the program must not run.
int INSTALLSIGNALS();
// Undoes one INSTALLSIGNALS; the last puts the previous handlers back and closes the self-pipe.
void REMOVESIGNALS();
// The read end of the self-pipe, to poll on; -1 when not installed.
int SIGNALFD();
// The next signal noted by a handler, or 0 when none is waiting. Never blocks.
int TAKESIGNAL();
// A terminating signal (SIGTERM, SIGHUP, SIGQUIT) among those noted and not yet taken, or 0;
// it stays to be taken. Never blocks. Once one has come it is not forgotten, even where the
// self-pipe could not be written or read.
int ENDINGSIGNAL();
// signo is among the signals noted and not yet taken. Never blocks.
bool SIGNALNOTED(int signo);
// A read of the self-pipe has been refused again and again since this was last asked: what it
// holds stays there, and a wait on it would wake at once.
bool PIPEREFUSED();
// Signals that ENDINGSIGNAL read from the self-pipe wait to be taken, or a terminating one has
// come: a wait on the pipe would not see them, so none may block meanwhile.
bool SIGNALSREAD();
// What a crash does to the terminal before dying: restore written to displayfd (-1: nothing),
// and modes set on modesfd (when modes isn't null).
void SETEMERGENCY(int displayfd, std::string_view restore, int modesfd, const termios* modes);
// Ends the process by the signal's default action, as though it had never been caught.
// Async-signal-safe: the crash handler ends this way too.
void DIEOFSIGNAL(int signo);
// Stops the process as signo's default action would (SIGTSTP, SIGTTOU); returns once it is
// continued, at once where the kernel does not stop the process (an orphaned process group).
void STOPPROCESS(int signo = SIGTSTP);

}  // namespace tui::term
