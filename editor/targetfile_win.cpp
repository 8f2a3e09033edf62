// The target file on Windows: the same procedures as on POSIX, through CreateFileW and
// positioned ReadFile/WriteFile. The handle is kept as a C runtime descriptor, so that the end
// path closes it as it closes every file.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "editor/targetfile.h"
#include "editor/targetfile_system.h"
#include "editor/values.h"
#include "tui/console.h"
#include "tui/errors.h"
#include "tui/progend.h"

namespace editor {

namespace {

constexpr const wchar_t* kTargetName = L"DOOM.EXE";
// Other programs may read, write, rename and delete the file while it is held.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The C runtime keeps the handle as an integer.
HANDLE targethandle() {
  return reinterpret_cast<HANDLE>(_get_osfhandle(TARGETFD));  // NOLINT(performance-no-int-to-ptr)
}

// Ends the program for a failed transfer; disk full closes the target file before the report.
[[noreturn]] void fail(int number, std::string hint = {}) {
  if (number == tui::ERR_DISK_FULL) CLOSETARGET();
  tui::RAISE(number, std::move(hint));
}

// The wide text as UTF-8, the form of the program's own texts.
std::string utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

// "no DOOM.EXE in DIR", for the line on standard error.
std::string notfoundhint() {
  std::array<wchar_t, MAX_PATH + 1> dir{};
  const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data());
  const std::string where = n > 0 && n < dir.size() ? utf8(dir.data()) : std::string(".");
  return std::string("no ") + TARGETNAME + " in " + where;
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

// Writes a run, growing the file when it is shorter. A failure says which fields the save has
// written so far.
void writerun(const FieldRun& run) {
  std::size_t put = 0;
  while (put < run.bytes.size()) {
    const int64_t offset = run.offset + static_cast<int64_t>(put);
    OVERLAPPED o = at(offset);
    DWORD n = 0;
    if (WriteFile(targethandle(), run.bytes.data() + put,
                  static_cast<DWORD>(run.bytes.size() - put), &n, &o) == 0) {
      fail(FILEERROR(FileStep::Write, static_cast<int>(GetLastError())),
           filelayer::SAVEDFIELDS(offset, false));
    }
    // A write that stores nothing more.
    if (n == 0) fail(tui::ERR_DISK_FULL, filelayer::SAVEDFIELDS(offset, false));
    put += n;
  }
}

// How long a save waits between tries for the lock another save holds: the handle is not made
// for overlapped waits, so a blocking lock could not give way to a close of the window.
constexpr DWORD LOCKRETRYMS = 20;

DWORD length(const FieldRun& run) {
  return static_cast<DWORD>(run.bytes.size());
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
  if (held.nNumberOfLinks == 0 || standard.DeletePending != 0) {
    tui::RAISE(tui::ERR_FILE_NOT_FOUND, notfoundhint());
  }
  HANDLE named = CreateFileW(kTargetName, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) tui::RAISE(tui::ERR_FILE_NOT_FOUND, notfoundhint());
    tui::RAISE(tui::ERR_PATH_FILE_ACCESS);
  }
  BY_HANDLE_FILE_INFORMATION now{};
  const BOOL got = GetFileInformationByHandle(named, &now);
  CloseHandle(named);
  if (got == 0 || now.dwVolumeSerialNumber != held.dwVolumeSerialNumber ||
      now.nFileIndexHigh != held.nFileIndexHigh || now.nFileIndexLow != held.nFileIndexLow) {
    tui::RAISE(tui::ERR_PATH_FILE_ACCESS, std::string(TARGETNAME) + " is now another file");
  }
}

constexpr DWORD accessrights(filelayer::Access access) {
  switch (access) {
    case filelayer::Access::ReadWrite:
      return GENERIC_READ | GENERIC_WRITE;
    case filelayer::Access::WriteOnly:
      return GENERIC_WRITE;
    case filelayer::Access::ReadOnly:
      break;
  }
  return GENERIC_READ;
}

// The handle of an open as a C runtime descriptor; only a disk file holds bytes at offsets.
filelayer::Opened descriptor(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE) return {-1, static_cast<int>(GetLastError())};
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return {-1, ERROR_ACCESS_DENIED};
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
  if (fd < 0) {
    CloseHandle(h);
    return {-1, ERROR_TOO_MANY_OPEN_FILES};
  }
  return {fd, 0};
}

HANDLE opennamed(filelayer::Access access, DWORD disposition) {
  return CreateFileW(kTargetName, accessrights(access), kShareAll, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

namespace filelayer {

// Windows enforces the save's lock on other handles' reads and writes of those bytes, for the
// few milliseconds of a save.
bool lockrun(const FieldRun& run) {
  for (;;) {
    OVERLAPPED o = at(run.offset);
    if (LockFileEx(targethandle(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                   length(run), 0, &o) != 0) {
      return true;
    }
    if (GetLastError() != ERROR_LOCK_VIOLATION) return false;
    tui::CHECKSIGNALS();
    Sleep(LOCKRETRYMS);
  }
}

void unlockrun(const FieldRun& run) {
  OVERLAPPED o = at(run.offset);
  UnlockFileEx(targethandle(), 0, length(run), 0, &o);
}

Opened openexisting(Access access) {
  return descriptor(opennamed(access, OPEN_EXISTING));
}

Opened createnew(Access access) {
  return descriptor(opennamed(access, CREATE_NEW));
}

bool namegone(int err) {
  return err == ERROR_FILE_NOT_FOUND;
}

bool nametaken(int err) {
  return err == ERROR_FILE_EXISTS;
}

}  // namespace filelayer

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
    const int number = FILEERROR(FileStep::Exists, static_cast<int>(GetLastError()));
    if (number == tui::ERR_FILE_NOT_FOUND) tui::RAISE(number, notfoundhint());
    tui::RAISE(number);
  }
  const DWORD type = GetFileType(h);
  CloseHandle(h);
  // Only a disk file holds bytes at offsets; a directory does not open at all without backup
  // semantics.
  if (type != FILE_TYPE_DISK) tui::RAISE(tui::ERR_PATH_FILE_ACCESS);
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
  const std::vector<FieldRun> runs = FIELDRUNS();
  // The lock first: its wait is no part of the save; the check is of the file as this save
  // finds it.
  const filelayer::SaveLock lock(runs);
  checkname();
  for (const FieldRun& run : runs) writerun(run);
  // The commit: the written runs handed to the disk.
  if (FlushFileBuffers(targethandle()) == 0) {
    fail(FILEERROR(FileStep::Write, static_cast<int>(GetLastError())),
         filelayer::SAVEDFIELDS(std::numeric_limits<int64_t>::max(), true));
  }
  CHANGED = 0;
}

}  // namespace editor
