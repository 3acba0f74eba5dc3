#pragma once
// Reading a file that is served whole, and a private temporary folder that lives for one task.
#include <filesystem>
#include <optional>
#include <string>

namespace server {

/// The whole content of `p` when it is a regular file; nullopt when nothing is there, when it
/// is anything but a regular file (a folder, a pipe, a device) and, with `follow_links` false,
/// when its last component is a symbolic link. Other failures of the file system are thrown.
std::optional<std::string> read_regular_file(const std::filesystem::path& p, bool follow_links = true);

/// A new folder (mode 0700, under a random name) in the system's temporary folder, removed with
/// everything in it when the object goes; a failure to create it is thrown.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace server
