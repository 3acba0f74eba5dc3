#include "server/state_cache.h"

#include <sqlite3.h>

#include "common/utf8_path.h"
#include "platform/files.h"

namespace server {

StateCache::StateCache(std::size_t months, std::size_t bytes) : entries_(months, bytes) {}

StateCache::~StateCache() { close_version_connection(); }

void StateCache::close_version_connection() {
  sqlite3_finalize(data_version_);
  sqlite3_close_v2(connection_);
  data_version_ = nullptr;
  connection_ = nullptr;
}

std::optional<DataVersion> StateCache::version(const std::filesystem::path& db) {
  std::lock_guard<std::mutex> guard(version_mutex_);
  // The file is looked at before the connection is opened: a file replaced in between only
  // costs one more opening, while the other order could leave the connection on the old file.
  const std::optional<platform::FileStamp> now = platform::file_stamp(db);
  if (!now) {
    close_version_connection();
    return std::nullopt;
  }
  if (!connection_ || db != path_ || now->device != device_ || now->file != file_) {
    close_version_connection();
    // Read-write so that it can roll back a journal left by a crashed writer, as any reader
    // must; it never runs anything but the data version.
    const std::string name = utf8_path::text(db);
    if (sqlite3_open_v2(name.c_str(), &connection_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(connection_, "PRAGMA data_version", -1, &data_version_, nullptr) != SQLITE_OK) {
      close_version_connection();
      return std::nullopt;
    }
    path_ = db;
    device_ = now->device;
    file_ = now->file;
    ++generation_;
  }
  // No busy wait: while a writer commits, the state is simply computed (and not kept).
  int rc = sqlite3_step(data_version_);
  std::optional<DataVersion> out;
  if (rc == SQLITE_ROW)
    out = DataVersion{generation_, sqlite3_column_int64(data_version_, 0), now->size, now->modified_ns};
  sqlite3_reset(data_version_);
  return out;
}

namespace {

// The entry of this month and logo flag: one at most is kept.
auto same_key(std::string_view month, bool has_logo) {
  return [month, has_logo](const auto& e) { return e.month == month && e.has_logo == has_logo; };
}

}  // namespace

std::shared_ptr<const std::string> StateCache::find(std::string_view month, const DataVersion& version, bool has_logo) {
  return entries_.take(same_key(month, has_logo),
                       [&](const Entry& e) { return e.version == version ? e.text : nullptr; });
}

void StateCache::store(std::string_view month, const DataVersion& version, bool has_logo, std::string_view text) {
  entries_.replace(same_key(month, has_logo),
                   Entry{std::string(month), version, has_logo, std::make_shared<const std::string>(text)});
}

void StateCache::limit(std::size_t months, std::size_t bytes) { entries_.limit(months, bytes); }

void StateCache::forget() {
  {
    std::lock_guard<std::mutex> guard(version_mutex_);
    close_version_connection();  // the next version opens a new generation
  }
  entries_.clear();
}

std::size_t StateCache::size() const { return entries_.size(); }

StateCache& state_cache() {
  static StateCache cache(STATE_CACHE_MONTHS, STATE_CACHE_BYTES);
  return cache;
}

}  // namespace server
