// What each system's file layer (targetfile.cpp on POSIX, targetfile_win.cpp on Windows) gives
// the part both share (targetfile_shared.cpp): the open skeleton, the save's lock and a failed
// save's account.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/values.h"

namespace editor::filelayer {

// How DOOM.EXE is opened for the run, tried in this order.
enum class Access : uint8_t { ReadWrite, WriteOnly, ReadOnly };

// One try at an open: a descriptor, or -1 and the system's error number.
struct Opened {
  int fd;   // the descriptor, or -1
  int err;  // the error when fd is -1
};

// Opens the file named DOOM.EXE as it is; one that holds no values is refused.
Opened openexisting(Access access);
// Makes DOOM.EXE, empty, and opens it: never through a dangling link, never over a file that
// appeared meanwhile.
Opened createnew(Access access);
// The error of an open says nothing has the name; that of a create, that something has it now.
bool namegone(int err);
bool nametaken(int err);

// Locks a run's bytes against another instance's save, waiting while one holds them; a
// terminating signal (a closed window) ends the wait and the program. False when the file takes
// no lock.
bool lockrun(const FieldRun& run);
// Lets go of a run's bytes; never waits.
void unlockrun(const FieldRun& run);

// Holds the bytes a save writes against another instance's save, for the save alone: two saves
// follow one another, so the file keeps one of them whole. The runs are taken in file order, as
// every instance takes them, so two saves never wait on each other; a file that takes no lock is
// saved without one.
class SaveLock {
 public:
  explicit SaveLock(const std::vector<FieldRun>& runs);
  ~SaveLock();
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;

 private:
  void release();

  const std::vector<FieldRun>& runs_;  // the runs locked, in file order
  std::size_t held_ = 0;               // how many of them, from the first
};

// What a failed save did to each field, for its line on standard error. The runs are written in
// file order, each from its start, so the bytes before file offset stored are the ones written;
// uncommitted: all were written and the commit that follows failed.
std::string SAVEDFIELDS(int64_t stored, bool uncommitted);

}  // namespace editor::filelayer
