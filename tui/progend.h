// The program's single way of ending: ENDPROGRAM, the fatal error report, and the end steps that
// both run (close the files, the key prompt, give the terminal back, the exit status).
#pragma once

#include <functional>
#include <string>

#include "tui/errors.h"

namespace tui {

inline constexpr std::string_view MODULENAME = "AMMOTUNE";  // eight characters, in the report

// Ends the program with status 0; after the line editor's break, with the key prompt first.
[[noreturn]] void ENDPROGRAM(bool afterbreak);

// Files held open by the program; every end closes them.
void TRACKFILE(int fd);
// Closes a tracked file now (the disk-full failure closes the target file before its report).
void CLOSEFILE(int fd);
void CLOSEALLFILES();

// The report's two lines for an error: "\n", the message and its location, "\n".
std::string REPORTTEXT(const FatalError& error);

// The line standard error gets after a fatal end, without its line end: "ammotune: ", the
// message, and the error's hint after ": " when it has one.
std::string ERRORLINE(const FatalError& error);

// How a run ended.
struct EndState {
  int status = 0;  // exit status: 0, or 255 after a fatal error
  int signo = 0;   // a terminating signal to re-raise once the terminal is restored, or 0
};

// Runs the program body and carries out whichever end it comes to: a normal return and
// ENDPROGRAM end with status 0, an error with its report and status 255 (and, once the console
// is restored, its line on standard error), a terminating signal without a prompt. The console
// is restored in every case.
EndState RUNPROGRAM(const std::function<void()>& body);

// Finishes the end a run came to: a terminating signal ends the process as that signal would
// have; otherwise, the status to exit with.
int EXITSTATUS(const EndState& end);

}  // namespace tui
