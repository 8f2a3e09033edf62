// What each system's file layer (targetfile.cpp on POSIX, targetfile_win.cpp on Windows) gives
// the part both share (targetfile_shared.cpp): the open skeleton and a failed save's account.
#pragma once

#include <cstdint>
#include <string>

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

// What a failed save did to each field, for its line on standard error. The runs are written in
// file order, each from its start, so the bytes before file offset stored are the ones written;
// uncommitted: all were written and the commit that follows failed.
std::string SAVEDFIELDS(int64_t stored, bool uncommitted);

}  // namespace editor::filelayer
