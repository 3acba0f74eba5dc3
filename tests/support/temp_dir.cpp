/*
 * Gives each test a folder of its own, deleted when its TempDir goes out of scope, and small
 * helpers to read, write and list files in it.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/random.h"
#include "platform/files.h"

namespace testsupport {

TempDir::TempDir() {
  // The random suffix keeps tests that run at the same time out of each other's folders.
  path_ = std::filesystem::temp_directory_path() / ("kavu-test-" + secure_random::hex(8));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // The error code form is used because a destructor must not throw: a folder that can't be
  // removed is left behind.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::filesystem::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary);
  out << content;
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  // The iterator gives no fixed order, so the names are sorted for tests to compare.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

bool is_private(const std::filesystem::path& p) { return platform::is_private(p); }

}  // namespace testsupport
