#include "platform/browser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/stand_in.h"
#include "support/temp_dir.h"

namespace {

/// Points PATH at one folder for the life of the object.
class PathOverride {
 public:
  explicit PathOverride(const std::filesystem::path& folder) {
    // Copied at once, since the setenv below may invalidate the pointer getenv returned.
    if (const char* p = std::getenv("PATH")) saved_ = p;
    setenv("PATH", folder.c_str(), 1);
  }
  ~PathOverride() { setenv("PATH", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

TEST(OpenBrowser, StartsXdgOpenWithTheAddressAsItsOneArgument) {
  testsupport::TempDir dir;
  auto out = dir.path() / "args";
  testsupport::write_stand_in(dir.path() / "xdg-open", "record " + out.string());
  PathOverride path(dir.path());
  // The spaces, quotes and $(...) would be split or expanded if a shell saw them.
  const std::string url = "http://127.0.0.1:5000/?a=1&b=$(touch x) 'q'";
  ASSERT_TRUE(platform::open_browser(url));
  // The opener may still be running when open_browser returns, so its output is awaited.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_EQ(testsupport::read_file(out), "1|" + url + "|");
}

TEST(OpenBrowser, AMissingOpenerIsNoError) {
  testsupport::TempDir dir;
  PathOverride path(dir.path());
  EXPECT_FALSE(platform::open_browser("http://127.0.0.1:5000/"));
}

}  // namespace
