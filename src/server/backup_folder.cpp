#include "server/backup_folder.h"

#include <filesystem>
#include <system_error>

#include "common/utf8_path.h"
#include "server/backup_files.h"

namespace server {

namespace fs = std::filesystem;

std::optional<std::string> recusa_pasta_extra(const std::string& pasta) {
  // A NUL ends the path at the system call: what would be tested is not what would be stored.
  if (pasta.find('\0') != std::string::npos) return std::string(PASTA_NAO_ENCONTRADA);
  const fs::path folder = utf8_path::from(pasta);
  if (!folder.is_absolute()) return std::string(PASTA_NAO_ENCONTRADA);
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
    throw fs::filesystem_error("cannot examine folder", folder, ec);
  if (!fs::is_directory(status)) return std::string(PASTA_NAO_ENCONTRADA);

  // Written under a new name and renamed into place: a link or a second name that someone left
  // under the test file's name is replaced, never written through.
  const fs::path test_file = folder / ".kavu_teste_gravacao";
  try {
    write_file_atomically(test_file, "ok");
    fs::remove(test_file);
  } catch (const fs::filesystem_error&) {
    return std::string(PASTA_SEM_PERMISSAO);
  }
  return std::nullopt;
}

}  // namespace server
