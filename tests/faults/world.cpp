/*
 * Reads a trial's data folder from beside the running program and reduces it to values that can be
 * compared: counts, text and lists of paths. Each database query opens a connection of its own
 * through connect() and keeps it no longer than the call. The tally functions are plain arithmetic
 * over counts, in which a missing key stands for zero.
 */
#include "faults/world.h"

#include "common/files.h"

namespace faults {

namespace fs = std::filesystem;

Tally plus(Tally base, const Tally& delta) {
  for (const auto& [key, n] : delta) base[key] += n;
  // {a: 1} plus {a: -1} must give {} and not {a: 0}, since map equality would tell the two apart.
  std::erase_if(base, [](const auto& entry) { return entry.second == 0; });
  return base;
}

std::string difference(const Tally& expected, const Tally& found) {
  std::string out;
  // The sum serves only for its keys; plus drops a key whose counts cancel, such as 2 and -2, so
  // the loops below put every key back.
  Tally keys = plus(expected, found);
  for (const auto& [key, n] : found) keys[key] = 1;
  for (const auto& [key, n] : expected) keys[key] = 1;
  for (const auto& [key, unused] : keys) {
    const auto e = expected.contains(key) ? expected.at(key) : 0;
    const auto f = found.contains(key) ? found.at(key) : 0;
    if (e != f) out += "  " + key + ": expected " + std::to_string(e) + ", found " + std::to_string(f) + "\n";
  }
  return out;
}

db::Connection World::connect() const { return db::Connection(db(), std::chrono::seconds(10)); }

std::string World::integrity() const {
  db::Connection c = connect();
  std::string out;
  // SQLite answers a sound database with the single row "ok"; several problems come as several
  // rows.
  for (const Json& row : c.rows("PRAGMA integrity_check")) {
    if (!out.empty()) out += "; ";
    out += row.begin()->get<std::string>();
  }
  return out;
}

std::vector<fs::path> World::temporaries() const {
  std::vector<fs::path> found;
  std::error_code ec;
  // With ec, a folder that cannot be opened yields the end iterator, hence an empty list.
  for (auto it = fs::recursive_directory_iterator(data, ec); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (files::is_temporary_name(name) || name.ends_with("-journal") || name.ends_with("-wal"))
      found.push_back(it->path());
  }
  return found;
}

std::string World::dump() const {
  db::Connection c = connect();
  std::string out;
  for (const Json& table : c.rows("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
    const std::string name = table["name"].get<std::string>();
    out += name + "\n";
    // The name comes from the database's own catalogue, quoted as an identifier.
    for (const Json& row : c.rows("SELECT * FROM \"" + name + "\" ORDER BY 1")) out += row.dump() + "\n";
  }
  return out;
}

std::int64_t World::audits(const std::string& action) const {
  return connect().int_value("SELECT COUNT(*) FROM audits WHERE action=?", {action}).value_or(0);
}

}  // namespace faults
