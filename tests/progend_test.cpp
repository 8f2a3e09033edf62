/*
 * Checks how a run ends: RUNPROGRAM takes a body and turns its return, ENDPROGRAM, RAISE or a
 * thrown SignalEnd into an EndState with a status and a signal number. Along the way it may write
 * a report, wait at the key prompt, restore the console and close tracked files, and an in-memory
 * backend records these effects for the tests to compare. The tests share the global CONSOLE, so
 * one that points it at a backend of its own must put the fixture's back before it ends. The first
 * tests cover the report's text and location alone, and one near the end covers file tracking
 * without a run.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "support/consoletest.h"
#include "tui/console.h"
#include "tui/errors.h"
#include "tui/progend.h"

namespace {

// The closing line end is written only after the wait for a key is over, so a match on the whole
// string shows that the prompt was both shown and answered.
constexpr std::string_view kPrompt = "\nHit any key to return to system\n";

TEST(Report, MessagesAndForm) {
  struct Case {
    int number;
    const char* message;
  };
  // The unlisted numbers lie below (0, -5), between (9) and above (255) the known ones, so the
  // fallback text is tried on every side.
  for (const Case c :
       {Case{5, "Illegal function call"}, Case{53, "File not found"}, Case{61, "Disk full"},
        Case{62, "Input past end of file"}, Case{67, "Too many files"},
        Case{70, "Permission denied"}, Case{75, "Path/File access error"},
        Case{76, "Path not found"}, Case{0, "Unprintable error"}, Case{9, "Unprintable error"},
        Case{255, "Unprintable error"}, Case{-5, "Unprintable error"}}) {
    EXPECT_EQ(tui::ERRORMESSAGE(c.number), c.message) << c.number;
  }
  EXPECT_EQ(tui::REPORTTEXT(tui::FatalError{53, 0x3FA2, 0x00B7, {}}),
            "\nFile not found in line 0 of module AMMOTUNE at address 3FA2:00B7\n");
  // Both halves of the address are four upper-case hex digits, padded with zeros: 0x0E0F must
  // print as 0E0F.
  EXPECT_EQ(tui::REPORTTEXT(tui::FatalError{1, 0xABCD, 0x0E0F, {}}),
            "\nUnprintable error in line 0 of module AMMOTUNE at address ABCD:0E0F\n");
}

TEST(Report, LocationIsWhereTheErrorWasRaised) {
  const auto raiseat = [](int which) -> tui::FatalError {
    try {
      // This call and the next must stay on adjacent lines: the test expects their offsets to
      // differ by exactly 1.
      if (which == 1) tui::RAISE(5);
      tui::RAISE(5);
    } catch (const tui::FatalError& e) {
      return e;
    }
    return {};
  };
  const tui::FatalError a = raiseat(1);
  const tui::FatalError b = raiseat(2);
  // The segment comes from the source file's name, so renaming this file means changing the string
  // here too.
  EXPECT_EQ(a.segment, tui::LOCATIONHASH("progend_test.cpp"));
  EXPECT_EQ(a.segment, b.segment);
  EXPECT_EQ(b.offset, a.offset + 1) << "the line of the raising call";
  // Directories don't count in the hash, which keeps a reported address the same wherever the
  // program is built.
  EXPECT_EQ(tui::LOCATIONHASH("/some/build/dir/progend_test.cpp"),
            tui::LOCATIONHASH("progend_test.cpp"));
  EXPECT_NE(tui::LOCATIONHASH("console.cpp"), tui::LOCATIONHASH("progend_test.cpp"));
}

using ProgramEndTest = testing_support::ConsoleTest;

TEST_F(ProgramEndTest, EachEndItsStatusPromptAndOneRestore) {
  struct Case {
    const char* name;
    std::function<void()> body;
    bool console;            // standard input and output are the console
    int status;              // exit status
    // 0 when no signal ended the run.
    int signo;               // signal to re-raise
    std::string plainstart;  // the plain output begins with this
    bool prompt;             // and ends with the key prompt
    std::string errors;      // what standard error gets once the console is restored
  };
  const std::string report = "\nFile not found in line 0 of module AMMOTUNE at address ";
  const std::string notfound = "ammotune: File not found\n";
  // With redirected input and output an error keeps its report and status 255 but loses the
  // prompt, since no one is there to press a key.
  const std::vector<Case> cases = {
      {"normal return", [] {}, true, 0, 0, "", false, ""},
      {"ENDPROGRAM", [] { tui::ENDPROGRAM(false); }, true, 0, 0, "", false, ""},
      {"after the break", [] { tui::ENDPROGRAM(true); }, true, 0, 0, "", true, ""},
      {"after the break, redirected", [] { tui::ENDPROGRAM(true); }, false, 0, 0, "", false, ""},
      {"error", [] { tui::RAISE(53); }, true, 255, 0, report, true, notfound},
      {"error, redirected", [] { tui::RAISE(53); }, false, 255, 0, report, false, notfound},
      {"error with a hint", [] { tui::RAISE(53, "no DOOM.EXE in /x"); }, false, 255, 0, report,
       false, "ammotune: File not found: no DOOM.EXE in /x\n"},
      {"signal", [] { throw tui::SignalEnd{15}; }, true, 0, 15, "", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::MemoryBackend b;
    b.console = c.console;
    // A discard drops the queued keys up to and including the next gap. Without this gap the
    // prompt's first discard would take the "k" and leave nothing to wait for.
    b.gap();  // the key comes after the prompt's discard
    b.type("k");
    tui::CONSOLE = tui::Console{};
    tui::CONSOLE.backend = &b;
    const tui::EndState end = tui::RUNPROGRAM(c.body);
    EXPECT_EQ(end.status, c.status);
    EXPECT_EQ(end.signo, c.signo);
    EXPECT_EQ(b.restores, 1);
    // rfind with position 0 tests for a prefix; an empty plainstart matches any output.
    EXPECT_EQ(b.plain.rfind(c.plainstart, 0), 0U) << b.plain;
    const bool prompted = b.plain.ends_with(kPrompt);
    EXPECT_EQ(prompted, c.prompt) << b.plain;
    // Without a prompt the gap and the "k" must both still be queued, which shows that the end of
    // the run read no input.
    EXPECT_EQ(b.keys.empty(), c.prompt) << "the prompt waits for one key";
    EXPECT_EQ(b.errors, c.errors);
    if (!c.errors.empty()) {
      EXPECT_EQ(b.restoresaterror, 1) << "after the console is restored";
    }
    if (!c.prompt) {
      EXPECT_EQ(b.plain.find("Hit any key"), std::string::npos);
    }
  }
  // Each b is gone after its round, so CONSOLE must not keep pointing at the last one.
  tui::CONSOLE.backend = &backend;
}

// A backend that could not make its signal path: the body never runs, and the report names
// the error it gives.
TEST_F(ProgramEndTest, StartupErrorOfTheBackendIsTheReportBeforeTheBody) {
  backend.startupnumber = tui::ERR_TOO_MANY_FILES;
  backend.console = false;
  bool ran = false;
  // The flag is captured by reference, so it would turn true if the body were entered at all.
  const tui::EndState end = tui::RUNPROGRAM([&ran] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_EQ(end.status, 255);
  EXPECT_EQ(backend.plain.rfind("\nToo many files in line 0 of module AMMOTUNE", 0), 0U)
      << backend.plain;
  EXPECT_EQ(backend.errors, "ammotune: Too many files\n");
}

TEST_F(ProgramEndTest, PromptDiscardsKeysBeforeAndAfterTheOneItWaitsFor) {
  backend.type("abc");  // typed before the prompt
  backend.gap();
  backend.type("kz");  // the key press, and one more typed with it
  backend.gap();
  backend.type("later");
  std::vector<int> discardsat;  // discards made when each key was handed out
  backend.onkey = [&](const tui::KeyRead&) { discardsat.push_back(backend.discards); };
  const tui::EndState end = tui::RUNPROGRAM([] { tui::ENDPROGRAM(true); });
  EXPECT_EQ(end.status, 0);
  // One entry means one key was handed out, and its value 1 means the first discard had already
  // been made.
  EXPECT_EQ(discardsat, std::vector<int>{1});
  EXPECT_EQ(backend.discards, 2);
  // The first discard takes "abc" and its gap, the prompt reads "k", and the second discard takes
  // "z" and its gap. That leaves the five letters of "later".
  ASSERT_EQ(backend.keys.size(), 5U);
  EXPECT_EQ(backend.keys.front().key, "l");
}

TEST_F(ProgramEndTest, SignalWhileThePromptWaitsEndsWithoutMore) {
  backend.gap();
  backend.type("k");
  // Throws from inside the key read, so the signal arrives after the error's report, while the
  // prompt is waiting.
  backend.onkey = [](const tui::KeyRead&) { throw tui::SignalEnd{1}; };
  const tui::EndState end = tui::RUNPROGRAM([] { tui::RAISE(5); });
  EXPECT_EQ(end.signo, 1);
  EXPECT_EQ(backend.restores, 1);
  EXPECT_FALSE(backend.plain.ends_with(kPrompt)) << "the prompt's last line end isn't written";
}

TEST_F(ProgramEndTest, ReportStartsAtTheReportPointAfterTheScreenIsShown) {
  backend.console = false;
  const tui::EndState end = tui::RUNPROGRAM([this] {
    startscreen();
    tui::MOVECURSOR(5, 10);
    tui::PRINTTEXT("abc", false);  // text written since does not move the point
    tui::RAISE(5);
  });
  EXPECT_EQ(end.status, 255);
  ASSERT_EQ(backend.plainat.size(), 1U);
  // "abc" moved the cursor on to column 13, yet the report starts at column 10, where MOVECURSOR
  // had set the point.
  EXPECT_EQ(backend.plainat[0].row, 5);
  EXPECT_EQ(backend.plainat[0].col, 10);
  ASSERT_FALSE(backend.frames.empty()) << "the screen is shown before plain output";
  EXPECT_EQ(backend.frames.back().at(5, 10).ch, 'a');

  // A second run needs a fresh console and backend, so that neither the first run's point nor its
  // recorded output carries over.
  testing_support::MemoryBackend b;
  b.console = false;
  tui::CONSOLE = tui::Console{};
  tui::CONSOLE.backend = &b;
  tui::RUNPROGRAM([] {
    tui::SETSCREEN(80, 50);
    tui::MOVECURSOR(5, 10);
    tui::PRINTTEXT("abc", true);  // a line end moves it
    tui::RAISE(5);
  });
  ASSERT_EQ(b.plainat.size(), 1U);
  EXPECT_EQ(b.plainat[0].row, 6);
  EXPECT_EQ(b.plainat[0].col, 1);
  tui::CONSOLE.backend = &backend;
}

TEST_F(ProgramEndTest, ReportBeforeTheScreenIsUsedGoesWhereTheConsoleIs) {
  backend.console = false;
  const tui::EndState end = tui::RUNPROGRAM([] { tui::RAISE(53); });
  EXPECT_EQ(end.status, 255);
  // No screen was set up, so there is no report point to move to and no frame to show first.
  EXPECT_TRUE(backend.plainat.empty());
  EXPECT_TRUE(backend.frames.empty());
}

TEST_F(ProgramEndTest, EveryEndClosesTheFiles) {
  const std::vector<std::pair<const char*, std::function<void()>>> bodies = {
      {"normal", [] {}},
      {"ENDPROGRAM", [] { tui::ENDPROGRAM(false); }},
      {"error", [] { tui::RAISE(61); }},
      {"signal", [] { throw tui::SignalEnd{15}; }},
  };
  // Redirected, so the error case does not stop at a prompt for which no key is queued.
  backend.console = false;
  for (const auto& [name, body] : bodies) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    tui::TRACKFILE(fd);
    tui::RUNPROGRAM(body);
    // F_GETFD fails with -1 on a closed descriptor, so this asks whether fd is open without
    // changing it.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << name << ": still open";
  }
}

TEST(Files, ClosefileClosesOneTrackedFileOnce) {
  const int a = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int b = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  tui::TRACKFILE(a);
  tui::TRACKFILE(b);
  tui::CLOSEFILE(a);
  EXPECT_EQ(::fcntl(a, F_GETFD), -1);
  EXPECT_NE(::fcntl(b, F_GETFD), -1);
  // open returns the lowest free descriptor: if a was 3 and b is 4, c becomes 3. A second close of
  // a that went by number alone would then close c.
  const int c = ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // may reuse a's number
  tui::CLOSEFILE(a);  // no longer tracked: leaves whatever now has that number alone
  EXPECT_NE(::fcntl(c, F_GETFD), -1);
  // Closes b, the one file still tracked; c was never tracked, so the test closes it itself.
  tui::CLOSEALLFILES();
  EXPECT_EQ(::fcntl(b, F_GETFD), -1);
  ::close(c);
}

}  // namespace

// The body ends normally and never sees the signal, so RUNPROGRAM itself has to pick it up from
// the backend. The end then carries the signal number with status 0, and neither report nor prompt
// is written.
TEST_F(ProgramEndTest, ASignalThatCameWhileBusyStillEndsTheRun) {
  backend.pendingsigno = SIGTERM;  // arrived during a save, say, when no wait could see it
  const tui::EndState end = tui::RUNPROGRAM([] { tui::ENDPROGRAM(false); });
  EXPECT_EQ(end.signo, SIGTERM);
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(backend.restores, 1);
  EXPECT_TRUE(backend.plain.empty());
}
