// Error numbers with their messages, and the objects that unwind the program to its one end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace tui {

// The error numbers this program can raise.
enum : int {
  ERR_ILLEGAL_FUNCTION_CALL = 5,
  ERR_FILE_NOT_FOUND = 53,
  ERR_DISK_FULL = 61,
  ERR_INPUT_PAST_END = 62,
  ERR_TOO_MANY_FILES = 67,
  ERR_PERMISSION_DENIED = 70,
  ERR_PATH_FILE_ACCESS = 75,
  ERR_PATH_NOT_FOUND = 76,
};

// The message of an error number; "Unprintable error" for a number without one.
std::string_view ERRORMESSAGE(int number);

// Thrown by RAISE and caught only by RUNPROGRAM, which reports it.
struct FatalError {
  int number;        // error number
  uint16_t segment;  // hash of the raising source file's name
  uint16_t offset;   // line of the raising call
  std::string hint;  // what the line on standard error adds to the message; may be empty
};

// Thrown by ENDPROGRAM: the program ends with status 0.
struct ProgramEnd {
  bool afterbreak;  // the line editor's break: show the key prompt first
};

// Thrown from a wait when SIGTERM, SIGHUP or SIGQUIT arrived: restore and re-raise.
struct SignalEnd {
  int signo;  // the signal to re-raise after restoring the terminal
};

// The 16-bit location code of a source file name (its base name, so build paths don't matter).
uint16_t LOCATIONHASH(std::string_view filename);

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// The file and line of a call, for compilers whose library lacks std::source_location.
struct SourceLocation {
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE()) {
    return SourceLocation{file, line};
  }
  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }
  const char* file_;  // source file of the call
  unsigned line_;     // its line
};
#endif

// Ends the program with the fatal error report for this number, located at the caller; a hint
// goes only into the line on standard error after the end.
[[noreturn]] void RAISE(int number, SourceLocation where = SourceLocation::current());
[[noreturn]] void RAISE(int number, std::string hint,
                        SourceLocation where = SourceLocation::current());

}  // namespace tui
