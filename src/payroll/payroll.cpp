/*
 * Sets up a payroll book and holds the small services its operations share: audit rows, file
 * backup, the closed-month check and employee lookup. Construction filters the given rubrics, adds
 * the internal ones and derives the kind lookup from that result. The services that take a
 * connection run inside the caller's unit of work, while the backup opens its own.
 */
#include "payroll/payroll.h"

#include <stdexcept>

#include "common/clock.h"
#include "common/errors.h"
#include "common/files.h"
#include "common/text.h"
#include "payroll/validation.h"

// `kinds` is built from the member `rubrics`, so `rubrics` must stay declared before `kinds` in
// the class.
Payroll::Payroll(std::filesystem::path path_, const std::vector<Json>& given, std::recursive_mutex& lock_)
    : path(std::move(path_)), rubrics(catalogue(given)), kinds(kinds_of(rubrics)), lock(lock_) {}

std::vector<Json> Payroll::catalogue(const std::vector<Json>& given) {
  std::vector<Json> out;
  out.reserve(given.size() + payroll::RUBRICAS_INTERNAS.size());
  for (const Json& r : given) {
    const Json& id = json_util::get(r, "id");
    if (!id.is_string() || !json_util::has(r, "kind"))
      throw std::invalid_argument("rubric record without id or kind");
    // Dropping internal ids here keeps the records appended below from being duplicated or
    // overridden by the caller's.
    if (!payroll::is_internal_rubric(id.get_ref<const std::string&>())) out.push_back(r);
  }
  for (const Json* internal :
       {&payroll::FREELANCE, &payroll::RESCISAO, &payroll::FERIAS, &payroll::FERIAS_DESC, &payroll::SALDO_NEG})
    out.push_back(*internal);
  return out;
}

std::unordered_map<std::string, std::string> Payroll::kinds_of(const std::vector<Json>& records) {
  std::unordered_map<std::string, std::string> out;
  for (const Json& r : records) {
    const Json& kind = r["kind"];
    out[r["id"].get<std::string>()] = kind.is_string() ? kind.get<std::string>() : kind.dump();
  }
  return out;
}

void Payroll::log(Connection& c, std::string_view action, std::string_view detail) const {
  // The row shares the caller's transaction, so a rollback removes it along with the change it
  // describes.
  c.run("INSERT INTO audits(created_at,action,detail) VALUES(?,?,?)",
        {payroll::stamp(), action, unicode::cut(detail, 700)});
}

std::filesystem::path Payroll::backup(std::string_view reason) const {
  namespace fs = std::filesystem;
  fs::path folder = path.parent_path() / "backups";
  files::create_private_directories(folder);
  auto now = wallclock::now();
  auto local = wallclock::local(now);
  // Both time parts come from one `now`; zero padding turns 42 microseconds into 000042, so names
  // sort by time.
  std::string name = fmt::format("kavu_{}_{:06d}_{}.sqlite3", wallclock::format_local(now, "%Y%m%d_%H%M%S"),
                                 local.microseconds, reason);
  fs::path target = folder / name;
  // The leading `::` is needed because plain `db` names the member template here.
  db(false, [&](Connection& source) { ::db::backup_copy(source, target); });
  return target;
}

void Payroll::assert_open(Connection& c, std::string_view m) const {
  payroll::require_month(m);
  // A row in month_closures is what makes a month closed; checking inside the caller's write
  // transaction stops another connection closing it before the writes commit.
  if (c.int_value("SELECT 1 FROM month_closures WHERE competence=?", {m}))
    throw Conflict("Competência fechada. Reabra a folha antes de alterar valores.");
}

Json Payroll::employee(Connection& c, const Json& eid) const {
  std::int64_t id = payroll::integer(eid, "Funcionário");
  auto row = c.row("SELECT * FROM employees WHERE id=?", {id});
  if (!row) throw ValidationError("Funcionário não encontrado.");
  return std::move(*row);
}
