// The target file on Windows: the same procedures as on POSIX, through CreateFileW and
// positioned ReadFile/WriteFile. The handle is kept as a C runtime descriptor, so that the end
// path closes it as it closes every file.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "editor/targetfile.h"
#include "editor/values.h"
#include "tui/errors.h"
#include "tui/progend.h"

namespace editor {

int TARGETFD = -1;

void RESETTARGET() {
  TARGETFD = -1;
}

namespace {

constexpr const wchar_t* kTargetName = L"DOOM.EXE";
// Other programs may read, write, rename and delete the file while it is held.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The C runtime keeps the handle as an integer.
HANDLE targethandle() {
  return reinterpret_cast<HANDLE>(_get_osfhandle(TARGETFD));  // NOLINT(performance-no-int-to-ptr)
}

// Ends the program for a failed transfer; disk full closes the target file before the report.
[[noreturn]] void fail(int number) {
  if (number == tui::ERR_DISK_FULL) CLOSETARGET();
  tui::RAISE(number);
}

OVERLAPPED at(int64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFU);
  o.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return o;
}

// Reads a run; the bytes past the end of the file stay zero.
void readrun(FieldRun& run) {
  std::size_t got = 0;
  while (got < run.bytes.size()) {
    OVERLAPPED o = at(run.offset + static_cast<int64_t>(got));
    DWORD n = 0;
    if (ReadFile(targethandle(), run.bytes.data() + got, static_cast<DWORD>(run.bytes.size() - got),
                 &n, &o) == 0) {
      const DWORD err = GetLastError();
      if (err == ERROR_HANDLE_EOF) return;
      fail(FILEERROR(FileStep::Read, static_cast<int>(err)));
    }
    if (n == 0) return;  // the end of the file
    got += n;
  }
}

// Writes a run, growing the file when it is shorter.
void writerun(const FieldRun& run) {
  std::size_t put = 0;
  while (put < run.bytes.size()) {
    OVERLAPPED o = at(run.offset + static_cast<int64_t>(put));
    DWORD n = 0;
    if (WriteFile(targethandle(), run.bytes.data() + put,
                  static_cast<DWORD>(run.bytes.size() - put), &n, &o) == 0) {
      fail(FILEERROR(FileStep::Write, static_cast<int>(GetLastError())));
    }
    if (n == 0) fail(tui::ERR_DISK_FULL);  // a write that stores nothing more
    put += n;
  }
}

// The held file is still the one named DOOM.EXE: not deleted, and the name not taken by
// another file since. A save never goes to a file that the name no longer reaches.
void checkname() {
  BY_HANDLE_FILE_INFORMATION held{};
  FILE_STANDARD_INFO standard{};
  if (GetFileInformationByHandle(targethandle(), &held) == 0 ||
      GetFileInformationByHandleEx(targethandle(), FileStandardInfo, &standard, sizeof standard) ==
          0) {
    tui::RAISE(FILEERROR(FileStep::Write, static_cast<int>(GetLastError())));
  }
  if (held.nNumberOfLinks == 0 || standard.DeletePending != 0) tui::RAISE(tui::ERR_FILE_NOT_FOUND);
  HANDLE named = CreateFileW(kTargetName, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    tui::RAISE(err == ERROR_FILE_NOT_FOUND ? tui::ERR_FILE_NOT_FOUND : tui::ERR_PATH_FILE_ACCESS);
  }
  BY_HANDLE_FILE_INFORMATION now{};
  const BOOL got = GetFileInformationByHandle(named, &now);
  CloseHandle(named);
  if (got == 0 || now.dwVolumeSerialNumber != held.dwVolumeSerialNumber ||
      now.nFileIndexHigh != held.nFileIndexHigh || now.nFileIndexLow != held.nFileIndexLow) {
    tui::RAISE(tui::ERR_PATH_FILE_ACCESS);
  }
}

// Opens DOOM.EXE with this access, creating it empty when it is not there.
HANDLE openname(DWORD access) {
  for (;;) {
    HANDLE h = CreateFileW(kTargetName, access, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND) return h;
    h = CreateFileW(kTargetName, access, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    // Made by someone else in between: opened as it is on the next round.
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
  }
}

}  // namespace

int FILEERROR(FileStep /*step*/, int err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
      return tui::ERR_FILE_NOT_FOUND;
    case ERROR_PATH_NOT_FOUND:
      return tui::ERR_PATH_NOT_FOUND;
    case ERROR_TOO_MANY_OPEN_FILES:
      return tui::ERR_TOO_MANY_FILES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return tui::ERR_PERMISSION_DENIED;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return tui::ERR_DISK_FULL;
    default:
      return tui::ERR_PATH_FILE_ACCESS;  // ERROR_ACCESS_DENIED and the rest
  }
}

void TESTTARGET() {
  HANDLE h = CreateFileW(kTargetName, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    tui::RAISE(FILEERROR(FileStep::Exists, static_cast<int>(GetLastError())));
  }
  const DWORD type = GetFileType(h);
  CloseHandle(h);
  // Only a disk file holds bytes at offsets; a directory does not open at all without backup
  // semantics.
  if (type != FILE_TYPE_DISK) tui::RAISE(tui::ERR_PATH_FILE_ACCESS);
}

void OPENTARGET() {
  DWORD err = 0;
  for (const DWORD access :
       {GENERIC_READ | GENERIC_WRITE, DWORD{GENERIC_WRITE}, DWORD{GENERIC_READ}}) {
    HANDLE h = openname(access);
    if (h == INVALID_HANDLE_VALUE) {
      err = GetLastError();
      continue;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
    if (fd < 0) {
      CloseHandle(h);
      tui::RAISE(tui::ERR_TOO_MANY_FILES);
    }
    TARGETFD = fd;
    tui::TRACKFILE(fd);
    return;
  }
  tui::RAISE(FILEERROR(FileStep::Open, static_cast<int>(err)));
}

void CLOSETARGET() {
  if (TARGETFD < 0) return;
  tui::CLOSEFILE(TARGETFD);
  TARGETFD = -1;
}

void READVALUES() {
  std::vector<FieldRun> runs = FIELDRUNS();
  for (FieldRun& run : runs) {
    std::fill(run.bytes.begin(), run.bytes.end(), 0);
    readrun(run);
  }
  SETFROMRUNS(runs);
}

void WRITEVALUES() {
  checkname();
  for (const FieldRun& run : FIELDRUNS()) writerun(run);
  // The commit: the written runs handed to the disk.
  if (FlushFileBuffers(targethandle()) == 0) {
    fail(FILEERROR(FileStep::Write, static_cast<int>(GetLastError())));
  }
  CHANGED = 0;
}

}  // namespace editor
