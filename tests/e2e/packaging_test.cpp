// What ships beside the binary: the man page agrees with the file layout and formats cleanly,
// `make install` stages a stripped binary and the page under DESTDIR and PREFIX and `make
// uninstall` takes exactly that away again, `make deb` builds a package that lintian accepts and
// that dpkg installs and removes cleanly (apt on this system itself in CI alone), the Windows
// executable is stripped, and the screenshot tool draws a captured pane in the PC palette.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/doom.h"
#include "e2e/needs.h"
#include "e2e/session.h"

namespace {

namespace fs = std::filesystem;
using e2e::quoted;

// The source tree; the build tree, from the binary's folder.
const fs::path kSource = AMMOTUNE_SOURCE_DIR;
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

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The ELF file's section names hold a symbol table or debugging information.
bool unstripped(const fs::path& binary) {
  const Result sections = shell("readelf -S -W " + quoted(binary.string()));
  return sections.status != 0 || sections.output.find(".symtab") != std::string::npos ||
         sections.output.find(".debug_") != std::string::npos;
}

TEST(ManPage, ListsEveryFieldAtItsOffsetAndFormatsCleanly) {
  const std::string page = slurp(kSource / "docs/ammotune.1");
  ASSERT_FALSE(page.empty());
  for (const testing_support::Field& f : e2e::kFields) {
    std::ostringstream entry;
    entry << ".B " << f.item << "\nbyte offset " << f.offset << " (0x" << std::uppercase << std::hex
          << f.offset << std::dec << "), " << f.width << " bytes, entry range 0 to " << f.maximum
          << "\n";
    EXPECT_NE(page.find(entry.str()), std::string::npos) << "no entry:\n" << entry.str();
  }
  e2e::need({{"groff", "groff-base"}});
  const Result lint = shell("groff -ww -man -z " + quoted((kSource / "docs/ammotune.1").string()));
  EXPECT_EQ(lint.status, 0);
  EXPECT_EQ(lint.output, "");
}

// Keeps a file of the build tree as it is and puts it back at the end: the install test writes
// the build's install_manifest.txt, which must still list a real install made from this tree.
class KeptFile {
 public:
  explicit KeptFile(fs::path path) : path_(std::move(path)) {
    if (fs::exists(path_)) text_ = slurp(path_);
  }
  ~KeptFile() {
    if (text_) {
      std::ofstream(path_, std::ios::binary | std::ios::trunc) << *text_;
    } else {
      fs::remove(path_);
    }
  }
  KeptFile(const KeptFile&) = delete;
  KeptFile& operator=(const KeptFile&) = delete;

 private:
  fs::path path_;
  std::optional<std::string> text_;
};

TEST(Install, StagesAStrippedBinaryAndTheManPageAndUninstallTakesThemAway) {
  e2e::need({{"readelf", "binutils"}});
  const KeptFile manifest(kBuild / "install_manifest.txt");
  const KeptFile dirs(kBuild / "install_dirs.txt");
  // The build tree was configured with its own prefix: PREFIX must win over it at install time.
  const fs::path stage =
      fs::temp_directory_path() / ("ammotune-install-" + std::to_string(::getpid()));
  fs::remove_all(stage);
  const std::string make = "make -s -C " + quoted(kSource.string()) +
                           " BUILD=" + quoted(kBuild.string()) +
                           " DESTDIR=" + quoted(stage.string()) + " PREFIX=/opt/ammotune ";
  const Result r = shell(make + "install");
  ASSERT_EQ(r.status, 0) << r.output;
  const fs::path bin = stage / "opt/ammotune/bin/ammotune";
  const fs::path man = stage / "opt/ammotune/share/man/man1/ammotune.1";
  EXPECT_TRUE(fs::is_regular_file(bin)) << r.output;
  EXPECT_EQ(::access(bin.c_str(), X_OK), 0);
  EXPECT_FALSE(unstripped(bin)) << shell("readelf -S -W " + quoted(bin.string())).output;
  EXPECT_EQ(slurp(man), slurp(kSource / "docs/ammotune.1"));

  // Something of the user's own in a folder the install made: the uninstall keeps it, and the
  // folder with it.
  std::ofstream(stage / "opt/ammotune/bin/mine") << "x";
  const Result u = shell(make + "uninstall");
  ASSERT_EQ(u.status, 0) << u.output;
  EXPECT_FALSE(fs::exists(bin)) << u.output;
  EXPECT_FALSE(fs::exists(stage / "opt/ammotune/share")) << u.output;
  EXPECT_TRUE(fs::exists(stage / "opt/ammotune/bin/mine")) << u.output;
  fs::remove(stage / "opt/ammotune/bin/mine");

  // Without it, nothing is left: not the folders, nor the stage the install made.
  ASSERT_EQ(shell(make + "install").status, 0);
  const Result again = shell(make + "uninstall");
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_FALSE(fs::exists(stage)) << again.output;
  fs::remove_all(stage);
}

// The package's state in a dpkg database ("installed", "not-installed", ...): this system's, or
// the one under root.
std::string packagestate(const std::string& root = {}) {
  const Result r = shell("dpkg-query " + (root.empty() ? "" : "--root=" + quoted(root) + " ") +
                         "-W -f='${db:Status-Status}' ammotune");
  return r.status == 0 ? r.output : "not-installed";
}

// `make deb` into out, a release build of its own; the package it made.
fs::path builddeb(const fs::path& out) {
  const Result built = shell("make -s -C " + quoted(kSource.string()) +
                             " deb JOBS=4 DEB_BUILD=" + quoted(out.string()));
  EXPECT_EQ(built.status, 0) << built.output;
  if (fs::is_directory(out)) {
    for (const auto& entry : fs::directory_iterator(out)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("ammotune_") && name.ends_with(".deb")) return entry.path();
    }
  }
  ADD_FAILURE() << "no ammotune_*.deb in " << out << "\n" << built.output;
  return {};
}

// A folder removed at the end of the test.
struct Scratch {
  explicit Scratch(const std::string& name)
      : path(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Scratch() { fs::remove_all(path); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  fs::path path;
};

// The package lintian accepts, installed by dpkg into a throwaway root with a database of its own
// (no root rights needed, this system's packages and dpkg log left alone), run from there, and
// removed again without a trace.
TEST(Package, LintianAcceptsItAndDpkgInstallsAndRemovesItInAThrowawayRoot) {
  e2e::need({{"dpkg", "dpkg"},
             {"dpkg-deb", "dpkg"},
             {"dpkg-query", "dpkg"},
             {"lintian", "lintian"},
             {"readelf", "binutils"},
             {"gzip", "gzip"}});
  const std::string before = packagestate();
  const fs::path deb = builddeb(kBuild / "deb-root");
  ASSERT_FALSE(deb.empty());

  const Result fields =
      shell("dpkg-deb -f " + quoted(deb.string()) + " Package Section Maintainer Depends");
  for (const char* want :
       {"Package: ammotune\n", "Section: utils\n", "Maintainer: ammotune ", "libc6"}) {
    EXPECT_NE(fields.output.find(want), std::string::npos) << want << "\n" << fields.output;
  }
  // Errors and warnings fail; lintian's informational notes (I:) don't.
  const Result lint = shell("lintian --fail-on error,warning " + quoted(deb.string()));
  EXPECT_EQ(lint.status, 0) << lint.output;
  for (const char* tag : {"\nE: ", "\nW: "}) {
    EXPECT_EQ(("\n" + lint.output).find(tag), std::string::npos) << lint.output;
  }

  const Scratch root("ammotune-dpkgroot");
  fs::create_directories(root.path / "var/lib/dpkg/updates");
  fs::create_directories(root.path / "var/lib/dpkg/info");
  std::ofstream(root.path / "var/lib/dpkg/status").flush();
  // Its dependencies are this system's libraries, which the root's own database doesn't list.
  // dpkg looks for ldconfig and start-stop-daemon on PATH, and a user's PATH has no sbin folder.
  const std::string dpkg =
      "PATH=\"$PATH:/usr/sbin:/sbin\" dpkg --root=" + quoted(root.path.string()) +
      " --log=/dev/null --force-not-root,depends ";
  const Result installed = shell(dpkg + "--install " + quoted(deb.string()));
  ASSERT_EQ(installed.status, 0) << installed.output;
  EXPECT_EQ(packagestate(root.path.string()), "installed");
  const fs::path bin = root.path / "usr/bin/ammotune";
  const fs::path man = root.path / "usr/share/man/man1/ammotune.1.gz";
  const fs::path doc = root.path / "usr/share/doc/ammotune";
  EXPECT_EQ(::access(bin.c_str(), X_OK), 0);
  EXPECT_FALSE(unstripped(bin));
  EXPECT_EQ(shell("gzip -dc " + quoted(man.string())).output, slurp(kSource / "docs/ammotune.1"));
  const std::string copyright = slurp(doc / "copyright");
  EXPECT_NE(copyright.find("Copyright: 2026 the ammotune authors\nLicense: Expat\n"),
            std::string::npos)
      << copyright;
  EXPECT_NE(shell("gzip -dc " + quoted((doc / "changelog.gz").string())).output.find("ammotune ("),
            std::string::npos);
  // The binary as installed runs: in a folder without DOOM.EXE it says so, status 255.
  const Scratch empty("ammotune-nofile");
  const Result ran = shell("cd " + quoted(empty.path.string()) + " && TERM=xterm " +
                           quoted(bin.string()) + " </dev/null");
  EXPECT_EQ(ran.status, 255) << ran.output;
  EXPECT_NE(ran.output.find("File not found"), std::string::npos) << ran.output;

  const Result removed = shell(dpkg + "--purge ammotune");
  ASSERT_EQ(removed.status, 0) << removed.output;
  EXPECT_EQ(packagestate(root.path.string()), "not-installed");
  EXPECT_FALSE(fs::exists(root.path / "usr")) << removed.output;
  // This system's database as it was; in CI the live install test may run beside this one.
  if (!e2e::inci()) {
    EXPECT_EQ(packagestate(), before);
  }
}

// Removes the package from this system should the test stop while it is installed.
struct RemoveAtTheEnd {
  RemoveAtTheEnd() = default;
  RemoveAtTheEnd(const RemoveAtTheEnd&) = delete;
  RemoveAtTheEnd& operator=(const RemoveAtTheEnd&) = delete;
  ~RemoveAtTheEnd() {
    if (packagestate() != "not-installed") shell("dpkg --purge ammotune");
  }
};

// Into this system itself only in CI (CI=true), which starts from a machine without ammotune:
// apt installs the package and removes it again.
TEST(Package, AptInstallsAndRemovesItOnThisSystemInCi) {
  if (!e2e::inci()) {
    GTEST_SKIP() << "installs into this system only in CI (CI=true); the throwaway-root test "
                    "checks the package";
  }
  e2e::need({{"dpkg", "dpkg"}, {"dpkg-query", "dpkg"}, {"apt-get", "apt"}});
  if (::geteuid() != 0) e2e::cannotrun("installing into this system needs root");
  if (packagestate() != "not-installed" || fs::exists("/usr/bin/ammotune")) {
    e2e::cannotrun("ammotune is installed on this system already; the test leaves it alone");
  }
  const fs::path deb = builddeb(kBuild / "deb-live");
  ASSERT_FALSE(deb.empty());

  const RemoveAtTheEnd cleanup;
  const std::string apt = "apt-get -y -q -o DPkg::Lock::Timeout=120 ";
  const Result installed = shell("cd " + quoted(deb.parent_path().string()) + " && " + apt +
                                 "install ./" + quoted(deb.filename().string()));
  ASSERT_EQ(installed.status, 0) << installed.output;
  EXPECT_EQ(packagestate(), "installed");
  const fs::path bin = "/usr/bin/ammotune";
  const fs::path man = "/usr/share/man/man1/ammotune.1.gz";
  EXPECT_EQ(::access(bin.c_str(), X_OK), 0);
  const Result listed = shell("dpkg -L ammotune");
  for (const fs::path& file : {bin, man, fs::path("/usr/share/doc/ammotune/copyright")})
    EXPECT_NE(listed.output.find(file.string() + "\n"), std::string::npos) << listed.output;
  EXPECT_EQ(shell("ldd /usr/bin/ammotune").output.find("not found"), std::string::npos);

  const Result removed = shell(apt + "remove ammotune");
  ASSERT_EQ(removed.status, 0) << removed.output;
  EXPECT_EQ(packagestate(), "not-installed");
  EXPECT_FALSE(fs::exists(bin));
  EXPECT_FALSE(fs::exists(man));
}

// ammotune.exe, which is copied as it is, carries neither debugging sections nor a symbol table.
TEST(Windows, TheExeIsBuiltStripped) {
  const char* exe = std::getenv("AMMOTUNE_EXE");
  // As for the tests that run it: only `make test` builds it and says where (make asan doesn't).
  if (exe == nullptr || !fs::exists(exe)) GTEST_SKIP() << "no AMMOTUNE_EXE (make windows)";
  e2e::need({{"x86_64-w64-mingw32-objdump", "binutils-mingw-w64-x86-64"}});
  const Result sections = shell("x86_64-w64-mingw32-objdump -h " + quoted(exe));
  ASSERT_EQ(sections.status, 0) << sections.output;
  EXPECT_NE(sections.output.find(".text"), std::string::npos) << sections.output;
  EXPECT_EQ(sections.output.find(".debug_"), std::string::npos) << sections.output;
  const Result symbols = shell("x86_64-w64-mingw32-objdump -t " + quoted(exe));
  ASSERT_EQ(symbols.status, 0) << symbols.output;
  EXPECT_EQ(symbols.output.find("(scl "), std::string::npos) << symbols.output.substr(0, 2000);
}

// The lines of a text file without comments (#) and blank lines, each with its first `skip`
// words taken away.
std::vector<std::string> tail(const fs::path& file, int skip) {
  std::vector<std::string> out;
  std::istringstream in(slurp(file));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || line.find_first_not_of(" \t") == std::string::npos) {
      continue;
    }
    std::size_t at = 0;
    for (int k = 0; k < skip; ++k) {
      at = line.find_first_not_of(' ', line.find(' ', line.find_first_not_of(' ', at)));
    }
    out.push_back(at == std::string::npos ? "" : line.substr(at));
  }
  return out;
}

// The README's performance table gives, in its target column, the targets make bench judges its
// figures by (bench/targets), each once; "stated" marks a figure without one, "**missed**" one
// not met.
TEST(Readme, PerformanceTargetsAreThoseOfMakeBench) {
  std::vector<std::string> want = tail(kSource / "bench/targets", 4);
  ASSERT_FALSE(want.empty());
  const std::string readme = slurp(kSource / "README.md");
  const std::size_t section = readme.find("\n## Performance\n");
  ASSERT_NE(section, std::string::npos);
  std::istringstream in(readme.substr(section));
  std::vector<std::string> have;
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("|")) {
      if (rows > 0) break;
      continue;
    }
    if (++rows <= 2) continue;  // the header and the rule under it
    const std::size_t last = line.rfind('|', line.size() - 2);
    std::string cell = line.substr(last + 1, line.size() - last - 2);
    for (std::size_t at = 0; at <= cell.size();) {
      std::size_t end = cell.find("; ", at);
      if (end == std::string::npos) end = cell.size();
      std::string part = cell.substr(at, end - at);
      if (const std::size_t m = part.find(": **missed**"); m != std::string::npos) part.erase(m);
      part.erase(0, part.find_first_not_of(' '));
      part.erase(part.find_last_not_of(' ') + 1);
      if (!part.empty() && part != "stated") have.push_back(part);
      at = end + 2;
    }
  }
  std::sort(want.begin(), want.end());
  std::sort(have.begin(), have.end());
  EXPECT_EQ(have, want);
}

TEST(Ansi2svg, DrawsCellsInThePcPaletteAndGlyphsAsText) {
  const fs::path tool = ANSI2SVG_BIN;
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
