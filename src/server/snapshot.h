#pragma once
// Safety snapshots: a full copy of the database in the backups folder before a bulk change.
#include <filesystem>
#include <string_view>

#include "common/json.h"

namespace server {

/// Files of any kind kept in the backups folder by each snapshot's trimming.
inline constexpr std::size_t SNAPSHOTS_MANTER = 12;

/// Copies the live database, under MUTEX, to BACKUP_DIR/kavu_YYYYMMDD_HHMMSS_<reason>.sqlite3
/// (with "_2", "_3"... before the extension when a copy of that name exists), then keeps in
/// the backups folder the new copy and the newest of the other files named kavu_*.sqlite3
/// (letter case not regarded), by modification time, 12 in all. Returns the new copy's path.
/// `reason` is a fixed word of lower-case letters, digits and underscores. Throws on failure;
/// a failed copy leaves no file.
std::filesystem::path snapshot(std::string_view reason = "manual");

/// The safety copies kept in the backups folder, for the page to show where the way back is:
/// {"pasta": BACKUP_DIR, "copias": [{"arquivo", "criado"}...]}, every file the trimming counts
/// (kavu_*.sqlite3, letter case not regarded), newest first as the trimming orders them;
/// `criado` is the file's modification time, local, YYYY-MM-DDTHH:MM:SS. Writes nothing.
Json safety_copies();

}  // namespace server
