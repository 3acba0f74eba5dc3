#pragma once
// The report facts of closed months, kept between requests. A closed month does not change until
// it is reopened, so its snapshot is parsed once. Kept facts are served only for the version of
// the database they were last found valid at (state_cache.h: any commit by any connection of any
// process, or the file replaced or written around SQLite, moves it), or once the month's stored
// snapshot has been read again and found to be the same text: a reopening, a restore or any change
// to the snapshot row is seen at once, and a commit elsewhere costs a read of the row, not a parse.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "common/sqlite.h"
#include "gestao/month_facts.h"
#include "server/recent_entries.h"
#include "server/state_cache.h"

namespace server {

class ClosedMonths {
 public:
  /// At most `months` months and about `bytes` bytes of facts; either 0 turns the keeping off.
  ClosedMonths(std::size_t months, std::size_t bytes);
  ClosedMonths(const ClosedMonths&) = delete;
  ClosedMonths& operator=(const ClosedMonths&) = delete;

  /// The facts of month `m` (a valid month) now: those of its stored snapshot when it is closed,
  /// read on `c` unless kept, or nullptr when it is open. `version` is the database's version
  /// taken by the caller before (nullopt when it could not be told: the row is then read).
  std::shared_ptr<const gestao::MonthFacts> find(db::Connection& c, const std::string& m,
                                                 const std::optional<DataVersion>& version);

  /// New bounds (facts beyond them are dropped).
  void limit(std::size_t months, std::size_t bytes);

  /// Drops everything kept.
  void forget();

  std::size_t size() const;

 private:
  struct Entry {
    std::string month;
    std::optional<DataVersion> version;  // the version the facts were last found valid at
    std::string digest;                  // of the snapshot text they were taken from
    std::shared_ptr<const gestao::MonthFacts> facts;
    std::size_t size = 0;
    std::size_t bytes() const { return size; }
  };
  RecentEntries<Entry> entries_;
};

/// The process's kept facts of closed months.
ClosedMonths& closed_months();

/// How many closed months, and about how many bytes of their facts, the process keeps: a whole
/// evolution series and the month before it.
inline constexpr std::size_t CLOSED_MONTHS_KEPT = 25;
inline constexpr std::size_t CLOSED_MONTHS_BYTES = std::size_t{64} << 20;

}  // namespace server
