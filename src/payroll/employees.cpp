// The employee register: creation, partial update, archiving and its undoing.
#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "common/errors.h"
#include "payroll/payroll.h"
#include "payroll/rows.h"
#include "payroll/validation.h"

namespace {

/// The nine stored values of an employee, in the order they are checked and written.
struct EmployeeValues {
  std::string reg;
  std::string full_name;
  std::string short_name;
  std::string sector;
  std::string job_title;
  std::string contract;
  std::int64_t daily_cents = 0;
  std::string hired_on;
  std::int64_t active = 1;
};

/// Only the JSON value true or a number equal to 1 make an employee active; nothing is refused.
std::int64_t active_flag(const Json& v) {
  if (json_util::is_true(v)) return 1;
  if (v.is_number_float()) return v.get<double>() == 1.0 ? 1 : 0;
  auto n = json_util::as_int64(v);
  return n && *n == 1 ? 1 : 0;
}

/// Each key: the given value (null included), else the stored one on update, else the default.
EmployeeValues resolve(const Json& p, const Json* stored) {
  static const Json defaults = {{"reg", ""},       {"full_name", ""}, {"short_name", ""},
                                {"sector", ""},    {"job_title", ""}, {"contract", "CLT"},
                                {"daily_cents", 0}, {"hired_on", ""}, {"active", true}};
  auto value = [&](const char* key) -> const Json& {
    if (json_util::has(p, key)) return p[key];
    if (stored) return json_util::get(*stored, key);
    return defaults[key];
  };
  EmployeeValues v;
  v.reg = payroll::reg(value("reg"));
  v.full_name = payroll::person(value("full_name"), "Nome completo");
  v.short_name = payroll::person(value("short_name"), "Nome abreviado", true);
  v.sector = payroll::text(value("sector"), "Setor", 80, true);
  v.job_title = payroll::text(value("job_title"), "Função", 80, true);
  const Json& contract = value("contract");
  v.daily_cents = payroll::cents(value("daily_cents"));
  v.hired_on = payroll::date(value("hired_on"), true);
  v.active = active_flag(value("active"));
  // The contract is tested after every other key, so a bad value elsewhere is reported first.
  if (!contract.is_string() || (contract != "CLT" && contract != "FREELANCER"))
    throw ValidationError("Contrato inválido.");
  v.contract = contract.get<std::string>();
  if (v.contract == "FREELANCER" && v.daily_cents == 0) throw ValidationError("Informe a diária desse freelancer.");
  return v;
}

/// Leading zeros removed from a stored registration made only of ASCII digits; "" for any other.
std::string registration_value(const std::string& s) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return {};
  auto first = s.find_first_not_of('0');
  return first == std::string::npos ? "0" : s.substr(first);
}

/// Registrations are unique by value across every employee, archived and inactive ones included.
void require_unique_reg(db::Connection& c, const std::string& reg, std::int64_t own_id) {
  auto stmt = c.query("SELECT id,reg FROM employees");
  while (stmt.executeStep()) {
    if (stmt.getColumn(0).getInt64() == own_id) continue;
    const auto column = stmt.getColumn(1);
    if (!column.isText()) continue;
    if (registration_value(column.getString()) == reg)
      throw Conflict("Esse registro já pertence a outro funcionário, inclusive arquivado.");
  }
}

/// Entries, plans and freelancer days tie an employee to its contract kind.
bool has_history(db::Connection& c, std::int64_t id) {
  return c.int_value(
             "SELECT (SELECT COUNT(*) FROM free_days WHERE employee_id=?)+(SELECT COUNT(*) FROM entries WHERE "
             "employee_id=?)+(SELECT COUNT(*) FROM plans WHERE employee_id=?)",
             {id, id, id})
             .value_or(0) != 0;
}

}  // namespace

Json Payroll::save_employee(const Json& p, const std::optional<Json>& eid) const {
  // Unlike most writes the input is checked under the lock: the uniqueness test must see the
  // registrations exactly as the insert or update will.
  return write([&](Connection& c) {
    std::optional<Json> stored;
    if (eid) stored = employee(c, *eid);
    EmployeeValues v = resolve(p, stored ? &*stored : nullptr);
    std::int64_t id = stored ? (*stored)["id"].get<std::int64_t>() : 0;
    require_unique_reg(c, v.reg, id);
    if (stored && (*stored)["contract"] != v.contract && has_history(c, id))
      throw Conflict("Este cadastro já tem histórico. Use um novo registro para outro tipo de contrato.");
    std::string now = payroll::stamp();
    if (stored) {
      c.run(
          "UPDATE employees SET reg=?,full_name=?,short_name=?,sector=?,job_title=?,contract=?,daily_cents=?,"
          "hired_on=?,active=?,updated_at=? WHERE id=?",
          {v.reg, v.full_name, v.short_name, v.sector, v.job_title, v.contract, v.daily_cents, v.hired_on, v.active,
           now, id});
    } else {
      c.run(
          "INSERT INTO employees(reg,full_name,short_name,sector,job_title,contract,daily_cents,hired_on,active,"
          "created_at,updated_at) VALUES(?,?,?,?,?,?,?,?,?,?,?)",
          {v.reg, v.full_name, v.short_name, v.sector, v.job_title, v.contract, v.daily_cents, v.hired_on, v.active,
           now, now});
      id = c.last_insert_id();
    }
    log(c, "Cadastro salvo",
        fmt::format("{} | {} | {} | {} / {}", v.reg, v.short_name, v.contract, v.sector, v.job_title));
    return Json{{"ok", true}, {"employee_id", id}};
  });
}

Json Payroll::archive(const Json& p) const {
  std::int64_t id = payroll::integer(json_util::get(p, "employee_id"), "Funcionário");
  std::string day = payroll::date(json_util::get(p, "date"));
  return write([&](Connection& c) {
    Json e = employee(c, id);
    std::string_view hired_on = payroll::row_text(e, "hired_on");
    if (!hired_on.empty() && day < hired_on) throw ValidationError("Desligamento anterior ao início do contrato.");
    c.run("UPDATE employees SET terminated_on=?,updated_at=? WHERE id=?", {day, payroll::stamp(), id});
    log(c, "Cadastro arquivado",
        fmt::format("{} | desligamento {} | histórico preservado", payroll::row_text(e, "reg"), day));
    return Json{{"ok", true}};
  });
}

Json Payroll::unarchive(const Json& p) const {
  return write([&](Connection& c) {
    Json e = employee(c, json_util::get(p, "employee_id"));
    c.run("UPDATE employees SET terminated_on='',active=1,updated_at=? WHERE id=?",
          {payroll::stamp(), e["id"].get<std::int64_t>()});
    log(c, "Arquivamento desfeito",
        fmt::format("{} | correção cadastral; não representa readmissão", payroll::row_text(e, "reg")));
    return Json{{"ok", true}};
  });
}
