// The target file DOOM.EXE in the current directory: the existence test, the open held for the
// whole run, copying the ten values between it and memory, and how the system's failures become
// the program's error numbers.
#pragma once

namespace editor {

inline constexpr const char* TARGETNAME = "DOOM.EXE";

// The descriptor of the target file for the whole run, -1 until it is opened.
extern int TARGETFD;
// TARGETFD as at the program's start, without closing anything (for a test that runs the program
// again; the test closes the files itself).
void RESETTARGET();

// Which operation failed, for the mapping of errno to an error number.
enum class FileStep {
  Exists,  // start-up step 1, the existence test
  Open,    // start-up step 2, the open for the whole run
  Read,    // READVALUES
  Write,   // WRITEVALUES, the commit included
};

// The error number for a failure of this step with this errno.
int FILEERROR(FileStep step, int err);

// Step 1: opens DOOM.EXE for reading and closes it again; a failure is raised.
void TESTTARGET();
// Step 2: opens DOOM.EXE read-write, else write-only, else read-only (creating it when it has
// gone), and keeps the handle in TARGETFD; a failure is raised.
void OPENTARGET();
// Closes the target file, if open; TARGETFD is -1 afterwards.
void CLOSETARGET();

// Loads the ten fields from the target file; bytes past its end count as zero.
void READVALUES();
// Writes the ten fields into the target file, commits it, and clears CHANGED.
void WRITEVALUES();

}  // namespace editor
