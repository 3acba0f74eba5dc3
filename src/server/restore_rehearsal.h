#pragma once
// The rehearsal of a restore: before an uploaded database goes live, the program serves from its
// staged, migrated copy every read it would serve from it live, with its own code, so that a file
// whose contents a page or a report could not read (or would read as wrong money) is refused
// while the live database is still untouched.
#include <filesystem>
#include <optional>

#include "common/clock.h"
#include "server/restore_rows.h"

namespace server {

/// Rehearses the staged file `file` (schema step done; read only, the file is never written),
/// opened as the program opens its own database, with `now` as the program's clock: first its
/// rows against the write routes' rules (rows_refusal), then, for every month the file holds
/// anything for (and its working month and the month of `now`), the month state as served, the
/// month report, and the management reports (origins, checklist, comparison, evolution,
/// reminders, calendar, vacation periods), each closed month's snapshot against its own
/// catalogue (snapshot_refusal); then the plan list, every advance's view and every
/// freelancer's calendar of each month with days. The first failure found, as a refusal
/// naming the month and the read, the person and field where the rules tell (of the earliest
/// month, whatever the order the reads end in); nullopt when everything reads. The months are
/// read by two threads, each a run of consecutive months on a connection of its own. Engine
/// errors pass on.
std::optional<Achado> rehearse(const std::filesystem::path& file, wallclock::TimePoint now);

}  // namespace server
