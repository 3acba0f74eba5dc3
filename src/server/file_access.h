#pragma once
// Reading a file that is served whole, and a private temporary folder that lives for one task.
#include <filesystem>
#include <optional>
#include <string>

#include "common/files.h"

namespace server {

/// The whole content of `p` when it is a regular file, for serving: nullopt when nothing is
/// there, when its last component is a symbolic link (never followed, wherever it points), when
/// it is anything but a regular file (a folder, a pipe, a device) and when the file system
/// refuses the name (too long). Other failures of the file system are thrown.
std::optional<std::string> read_regular_file(const std::filesystem::path& p);

/// A new private folder in the system's temporary folder (a files::TempFolder named "kavu"),
/// removed with everything in it when the object goes; a failure to create it is thrown.
class TempFolder : public files::TempFolder {
 public:
  TempFolder() : files::TempFolder(std::filesystem::temp_directory_path(), "kavu") {}
};

}  // namespace server
