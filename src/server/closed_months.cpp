#include "server/closed_months.h"

#include "common/digest.h"
#include "payroll/open_month.h"
#include "server/state.h"

namespace server {

ClosedMonths::ClosedMonths(std::size_t months, std::size_t bytes) : entries_(months, bytes) {}

std::shared_ptr<const gestao::MonthFacts> ClosedMonths::find(db::Connection& c, const std::string& m,
                                                             const std::optional<DataVersion>& version) {
  if (version) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = at(m);
    if (it != entries_.list().end() && it->version == version) {
      entries_.use(it);
      return it->facts;
    }
  }
  // The row is copied out so that the read ends before anything is computed from it.
  std::string snapshot, closed_at;
  {
    auto stmt = c.query("SELECT snapshot,closed_at FROM month_closures WHERE competence=?", {m});
    if (!stmt.executeStep()) {
      std::lock_guard<std::mutex> guard(mutex_);
      if (auto it = at(m); it != entries_.list().end()) entries_.erase(it);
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
  {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = at(m);
    if (it != entries_.list().end()) {
      if (it->digest == digest) {
        it->version = read_at;
        entries_.use(it);
        return it->facts;
      }
      entries_.erase(it);
    }
  }
  auto facts = std::make_shared<const gestao::MonthFacts>(
      gestao::MonthFacts::from_state(payroll::closed_state(m, snapshot, Json(std::move(closed_at)))));
  std::lock_guard<std::mutex> guard(mutex_);
  if (auto it = at(m); it != entries_.list().end()) entries_.erase(it);  // kept meanwhile by another request
  entries_.add(Entry{m, read_at, std::move(digest), facts, facts->bytes()});
  return facts;
}

RecentEntries<ClosedMonths::Entry>::List::iterator ClosedMonths::at(const std::string& m) {
  auto& list = entries_.list();
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->month == m) return it;
  return list.end();
}

void ClosedMonths::limit(std::size_t months, std::size_t bytes) {
  std::lock_guard<std::mutex> guard(mutex_);
  entries_.limit(months, bytes);
}

void ClosedMonths::forget() {
  std::lock_guard<std::mutex> guard(mutex_);
  entries_.clear();
}

std::size_t ClosedMonths::size() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return entries_.size();
}

ClosedMonths& closed_months() {
  static ClosedMonths kept(CLOSED_MONTHS_KEPT, CLOSED_MONTHS_BYTES);
  return kept;
}

}  // namespace server
