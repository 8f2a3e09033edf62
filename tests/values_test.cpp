// The value table's transfers between DOOM.EXE and memory: layout, short files, failures.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/menuactions.h"
#include "editor/targetfile.h"
#include "editor/values.h"
#include "support/doomfile.h"
#include "support/raised.h"
#include "support/targetdir.h"
#include "tui/progend.h"

namespace {

using editor::GETVALUE;
using editor::SETVALUE;
using testing_support::raised;
using testing_support::Values;

using testing_support::kFields;
using testing_support::kHealth;
using testing_support::kInitialBullets;
using testing_support::kItemCells;
using testing_support::kItemShells;
using testing_support::kMaxBullets;
using testing_support::kMaxCells;
using testing_support::kMaxRockets;
using testing_support::kRunEnd;
using testing_support::kRunStart;

class ValuesTest : public testing_support::TargetDirTest {
 protected:
  // Uses this file, opened with these flags, as the target file.
  static void usehandle(const char* path, int flags) {
    const int fd = ::open(path, flags | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    editor::TARGETFD = fd;
    tui::TRACKFILE(fd);
  }
};

TEST(ValueTable, FieldsAndLabels) {
  ASSERT_EQ(editor::VALUETABLE.size(), kFields.size());
  for (std::size_t k = 0; k < editor::VALUETABLE.size(); ++k) {
    const auto& f = editor::VALUETABLE[k];
    const testing_support::Field& want = kFields[k];
    SCOPED_TRACE(want.item);
    EXPECT_EQ(f.offset, static_cast<int64_t>(want.offset));
    EXPECT_EQ(f.width, want.width);
    EXPECT_EQ(f.label, std::string(want.label) + std::string(10, ' '));
    EXPECT_EQ(f.menutext, want.item);
    EXPECT_EQ(f.minimum, 0);
    EXPECT_EQ(f.maximum, want.maximum);
    EXPECT_EQ(f.narrow != nullptr, f.width == 2) << "one variable, of its width";
    EXPECT_EQ(f.wide != nullptr, f.width == 4);
  }
}

TEST_F(ValuesTest, SetValueKeepsTheLowSixteenBitsOfHealth) {
  SETVALUE(1, 0x12345);
  EXPECT_EQ(editor::INITHEALTH, 0x2345);
  SETVALUE(1, 0xFFFF);
  EXPECT_EQ(GETVALUE(1), -1);
  SETVALUE(9, -7);
  EXPECT_EQ(editor::MAXCELLS, -7);
}

// A file that ends inside or before the fields: missing bytes are zeros, present ones the low
// order, so a cut field is not sign-extended.
TEST_F(ValuesTest, ShortFilesLoadZerosPastTheEnd) {
  struct Case {
    std::size_t size;  // bytes of 0xFF in the file
    Values expected;   // in item order
  };
  const Case cases[] = {
      {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {kHealth.offset + 1, {255, 0, 0, 0, 0, 0, 0, 0, 0, 0}},           // one byte of INITHEALTH
      {kMaxBullets.offset + 2, {-1, -1, 0xFFFF, 0, 0, 0, 0, 0, 0, 0}},  // half of MAXBULLETS
      {kItemCells.offset + 2,
       {-1, -1, -1, -1, -1, -1, -1, 0, -1, 0xFFFF}},  // two bytes into ITEMCELLS
  };
  for (const Case& c : cases) {
    writetarget(std::vector<uint8_t>(c.size, 0xFF));
    store({9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    editor::CHANGED = 1;
    usehandle("DOOM.EXE", O_RDWR);
    editor::READVALUES();
    EXPECT_EQ(loaded(), c.expected) << "size " << c.size;
    EXPECT_EQ(editor::CHANGED, 1) << "READVALUES leaves CHANGED alone";
    EXPECT_EQ(readtarget().size(), c.size) << "reading never grows the file";
    tui::CLOSEALLFILES();
  }
}

TEST_F(ValuesTest, SavingAnEmptyFileGrowsItToTheEndOfTheRun) {
  writetarget({});
  usehandle("DOOM.EXE", O_RDWR);
  editor::READVALUES();
  editor::CHANGED = 1;
  editor::WRITEVALUES();
  EXPECT_EQ(editor::CHANGED, 0);
  const auto bytes = readtarget();
  EXPECT_EQ(bytes.size(), kRunEnd);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + kRunStart, bytes.end()),
            std::vector<uint8_t>(32, 0));
}

TEST_F(ValuesTest, SaveWritesLittleEndianTwosComplementAtTheOffsets) {
  writetarget({});
  usehandle("DOOM.EXE", O_RDWR);
  // Item order: health, initial bullets, max bullets, item bullets, max shells, item shells,
  // max rockets, item rockets, max cells, item cells.
  store({-2, 0x11223344, 1, 5, 2, 6, 4, -1000000, 3, 7});
  editor::WRITEVALUES();
  const auto bytes = readtarget();
  ASSERT_EQ(bytes.size(), kRunEnd);
  EXPECT_EQ(
      std::vector<uint8_t>(bytes.begin() + kHealth.offset, bytes.begin() + kHealth.offset + 2),
      (std::vector<uint8_t>{0xFE, 0xFF}));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + kInitialBullets.offset,
                                 bytes.begin() + kInitialBullets.offset + 4),
            (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
  const std::vector<uint8_t> run{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4,    0,    0,    0,
                                 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 0xC0, 0xBD, 0xF0, 0xFF};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + kRunStart, bytes.end()), run);
}

// Values outside the entry ranges, negatives included, survive a load and a save; a save
// changes no byte outside the ten fields.
TEST_F(ValuesTest, SaveRewritesOnlyTheFields) {
  std::mt19937 random(1234);
  std::vector<uint8_t> original(709905);
  for (auto& b : original) b = static_cast<uint8_t>(random());
  const auto put = [&original](std::size_t at, std::vector<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), original.begin() + static_cast<std::ptrdiff_t>(at));
  };
  put(kHealth.offset, {0x00, 0x80});                  // INITHEALTH -32768
  put(kMaxCells.offset, {0x80, 0x84, 0x1E, 0x00});    // MAXCELLS 2000000
  put(kItemShells.offset, {0xFF, 0xFF, 0xFF, 0xFF});  // ITEMSHELLS -1
  writetarget(original);
  usehandle("DOOM.EXE", O_RDWR);
  editor::READVALUES();
  EXPECT_EQ(editor::INITHEALTH, -32768);
  EXPECT_EQ(editor::MAXCELLS, 2000000);
  EXPECT_EQ(editor::ITEMSHELLS, -1);
  const Values first = loaded();

  editor::WRITEVALUES();  // nothing changed: the same bytes go back
  EXPECT_EQ(readtarget(), original);

  store({200, 1, 2, 3, 4, 5, 6, 7, 8, 1000000});
  editor::WRITEVALUES();
  EXPECT_EQ(readtarget(),
            testing_support::withvalues(original, {200, 1, 2, 3, 4, 5, 6, 7, 8, 1000000}));

  store(first);  // memory differs again: the load must come from the file
  editor::READVALUES();
  EXPECT_EQ(loaded(), (Values{200, 1, 2, 3, 4, 5, 6, 7, 8, 1000000}));
}

TEST_F(ValuesTest, ReadFailureOnAWriteOnlyHandle) {
  writetarget(std::vector<uint8_t>(100, 1));
  usehandle("DOOM.EXE", O_WRONLY);
  EXPECT_EQ(raised(editor::READVALUES), tui::ERR_PATH_FILE_ACCESS);
}

TEST_F(ValuesTest, SaveToAReadOnlyHandleFailsAndChangesNothing) {
  const std::vector<uint8_t> original(kRunEnd, 0x5A);
  writetarget(original);
  usehandle("DOOM.EXE", O_RDONLY);
  store({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  editor::CHANGED = 1;
  EXPECT_EQ(raised(editor::WRITEVALUES), tui::ERR_PATH_FILE_ACCESS);
  EXPECT_EQ(editor::CHANGED, 1);
  EXPECT_NE(editor::TARGETFD, -1) << "only disk full closes the file";
  EXPECT_EQ(readtarget(), original);
}

TEST_F(ValuesTest, DiskFullClosesTheFileBeforeTheReport) {
  ASSERT_EQ(::symlink("/dev/full", "DOOM.EXE"), 0);  // the name still leads to the handle's file
  usehandle("/dev/full", O_RDWR);
  const int fd = editor::TARGETFD;
  EXPECT_EQ(raised(editor::WRITEVALUES), tui::ERR_DISK_FULL);
  EXPECT_EQ(editor::TARGETFD, -1);
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

// A special file takes the data but cannot be synchronised: the save still counts as done.
TEST_F(ValuesTest, SaveToAFileThatCannotBeSynced) {
  ASSERT_EQ(::symlink("/dev/null", "DOOM.EXE"), 0);
  usehandle("/dev/null", O_RDWR);
  editor::CHANGED = 1;
  editor::WRITEVALUES();
  EXPECT_EQ(editor::CHANGED, 0);
}

// A file size limit two bytes into MAXROCKETS: the fields before it stay written, MAXROCKETS
// gets its two low bytes, and the save ends as disk full.
TEST_F(ValuesTest, SaveStoppedMidwayLeavesTheEarlierFieldsWritten) {
  writetarget({});
  usehandle("DOOM.EXE", O_RDWR);
  store({1, 2, 3, 4, 5, 6, 0x0A0B0C0D, 8, 9, 10});
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limit = saved;
  limit.rlim_cur = kMaxRockets.offset + 2;
  const auto oldhandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const int number = raised(editor::WRITEVALUES);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldhandler);

  EXPECT_EQ(number, tui::ERR_DISK_FULL);
  EXPECT_EQ(editor::TARGETFD, -1);
  const auto bytes = readtarget();
  ASSERT_EQ(bytes.size(), kMaxRockets.offset + 2);
  EXPECT_EQ(bytes[kHealth.offset], 1);
  EXPECT_EQ(bytes[kInitialBullets.offset], 2);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + kRunStart, bytes.end()),
            (std::vector<uint8_t>{3, 0, 0, 0, 5, 0, 0, 0, 9, 0, 0, 0, 0x0D, 0x0C}));
}

// The demo file that `make demo` starts from: zeros with the default preset in its fields.
TEST_F(ValuesTest, DemoFileHoldsTheDefaultPreset) {
  ASSERT_EQ(std::system((std::string(MKDEMO_BIN) + " DOOM.EXE").c_str()), 0);
  const auto bytes = readtarget();
  EXPECT_EQ(bytes.size(), 709905U);
  usehandle("DOOM.EXE", O_RDONLY);
  editor::READVALUES();
  EXPECT_EQ(loaded(), testing_support::kDefault);
  EXPECT_EQ(loaded(), editor::PRESETS[0].values);
  int nonzero = 0;
  for (const uint8_t b : bytes) nonzero += b != 0 ? 1 : 0;
  EXPECT_EQ(nonzero, 11) << "only the ten fields' bytes (300 takes two)";
}

// mkdemo's arguments: a word starting with '-' is never taken as the file to write, so the
// help options and unknown ones leave the folder as it was; "./-x" names such a file.
TEST_F(ValuesTest, DemoMakerTakesOnePathAndNoOptionAsAFile) {
  struct Case {
    const char* args;
    int status;
    const char* says;  // part of what it prints
  };
  for (const Case& c : {Case{"--help", 0, "usage: mkdemo PATH\n"}, Case{"-h", 0, "usage: mkdemo"},
                        Case{"--force", 2, "mkdemo: unknown option --force\nusage: mkdemo"},
                        Case{"-", 2, "unknown option -\n"}, Case{"", 2, "usage: mkdemo PATH"},
                        Case{"A B", 2, "usage: mkdemo PATH"}}) {
    FILE* p = ::popen((std::string(MKDEMO_BIN) + " " + c.args + " 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string said;
    for (int ch; (ch = std::fgetc(p)) != EOF;) said += static_cast<char>(ch);
    const int status = ::pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << c.args << ": " << status;
    EXPECT_NE(said.find(c.says), std::string::npos) << c.args << ": " << said;
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << c.args;
  }
  ASSERT_EQ(std::system((std::string(MKDEMO_BIN) + " ./-x").c_str()), 0);
  EXPECT_EQ(std::filesystem::file_size(dir / "-x"), 709905U);
}

}  // namespace
