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

/// Names of the entries directly in `folder`, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);

/// Whether `p` is readable by its owner alone, as the program makes what it creates: on Linux
/// mode 0600 for a file and 0700 for a folder, on Windows an access list of the user and SYSTEM
/// alone, inherited from nowhere. A link never is.
bool is_private(const std::filesystem::path& p);

}  // namespace testsupport
