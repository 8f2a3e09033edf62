// The part of the target file that is the same on every system: the handle held for the run,
// the order the opens are tried in, and what a failed save tells of each field.
#include <array>
#include <cstddef>
#include <string>

#include "editor/targetfile.h"
#include "editor/targetfile_system.h"
#include "editor/values.h"
#include "tui/errors.h"
#include "tui/progend.h"

namespace editor {

int TARGETFD = -1;

void RESETTARGET() {
  TARGETFD = -1;
}

void OPENTARGET() {
  using namespace filelayer;
  int err = 0;
  for (const Access access : {Access::ReadWrite, Access::WriteOnly, Access::ReadOnly}) {
    Opened opened = openexisting(access);
    // Created only where the name is gone. A file made by someone else in between is opened as
    // it is, once: a dangling link, which a create also finds taken, is not followed round.
    if (opened.fd < 0 && namegone(opened.err)) {
      opened = createnew(access);
      if (opened.fd < 0 && nametaken(opened.err)) opened = openexisting(access);
    }
    if (opened.fd >= 0) {
      TARGETFD = opened.fd;
      tui::TRACKFILE(opened.fd);
      return;
    }
    err = opened.err;
  }
  tui::RAISE(FILEERROR(FileStep::Open, err));
}

void CLOSETARGET() {
  if (TARGETFD < 0) return;
  tui::CLOSEFILE(TARGETFD);
  TARGETFD = -1;
}

namespace filelayer {

SaveLock::SaveLock(const std::vector<FieldRun>& runs) : runs_(runs) {
  try {
    for (const FieldRun& run : runs_) {
      if (!lockrun(run)) break;
      ++held_;
    }
  } catch (...) {
    release();
    throw;
  }
}

SaveLock::~SaveLock() {
  release();
}

void SaveLock::release() {
  for (; held_ > 0; --held_) unlockrun(runs_[held_ - 1]);
}

std::string SAVEDFIELDS(int64_t stored, bool uncommitted) {
  // The fields by what became of them, each list in menu order.
  enum Fate : std::size_t { Written, Partly, Kept };
  std::array<std::string, 3> lists;
  for (int item = 1; item <= VALUECOUNT; ++item) {
    const ValueField& field = FIELDOF(item);
    const Fate fate = field.offset + field.width <= stored ? Written
                      : field.offset >= stored             ? Kept
                                                           : Partly;
    std::string& list = lists[fate];
    if (!list.empty()) list += ", ";
    list += field.menutext;
  }
  static constexpr std::array<const char*, 3> kHeads{"written", "partly written",
                                                     "old values kept"};
  std::string text;
  for (std::size_t f = 0; f < lists.size(); ++f) {
    if (lists[f].empty()) continue;
    if (!text.empty()) text += "; ";
    text += f == Written && uncommitted ? "written, not confirmed on disk" : kHeads[f];
    text += ": " + lists[f];
  }
  return text;
}

}  // namespace filelayer

}  // namespace editor
