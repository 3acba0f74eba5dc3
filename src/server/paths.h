#pragma once
// Where the program's files live: the application and data folders, their sub-folders and the
// takeover of the earlier edition's database file. Settled once at program start.
#include <filesystem>

namespace server {

/// The folder that holds the running program, absolute with symbolic links resolved.
std::filesystem::path program_folder();

/// The data folder: `kavu_dados` (the value of KAVU_DADOS, null when unset) when it is not
/// empty, taken as given (a relative value stays relative); otherwise `root`/data.
std::filesystem::path data_folder(const std::filesystem::path& root, const char* kavu_dados);

/// Points ROOT, ASSETS, DATA, PDF_DIR, BACKUP_DIR, DB and _LEGADO at `root` and `data`.
/// Tests use it to aim the program at a temporary data folder.
void set_paths(const std::filesystem::path& root, const std::filesystem::path& data);

/// Creates DATA, PDF_DIR and BACKUP_DIR with any missing parents (new folders 0700), then, when
/// nothing at all exists at DB and _LEGADO is a regular file, renames _LEGADO to DB. Throws on
/// failure.
void prepare_data_folder();

/// Program start: the paths from the program's folder and KAVU_DADOS, then prepare_data_folder(),
/// then the PDF reading program looked for in the program's folder (folha::localizar_leitor).
void load();

}  // namespace server
