// What a test needs from the system beside the program. Without it the test is skipped with a
// message that names the missing program and its Debian package; in continuous integration
// (CI=true), which installs them all, it fails instead, so that nothing is skipped there unseen.
#pragma once

#include <initializer_list>
#include <string>

namespace e2e {

struct Program {
  const char* name;     // as looked up on PATH
  const char* package;  // the Debian package that has it
};

// Where name is found on PATH; empty when it is not there.
std::string onpath(const std::string& name);

// True when the environment says this is a CI run (CI=true).
bool inci();

// Ends the running test when it cannot run, skipped with this reason, or failed under CI. It
// works from anything the test body calls (it throws testing::AssertionException, which
// GoogleTest takes as the test's end, already reported).
[[noreturn]] void cannotrun(const std::string& reason);

// Ends the running test through cannotrun() when one of these programs is not on PATH.
void need(std::initializer_list<Program> programs);

// The start of a shell command that runs a program under strace, for the tests that watch, hold
// up or fail its system calls. LeakSanitizer refuses to run under ptrace, so a sanitizer build
// leaves it out there.
inline const std::string kStrace =
    "env \"ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace ";
// strace may trace a child here: the test ends through need() without strace, and gets false
// where the machine forbids tracing (a container without ptrace), for it to skip.
bool maytrace();

}  // namespace e2e
