/*
 * Writes rows straight into the month's tables with SQL, so a test can set up a state without
 * going through the operations that would normally produce it. Each helper opens a connection with
 * connect(), binds its values and fills the columns a test doesn't choose with fixed ones. Helpers
 * whose rows others refer to return the new id, as a plan's id is needed for its items. A few
 * readers at the end bring results back in forms that are short to compare.
 */
#include "support/month_records.h"

#include "common/json_text.h"
#include "payroll/validation.h"

namespace testsupport {

namespace {
// One fixed time for the creation and update columns, so the rows don't depend on the clock; only
// a closing takes its time from the caller.
constexpr const char* STAMP = "2024-01-01T00:00:00-03:00";
}

void MonthTest::set_employee(std::int64_t eid, const std::string& column, const Json& value) {
  auto c = connect();
  // The column name is joined into the SQL because a placeholder can stand only for a value.
  // Integers are bound as integers and anything else is read as text, so other kinds of value
  // don't belong here.
  if (value.is_number_integer())
    c.run("UPDATE employees SET " + column + "=? WHERE id=?", {value.get<std::int64_t>(), eid});
  else
    c.run("UPDATE employees SET " + column + "=? WHERE id=?", {value.get<std::string>(), eid});
}

std::int64_t MonthTest::plan(std::int64_t eid, const std::string& rubric, const std::string& kind,
                             const std::string& start, const std::string& end, std::int64_t amount,
                             const std::string& cancelled_from) {
  // The connection is kept in a variable because SQLite remembers the last insert id per
  // connection; a second connect() wouldn't know it.
  auto c = connect();
  c.run(
      "INSERT INTO plans(employee_id,rubric,kind,start_month,end_month,amount_cents,cancelled_from,note,created_at) "
      "VALUES(?,?,?,?,?,?,?,?,?)",
      {eid, rubric, kind, start, end, amount, cancelled_from, "nota " + rubric, STAMP});
  return c.last_insert_id();
}

std::int64_t MonthTest::item(std::int64_t plan_id, const std::string& comp, std::int64_t cents, std::int64_t no,
                             std::int64_t total, const std::string& state, const std::string& reason) {
  auto c = connect();
  // `comp` is bound twice, as the current month and as the original one, so the item looks as if
  // it had never been moved.
  c.run(
      "INSERT INTO scheduled_items(plan_id,competence,cents,installment_no,installment_total,state,reason,updated_at,"
      "comp_original) VALUES(?,?,?,?,?,?,?,?,?)",
      {plan_id, comp, cents, no, total, state, reason, STAMP, comp});
  return c.last_insert_id();
}

std::int64_t MonthTest::installments(std::int64_t eid, const std::string& rubric, const std::string& start, int n,
                                     std::int64_t cents) {
  // The last item is n - 1 steps after the first: with n = 3 the offsets are 0, 1 and 2, numbered
  // 1/3, 2/3 and 3/3, and the plan ends at offset 2. The plan's amount is that of one installment,
  // not the sum.
  std::string end = payroll::next_month(start, n - 1);
  std::int64_t id = plan(eid, rubric, "installment", start, end, cents);
  for (int i = 0; i < n; ++i) item(id, payroll::next_month(start, i), cents, i + 1, n);
  return id;
}

std::int64_t MonthTest::vacation(std::int64_t eid, const std::string& inicio, const std::string& fim,
                                 const std::string& comp, std::int64_t bruto, std::int64_t desc, int ativo) {
  auto c = connect();
  c.run(
      "INSERT INTO ferias(employee_id,inicio,fim,competencia,bruto_cents,desc_cents,obs,criado,ativo) "
      "VALUES(?,?,?,?,?,?,?,?,?)",
      {eid, inicio, fim, comp, bruto, desc, "", STAMP, ativo});
  return c.last_insert_id();
}

void MonthTest::termination(std::int64_t eid, const std::string& tipo, const std::string& data,
                            const std::string& aviso_inicio, const std::string& aviso_fim) {
  auto c = connect();
  c.run(
      "INSERT INTO desligamentos(employee_id,tipo,aviso_inicio,aviso_fim,data,motivo,criado,ativo) "
      "VALUES(?,?,?,?,?,?,?,1)",
      {eid, tipo, aviso_inicio, aviso_fim, data, "motivo", STAMP});
  // The date is kept in two places, the termination row and the employee row; a test that wants
  // them to disagree can change the second afterwards with set_employee.
  c.run("UPDATE employees SET terminated_on=? WHERE id=?", {data, eid});
}

void MonthTest::rescisao(std::int64_t eid, const std::string& comp, std::int64_t verbas, std::int64_t fgts,
                         const std::string& nota) {
  connect().run(
      "INSERT INTO rescisoes(employee_id,competence,verbas_cents,fgts_cents,nota,updated_at) VALUES(?,?,?,?,?,?)",
      {eid, comp, verbas, fgts, nota, STAMP});
}

std::int64_t MonthTest::absence(std::int64_t eid, const std::string& kind, const std::string& start,
                                const std::string& end) {
  auto c = connect();
  c.run("INSERT INTO absences(employee_id,kind,start_date,end_date,note,created_at) VALUES(?,?,?,?,?,?)",
        {eid, kind, start, end, "", STAMP});
  return c.last_insert_id();
}

void MonthTest::free_day(std::int64_t eid, const std::string& date, std::int64_t cents) {
  connect().run("INSERT INTO free_days(employee_id,work_date,cents,updated_at) VALUES(?,?,?,?)",
                {eid, date, cents, STAMP});
}

void MonthTest::carried(std::int64_t eid, const std::string& origem, const std::string& destino, std::int64_t cents) {
  connect().run("INSERT INTO saldos_negativos(employee_id,origem,destino,cents,criado) VALUES(?,?,?,?,?)",
                {eid, origem, destino, cents, STAMP});
}

void MonthTest::entry(std::int64_t eid, const std::string& comp, const std::string& rubric, std::int64_t cents,
                      const std::string& source) {
  // A plain INSERT, unlike setting() below, so it never overwrites an entry that is already there.
  connect().run("INSERT INTO entries(employee_id,competence,rubric,cents,source,updated_at) VALUES(?,?,?,?,?,?)",
                {eid, comp, rubric, cents, source, STAMP});
}

void MonthTest::setting(const std::string& key, const std::string& value) {
  // Replaces the value when the key exists, so a test may set the same key several times.
  connect().run("INSERT OR REPLACE INTO settings(key,value) VALUES(?,?)", {key, value});
}

void MonthTest::import_row(const std::string& comp, const std::string& filename) {
  connect().run(
      "INSERT INTO imports(created_at,competence,filename,digest,rows_found,rows_applied,sum_cents,pdf_total_cents,"
      "stored_pdf) VALUES(?,?,?,?,?,?,?,?,?)",
      {STAMP, comp, filename, "d", 3, 2, 1000, nullptr, ""});
}

void MonthTest::close_with(const std::string& comp, const Json& snapshot, const std::string& closed_at) {
  connect().run("INSERT INTO month_closures(competence,snapshot,closed_at) VALUES(?,?,?)",
                {comp, json_text::dumps(snapshot), closed_at});
}

// Takes any query that gives one integer; no value at all counts as 0, so a wrong filter and an
// empty table look the same.
std::int64_t MonthTest::count(const std::string& sql) { return connect().int_value(sql).value_or(0); }

std::string MonthTest::stored_state(std::int64_t item_id) {
  auto row = connect().row("SELECT state,reason FROM scheduled_items WHERE id=?", {item_id});
  // An item made with the defaults of item() reads "posted|", with nothing after the bar; an id
  // without a row reads "missing".
  return row ? (*row)["state"].get<std::string>() + "|" + (*row)["reason"].get<std::string>() : "missing";
}

std::vector<std::string> keys_of(const Json& obj) {
  std::vector<std::string> out;
  for (auto it = obj.begin(); it != obj.end(); ++it) out.push_back(it.key());
  return out;
}

}  // namespace testsupport
