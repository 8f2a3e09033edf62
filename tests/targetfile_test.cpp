// The target file: the existence test, the open held for the run, and errno to error number.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "editor/driver.h"
#include "editor/targetfile.h"
#include "editor/targetfile_system.h"
#include "editor/values.h"
#include "support/doomfile.h"
#include "support/raised.h"
#include "support/targetdir.h"
#include "tui/keys.h"
#include "tui/progend.h"

namespace {

using editor::FileStep;
using testing_support::raised;
using testing_support::TargetDirTest;

constexpr int kOk = 0;  // raised: nothing raised

TEST(FileError, MapsErrnoToTheErrorNumbers) {
  const FileStep all[] = {FileStep::Exists, FileStep::Open, FileStep::Read, FileStep::Write};
  struct Row {
    int err;     // errno
    int number;  // the error number at every step
  };
  const Row everywhere[] = {
      {ENOTDIR, 76},     {EMFILE, 67}, {ENFILE, 67}, {ETXTBSY, 70}, {EBUSY, 70}, {EAGAIN, 70},
      {EWOULDBLOCK, 70}, {EACCES, 75}, {EPERM, 75},  {EISDIR, 75},  {EROFS, 75}, {EBADF, 75},
      {EIO, 75},         {ENOSPC, 61}, {EDQUOT, 61}, {EFBIG, 61},
  };
  for (const Row& r : everywhere) {
    for (const FileStep step : all) {
      EXPECT_EQ(editor::FILEERROR(step, r.err), r.number)
          << "errno " << r.err << " step " << static_cast<int>(step);
    }
  }
  // Anything unnamed, ENOENT included, is "not found" at the existence test and an access
  // error after it.
  for (const int err : {ENOENT, ELOOP, ENXIO, ENAMETOOLONG, ESPIPE, EOVERFLOW, EINVAL}) {
    EXPECT_EQ(editor::FILEERROR(FileStep::Exists, err), 53) << "errno " << err;
    for (const FileStep step : {FileStep::Open, FileStep::Read, FileStep::Write}) {
      EXPECT_EQ(editor::FILEERROR(step, err), 75)
          << "errno " << err << " step " << static_cast<int>(step);
    }
  }
}

// What a failed save tells of each field, by how far its writes came (the file offset up to which
// the runs were written).
TEST(SavedFields, NamesEachFieldAsWrittenPartlyWrittenOrKept) {
  struct Case {
    int64_t stored;  // the runs' bytes before this offset were written
    bool uncommitted;
    const char* text;
  };
  const Case cases[] = {
      {319492, false,
       "old values kept: INITIAL HEALTH, INITIAL BULLETS, MAXIMUM BULLETS, ITEM BULLETS, MAXIMUM "
       "SHELLS, ITEM SHELLS, MAXIMUM ROCKETS, ITEM ROCKETS, MAXIMUM CELLS, ITEM CELLS"},
      {319493, false,
       "partly written: INITIAL HEALTH; old values kept: INITIAL BULLETS, MAXIMUM BULLETS, ITEM "
       "BULLETS, MAXIMUM SHELLS, ITEM SHELLS, MAXIMUM ROCKETS, ITEM ROCKETS, MAXIMUM CELLS, ITEM "
       "CELLS"},
      // Into the run of eight: MAXIMUM BULLETS, MAXIMUM SHELLS whole, MAXIMUM CELLS begun.
      {547718, false,
       "written: INITIAL HEALTH, INITIAL BULLETS, MAXIMUM BULLETS, MAXIMUM SHELLS; partly written: "
       "MAXIMUM CELLS; old values kept: ITEM BULLETS, ITEM SHELLS, MAXIMUM ROCKETS, ITEM ROCKETS, "
       "ITEM CELLS"},
      {547740, true,
       "written, not confirmed on disk: INITIAL HEALTH, INITIAL BULLETS, MAXIMUM BULLETS, ITEM "
       "BULLETS, MAXIMUM SHELLS, ITEM SHELLS, MAXIMUM ROCKETS, ITEM ROCKETS, MAXIMUM CELLS, ITEM "
       "CELLS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(editor::filelayer::SAVEDFIELDS(c.stored, c.uncommitted), c.text) << c.stored;
  }
}

class TargetFileTest : public TargetDirTest {
 protected:
  // The number of descriptors the process holds.
  static int openfds() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  }
  static int accessmode(int fd) { return ::fcntl(fd, F_GETFL) & O_ACCMODE; }
  // DOOM.EXE as a user may only read it, only write it, or not touch it at all: base holds the
  // folders readonly/, writeonly/ and noaccess/, each with such a file (INITHEALTH 0x0201).
  void checkpermissions(const std::filesystem::path& base);
};

// What the existence test makes of what stands under the name.
TEST_F(TargetFileTest, ExistenceTest) {
  struct Case {
    const char* what;            // the fixture
    std::function<void()> make;  // makes it in the empty directory
    int number;                  // the error raised, or kOk
  };
  const Case cases[] = {
      {"regular file",
       [] {
         writetarget({1, 2, 3});
       },
       kOk},
      {"empty file", [] { writetarget({}); }, kOk},
      {"no file", [] {}, 53},
      {"only a lower-case name", [] { std::ofstream("doom.exe") << "x"; }, 53},
      {"dangling symlink", [] { ASSERT_EQ(::symlink("nowhere", "DOOM.EXE"), 0); }, 53},
      {"directory", [] { ASSERT_EQ(::mkdir("DOOM.EXE", 0755), 0); }, 75},
      {"FIFO", [] { ASSERT_EQ(::mkfifo("DOOM.EXE", 0644), 0); }, 75},
      {"character device", [] { ASSERT_EQ(::symlink("/dev/zero", "DOOM.EXE"), 0); }, 75},
      {"socket",
       [] {
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         std::snprintf(addr.sun_path, sizeof addr.sun_path, "DOOM.EXE");
         ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
         ::close(s);
       },
       75},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all("DOOM.EXE");
    std::filesystem::remove_all("doom.exe");
    c.make();
    const int before = openfds();
    EXPECT_EQ(raised(editor::TESTTARGET), c.number) << c.what;
    EXPECT_EQ(openfds(), before) << c.what << ": the test leaves nothing open";
    EXPECT_EQ(editor::TARGETFD, -1) << c.what;
  }
}

TEST_F(TargetFileTest, OpenKeepsTheContentsAndTracksTheHandle) {
  writetarget({9, 8, 7});
  editor::OPENTARGET();
  const int fd = editor::TARGETFD;
  ASSERT_GE(fd, 0);
  EXPECT_EQ(accessmode(fd), O_RDWR);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(readtarget(), (std::vector<uint8_t>{9, 8, 7}));
  tui::CLOSEALLFILES();
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the end of the program closes it";
}

// A dangling symlink in the file's place at step 2: nothing is created where it points, and the
// open fails.
TEST_F(TargetFileTest, OpenCreatesNothingThroughADanglingSymlink) {
  ASSERT_EQ(::symlink("elsewhere", "DOOM.EXE"), 0);
  EXPECT_EQ(raised(editor::OPENTARGET), 75);
  EXPECT_FALSE(std::filesystem::exists("elsewhere"));
  EXPECT_EQ(editor::TARGETFD, -1);
}

// The save goes only into the file named DOOM.EXE: renamed away, deleted or replaced since the
// open, the save is an error and writes nothing anywhere.
TEST_F(TargetFileTest, SaveChecksTheNameStillLeadsToTheHandle) {
  struct Case {
    const char* what;            // what happened to the name
    std::function<void()> make;  // does it, after the open
    int number;                  // the error raised
  };
  const Case cases[] = {
      {"renamed away", [] { std::filesystem::rename("DOOM.EXE", "DOOM.OLD"); }, 53},
      {"deleted",
       [] {
         std::filesystem::copy_file("DOOM.EXE", "DOOM.OLD");
         std::filesystem::remove("DOOM.EXE");
       },
       53},
      {"replaced",
       [] {
         std::filesystem::rename("DOOM.EXE", "DOOM.OLD");
         writetarget({1, 2, 3});
       },
       75},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all("DOOM.EXE");
    std::filesystem::remove_all("DOOM.OLD");
    writetarget({1, 2, 3});
    editor::OPENTARGET();
    c.make();
    editor::SETVALUE(1, 500);
    EXPECT_EQ(raised(editor::WRITEVALUES), c.number) << c.what;
    EXPECT_EQ(std::filesystem::file_size("DOOM.OLD"), 3U) << c.what << ": nothing written";
    tui::CLOSEALLFILES();
    editor::TARGETFD = -1;
  }
}

// The file went missing between the two steps: it is made empty, 0666 less the umask.
TEST_F(TargetFileTest, OpenCreatesAMissingFile) {
  const mode_t old = ::umask(027);
  editor::OPENTARGET();
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat("DOOM.EXE", &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0777, 0640U);
  EXPECT_EQ(accessmode(editor::TARGETFD), O_RDWR);
}

TEST_F(TargetFileTest, OpenOfADirectoryIsAnAccessError) {
  ASSERT_EQ(::mkdir("DOOM.EXE", 0755), 0);
  EXPECT_EQ(raised(editor::OPENTARGET), 75);
  EXPECT_EQ(editor::TARGETFD, -1);
}

TEST_F(TargetFileTest, TooManyFilesAtBothSteps) {
  writetarget({});
  const int probe = ::dup(0);
  ASSERT_GE(probe, 0);
  ::close(probe);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit limit = saved;
  limit.rlim_cur = static_cast<rlim_t>(probe);  // no descriptor left
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  const int tested = raised(editor::TESTTARGET);
  const int opened = raised(editor::OPENTARGET);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(tested, 67);
  EXPECT_EQ(opened, 67);
}

// Another holder's write lease is the sharing restriction of this system.
TEST_F(TargetFileTest, LeasedFileIsPermissionDenied) {
  writetarget({1});
  const int holder = ::open("DOOM.EXE", O_WRONLY);
  ASSERT_GE(holder, 0);
  const auto oldhandler = std::signal(SIGIO, SIG_IGN);  // the lease break is signalled to us
  if (::fcntl(holder, F_SETLEASE, F_WRLCK) != 0) {
    std::signal(SIGIO, oldhandler);
    ::close(holder);
    GTEST_SKIP() << "no leases here: " << std::strerror(errno);
  }
  const int number = raised(editor::TESTTARGET);
  ::fcntl(holder, F_SETLEASE, F_UNLCK);
  ::close(holder);
  std::signal(SIGIO, oldhandler);
  EXPECT_EQ(number, 70);
}

void TargetFileTest::checkpermissions(const std::filesystem::path& base) {
  // Read-only: starts normally, loads, and only the save fails.
  std::filesystem::current_path(base / "readonly");
  EXPECT_EQ(raised(editor::TESTTARGET), kOk);
  EXPECT_EQ(raised(editor::OPENTARGET), kOk);
  EXPECT_EQ(accessmode(editor::TARGETFD), O_RDONLY);
  EXPECT_EQ(raised(editor::READVALUES), kOk);
  EXPECT_EQ(editor::INITHEALTH, 0x0201);
  EXPECT_EQ(raised(editor::WRITEVALUES), 75);
  tui::CLOSEALLFILES();
  editor::TARGETFD = -1;
  // The whole program: it starts, takes a preset, and only the save fails.
  for (int i = 1; i < 11; ++i) backend.extended(tui::scan::DOWN);  // to "DEFAULT VALUES"
  backend.type("\r");
  for (int i = 1; i < 14; ++i) backend.extended(tui::scan::DOWN);  // to "SAVE CHANGES"
  backend.type("\r");
  const auto before = readtarget();
  EXPECT_EQ(raised(editor::DRIVER), 75);
  EXPECT_EQ(editor::INITHEALTH, 100);
  EXPECT_TRUE(backend.keys.empty());
  EXPECT_EQ(readtarget(), before);
  tui::CLOSEALLFILES();

  // Write-only: the open falls back to writing; the existence test can't read it.
  std::filesystem::current_path(base / "writeonly");
  EXPECT_EQ(raised(editor::TESTTARGET), 75);
  EXPECT_EQ(raised(editor::OPENTARGET), kOk);
  EXPECT_EQ(accessmode(editor::TARGETFD), O_WRONLY);
  tui::CLOSEALLFILES();

  // No access at all: refused at the existence test, and all three opens refused.
  std::filesystem::current_path(base / "noaccess");
  EXPECT_EQ(raised(editor::TESTTARGET), 75);
  EXPECT_EQ(raised(editor::OPENTARGET), 75);
  std::filesystem::current_path(home);
}

// Root passes every file mode check, so as root the checks run in a child of this binary as
// uid 65534. The child is this binary started with the folder in this variable: only then is the
// one test below registered, so it is never listed or run on its own.
constexpr const char* kChildDir = "AMMOTUNE_PERMISSIONS_DIR";

class PermissionsChild : public TargetFileTest {
  void TestBody() override {
    ASSERT_NE(::geteuid(), 0U) << "the file modes bind the child";
    checkpermissions(std::getenv(kChildDir));
  }
};

[[maybe_unused]] const bool kChildRegistered = [] {
  if (std::getenv(kChildDir) == nullptr) return false;
  ::testing::RegisterTest("PermissionsChild", "AsAnotherUser", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> TargetFileTest* { return new PermissionsChild; });
  return true;
}();

// The modes bind the user the test runs as, when that is not root; as root, another uid.
TEST_F(TargetFileTest, ReadOnlyWriteOnlyAndNoAccessForTheUser) {
  const std::pair<const char*, mode_t> files[] = {
      {"readonly", 0444}, {"writeonly", 0222}, {"noaccess", 0000}};
  for (const auto& [name, mode] : files) {
    std::filesystem::create_directory(dir / name);
    std::vector<uint8_t> bytes(testing_support::kHealth.offset + 2, 0);
    bytes[testing_support::kHealth.offset] = 1;
    bytes[testing_support::kHealth.offset + 1] = 2;
    std::ofstream(dir / name / "DOOM.EXE", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(::chmod((dir / name / "DOOM.EXE").c_str(), mode), 0);
  }
  if (::geteuid() != 0) {
    checkpermissions(dir);
    return;
  }
  // The child's own fixture makes a folder under TMPDIR: one it may write.
  const std::filesystem::path childtmp = dir / "tmp";
  std::filesystem::create_directory(childtmp);
  ASSERT_EQ(::chown(childtmp.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  const std::string log = (dir / "child.log").string();
  const std::string command =
      std::string(kChildDir) + "='" + dir.string() + "' TMPDIR='" + childtmp.string() +
      "' setpriv --reuid=65534 --regid=65534 --clear-groups /proc/" + std::to_string(::getpid()) +
      "/exe --gtest_filter=PermissionsChild.AsAnotherUser >'" + log + "' 2>&1";
  const int status = std::system(command.c_str());
  std::stringstream output;
  output << std::ifstream(log).rdbuf();
  ASSERT_TRUE(WIFEXITED(status)) << output.str();
  EXPECT_EQ(WEXITSTATUS(status), 0) << output.str();
  EXPECT_NE(output.str().find("[  PASSED  ] 1 test"), std::string::npos) << output.str();
}

}  // namespace
