// The target file on Windows: the existence test, the open, the transfers and the save's check
// that the name still reaches the held file, each in a fresh directory of its own.
#include <io.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "editor/targetfile.h"
#include "editor/values.h"
#include "support/memory_backend.h"
#include "support/raised.h"
#include "tui/console.h"
#include "tui/progend.h"

namespace {

using editor::FileStep;
using testing_support::raised;

// Drives the target file's operations through the editor's shared state: TARGETFD holds the open
// descriptor, CHANGED the mark of unsaved values, and GETVALUE and SETVALUE reach the numbers that
// READVALUES and WRITEVALUES move from and to the file. The fixture makes a new directory current
// before its tests, because the editor finds DOOM.EXE by a relative name. A transfer needs
// OPENTARGET first. Failures come back through raised as error numbers, which the first test ties
// to the system's codes.
constexpr int kOk = 0;  // raised: nothing raised

// The step must not alter the number: a sharing violation is 70 whether the open or a read met it.
TEST(WinFileError, MapsSystemErrorsToTheErrorNumbers) {
  struct Row {
    DWORD err;   // the system's error code
    int number;  // the error number
  };
  const Row rows[] = {
      {ERROR_FILE_NOT_FOUND, 53},    {ERROR_PATH_NOT_FOUND, 76},   {ERROR_TOO_MANY_OPEN_FILES, 67},
      {ERROR_SHARING_VIOLATION, 70}, {ERROR_LOCK_VIOLATION, 70},   {ERROR_ACCESS_DENIED, 75},
      {ERROR_DISK_FULL, 61},         {ERROR_HANDLE_DISK_FULL, 61}, {ERROR_WRITE_PROTECT, 75},
      {ERROR_INVALID_NAME, 75},      {ERROR_GEN_FAILURE, 75},
  };
  for (const Row& r : rows) {
    for (const FileStep step :
         {FileStep::Exists, FileStep::Open, FileStep::Read, FileStep::Write}) {
      EXPECT_EQ(editor::FILEERROR(step, static_cast<int>(r.err)), r.number)
          << "error " << r.err << " step " << static_cast<int>(step);
    }
  }
}

class WinTargetFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::current_path();
    // Static because googletest builds a new fixture object for each test. With process id 4120
    // the second test gets ammotune-4120-2, so tests in one run and runs side by side never share
    // a directory.
    static int made = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("ammotune-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    tui::CLOSEALLFILES();
    // The number outlives the closing, so without this the next test would start with a stale
    // descriptor.
    editor::TARGETFD = -1;
    // Windows does not delete a directory that is a process's current one, so this comes before
    // the removal.
    std::filesystem::current_path(home_);
    std::error_code ignored;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_, ignored)) {
      // A read-only file, such as one test leaves behind, could otherwise resist deletion.
      SetFileAttributesW(e.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::filesystem::remove_all(dir_, ignored);
  }

  static void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    // Text mode would write each byte 10 as 13 10 and shift everything after it; patterned has a
    // 10 at index 1 already. The stream closes on return, so the editor meets no handle left from
    // here.
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<uint8_t> read(const std::string& name = "DOOM.EXE") {
    // A file that can't be opened gives an empty vector, not an error.
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // A file of the demo's size where every byte differs from its neighbours.
  static std::vector<uint8_t> patterned() {
    std::vector<uint8_t> bytes(709905);
    // The step 7 is odd, so the low byte runs through all 256 values (3, 10, 17 and so on) before
    // repeating, and a transfer one byte off shows up.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
  }
  // The little-endian field of item in bytes.
  static uint32_t field(const std::vector<uint8_t>& bytes, int item) {
    const editor::ValueField& f = editor::FIELDOF(item);
    uint32_t v = 0;
    // Starts at the highest byte: 02 01 in the file gives 0x01, then 0x0102. The at call throws if
    // the file ends before the field does.
    for (int b = f.width - 1; b >= 0; --b) {
      v = (v << 8) | bytes.at(static_cast<std::size_t>(f.offset + b));
    }
    return v;
  }

 private:
  std::filesystem::path home_;
  std::filesystem::path dir_;
};

// The hint a call's error adds to the line on standard error ("" when nothing is raised).
template <class F>
std::string hintof(F&& f) {
  try {
    f();
  } catch (const tui::FatalError& e) {
    return e.hint;
  }
  return {};
}

TEST_F(WinTargetFileTest, NotFoundSaysWhereItLooked) {
  const std::string dir = std::filesystem::current_path().string();
  EXPECT_EQ(hintof(editor::TESTTARGET), "no DOOM.EXE in " + dir);
}

TEST_F(WinTargetFileTest, ExistenceTest) {
  EXPECT_EQ(raised(editor::TESTTARGET), 53) << "no file";
  write("doom.exe", {1});
  EXPECT_EQ(raised(editor::TESTTARGET), kOk) << "the name is found in any case, as Windows does";
  // Without the removal the next write would reuse this file and keep its lower-case name.
  std::filesystem::remove("doom.exe");
  write("DOOM.EXE", {});
  EXPECT_EQ(raised(editor::TESTTARGET), kOk) << "an empty file";
  std::filesystem::remove("DOOM.EXE");
  std::filesystem::create_directory("DOOM.EXE");
  EXPECT_EQ(raised(editor::TESTTARGET), 75) << "a directory";
  std::filesystem::remove("DOOM.EXE");
  write("DOOM.EXE", {1, 2, 3});
  // Held by another program that shares nothing.
  HANDLE locked = CreateFileW(L"DOOM.EXE", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  EXPECT_EQ(raised(editor::TESTTARGET), 70) << "a sharing violation";
  EXPECT_EQ(raised(editor::OPENTARGET), 70) << "a sharing violation";
  CloseHandle(locked);
  // The same file passes once the handle is gone, so the 70 came from the sharing alone.
  EXPECT_EQ(raised(editor::TESTTARGET), kOk);
  EXPECT_EQ(editor::TARGETFD, -1) << "the test holds nothing open";
}

TEST_F(WinTargetFileTest, OpenKeepsTheContentsSharesAllAndIsClosedAtTheEnd) {
  write("DOOM.EXE", {9, 8, 7});
  editor::OPENTARGET();
  const int fd = editor::TARGETFD;
  ASSERT_GE(fd, 0);
  // Read through a second handle while the editor holds its own, so an open that truncated would
  // show here.
  EXPECT_EQ(read(), (std::vector<uint8_t>{9, 8, 7}));
  // Others may still write and rename it while it is held.
  HANDLE other = CreateFileW(L"DOOM.EXE", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(other, INVALID_HANDLE_VALUE);
  CloseHandle(other);
  tui::CLOSEALLFILES();
  // Asked before anything else opens a file, which could take the same descriptor number again.
  EXPECT_EQ(_get_osfhandle(fd), -1) << "the end of the program closes it";
  editor::TARGETFD = -1;
}

// Where TESTTARGET raises 53 for a missing name, the open makes the file.
TEST_F(WinTargetFileTest, OpenCreatesAMissingFileEmpty) {
  editor::OPENTARGET();
  ASSERT_GE(editor::TARGETFD, 0);
  EXPECT_TRUE(std::filesystem::exists("DOOM.EXE"));
  EXPECT_EQ(std::filesystem::file_size("DOOM.EXE"), 0U);
}

TEST_F(WinTargetFileTest, ReadsAndWritesTheTenFieldsAndNothingElse) {
  std::vector<uint8_t> bytes = patterned();
  write("DOOM.EXE", bytes);
  editor::OPENTARGET();
  editor::READVALUES();
  for (int item = 1; item <= editor::VALUECOUNT; ++item) {
    EXPECT_EQ(static_cast<uint32_t>(editor::GETVALUE(item)), field(bytes, item)) << "item " << item;
  }
  // Each item gets its own number, 1007 for item 1 and 2007 for item 2, so swapped fields are
  // caught.
  for (int item = 1; item <= editor::VALUECOUNT; ++item) editor::SETVALUE(item, 1000 * item + 7);
  // Set by hand so that the zero below can only come from the save.
  editor::CHANGED = 1;
  editor::WRITEVALUES();
  EXPECT_EQ(editor::CHANGED, 0);
  const std::vector<uint8_t> after = read();
  ASSERT_EQ(after.size(), bytes.size());
  std::vector<bool> infield(bytes.size());
  for (int item = 1; item <= editor::VALUECOUNT; ++item) {
    const editor::ValueField& f = editor::FIELDOF(item);
    const uint32_t want = f.width == 2 ? 0xFFFFU & (1000U * item + 7) : 1000U * item + 7;
    EXPECT_EQ(field(after, item), want) << "item " << item;
    for (int b = 0; b < f.width; ++b) infield[static_cast<std::size_t>(f.offset + b)] = true;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (!infield[i] && after[i] != bytes[i]) {
      ADD_FAILURE() << "byte " << i << " outside the fields changed";
      // One report is enough; a shifted file would otherwise give hundreds of thousands.
      break;
    }
  }
}

TEST_F(WinTargetFileTest, AShortFileReadsZerosAndGrowsOnASave) {
  write("DOOM.EXE", {1, 2, 3});
  editor::OPENTARGET();
  editor::READVALUES();
  for (int item = 1; item <= editor::VALUECOUNT; ++item) {
    EXPECT_EQ(editor::GETVALUE(item), 0) << "item " << item;
  }
  editor::SETVALUE(1, 0x0102);
  editor::WRITEVALUES();
  const std::vector<uint8_t> after = read();
  int64_t end = 0;
  for (int item = 1; item <= editor::VALUECOUNT; ++item) {
    // The expected size is where the furthest field ends, whichever item owns it, though only item
    // 1 was set.
    end = std::max<int64_t>(end, editor::FIELDOF(item).offset + editor::FIELDOF(item).width);
  }
  ASSERT_EQ(static_cast<int64_t>(after.size()), end);
  EXPECT_EQ(after[0], 1);
  EXPECT_EQ(field(after, 1), 0x0102U);
  EXPECT_EQ(after[100000], 0) << "the gap is zeros";
}

TEST_F(WinTargetFileTest, AReadOnlyFileOpensAndRefusesTheSave) {
  write("DOOM.EXE", patterned());
  ASSERT_NE(SetFileAttributesW(L"DOOM.EXE", FILE_ATTRIBUTE_READONLY), 0);
  // Wine keeps the attribute in the Unix permissions, which root passes by.
  HANDLE probe = CreateFileW(L"DOOM.EXE", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    GTEST_SKIP() << "the file opens for writing all the same (wine as root)";
  }
  // Opening must succeed without the right to write, so the values can still be read; the refusal
  // comes at the save, as 75.
  editor::OPENTARGET();
  editor::READVALUES();
  EXPECT_EQ(raised(editor::WRITEVALUES), 75);
  EXPECT_EQ(read(), patterned());
}

// Another save's lock on the bytes of the first run (another instance, its own handle): the save
// waits and writes nothing meanwhile; a close of the window ends the wait, nothing written, and
// once the lock is gone the save writes all ten fields.
TEST_F(WinTargetFileTest, ASaveWaitsForAnotherSavesLockAndThenWritesAll) {
  // What the wait asks about signals, for this test alone.
  struct OnBackend {
    testing_support::MemoryBackend backend;
    tui::Backend* previous = std::exchange(tui::CONSOLE.backend, &backend);
    OnBackend() = default;
    OnBackend(const OnBackend&) = delete;
    OnBackend& operator=(const OnBackend&) = delete;
    ~OnBackend() { tui::CONSOLE.backend = previous; }
  } on;
  testing_support::MemoryBackend& backend = on.backend;
  write("DOOM.EXE", patterned());
  editor::OPENTARGET();
  editor::READVALUES();
  for (int item = 1; item <= editor::VALUECOUNT; ++item) editor::SETVALUE(item, 50 + item);
  HANDLE other = CreateFileW(L"DOOM.EXE", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  at.Offset = 319492;  // INITIAL HEALTH, two bytes
  ASSERT_NE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK, 0, 2, 0, &at), 0);

  backend.pendingsigno = 1;  // the window closed
  int ended = 0;
  try {
    editor::WRITEVALUES();
  } catch (const tui::SignalEnd& s) {
    ended = s.signo;
  }
  EXPECT_EQ(ended, 1) << "the wait did not give way to the close";
  EXPECT_EQ(read(), patterned());

  backend.pendingsigno = 0;
  bool untouched = false;  // the file as it was while the lock was held
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<uint8_t> now(709905);
    OVERLAPPED from{};
    DWORD got = 0;
    ReadFile(other, now.data(), static_cast<DWORD>(now.size()), &got, &from);
    untouched = got == now.size() && now == patterned();
    UnlockFileEx(other, 0, 2, 0, &at);
  });
  const int number = raised(editor::WRITEVALUES);
  holder.join();
  CloseHandle(other);
  EXPECT_EQ(number, kOk);
  EXPECT_TRUE(untouched) << "the save wrote while the other held its lock";
  const std::vector<uint8_t> after = read();
  for (int item = 1; item <= editor::VALUECOUNT; ++item) {
    EXPECT_EQ(field(after, item), 50U + item) << "item " << item;
  }
}

// The save writes only to the file the name DOOM.EXE reaches now.
TEST_F(WinTargetFileTest, ASaveChecksTheNameStillReachesTheHeldFile) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas below capture nothing; they can call write because
    // it is static.
    void (*change)();  // what happens to the name while the file is held
    int number;        // the save's error
  };
  // A deletion is not among them: wine unlinks a held file only when its last handle closes and
  // reports no deletion pending meanwhile, so only Windows itself can show that case.
  const Case cases[] = {
      {"renamed away", [] { MoveFileW(L"DOOM.EXE", L"OLD.EXE"); }, 53},
      {"replaced by another file",
       [] {
         // The held handle follows the file to OLD.EXE, so the name then reaches a different file:
         // 75, against 53 when it reaches none.
         MoveFileW(L"DOOM.EXE", L"OLD.EXE");
         write("DOOM.EXE", {5, 5, 5});
       },
       75},
      {"left alone", [] {}, kOk},
  };
  for (const Case& c : cases) {
    // Clears what the previous round left; removing a missing file is no error, so the first round
    // passes too.
    std::filesystem::remove("OLD.EXE");
    std::filesystem::remove("DOOM.EXE");
    write("DOOM.EXE", patterned());
    editor::OPENTARGET();
    editor::READVALUES();
    editor::SETVALUE(1, 0x4321);
    c.change();
    EXPECT_EQ(raised(editor::WRITEVALUES), c.number) << c.what;
    // Lets go of the file before the next round removes it and opens a new one.
    editor::CLOSETARGET();
    if (c.number != kOk) {
      if (std::filesystem::exists("OLD.EXE")) {
        // The held file, now under its other name, must not have received 0x4321.
        EXPECT_EQ(read("OLD.EXE"), patterned()) << c.what;
      }
      if (c.number == 75) {
        EXPECT_EQ(read(), (std::vector<uint8_t>{5, 5, 5})) << c.what;
      }
    } else {
      EXPECT_EQ(field(read(), 1), 0x4321U) << c.what;
    }
  }
}

}  // namespace
