#pragma once
// Process-wide state shared by every thread of the program. The paths are settled once by
// server::load() (or server::set_paths in tests) before any other thread exists; afterwards
// everything here but MUTEX and the preview stores is read without locking. The database file
// and its lock (DB, MUTEX) are declared with the store, below the shell.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "server/preview_store.h"
#include "store/live_database.h"

namespace server {

/// The folder of the program file, absolute with links resolved.
extern std::filesystem::path ROOT;
/// ROOT/assets: the interface's script and style files (only read).
extern std::filesystem::path ASSETS;
/// The data folder: KAVU_DADOS when set and not empty (kept relative when relative), else ROOT/data.
extern std::filesystem::path DATA;
/// DATA/folhas: stored copies of imported payroll PDFs.
extern std::filesystem::path PDF_DIR;
/// DATA/backups: safety snapshots, the book's safety copies and, under `automaticos`, the backups.
extern std::filesystem::path BACKUP_DIR;
/// DATA/kavu_pagamento_lindor.sqlite3: the earlier edition's database, taken over at load.
extern std::filesystem::path _LEGADO;

/// The local key required in X-Local-Key of every request other than GET: 32 random bytes as
/// URL-safe Base64 without padding (43 characters), new at every start, never stored.
extern const std::string TOKEN;

/// Restores completed since start; read and changed only under MUTEX. A write that spans several
/// lock sections compares it to know the database it began on is still the live one.
extern std::uint64_t RESTAURACOES;

/// Pending import previews: payroll PDF, purchases sheet, employee sheet.
extern PreviewStore PREVIEWS;
extern PreviewStore COMPRAS_PREVIEWS;
extern PreviewStore LOTE_PREVIEWS;

/// The API paths served without a session even when a password is set (exact membership).
extern const std::set<std::string, std::less<>> LIVRES_SEM_SENHA;

/// Upload limits in bytes.
inline constexpr std::int64_t MAX_PDF = 16777216;
inline constexpr std::int64_t MAX_IMAGE = 3145728;
inline constexpr std::int64_t MAX_DB_UPLOAD = 73400320;

/// Automatic and manual backups kept in each backup folder.
inline constexpr std::size_t BACKUP_AUTO_MANTER = 30;

}  // namespace server
