/*
 * Copies the live database into the backups folder under a dated name, then trims the older copies
 * there. Naming and copying share one hold of MUTEX; trimming follows once it is released.
 * Trimming and the list shown to the page use the same name filter and order, so both see the same
 * files.
 */
#include "server/snapshot.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/utf8_path.h"
#include "server/backup_files.h"
#include "server/state.h"

namespace server {

namespace fs = std::filesystem;

namespace {

bool is_copy_name(const std::string& name) { return named_like(unicode::ascii_lower(name), "kavu_", ".sqlite3"); }

// The reason becomes part of a file name, so separators, dots and spaces are refused.
bool is_reason(std::string_view reason) {
  return !reason.empty() && std::all_of(reason.begin(), reason.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// The first name of the stem not yet taken, so two snapshots within one second both stay.
fs::path free_name(const std::string& stem) {
  // With x.sqlite3 taken, x_2.sqlite3 is tried, then x_3. The link itself is looked at, so a
  // dangling one counts as taken. The name is not reserved, hence the caller's lock.
  fs::path target = BACKUP_DIR / (stem + ".sqlite3");
  for (int n = 2; fs::exists(fs::symlink_status(target)); ++n)
    target = BACKUP_DIR / (stem + "_" + std::to_string(n) + ".sqlite3");
  return target;
}

struct Dated {
  fs::path file;
  fs::file_time_type time;
};

// The copies in the backups folder, newest first by modification time, then by name.
std::vector<Dated> copies_newest_first() {
  std::vector<Dated> copies;
  for (const fs::path& file : files_named(BACKUP_DIR, is_copy_name)) {
    std::error_code ec;
    auto time = fs::last_write_time(file, ec);
    if (!ec) copies.push_back({file, time});  // a file gone meanwhile is passed over
  }
  std::sort(copies.begin(), copies.end(), [](const Dated& a, const Dated& b) {
    if (a.time != b.time) return a.time > b.time;
    // On equal times "x_2.sqlite3" precedes "x.sqlite3", since '_' sorts above '.'.
    return utf8_path::text(a.file.filename()) > utf8_path::text(b.file.filename());
  });
  return copies;
}

void trim(const fs::path& written) {
  std::vector<fs::path> newest_first;
  for (const Dated& d : copies_newest_first()) {
    // The new copy is handed over separately, so it is left out here and cannot be listed among
    // the candidates for removal.
    if (d.file.filename() != written.filename()) newest_first.push_back(d.file);
  }
  keep_newest(newest_first, written, SNAPSHOTS_MANTER);
}

}  // namespace

fs::path snapshot(std::string_view reason) {
  if (!is_reason(reason)) throw std::invalid_argument("snapshot reason must be a plain word");
  std::string stem = "kavu_" + file_stamp(wallclock::now()) + "_" + std::string(reason);
  fs::path target;
  {
    std::lock_guard<std::recursive_mutex> lock(MUTEX);
    target = free_name(stem);
    copy_live_database(target);
  }
  // Reached only when the copy succeeded: a failed one throws first and costs no older copy.
  trim(target);
  return target;
}

Json safety_copies() {
  Json copies = Json::array();
  for (const Dated& d : copies_newest_first()) {
    // File times have their own clock, converted to system time before formatting.
    auto made = std::chrono::time_point_cast<wallclock::TimePoint::duration>(std::chrono::file_clock::to_sys(d.time));
    copies.push_back(
        Json{{"arquivo", utf8_path::text(d.file.filename())}, {"criado", wallclock::iso_local(made)}});
  }
  return Json{{"pasta", utf8_path::text(BACKUP_DIR)}, {"copias", copies}};
}

}  // namespace server
