#include "store/data_access.h"

#include <set>

#include "common/text.h"
#include "payroll/validation.h"
#include "store/rubricas_padrao.h"

namespace server {

std::optional<std::string> _setting(db::Connection& c, std::string_view chave, std::optional<std::string> padrao) {
  auto stmt = c.query("SELECT value FROM settings WHERE key=?", {chave});
  if (!stmt.executeStep()) return padrao;
  return stmt.getColumn(0).getString();
}

void _set_setting(db::Connection& c, std::string_view chave, std::string_view valor) {
  c.run("INSERT INTO settings(key,value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
        {chave, valor});
}

Json _setting_json(db::Connection& c, std::string_view key, const Json& padrao) {
  auto stored = _setting(c, key);
  if (!stored) return padrao;
  auto parsed = json_util::parse(*stored);
  return parsed ? std::move(*parsed) : padrao;
}

std::string now() { return payroll::stamp(); }

void audit(db::Connection& c, std::string_view action, std::string_view detail) {
  c.run("INSERT INTO audits(created_at,action,detail) VALUES(?,?,?)", {now(), action, unicode::cut(detail, 700)});
}

namespace {

// A record needs its id and kind to be booked against; a missing label has fallbacks. A custom
// rubric relabelled through the labels setting may be stored without one, and skipping it would
// turn its credits into debits and drop its column.
bool well_formed_rubric(const Json& r) {
  return r.is_object() && json_util::get(r, "id").is_string() && json_util::get(r, "kind").is_string();
}

// Records are equal when they hold the same keys with the same values, in any order.
bool same_record(const Json& a, const Json& b) {
  if (!a.is_object() || !b.is_object() || a.size() != b.size()) return false;
  for (auto it = a.begin(); it != a.end(); ++it) {
    auto other = b.find(it.key());
    if (other == b.end() || !(*other == it.value())) return false;
  }
  return true;
}

}  // namespace

std::vector<Json> rubricas(bool incluir_ocultas) {
  return database([&](db::Connection& c) { return rubricas(c, incluir_ocultas); });
}

// A read connection's page cache, in KiB: SQLite's default (2 MiB) held a month state's pages at a
// thousand people but not at five thousand, where the pages read again came from the file. It
// fills only as far as the request reads and goes with the connection.
constexpr int READ_CACHE_KIB = 16 * 1024;

db::Connection read_connection() {
  db::Connection c(DB, std::chrono::seconds(10));
  c.exec("PRAGMA cache_size=-" + std::to_string(READ_CACHE_KIB));
  c.forbid_writes();
  return c;
}

std::vector<Json> rubricas(db::Connection& c, bool incluir_ocultas) {
  Json extra = _setting_json(c, "rubricas_extra", Json::array());
  Json rotulos = _setting_json(c, "rubricas_rotulos", Json::object());
  Json ocultas = _setting_json(c, "rubricas_ocultas", Json::array());
  // Wrongly shaped settings are read as far as they make sense and never rewritten here.
  if (!extra.is_array()) extra = Json::array();
  if (!rotulos.is_object()) rotulos = Json::object();
  std::set<std::string> hidden;
  if (ocultas.is_array())
    for (const Json& id : ocultas)
      if (id.is_string()) hidden.insert(id.get<std::string>());

  std::vector<const Json*> candidates;
  for (const Json& r : RUBRICAS_PADRAO) candidates.push_back(&r);
  for (const Json& r : extra)
    if (well_formed_rubric(r)) candidates.push_back(&r);

  std::vector<Json> out;
  out.reserve(candidates.size());
  for (const Json* candidate : candidates) {
    Json record = *candidate;
    const std::string& id = record["id"].get_ref<const std::string&>();
    const Json& label = json_util::get(rotulos, id);
    if (label.is_string())
      record["label"] = label;
    else if (!json_util::get(record, "label").is_string())
      record["label"] = id;
    bool oculta = hidden.count(id) > 0;
    bool custom = std::any_of(extra.begin(), extra.end(), [&](const Json& e) { return same_record(e, *candidate); });
    // operator[] sets a key in its place when present, else appends it.
    record["oculta"] = oculta;
    record["custom"] = custom;
    if (incluir_ocultas || !oculta) out.push_back(std::move(record));
  }
  return out;
}

Payroll payroll() { return Payroll(DB, rubricas(), MUTEX); }

}  // namespace server
