#include "editor/targetfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tui/errors.h"
#include "tui/progend.h"

namespace editor {

int TARGETFD = -1;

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

}  // namespace editor
