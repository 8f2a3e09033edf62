#include "editor/targetfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "editor/targetfile_system.h"
#include "editor/values.h"
#include "tui/console.h"
#include "tui/errors.h"
#include "tui/progend.h"

namespace editor {

namespace {

// Ends the program for a failed transfer; disk full closes the target file before the report.
[[noreturn]] void fail(int number, std::string hint = {}) {
  if (number == tui::ERR_DISK_FULL) CLOSETARGET();
  tui::RAISE(number, std::move(hint));
}

// Reads up to width bytes at offset; the bytes past the end of the file stay zero.
void readfield(std::array<unsigned char, 4>& bytes, int width, int64_t offset) {
  int got = 0;
  while (got < width) {
    const ssize_t n = ::pread(TARGETFD, bytes.data() + got, static_cast<size_t>(width - got),
                              static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(FILEERROR(FileStep::Read, errno));
    }
    if (n == 0) return;  // the end of the file
    got += static_cast<int>(n);
  }
}

// Writes bytes at offset, growing the file when it is shorter. A failure says which fields the
// save has written so far.
void writerun(const std::vector<unsigned char>& bytes, int64_t offset) {
  const auto width = static_cast<int>(bytes.size());
  int put = 0;
  while (put < width) {
    const ssize_t n = ::pwrite(TARGETFD, bytes.data() + put, static_cast<size_t>(width - put),
                               static_cast<off_t>(offset + put));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(FILEERROR(FileStep::Write, errno), filelayer::SAVEDFIELDS(offset + put, false));
    }
    // A write that stores nothing more.
    if (n == 0) fail(tui::ERR_DISK_FULL, filelayer::SAVEDFIELDS(offset + put, false));
    put += static_cast<int>(n);
  }
}

// Hands the written fields to the disk. A special file that cannot be synchronised (EINVAL,
// EROFS) has already taken the data, so that is no failure.
void commit() {
  while (::fsync(TARGETFD) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == EROFS) return;
    fail(FILEERROR(FileStep::Write, errno),
         filelayer::SAVEDFIELDS(std::numeric_limits<int64_t>::max(), true));
  }
}

// The region of a run's bytes, for fcntl.
struct flock region(const FieldRun& run, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(run.offset);
  lock.l_len = static_cast<off_t>(run.bytes.size());
  return lock;
}

// Opens DOOM.EXE; an interruption by a terminating signal ends the program there (an open that
// a lease holds up can last the lease-break time), any other is tried again.
int openname(int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(TARGETNAME, flags | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return fd;
    tui::CHECKSIGNALS();
  }
}

// Only something that holds bytes at offsets can be the target: a directory opens for reading
// on Linux, a FIFO or socket has no positions, and a device (/dev/null, /dev/zero) none that
// keep values.
bool holdsvalues(const struct stat& st) {
  return !S_ISDIR(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode) &&
         !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode);
}

// "no DOOM.EXE in DIR", for the line on standard error.
std::string notfoundhint() {
  std::array<char, 4096> dir{};
  const char* where = ::getcwd(dir.data(), dir.size()) != nullptr ? dir.data() : ".";
  return std::string("no ") + TARGETNAME + " in " + where;
}

// Holds the terminating signals and SIGINT while a save runs, from its first write to the end
// of its commit, so that none cuts it in half; they are acted on once it is done.
class SaveHold {
 public:
  SaveHold() {
    sigset_t held;
    sigemptyset(&held);
    for (const int s : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) sigaddset(&held, s);
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~SaveHold() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SaveHold(const SaveHold&) = delete;
  SaveHold& operator=(const SaveHold&) = delete;

 private:
  sigset_t previous_{};  // the mask before the hold
};

// The save goes to the file the user sees: the handle must still be the file named DOOM.EXE
// here. Gone (renamed away, deleted) is error 53, another file under the name 75.
void checkstillnamed() {
  struct stat open {};
  struct stat named {};
  if (::fstat(TARGETFD, &open) != 0) fail(FILEERROR(FileStep::Write, errno));
  if (::stat(TARGETNAME, &named) != 0) {
    if (errno == ENOENT) tui::RAISE(tui::ERR_FILE_NOT_FOUND, notfoundhint());
    fail(FILEERROR(FileStep::Write, errno));
  }
  if (open.st_nlink == 0) tui::RAISE(tui::ERR_FILE_NOT_FOUND, notfoundhint());
  if (open.st_dev != named.st_dev || open.st_ino != named.st_ino) {
    tui::RAISE(tui::ERR_PATH_FILE_ACCESS, std::string(TARGETNAME) + " is now another file");
  }
}

}  // namespace

namespace filelayer {

// The save's lock is advisory and the open file's own (an OFD lock): a program that takes none
// is not held back, and a second descriptor of this process would not share it. The handlers
// let a signal interrupt the wait; one that has come already ends the program before it.
bool lockrun(const FieldRun& run) {
  struct flock lock = region(run, F_WRLCK);
  if (::fcntl(TARGETFD, F_OFD_SETLK, &lock) == 0) return true;
  if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
  for (;;) {
    tui::CHECKSIGNALS();
    if (::fcntl(TARGETFD, F_OFD_SETLKW, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

void unlockrun(const FieldRun& run) {
  struct flock lock = region(run, F_UNLCK);
  ::fcntl(TARGETFD, F_OFD_SETLK, &lock);
}

namespace {

constexpr int accessflags(Access access) {
  switch (access) {
    case Access::ReadWrite:
      return O_RDWR;
    case Access::WriteOnly:
      return O_WRONLY;
    case Access::ReadOnly:
      break;
  }
  return O_RDONLY;
}

// An open that found something in place of the file is held to the existence test's rule (a
// directory opens for reading).
Opened checked(int fd) {
  if (fd < 0) return {-1, errno};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !holdsvalues(st)) {
    ::close(fd);
    return {-1, EISDIR};
  }
  return {fd, 0};
}

}  // namespace

Opened openexisting(Access access) {
  return checked(openname(accessflags(access)));
}

Opened createnew(Access access) {
  constexpr mode_t kMode = 0666;  // less the umask
  // O_EXCL creates nothing through a dangling symlink.
  return checked(openname(accessflags(access) | O_CREAT | O_EXCL, kMode));
}

bool namegone(int err) {
  return err == ENOENT;
}

bool nametaken(int err) {
  return err == EEXIST;
}

}  // namespace filelayer

int FILEERROR(FileStep step, int err) {
  switch (err) {
    case ENOTDIR:
      return tui::ERR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
      return tui::ERR_TOO_MANY_FILES;
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
      return tui::ERR_PERMISSION_DENIED;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
      return tui::ERR_PERMISSION_DENIED;
#endif
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EBADF:
    case EIO:
      return tui::ERR_PATH_FILE_ACCESS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return tui::ERR_DISK_FULL;
    default:
      // ENOENT lands here too: at the existence test anything unnamed means "not found".
      return step == FileStep::Exists ? tui::ERR_FILE_NOT_FOUND : tui::ERR_PATH_FILE_ACCESS;
  }
}

void TESTTARGET() {
  const int fd = openname(O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    // A socket is refused by open itself (ENXIO); it is no more a target than a FIFO is.
    struct stat st {};
    if (err == ENXIO && ::stat(TARGETNAME, &st) == 0 && S_ISSOCK(st.st_mode)) {
      tui::RAISE(tui::ERR_PATH_FILE_ACCESS);
    }
    const int number = FILEERROR(FileStep::Exists, err);
    if (number == tui::ERR_FILE_NOT_FOUND) tui::RAISE(number, notfoundhint());
    tui::RAISE(number);
  }
  struct stat st {};
  const int statted = ::fstat(fd, &st);
  const int staterr = errno;
  ::close(fd);
  if (statted != 0) tui::RAISE(FILEERROR(FileStep::Exists, staterr));
  if (!holdsvalues(st)) tui::RAISE(tui::ERR_PATH_FILE_ACCESS);
}

void READVALUES() {
  for (const int item : FILEORDER) {
    const ValueField& field = FIELDOF(item);
    std::array<unsigned char, 4> bytes{};
    readfield(bytes, field.width, field.offset);
    uint32_t image = 0;
    for (int b = field.width - 1; b >= 0; --b) image = (image << 8) | bytes[static_cast<size_t>(b)];
    // The image is the field's own width: SETVALUE keeps the low 16 bits of a narrow one.
    SETVALUE(item, static_cast<int32_t>(image));
  }
}

void WRITEVALUES() {
  const std::vector<FieldRun> runs = FIELDRUNS();
  // The lock first: its wait, which may be long, is no part of the save and gives way to
  // signals; the check is of the file as this save finds it.
  const filelayer::SaveLock lock(runs);
  checkstillnamed();
  {
    const SaveHold hold;
    for (const FieldRun& run : runs) writerun(run.bytes, run.offset);
    commit();
  }
  CHANGED = 0;
}

}  // namespace editor
