/*
 * Looks programs up on PATH and ends the running test when some are missing: need() gathers all
 * the missing ones first, then cannotrun() records a skip, or a failure under CI, and throws to
 * leave the test body.
 */
#include "e2e/needs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace e2e {

std::string onpath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream in(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(in, folder, ':')) {
    std::string candidate = folder;
    candidate.append("/").append(name);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

bool inci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

void cannotrun(const std::string& reason) {
  // GTEST_SKIP and FAIL return from the function they are in: each has a lambda of its own.
  if (inci()) {
    [&] { FAIL() << reason << " (CI=true: nothing may be skipped)"; }();
  } else {
    [&] { GTEST_SKIP() << reason; }();
  }
  // The kSkip here doesn't undo a failure recorded above; the throw only unwinds the callers.
  throw testing::AssertionException(
      testing::TestPartResult(testing::TestPartResult::kSkip, __FILE__, __LINE__, reason.c_str()));
}

void need(std::initializer_list<Program> programs) {
  std::string names;
  std::string packages;
  for (const Program& p : programs) {
    if (!onpath(p.name).empty()) continue;
    names += names.empty() ? p.name : std::string(", ") + p.name;
    const std::string word = std::string(" ") + p.package;
    // The spaces around both sides match whole names only: dpkg and dpkg-deb, both from package
    // dpkg, add " dpkg" once.
    if ((packages + " ").find(word + " ") == std::string::npos) packages += word;
  }
  if (!names.empty()) {
    cannotrun("needs " + names + ", not installed (Debian: apt-get install" + packages + ")");
  }
}

bool maytrace() {
  need({{"strace", "strace"}});
  // strace passes on the exit status of true, so 0 means the tracing itself worked.
  return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
}

}  // namespace e2e
