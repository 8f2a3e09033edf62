// What ships beside the binary: the man page agrees with the file layout and formats cleanly,
// `make install` stages a stripped binary and the page under DESTDIR and PREFIX and `make
// uninstall` takes exactly that away again, `make deb` builds a package that apt installs and
// removes cleanly, and the screenshot tool draws a captured pane in the PC palette.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "e2e/doom.h"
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

bool haveprogram(const std::string& name) {
  return shell("command -v " + name).status == 0;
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
  if (!haveprogram("groff")) GTEST_SKIP() << "groff is not installed";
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

// The package's state in dpkg's database ("installed", "not-installed", ...).
std::string packagestate() {
  const Result r = shell("dpkg-query -W -f='${db:Status-Status}' ammotune");
  return r.status == 0 ? r.output : "not-installed";
}

// Removes the package should the test stop while it is installed.
struct RemoveAtTheEnd {
  RemoveAtTheEnd() = default;
  RemoveAtTheEnd(const RemoveAtTheEnd&) = delete;
  RemoveAtTheEnd& operator=(const RemoveAtTheEnd&) = delete;
  ~RemoveAtTheEnd() {
    if (packagestate() != "not-installed") shell("dpkg --purge ammotune");
  }
};

TEST(Package, AptInstallsAndRemovesTheDebianPackage) {
  for (const char* tool : {"dpkg", "dpkg-deb", "dpkg-query", "apt-get"}) {
    if (!haveprogram(tool)) GTEST_SKIP() << "no " << tool << " here: not a Debian system";
  }
  if (::geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
  if (packagestate() != "not-installed" || fs::exists("/usr/bin/ammotune")) {
    GTEST_SKIP() << "ammotune is installed on this system already; the test leaves it alone";
  }
  const fs::path out = kBuild / "deb-test";
  const Result built = shell("make -s -C " + quoted(kSource.string()) +
                             " deb JOBS=4 DEB_BUILD=" + quoted(out.string()));
  ASSERT_EQ(built.status, 0) << built.output;
  std::optional<fs::path> deb;
  for (const auto& entry : fs::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("ammotune_") && name.ends_with(".deb")) deb = entry.path();
  }
  ASSERT_TRUE(deb) << "no ammotune_*.deb in " << out << "\n" << built.output;

  const Result fields = shell("dpkg-deb -f " + quoted(deb->string()) + " Package Depends");
  EXPECT_NE(fields.output.find("Package: ammotune\n"), std::string::npos) << fields.output;
  EXPECT_NE(fields.output.find("libc6"), std::string::npos) << fields.output;

  const RemoveAtTheEnd cleanup;
  const std::string apt = "apt-get -y -q -o DPkg::Lock::Timeout=120 ";
  const Result installed = shell("cd " + quoted(out.string()) + " && " + apt + "install ./" +
                                 quoted(deb->filename().string()));
  ASSERT_EQ(installed.status, 0) << installed.output;
  EXPECT_EQ(packagestate(), "installed");
  const fs::path bin = "/usr/bin/ammotune";
  const fs::path man = "/usr/share/man/man1/ammotune.1";
  EXPECT_EQ(::access(bin.c_str(), X_OK), 0);
  EXPECT_FALSE(unstripped(bin));
  EXPECT_EQ(slurp(man), slurp(kSource / "docs/ammotune.1"));
  const Result listed = shell("dpkg -L ammotune");
  EXPECT_NE(listed.output.find(bin.string() + "\n"), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find(man.string() + "\n"), std::string::npos) << listed.output;
  EXPECT_EQ(shell("ldd /usr/bin/ammotune").output.find("not found"), std::string::npos);

  const Result removed = shell(apt + "remove ammotune");
  ASSERT_EQ(removed.status, 0) << removed.output;
  EXPECT_EQ(packagestate(), "not-installed");
  EXPECT_FALSE(fs::exists(bin));
  EXPECT_FALSE(fs::exists(man));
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
