#include "server/restore_contents.h"

#include <sqlite3.h>

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string_view>
#include <unordered_set>

#include "acesso/password.h"
#include "common/errors.h"
#include "common/json.h"
#include "common/text.h"
#include "gestao/month_facts.h"
#include "payroll/constants.h"
#include "payroll/month_state_shape.h"
#include "payroll/open_month.h"
#include "payroll/vacation_adjustments.h"
#include "payroll/validation.h"
#include "server/backups.h"
#include "server/database_shape.h"
#include "store/rubricas_padrao.h"

namespace server {

namespace {

const std::string NOT_OURS = "Backup não é deste sistema.";

/// An amount column, with the bounds that the program's validators keep it in.
struct Amount {
  const char* table;
  const char* column;
  std::int64_t min;
  const char* label;  // as the screens name it
};

// Every stored amount, so that no sum of them can wrap: those with a CHECK of their own too,
// since a CHECK lets a fraction through.
constexpr Amount AMOUNTS[] = {
    {"entries", "cents", 0, "valor lançado"},
    {"free_days", "cents", 1, "valor da diária trabalhada"},
    {"scheduled_items", "cents", 1, "valor da parcela"},
    {"rescisoes", "verbas_cents", 0, "verbas da rescisão"},
    {"rescisoes", "fgts_cents", 0, "FGTS da rescisão"},
    {"ferias", "bruto_cents", 0, "bruto das férias"},
    {"ferias", "desc_cents", 0, "descontos das férias"},
    {"employees", "daily_cents", 0, "diária do cadastro"},
    {"plans", "amount_cents", 0, "valor da programação"},
    {"plans", "total_cents", 0, "total da programação"},
    {"saldos_negativos", "cents", 1, "saldo negativo transportado"},
    {"vale_operacoes", "valor_cents", 0, "valor da operação do vale"},
    {"compras_itens", "cents", -payroll::LIMIT, "valor da compra"},  // a purchase keeps its sign
};

std::optional<std::string> amounts_misfit(SQLite::Database& db) {
  for (const Amount& a : AMOUNTS) {
    // The names are constants of this file; only the bounds are values.
    SQLite::Statement stmt(db, fmt::format("SELECT 1 FROM {0} WHERE typeof({1})<>'integer' OR {1}<? OR {1}>? LIMIT 1",
                                           a.table, a.column));
    stmt.bind(1, a.min);
    stmt.bind(2, payroll::LIMIT);
    if (stmt.executeStep())
      return fmt::format("Backup recusado: {}: há um valor que não é um número inteiro de centavos de {} a {}.",
                         a.label, a.min, payroll::LIMIT);
  }
  return std::nullopt;
}

// ---- settings -------------------------------------------------------------------------------

// A count above the cap would hold the login's attempt lock for minutes on every try.
std::optional<std::string> password_record(const std::string& value) {
  const auto reg = json_util::parse(value);
  if (reg && reg->is_object() && json_util::has(*reg, "voltas")) {
    const auto voltas = json_util::as_int64((*reg)["voltas"]);
    if (!voltas || *voltas < 1 || *voltas > acesso::VOLTAS_MAX)
      return fmt::format("o número de voltas {} está fora de 1 a {}", unicode::cut((*reg)["voltas"].dump(), 40),
                         acesso::VOLTAS_MAX);
  }
  if (acesso::_leitura_do_texto(value).inteiro) return std::nullopt;
  return std::string("o registro não está completo como o programa o grava");
}

bool json_flag(const std::string& value) {
  const auto v = json_util::parse(value);
  return v && v->is_boolean();
}

bool a_month(const std::string& value) { return payroll::is_month(value); }

bool a_vacation_base(const std::string& value) { return payroll::stored_base(value).has_value(); }

bool a_backup_time(const std::string& value) { return backup_ultimo_legivel(value); }

// The custom rubrics as the rubric editor appends them: each with its own id, none taken by a
// built-in or internal rubric, a label, a kind and a hint.
bool custom_rubrics(const std::string& value) {
  const auto list = json_util::parse(value);
  if (!list || !list->is_array()) return false;
  std::set<std::string, std::less<>> ids;
  for (const Json& r : RUBRICAS_PADRAO) ids.insert(r["id"].get<std::string>());
  for (std::string_view id : payroll::RUBRICAS_INTERNAS) ids.emplace(id);
  for (const Json& r : *list) {
    const Json &id = json_util::get(r, "id"), &kind = json_util::get(r, "kind");
    if (!id.is_string() || !json_util::get(r, "label").is_string() || !kind.is_string() ||
        (kind != "credit" && kind != "debit") || (json_util::has(r, "hint") && !r["hint"].is_string()) ||
        !ids.insert(id.get<std::string>()).second)
      return false;
  }
  return true;
}

bool rubric_labels(const std::string& value) {
  const auto labels = json_util::parse(value);
  return labels && labels->is_object() &&
         std::all_of(labels->begin(), labels->end(), [](const Json& label) { return label.is_string(); });
}

bool hidden_rubrics(const std::string& value) {
  const auto ids = json_util::parse(value);
  return ids && ids->is_array() && std::all_of(ids->begin(), ids->end(), [](const Json& id) { return id.is_string(); });
}

/// A settings row that the program parses, with how it must read (an absent row always may),
/// and its name on the screens.
struct Setting {
  std::string_view key;
  bool (*reads)(const std::string& value);
  std::string_view name;
};

// The rubric settings decide which amounts are credits.
constexpr Setting SETTINGS[] = {
    {"erros_envio_auto", json_flag, "envio automático de erros"},
    {"current_month", a_month, "mês de trabalho"},
    {"ferias_base", a_vacation_base, "base de cálculo das férias"},
    {"backup_ultimo", a_backup_time, "último backup"},
    {"rubricas_extra", custom_rubrics, "rubricas criadas"},
    {"rubricas_rotulos", rubric_labels, "nomes das rubricas"},
    {"rubricas_ocultas", hidden_rubrics, "rubricas ocultas"},
};

std::optional<std::string> refused_setting(std::string_view name, const std::string& problem) {
  return fmt::format("Backup recusado: configuração \"{}\": {}.", name, problem);
}

std::optional<std::string> settings_misfit(SQLite::Database& db) {
  const auto stored = [&](std::string_view key) -> std::optional<std::pair<std::string, bool>> {
    SQLite::Statement stmt(db, "SELECT value, typeof(value)='text' FROM settings WHERE key=?");
    stmt.bind(1, std::string(key));
    if (!stmt.executeStep()) return std::nullopt;
    return std::pair{stmt.getColumn(0).getString(), stmt.getColumn(1).getInt() != 0};
  };
  // A record that opens nothing would lock the owner out for good; one that reads as absent
  // would quietly unlock what the owner locked.
  if (const auto record = stored("acesso_senha")) {
    if (!record->second) return refused_setting("senha de acesso", "o registro não é um texto");
    if (auto problem = password_record(record->first)) return refused_setting("senha de acesso", *problem);
  }
  for (const Setting& s : SETTINGS) {
    const auto value = stored(s.key);
    if (value && (!value->second || !s.reads(value->first)))
      return refused_setting(s.name, "o valor não está como o programa o grava");
  }
  return std::nullopt;
}

// ---- closed months --------------------------------------------------------------------------

std::optional<std::string> snapshots_misfit(SQLite::Database& db) {
  std::unordered_set<std::int64_t> employees;
  {
    SQLite::Statement ids(db, "SELECT id FROM employees");
    while (ids.executeStep()) employees.insert(ids.getColumn(0).getInt64());
  }
  const auto known = [&](std::int64_t id) { return employees.contains(id); };
  SQLite::Statement rows(db,
                         "SELECT competence, snapshot, closed_at, typeof(competence)='text' AND "
                         "typeof(snapshot)='text' AND typeof(closed_at)='text' FROM month_closures");
  while (rows.executeStep()) {
    const std::string m = rows.getColumn(0).getString();
    if (!rows.getColumn(3).getInt() || !payroll::is_month(m))
      return fmt::format("Backup recusado: o fechamento {} não guarda os textos de um mês.", unicode::cut(m, 40));
    const std::string where = fmt::format("Backup recusado: competência {}/{}, documento do fechamento: ",
                                          m.substr(5, 2), m.substr(0, 4));
    Json state;
    try {
      // Read as it is served, then as the reports read it.
      state = payroll::closed_state(m, rows.getColumn(1).getString(), Json(rows.getColumn(2).getString()));
      if (auto misfit = payroll::state_misfit(state, m, known)) return where + *misfit + ".";
      (void)gestao::MonthFacts::from_state(state);
    } catch (const std::exception&) {
      return where + "o programa não consegue lê-lo.";
    }
  }
  return std::nullopt;
}

/// Whether every row of `sql` holds, in its one column, JSON text of the kind `wanted`, read
/// as the program reads it.
bool documents_hold(SQLite::Database& db, const char* sql, bool (Json::*wanted)() const noexcept) {
  SQLite::Statement stmt(db, sql);
  while (stmt.executeStep()) {
    const auto doc = json_util::parse(stmt.getColumn(0).getString());
    if (!doc || !((*doc).*wanted)()) return false;
  }
  return true;
}

}  // namespace

void check_whole(SQLite::Database& db, const char* pragma) {
  SQLite::Statement check(db, pragma);
  if (!check.executeStep() || check.getColumn(0).getType() != SQLITE_TEXT || check.getColumn(0).getString() != "ok")
    throw ValidationError("Banco danificado.");
}

std::optional<std::string> contents_misfit(SQLite::Database& db) {
  if (!shaped_as_own(db) || !rows_meet_own_checks(db)) return std::string(NOT_OURS);
  // Now also the indexes against their tables, and the UNIQUE constraints.
  check_whole(db, "PRAGMA integrity_check");
  if (auto misfit = amounts_misfit(db)) return misfit;
  if (auto misfit = settings_misfit(db)) return misfit;
  if (auto misfit = snapshots_misfit(db)) return misfit;
  if (!documents_hold(db, "SELECT antes FROM vale_operacoes", &Json::is_array) ||
      !documents_hold(db, "SELECT depois FROM vale_operacoes", &Json::is_array))
    return std::string("Backup recusado: o histórico de uma operação de vale não é uma lista.");
  return std::nullopt;
}

}  // namespace server
