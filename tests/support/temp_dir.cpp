#include "support/temp_dir.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/random.h"

namespace testsupport {

TempDir::TempDir() {
  path_ = std::filesystem::temp_directory_path() / ("kavu-test-" + secure_random::hex(8));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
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

void write_script(const std::filesystem::path& p, const std::string& body) {
  // Written beside and renamed into place: a program of that name may be starting from the
  // script it replaces (a reading program made ready ahead), and a file being started cannot be
  // opened for writing.
  const std::filesystem::path next = p.string() + ".novo";
  write_file(next, "#!/bin/sh\n" + body + "\n");
  std::filesystem::permissions(next, std::filesystem::perms::owner_all);
  std::filesystem::rename(next, p);
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) throw std::runtime_error("cannot examine " + p.string());
  return st.st_mode & 07777;
}

}  // namespace testsupport
