#pragma once
// The served month states of recently asked months, kept as their text. An entry is served only
// for the same month, the same logo flag and the same version of the database, and the version
// changes with every change committed to the file by any connection of any process: what is
// served from here is exactly what would be computed now.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "server/recent_entries.h"

struct sqlite3;
struct sqlite3_stmt;

namespace server {

/// A version of the database file. `counter` is SQLite's data version on a connection of its
/// own that never writes: it moves on every commit made by any other connection, in this
/// process or another (SQLite reads the file's change counter whenever that connection starts
/// a read, so no commit escapes it; the file change counter alone would be read by hand, outside
/// SQLite's locking). `generation` moves when that connection has to be opened again (another
/// file, or the file replaced under the same name), since counters of two connections cannot be
/// compared. The file's size and modification time join them: bytes written into the file by
/// anything but SQLite (a copy laid over it in place) change the key too.
struct DataVersion {
  std::uint64_t generation = 0;
  std::int64_t counter = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const DataVersion&) const = default;
};

class StateCache {
 public:
  /// At most `months` entries and `bytes` bytes of text; either 0 turns the cache off.
  StateCache(std::size_t months, std::size_t bytes);
  ~StateCache();
  StateCache(const StateCache&) = delete;
  StateCache& operator=(const StateCache&) = delete;

  /// The version of the database at `db` now; nullopt when it cannot be told (no such file,
  /// the file locked by a writer at this instant), and then nothing is served from the cache.
  std::optional<DataVersion> version(const std::filesystem::path& db);

  /// The text kept for this month, version and logo flag, if any.
  std::shared_ptr<const std::string> find(std::string_view month, const DataVersion& version, bool has_logo);

  /// Keeps `text` (a copy) as the newest entry of its month and logo flag, dropping the least
  /// recently used ones beyond the bounds; a text larger than the whole budget is not kept.
  void store(std::string_view month, const DataVersion& version, bool has_logo, std::string_view text);

  /// New bounds (existing entries beyond them are dropped).
  void limit(std::size_t months, std::size_t bytes);

  /// Drops every entry and starts a new generation: for a database replaced outright.
  void forget();

  std::size_t size() const;

 private:
  struct Entry {
    std::string month;
    DataVersion version;
    bool has_logo = false;
    std::shared_ptr<const std::string> text;
    std::size_t bytes() const { return text->size(); }
  };
  void close_version_connection();

  // The version connection, used under its own lock (one statement at a time).
  std::mutex version_mutex_;
  sqlite3* connection_ = nullptr;
  sqlite3_stmt* data_version_ = nullptr;
  std::filesystem::path path_;
  std::uint64_t device_ = 0;
  std::uint64_t file_ = 0;
  std::uint64_t generation_ = 0;

  RecentEntries<Entry> entries_;
};

/// The process's cache of served month states.
StateCache& state_cache();

/// How many months, and how many bytes of text, the process keeps.
inline constexpr std::size_t STATE_CACHE_MONTHS = 8;
inline constexpr std::size_t STATE_CACHE_BYTES = std::size_t{48} << 20;

}  // namespace server
