/*
 * Puts files in place by filling a temporary and committing it last, so that an exception on the
 * way leaves the target untouched, and lists and thins folders of copies. files_named gives the
 * candidates in no particular order, the caller sorts them, and keep_newest picks those to drop
 * and hands them to remove_files.
 */
#include "server/backup_files.h"

#include <mutex>

#include "common/files.h"
#include "common/sqlite.h"
#include "common/utf8_path.h"
#include "platform/files.h"
#include "server/state.h"
#include "store/data_access.h"

namespace server {

namespace fs = std::filesystem;

std::string file_stamp(wallclock::TimePoint t) { return wallclock::format_local(t, "%Y%m%d_%H%M%S"); }

void copy_live_database(const fs::path& target) {
  std::lock_guard<std::recursive_mutex> lock(MUTEX);
  database([&](db::Connection& source) { db::backup_copy(source, target); });
}

void write_file_atomically(const fs::path& target, std::string_view bytes,
                           const std::function<void(const fs::path&)>& before_rename) {
  files::TempFile temp(target);
  // On the disk before the rename: a rename never exposes a file whose content is still in the
  // cache only.
  platform::write_durably(temp.path(), bytes);
  // The hook sees the complete file under its temporary name; if it throws, commit is not reached
  // and the target stays as it was.
  if (before_rename) before_rename(temp.path());
  temp.commit();
}

void copy_file_atomically(const fs::path& source, const fs::path& target) {
  files::TempFile temp(target);
  platform::copy_file(source, temp.path());
  // The copy takes the source's mode; a copy of an older, readable backup stays private.
  platform::make_private(temp.path());
  fs::last_write_time(temp.path(), fs::last_write_time(source));
  temp.commit();
}

void remove_stale_temporaries() {
  for (const fs::path& folder : {DATA, PDF_DIR, BACKUP_DIR, BACKUP_DIR / "automaticos", DATA / "logs"})
    files::remove_stale_temporaries(folder);
}

std::vector<fs::path> files_named(const fs::path& folder, const std::function<bool(const std::string&)>& wanted) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return out;
    throw fs::filesystem_error("cannot list folder", folder, ec);
  }
  for (const fs::directory_entry& entry : it) {
    std::error_code type_ec;
    // An entry whose type cannot be read is skipped instead of ending the listing.
    if (!entry.is_regular_file(type_ec)) continue;
    if (wanted(utf8_path::text(entry.path().filename()))) out.push_back(entry.path());
  }
  return out;
}

void remove_files(const std::vector<fs::path>& files) {
  for (const fs::path& file : files) {
    std::error_code ec;
    fs::remove(file, ec);
    // The first real failure ends the loop, so the files after it in the list stay.
    if (ec && ec != std::errc::no_such_file_or_directory) throw fs::filesystem_error("cannot remove file", file, ec);
  }
}

void keep_newest(const std::vector<fs::path>& newest_first, const fs::path& written, std::size_t keep) {
  std::vector<fs::path> doomed;
  // The count starts at one for the file just written. With keep 3, names e d c b a and b just
  // written, e and d stay beside b, while c and a go.
  std::size_t kept = 1;
  for (const fs::path& file : newest_first) {
    if (file.filename() == written.filename()) continue;
    if (kept < keep)
      ++kept;
    else
      doomed.push_back(file);
  }
  remove_files(doomed);
}

bool named_like(const std::string& name, const std::string& prefix, const std::string& suffix) {
  // The length test keeps prefix and suffix from sharing characters, and the subtraction below
  // from wrapping: "aba" does not match "ab" with "ba".
  return name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace server
