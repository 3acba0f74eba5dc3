#pragma once
// What a trial reads back from the data folder, beside the running program: the database
// (through a connection of its own) and the files.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/sqlite.h"

namespace faults {

/// Named counts of what a kind of operation changes (rows, audit rows, stored files, snapshot
/// contents). An operation that applies adds its whole delta; one that does not adds nothing.
using Tally = std::map<std::string, std::int64_t>;

/// `base` with `delta` added, entries that come to 0 dropped, so that equal states compare equal.
Tally plus(Tally base, const Tally& delta);
/// "key: a -> b" for each entry that differs.
std::string difference(const Tally& expected, const Tally& found);

struct World {
  std::filesystem::path data;
  std::filesystem::path db() const { return data / "kavu.sqlite3"; }
  /// A connection of the trial's own (its waits bounded).
  db::Connection connect() const;
  /// The result of PRAGMA integrity_check, its lines joined.
  std::string integrity() const;
  /// The program's temporary files and SQLite journals anywhere under the data folder.
  std::vector<std::filesystem::path> temporaries() const;
  /// Every table's rows, in a fixed order: two dumps are equal when the database did not change.
  std::string dump() const;
  /// How many audit rows have `action`.
  std::int64_t audits(const std::string& action) const;
};

}  // namespace faults
