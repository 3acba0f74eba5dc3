#include "support/stand_in.h"

#include "platform/environment.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace testsupport {

namespace fs = std::filesystem;

fs::path write_stand_in(const fs::path& program, const std::string& steps) {
  const fs::path file = program.parent_path() / platform::program_file_name(program.filename().string());
  std::error_code ec;
  if (fs::file_size(file, ec) != fs::file_size(KAVU_STAND_IN)) {
    // Copied under a new name and renamed: a file being started cannot be opened for writing.
    const fs::path next = file.string() + ".novo";
    platform::copy_file(KAVU_STAND_IN, next);
    platform::replace_file(next, file);
  }
  const fs::path list = file.string() + ".steps";
  write_file(list.string() + ".novo", steps);
  // Replaced as the program replaces its files: on Windows a stand-in starting this moment may
  // hold the old list open for its read, and the replace waits it out.
  platform::replace_file(list.string() + ".novo", list);
  return file;
}

}  // namespace testsupport
