#include "editor/targetfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "editor/values.h"
#include "tui/errors.h"
#include "tui/progend.h"

namespace editor {

int TARGETFD = -1;

void RESETTARGET() {
  TARGETFD = -1;
}

namespace {

// Ends the program for a failed transfer; disk full closes the target file before the report.
[[noreturn]] void fail(int number) {
  if (number == tui::ERR_DISK_FULL) CLOSETARGET();
  tui::RAISE(number);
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

// Writes width bytes at offset, growing the file when it is shorter.
void writefield(const std::array<unsigned char, 4>& bytes, int width, int64_t offset) {
  int put = 0;
  while (put < width) {
    const ssize_t n = ::pwrite(TARGETFD, bytes.data() + put, static_cast<size_t>(width - put),
                               static_cast<off_t>(offset + put));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(FILEERROR(FileStep::Write, errno));
    }
    if (n == 0) fail(tui::ERR_DISK_FULL);  // a write that stores nothing more
    put += static_cast<int>(n);
  }
}

// Hands the written fields to the disk. A special file that cannot be synchronised (EINVAL,
// EROFS) has already taken the data, so that is no failure.
void commit() {
  while (::fsync(TARGETFD) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == EROFS) return;
    fail(FILEERROR(FileStep::Write, errno));
  }
}

}  // namespace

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
  const int fd = ::open(TARGETNAME, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    // A socket is refused by open itself (ENXIO); it is no more a target than a FIFO is.
    struct stat st {};
    if (err == ENXIO && ::stat(TARGETNAME, &st) == 0 && S_ISSOCK(st.st_mode)) {
      tui::RAISE(tui::ERR_PATH_FILE_ACCESS);
    }
    tui::RAISE(FILEERROR(FileStep::Exists, err));
  }
  struct stat st {};
  const int statted = ::fstat(fd, &st);
  const int staterr = errno;
  ::close(fd);
  if (statted != 0) tui::RAISE(FILEERROR(FileStep::Exists, staterr));
  // Only something that holds bytes at offsets can be the target: a directory opens for reading
  // on Linux, and a FIFO or socket has no positions.
  if (S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    tui::RAISE(tui::ERR_PATH_FILE_ACCESS);
  }
}

void OPENTARGET() {
  constexpr mode_t kMode = 0666;  // less the umask
  int err = 0;
  for (const int access : {O_RDWR, O_WRONLY, O_RDONLY}) {
    int fd = -1;
    do {
      fd = ::open(TARGETNAME, access | O_CREAT | O_CLOEXEC, kMode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      TARGETFD = fd;
      tui::TRACKFILE(fd);
      return;
    }
    err = errno;
  }
  tui::RAISE(FILEERROR(FileStep::Open, err));
}

void CLOSETARGET() {
  if (TARGETFD < 0) return;
  tui::CLOSEFILE(TARGETFD);
  TARGETFD = -1;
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
  for (const int item : FILEORDER) {
    const ValueField& field = FIELDOF(item);
    const auto image = static_cast<uint32_t>(GETVALUE(item));
    std::array<unsigned char, 4> bytes{};
    for (int b = 0; b < field.width; ++b) {
      bytes[static_cast<size_t>(b)] = static_cast<unsigned char>((image >> (8 * b)) & 0xFFU);
    }
    writefield(bytes, field.width, field.offset);
  }
  commit();
  CHANGED = 0;
}

}  // namespace editor
