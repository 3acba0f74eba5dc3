#include "server/paths.h"

#include "common/files.h"
#include "common/utf8_path.h"
#include "importers/folha.h"
#include "platform/environment.h"
#include "server/state.h"

namespace server {

namespace fs = std::filesystem;

fs::path program_folder() { return platform::own_program_file().parent_path(); }

fs::path data_folder(const fs::path& root, const char* kavu_dados) {
  if (kavu_dados && *kavu_dados) return utf8_path::from(kavu_dados);
  return root / "data";
}

void set_paths(const fs::path& root, const fs::path& data) {
  ROOT = root;
  ASSETS = root / "assets";
  DATA = data;
  PDF_DIR = data / "folhas";
  BACKUP_DIR = data / "backups";
  DB = data / "kavu.sqlite3";
  _LEGADO = data / "kavu_pagamento_lindor.sqlite3";
}

namespace {

// Only a plain file moves, and only into a name that nothing (not even a dangling link) holds.
void take_over_earlier_database() {
  std::error_code ec;
  fs::file_status current = fs::symlink_status(DB, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) throw fs::filesystem_error("cannot examine database path", DB, ec);
  if (fs::exists(current)) return;
  if (!fs::is_regular_file(_LEGADO, ec)) return;
  fs::rename(_LEGADO, DB);
}

}  // namespace

void prepare_data_folder() {
  files::create_private_directories(DATA);
  files::create_private_directories(PDF_DIR);
  files::create_private_directories(BACKUP_DIR);
  take_over_earlier_database();
}

void load() {
  fs::path root = program_folder();
  const std::optional<std::string> chosen = platform::environment_variable("KAVU_DADOS");
  set_paths(root, data_folder(root, chosen ? chosen->c_str() : nullptr));
  prepare_data_folder();
  // Without its reading program the program still serves; only PDF imports are refused.
  folha::usar_leitor({folha::localizar_leitor(root)});
}

}  // namespace server
