// What ships beside the binary: the man page agrees with the file layout and formats cleanly,
// `make install` stages the binary and the page under DESTDIR and PREFIX, and the screenshot
// tool draws a captured pane in the PC palette.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "e2e/doom.h"

namespace {

namespace fs = std::filesystem;

// The source tree, from the goldens' folder in it; the build tree, from the binary's folder.
const fs::path kSource = fs::path(GOLDEN_DIR).parent_path().parent_path();
const fs::path kBuild = fs::path(AMMOTUNE_BIN).parent_path();

struct Result {
  int status;          // exit status, or -1 when the command didn't end normally
  std::string output;  // standard output and standard error
};

Result shell(const std::string& command) {
  Result r{-1, {}};
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
    r.output.append(buffer, n);
  const int status = ::pclose(p);
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool haveprogram(const std::string& name) {
  return shell("command -v " + name).status == 0;
}

TEST(ManPage, ListsEveryFieldAtItsOffsetAndFormatsCleanly) {
  const std::string page = slurp(kSource / "docs/ammotune.1");
  ASSERT_FALSE(page.empty());
  for (const e2e::Field& f : e2e::kFields) {
    std::ostringstream entry;
    entry << ".B " << f.item << "\nbyte offset " << f.offset << " (0x" << std::uppercase << std::hex
          << f.offset << std::dec << "), " << f.width << " bytes, entry range 0 to "
          << (f.width == 2 ? 200 : 1000000) << "\n";
    EXPECT_NE(page.find(entry.str()), std::string::npos) << "no entry:\n" << entry.str();
  }
  if (!haveprogram("groff")) GTEST_SKIP() << "groff is not installed";
  const Result lint = shell("groff -ww -man -z " + quoted((kSource / "docs/ammotune.1").string()));
  EXPECT_EQ(lint.status, 0);
  EXPECT_EQ(lint.output, "");
}

TEST(Install, StagesBinaryAndManPageUnderDestdirAndPrefix) {
  // The build tree was configured with its own prefix: PREFIX must win over it at install time.
  const fs::path stage =
      fs::temp_directory_path() / ("ammotune-install-" + std::to_string(::getpid()));
  fs::remove_all(stage);
  const Result r =
      shell("make -s -C " + quoted(kSource.string()) + " install BUILD=" + quoted(kBuild.string()) +
            " DESTDIR=" + quoted(stage.string()) + " PREFIX=/opt/ammotune");
  ASSERT_EQ(r.status, 0) << r.output;
  const fs::path bin = stage / "opt/ammotune/bin/ammotune";
  const fs::path man = stage / "opt/ammotune/share/man/man1/ammotune.1";
  EXPECT_TRUE(fs::is_regular_file(bin)) << r.output;
  EXPECT_EQ(::access(bin.c_str(), X_OK), 0);
  EXPECT_EQ(slurp(man), slurp(kSource / "docs/ammotune.1"));
  fs::remove_all(stage);
}

TEST(Ansi2svg, DrawsCellsInThePcPaletteAndGlyphsAsText) {
  const fs::path tool = kBuild / "ansi2svg";
  ASSERT_TRUE(fs::is_regular_file(tool)) << tool;
  // Row 0: a blue lower half block on black, a red A, a bright white B on brown, then the
  // terminal's default colours. Row 1: the cursor's cell.
  const std::string pane =
      "\x1b[34;40m\xe2\x96\x84\x1b[31mA\x1b[97;43mB\x1b[0m C&\n"
      "\x1b[32m   x\n";
  const fs::path input =
      fs::temp_directory_path() / ("ammotune-pane-" + std::to_string(::getpid()));
  std::ofstream(input, std::ios::binary) << pane;
  const Result r =
      shell(quoted(tool.string()) + " --cursor 3,1 --title 'a <pane>' < " + quoted(input.string()));
  fs::remove(input);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string& svg = r.output;
  for (const char* want : {
           "<title>a &lt;pane&gt;</title>",
           R"(<rect x="0" y="4" width="8" height="4" fill="#0000AA"/>)",   // PC 1 blue, lower half
           R"(<rect x="16" y="0" width="8" height="8" fill="#AA5500"/>)",  // ANSI 3 is PC brown
           R"(<text x="5.76" y="7" fill="#AA0000">A</text>)",              // ANSI 1 is PC 4 red
           R"(<text x="11.52" y="7" fill="#FFFFFF">B</text>)",             // 97 is PC 15
           R"(<text x="23.04 28.80" y="7" fill="#AAAAAA">C&amp;</text>)",  // default: grey
           R"(<text x="17.28" y="15" fill="#00AA00">x</text>)",
           R"(<rect x="24" y="15" width="8" height="1" fill="#00AA00"/>)",  // the cursor
       }) {
    EXPECT_NE(svg.find(want), std::string::npos) << "missing " << want << "\n" << svg;
  }
}

}  // namespace
