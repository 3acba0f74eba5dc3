#include "server/logo.h"

#include <cctype>
#include <filesystem>

#include "common/files.h"
#include "server/backup_files.h"
#include "server/state.h"

namespace server {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view PREFIX = "logo.";

bool has_logo_prefix(const std::string& name) {
  if (name.size() < PREFIX.size()) return false;
  for (std::size_t i = 0; i < PREFIX.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != PREFIX[i]) return false;
  }
  return true;
}

}  // namespace

bool is_logo_file(const std::string& name) {
  if (!has_logo_prefix(name)) return false;
  auto ext = fs::path(name).extension();
  return ext == ".png" || ext == ".jpeg" || ext == ".webp";
}

void store_logo(std::string_view bytes, std::string_view type) {
  const fs::path target = DATA / (std::string(PREFIX) + std::string(type));
  write_file_atomically(target, bytes);
  // Leftovers of an interrupted upload go too; a temporary file that a writer still holds stays.
  files::remove_stale_temporaries(DATA);
  // On a file system that ignores letter case an older LOGO.PNG may be the new file itself.
  auto stale = files_named(DATA, [&](const std::string& name) {
    if (!has_logo_prefix(name)) return false;
    if (!is_logo_file(name)) return false;
    std::error_code ec;
    return !fs::equivalent(DATA / name, target, ec) && !ec;
  });
  remove_files(stale);
}

}  // namespace server
