#pragma once
// File work shared by the backups, the safety snapshots and the logo: the copy of the live
// database, the stamp in copy names, atomic file copies and writes, listing and removing files.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"

namespace server {

/// The local wall-clock time as it appears in copy names: YYYYMMDD_HHMMSS.
std::string file_stamp(wallclock::TimePoint t);

/// Copies the live database (server::DB) to `target` with SQLite's online backup while holding
/// server::MUTEX. The copy is written under a temporary name and renamed into place.
void copy_live_database(const std::filesystem::path& target);

/// Copies `source` to `target` with its modification time, through a temporary name in the
/// target's folder renamed into place; a failed copy leaves nothing under `target`. The copy's
/// mode is 0600.
void copy_file_atomically(const std::filesystem::path& source, const std::filesystem::path& target);

/// Writes `bytes` to `target` (mode 0600) through a new temporary name in the target's folder,
/// flushed to disk and renamed into place: whatever was under `target` stays whole until the
/// new content is complete, and a failed write leaves nothing behind.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

/// Removes the temporary files that copies and rewrites cut short by a crash left in the data
/// folder, its folhas, backups, backups/automaticos and logs folders; files that a running
/// writer (of this or another instance) holds stay. Called at start, before the first backup.
void remove_stale_temporaries();

/// The regular files directly in `folder` whose names satisfy `wanted`; an absent folder gives none.
std::vector<std::filesystem::path> files_named(const std::filesystem::path& folder,
                                               const std::function<bool(const std::string&)>& wanted);

/// Removes each file in turn; one already gone is no error, any other failure is thrown.
void remove_files(const std::vector<std::filesystem::path>& files);

/// Removes `newest_first` but `written` and the first others up to `keep` files in all; the file
/// just written is never among the removed, whatever its place in the order.
void keep_newest(const std::vector<std::filesystem::path>& newest_first, const std::filesystem::path& written,
                 std::size_t keep);

/// Whether `name` ends with `suffix` after at least `prefix`, both compared exactly.
bool named_like(const std::string& name, const std::string& prefix, const std::string& suffix);

}  // namespace server
