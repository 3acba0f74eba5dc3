#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

/// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// The whole content of a file.
std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& content);

/// A shell script (`body` after "#!/bin/sh") at `p`, executable by its owner: a stand-in for a
/// program the system starts.
void write_script(const std::filesystem::path& p, const std::string& body);

/// Names of the entries directly in `folder`, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);

/// The permission bits of `p` (the link itself for a symbolic link), e.g. 0600.
unsigned mode_of(const std::filesystem::path& p);

}  // namespace testsupport
