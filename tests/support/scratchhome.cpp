// Each test process has folders of its own for whatever the programs it starts keep in the home,
// the XDG folders, the runtime folder and the temporary folder (tmux's sockets, lintian's and
// wine's scratch files, Qt's runtime folder; mesa's shader cache is off), all in one folder under
// the temporary folder it was given, removed again at its end: the tests leave nothing in the real
// home or in /tmp. CTest runs each test in a process of its own, so each test has its own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

class ScratchHome : public testing::Environment {
 public:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "ammotune-test.XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) {
      FAIL() << "cannot make a scratch folder " << name;
    }
    root_ = name;
    // The XDG folders of data, settings, caches and state follow the home when unset, also
    // where a test gives a program another home; the runtime folder has no such default.
    for (const char* variable :
         {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
      ::unsetenv(variable);
    }
    // mesa keeps its shader cache in the home the password file gives, whatever HOME says.
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    const std::pair<const char*, fs::path> folders[] = {
        {"HOME", root_ / "home"},
        {"XDG_RUNTIME_DIR", root_ / "run"},
        {"TMPDIR", root_ / "tmp"},
        {"TMUX_TMPDIR", root_ / "tmp"},
    };
    for (const auto& [variable, folder] : folders) {
      fs::create_directories(folder);
      ::setenv(variable, folder.c_str(), 1);
    }
    // Others may pass through, as through /tmp, to the folders a test makes for another uid;
    // Qt refuses a runtime folder that others may enter.
    ::chmod(root_.c_str(), 0755);
    ::chmod((root_ / "run").c_str(), 0700);
  }

  void TearDown() override {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

 private:
  fs::path root_;
};

[[maybe_unused]] testing::Environment* const kScratchHome =
    testing::AddGlobalTestEnvironment(new ScratchHome);

}  // namespace
