#include "server/closed_months.h"

#include "common/digest.h"
#include "payroll/open_month.h"
#include "server/state.h"

namespace server {

ClosedMonths::ClosedMonths(std::size_t months, std::size_t bytes) : entries_(months, bytes) {}

std::shared_ptr<const gestao::MonthFacts> ClosedMonths::find(db::Connection& c, const std::string& m,
                                                             const std::optional<DataVersion>& version) {
  using Facts = std::shared_ptr<const gestao::MonthFacts>;
  const auto same_month = [&](const Entry& e) { return e.month == m; };
  if (version) {
    const auto at_version = [&](const Entry& e) { return e.version == version ? e.facts : nullptr; };
    if (Facts kept = entries_.take(same_month, at_version)) return kept;
  }
  // The row is copied out so that the read ends before anything is computed from it.
  std::string snapshot, closed_at;
  {
    auto stmt = c.query("SELECT snapshot,closed_at FROM month_closures WHERE competence=?", {m});
    if (!stmt.executeStep()) {
      entries_.erase(same_month);
      return nullptr;
    }
    snapshot = stmt.getColumn(0).getString();
    closed_at = stmt.getColumn(1).getString();
  }
  std::string digest = digest::sha256_hex(snapshot);
  // The row was read at `version` when nothing has been committed since; otherwise at some later
  // version, which only reading the row again can tell.
  const std::optional<DataVersion> read_at =
      version && state_cache().version(DB) == version ? version : std::nullopt;
  const auto same_text = [&](Entry& e) -> Facts {
    if (e.digest != digest) return nullptr;
    e.version = read_at;  // found valid again
    return e.facts;
  };
  if (Facts kept = entries_.take(same_month, same_text)) return kept;
  // Kept facts of another text (or kept meanwhile by another request) give way to these.
  auto facts = std::make_shared<const gestao::MonthFacts>(
      gestao::MonthFacts::from_state(payroll::closed_state(m, snapshot, Json(std::move(closed_at)))));
  entries_.replace(same_month, Entry{m, read_at, std::move(digest), facts, facts->bytes()});
  return facts;
}

void ClosedMonths::limit(std::size_t months, std::size_t bytes) { entries_.limit(months, bytes); }

void ClosedMonths::forget() { entries_.clear(); }

std::size_t ClosedMonths::size() const { return entries_.size(); }

ClosedMonths& closed_months() {
  static ClosedMonths kept(CLOSED_MONTHS_KEPT, CLOSED_MONTHS_BYTES);
  return kept;
}

}  // namespace server
